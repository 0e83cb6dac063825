/*
 * Tests TMyData's compiled image lists and the recolouring of alarm icons. When a private database
 * is configured, it also tests its connections and cp1251 text handling. The image tests snapshot
 * a list, run RecolorAlarmImages with injected isLoaded and makeProgress callbacks, and compare
 * pixels to find which icons changed. The database tests are skipped unless DUVE_DB_PORT is set,
 * and they log in with the operator name and password from the environment or their fallbacks.
 */
#include "main/my_data.h"
#include "main/settings.h"
#include "platform/cp1251.h"
#include "platform/msgbox.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>
#include <set>

using namespace duve;

namespace {

// Returns the environment value, or the fallback when the variable is unset or empty.
QString envOr(const char *name, const char *fallback)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

class DataModuleDb : public ::testing::Test
{
protected:
    // The skip comes before the login is set, so runs without a database touch no connection.
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DUVE_DB_PORT"))
            GTEST_SKIP() << "no private database (DUVE_DB_PORT unset)";
        m_module.setLogin(envOr("DUVE_DB_OPERATOR", "opuser"), envOr("DUVE_DB_OPERATOR_PASSWORD", "op-test"));
    }
    TMyData m_module;
};

// Images whose pixels differ between two snapshots of a list.
std::set<int> changedImages(const QList<QImage> &before, const ImageList &after)
{
    std::set<int> out;
    for (int i = 0; i < before.size(); ++i) {
        // QImage equality compares contents, so an icon redrawn with identical pixels does not
        // count as changed.
        if (before[i] != after.image(i))
            out.insert(i);
    }
    return out;
}

QList<QImage> snapshot(const ImageList &list)
{
    QList<QImage> out;
    for (int i = 0; i < list.count(); ++i)
        out << list.image(i);
    return out;
}

// True when some fully opaque pixel has the colour's RGB. Alpha is masked off for the comparison,
// and partly transparent pixels never match.
bool containsColor(const QImage &img, uint32_t colorRef)
{
    const QRgb rgb = rgbFromColorRef(colorRef);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) == 255 && (img.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF))
                return true;
    return false;
}

// Records each progress step and the final call into the test's own variables.
struct CountingProgress : RecolorProgress
{
    int *steps;
    bool *finished;
    CountingProgress(int *s, bool *f) : steps(s), finished(f) {}
    void step() override { ++*steps; }
    void finish() override { *finished = true; }
};

} // namespace

TEST(DataModule, ImageListsHaveTheirSizesAndCounts)
{
    TMyData data;
    const struct
    {
        const ImageList *list;
        int size, count;
    } lists[] = {{&data.ImgLst_NetworkTree, 24, 106}, {&data.ImgList_DiagTools, 16, 41}, {&data.AlarmImg_Tree, 16, 33},
                 {&data.AlarmImg_TabCntrl, 16, 8},    {&data.ImgLst_EditTolls, 24, 21},  {&data.SoundImageList, 19, 12},
                 {&data.ImgList_ShowTools, 16, 57},   {&data.ImageListTimeOut, 16, 11},  {&data.BigImageList, 32, 5}};
    // Checks each list's count and the size of its first icon.
    for (const auto &l : lists) {
        EXPECT_EQ(l.list->count(), l.count);
        EXPECT_EQ(l.list->image(0).size(), QSize(l.size, l.size));
    }
    // The severity icons are drawn in the compiled status colours.
    EXPECT_TRUE(containsColor(data.AlarmImg_Tree.image(1), 0xFF0000));
    EXPECT_TRUE(containsColor(data.AlarmImg_Tree.image(0), 0x00FFFF));
    EXPECT_TRUE(containsColor(data.ImgLst_NetworkTree.image(83), 0x0000FF));
}

TEST(DataModule, RecolouringMinorChangesExactlyItsIcons)
{
    TMyData data;
    const QList<QImage> tree = snapshot(data.AlarmImg_Tree);
    const QList<QImage> net = snapshot(data.ImgLst_NetworkTree);
    int steps = 0;
    bool finished = false;
    data.isLoaded = [] { return true; };
    QString caption;
    data.makeProgress = [&](const QString &c) {
        caption = c;
        return std::make_unique<CountingProgress>(&steps, &finished);
    };
    // Class 2 changes the colour 0x00FFFF to 0x0000FF.
    data.RecolorAlarmImages(2, 0x00FFFF, 0x0000FF);

    EXPECT_EQ(changedImages(tree, data.AlarmImg_Tree), (std::set<int>{0, 2}));
    EXPECT_EQ(changedImages(net, data.ImgLst_NetworkTree),
              (std::set<int>{2, 9, 16, 23, 30, 37, 44, 52, 59, 81, 98, 103}));
    EXPECT_FALSE(containsColor(data.ImgLst_NetworkTree.image(9), 0x00FFFF));
    EXPECT_TRUE(containsColor(data.ImgLst_NetworkTree.image(9), 0x0000FF));
    // The background stays transparent.
    EXPECT_EQ(qAlpha(data.ImgLst_NetworkTree.image(98).pixel(0, 0)), 0);
    EXPECT_EQ(caption, QStringLiteral("Обновление данных о минорных событиях..."));
    // 14 equals the icons changed across both lists (2 in the tree plus 12 in the network list).
    EXPECT_EQ(steps, 14);
    EXPECT_TRUE(finished);
}

TEST(DataModule, RecolouringOtherClassesOrDuringStartUp)
{
    TMyData data;
    const QList<QImage> net = snapshot(data.ImgLst_NetworkTree);
    int made = 0;
    bool loaded = false;
    data.isLoaded = [&] { return loaded; };
    data.makeProgress = [&](const QString &) {
        ++made;
        return std::unique_ptr<RecolorProgress>();
    };
    // Classes 0, 5 and 6 are given their default colours; none changes a network icon or asks for
    // progress.
    for (int cls : {0, 5, 6})
        data.RecolorAlarmImages(cls, kDefaultStatusColors[cls], 0x123456);
    EXPECT_TRUE(changedImages(net, data.ImgLst_NetworkTree).empty());
    EXPECT_EQ(made, 0);
    data.RecolorAlarmImages(4, 0x0000FF, 0x000080); // before the start-up has finished: no window
    EXPECT_EQ(made, 0);
    // The tree icon is still recoloured even though no progress window was made.
    EXPECT_TRUE(containsColor(data.AlarmImg_Tree.image(4), 0x000080));
}

TEST_F(DataModuleDb, SharedConnectionOpensWithTheLogin)
{
    QString error;
    ASSERT_TRUE(m_module.openTmiDB(&error)) << error.toStdString();
    QSqlQuery q(m_module.TmiDB());
    ASSERT_TRUE(q.exec("SELECT DATABASE(), CURRENT_USER()")) << q.lastError().text().toStdString();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("tmi"));
    // The server reports the user as name@host, so only the part before '@' is compared.
    EXPECT_TRUE(q.value(1).toString().startsWith(envOr("DUVE_DB_OPERATOR", "opuser") + "@"));
    m_module.closeTmiDB();
    EXPECT_FALSE(m_module.tmiDBOpen());

    // A wrong password is refused, not silently replaced by another login.
    m_module.setLogin(envOr("DUVE_DB_OPERATOR", "opuser"), "wrong");
    EXPECT_FALSE(m_module.openTmiDB(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(DataModuleDb, CyrillicRoundTripsByteExact)
{
    // The queries run on a Session's connection, which must be open before anything else.
    TMyData::Session session(m_module);
    ASSERT_TRUE(session.isOpen()) << session.errorText().toStdString();
    QSqlQuery q(session.db());
    ASSERT_TRUE(q.exec("CREATE TEMPORARY TABLE t_text (id INT, txt VARCHAR(64) CHARACTER SET cp1251)"))
        << q.lastError().text().toStdString();
    const QString text = QStringLiteral("Авария ЗС №5: ёЁ «ТМИ»");
    ASSERT_TRUE(q.prepare("INSERT INTO t_text (id, txt) VALUES (?, ?)"));
    q.addBindValue(1);
    q.addBindValue(TMyData::dbText(text));
    // dbText converts the string for binding to the cp1251 column.
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();

    ASSERT_TRUE(q.prepare("SELECT HEX(txt), txt FROM t_text WHERE txt = ?"));
    q.addBindValue(TMyData::dbText(text));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    ASSERT_TRUE(q.next());
    // The stored bytes, read as hex, must equal the cp1251 encoding, and textFromDb must return
    // the original string. The WHERE match shows that the bound value compares equal to the stored
    // one.
    EXPECT_EQ(q.value(0).toString().toUpper(), QString::fromLatin1(toCp1251(text).toHex().toUpper()));
    EXPECT_EQ(TMyData::textFromDb(q.value(1)), text);
    EXPECT_FALSE(q.next());
}

TEST_F(DataModuleDb, ReaderThreadsHaveSessionsOfTheirOwn)
{
    std::atomic<int> opened{0};
    QList<QThread *> threads;
    for (int i = 0; i < 3; ++i) {
        // Each thread makes its own Session and counts one only when it opens and runs a query;
        // all three must succeed.
        threads << QThread::create([&] {
            TMyData::Session s(m_module);
            QSqlQuery q(s.db());
            if (s.isOpen() && q.exec("SELECT CONNECTION_ID()") && q.next())
                ++opened;
        });
        threads.last()->start();
    }
    // Threads are joined and deleted before opened is read.
    for (QThread *t : threads) {
        t->wait();
        delete t;
    }
    EXPECT_EQ(opened, 3);
}
