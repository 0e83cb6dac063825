/*
 * Tests the type viewer, which shows an equipment type's parameters, alarms and telemetry frames
 * in three lists. One test loads the demo modem's description file, selects it on the tree
 * window's type page and compares a text dump of all three lists with a golden file. Another
 * checks that selecting the same type again does not relist it. The rest call the viewer's static
 * row builders and its text shortener on hand-built data, with no window.
 */
#include "model/typefile.h"
#include "model/ui/type_view.h"
#include "tree_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace duve;
using duve::test::TreeFixture;

namespace {

// Every row of a list, its cells joined by " | ".
QString dump(const QTreeWidget *v)
{
    QString out;
    for (int i = 0; i < v->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = v->topLevelItem(i);
        QStringList cells;
        for (int c = 0; c < v->columnCount(); ++c)
            cells << item->text(c);
        // Trailing empty cells are dropped before joining, so a short row such as a table header
        // prints as one cell with no trailing separators.
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        out += cells.join(QStringLiteral(" | ")) + QLatin1Char('\n');
    }
    return out;
}

QString dumpViewer(const TTypeViewFrm &v)
{
    // The dump holds the window title after "# ", then each list under its own heading, in the
    // order parameters, alarms, telemetry.
    return QStringLiteral("# ") + v.windowTitle() + QStringLiteral("\n## PrmListView\n") + dump(v.PrmListView) +
           QStringLiteral("## AlarmListView\n") + dump(v.AlarmListView) + QStringLiteral("## TmiListView\n") +
           dump(v.TmiListView);
}

QString readText(const QString &path)
{
    QFile f(path);
    // An unreadable file gives an empty string, so a missing golden file fails the comparison
    // instead of stopping the run.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The demo's modem type read from its description file, placed in the fixture's model.
ObjectTypePtr demoModem(TreeFixture &f)
{
    f.net.model.equipmentDir = QStringLiteral(DUVE_SOURCE_DIR "/demo/Equipment");
    // ReadTypeFile gets the fixture's modem type by reference after equipmentDir points at the
    // demo's Equipment folder, and the same pointer is returned.
    ReadTypeFile(f.net.model, *f.net.modem);
    return f.net.modem;
}

ParameterPtr param(const QString &name, char letter)
{
    auto p = std::make_shared<TParameter>();
    p->displayName = name;
    // The key is the lower-cased name; the telemetry rows show it before "::", as "частота".
    p->key = name.toLower();
    p->valueType = letter;
    return p;
}

} // namespace

TEST(TypeView, ListsTheDemoModemAsTheGoldenDump)
{
    TreeFixture f;
    demoModem(f);
    f.frm.fillTypeTree();
    // Switching to the objects page is what creates the docked viewer checked on the next line.
    f.frm.TreePageCntrl->setCurrentWidget(f.frm.ObjectsSht); // the main window's "Объекты" button
    ASSERT_NE(f.frm.TypeViewFrm, nullptr);
    // Select the modem's node in the type tree.
    const QModelIndexList hits =
        f.frm.typeTreeModel().match(f.frm.typeTreeModel().index(0, 0), Qt::DisplayRole,
                                    QStringLiteral("Модем спутниковый [1]"), 1, Qt::MatchRecursive);
    ASSERT_EQ(hits.size(), 1);
    f.frm.TypeTree->setCurrentIndex(hits.first());
    const QString actual = dumpViewer(*f.frm.TypeViewFrm);
    const QString golden = QStringLiteral(DUVE_TEST_DATA "/modelui/T001_view.txt");
    // With DUVE_SCREENSHOT_DIR set, the current dump is written there and each of the viewer's
    // three tab pages is saved as a PNG named after the page; this happens before the comparison,
    // so the files exist even when it fails.
    if (const QString dir = qEnvironmentVariable("DUVE_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QFile out(QDir(dir).filePath(QStringLiteral("T001_view.txt")));
        if (out.open(QIODevice::WriteOnly))
            out.write(actual.toUtf8());
        f.Pnl_Client->resize(783, 540); // the docked viewer fills the client panel
        for (QWidget *page :
             {f.frm.TypeViewFrm->TabSheetPrm, f.frm.TypeViewFrm->TabSheetAlarm, f.frm.TypeViewFrm->TabSheetTmi}) {
            f.frm.TypeViewFrm->PageControl1->setCurrentWidget(page);
            QApplication::processEvents();
            f.frm.TypeViewFrm->grab().save(QDir(dir).filePath(page->objectName() + QStringLiteral(".png")));
        }
    }
    // Comparing std::string values makes gtest print both texts on a mismatch.
    EXPECT_EQ(actual.toStdString(), readText(golden).toStdString());
}

TEST(TypeView, SameTypeTwiceRelistsNothingAndSwitchingBackRelists)
{
    TreeFixture f;
    demoModem(f);
    f.frm.fillTypeTree();
    f.frm.TreePageCntrl->setCurrentWidget(f.frm.ObjectsSht);
    const QModelIndex modem = f.frm.typeTreeModel()
                                  .match(f.frm.typeTreeModel().index(0, 0), Qt::DisplayRole,
                                         QStringLiteral("Модем спутниковый [1]"), 1, Qt::MatchRecursive)
                                  .first();
    f.frm.TypeTree->setCurrentIndex(modem);
    TTypeViewFrm *v = f.frm.TypeViewFrm;
    ASSERT_GT(v->PrmListView->topLevelItemCount(), 0);
    // Clearing the list by hand lets the check after TypeTreeChange see whether the list was
    // filled again.
    v->PrmListView->clear();
    f.frm.TypeTreeChange(modem);
    EXPECT_EQ(v->PrmListView->topLevelItemCount(), 0); // the same type is not listed again
    // Docked viewers go when the page changes back; the next switch lists afresh.
    f.frm.TreePageCntrl->setCurrentWidget(f.frm.NetworkSht);
    // Leaving the objects page must reset the form's viewer pointer to null.
    EXPECT_EQ(f.frm.TypeViewFrm, nullptr);
    f.frm.TreePageCntrl->setCurrentWidget(f.frm.ObjectsSht);
    ASSERT_NE(f.frm.TypeViewFrm, nullptr);
    EXPECT_GT(f.frm.TypeViewFrm->PrmListView->topLevelItemCount(), 0);
}

TEST(TypeView, RowTextsOfTablesValuesEventsAndFrames)
{
    ObjectType t;
    t.TypeNum = 9;
    t.Params.emplace();
    ParameterPtr named = param(QStringLiteral("Режим"), 'I');
    named->namedValues.emplace();
    named->namedValues->append(TParameterValue{QString(), QStringLiteral("Выкл"), 1, 0});
    named->namedValues->append(TParameterValue{QString(), QStringLiteral("Вкл"), 1, 1});
    named->minimum = 0;
    named->maximum = 5;
    // The leading "+-" does not appear in the alarm row, which shows this parameter as
    // "Уровень-1".
    ParameterPtr flat = param(QStringLiteral("+-Уровень-1"), 'J');
    flat->minimum = flat->maximum = 3;
    // A negative frame offset keeps this parameter out of the telemetry rows, so "Частота" is
    // numbered TMI / 2.
    flat->frameOffset = -1;
    ParameterPtr real = param(QStringLiteral("Частота"), 'D');
    real->decimals = 2;
    real->minimum = 0.5;
    real->maximum = 1e7;
    // 0x30 is listed both in hex and as its decimal value 48.
    real->bitMask = 0x30;
    real->editFlags = TYPE_NOEDIT | TYPE_CBEDIT;
    real->frameOffset = 4;
    real->title = QStringLiteral("F");
    real->axis = 2;
    real->archiveFlag = 1;
    t.Params->push_back(named);
    t.Params->push_back(flat);
    t.Params->push_back(real);
    t.PrmTables.emplace();
    // Each table adds a header row and one column row, so the parameter list has 3 + 2 × 2 = 7
    // rows.
    for (const char *name : {"A", "B"}) {
        auto table = std::make_shared<ParamTable>();
        table->name = QString::fromLatin1(name);
        table->columns.push_back(param(QStringLiteral("Кол ") + table->name, 'S'));
        t.PrmTables->push_back(table);
    }
    t.Alarms.emplace();
    TypeAlarm bound;
    bound.event = 2;
    bound.name = QStringLiteral("Авария");
    bound.severity = 4;
    // The bound parameter's name fills the fourth alarm cell; the alarm without one has only three
    // cells.
    bound.param = flat;
    TypeAlarm odd;
    odd.event = 3;
    // Severity 4 shows as CRITICAL, while 9 has no name and shows as "Unknown[9]".
    odd.severity = 9;
    t.Alarms->push_back(bound);
    t.Alarms->push_back(odd);
    t.Kadrs.emplace();
    t.Kadrs->push_back(KadrTMI{5, 0, {}, {}, false}); // no items: no header row
    // An empty ParameterRef is listed as "NOT found" with type "Unknown".
    t.Kadrs->push_back(KadrTMI{6, 0, {KadrItem{real, 8}, KadrItem{ParameterRef(), 12}}, {}, false});

    const QList<QStringList> prm = TTypeViewFrm::paramRows(t);
    ASSERT_EQ(prm.size(), 7);
    // Each named value is written as its text followed by its value in brackets, each ending in ";
    // ".
    EXPECT_EQ(prm[0][7], QStringLiteral("Выкл [0]; Вкл [1]; "));
    // Letter 'I' shows as INT plus decimals in the parameter list but as INTEGER in the telemetry
    // list.
    EXPECT_EQ(prm[0][4], QStringLiteral("INT.0"));
    EXPECT_EQ(prm[1][7], QString()); // equal limits
    EXPECT_EQ(prm[2][1], QStringLiteral("x00000030 / 48"));
    EXPECT_EQ(prm[2][4], QStringLiteral("DOUBLE.2"));
    EXPECT_EQ(prm[2][6], QStringLiteral("TYPE_NOEDIT TYPE_CBEDIT"));
    // 1e7 prints in exponent form, as 1e+07.
    EXPECT_EQ(prm[2][7], QStringLiteral("min=0.5 max=1e+07"));
    EXPECT_EQ(prm[3], QStringList{QStringLiteral("*** Table: A")});
    EXPECT_EQ(prm[4][4], QStringLiteral("STRING.0"));
    EXPECT_EQ(prm[5], QStringList{QStringLiteral("*** Table: B")});

    const QList<QStringList> al = TTypeViewFrm::alarmRows(t);
    ASSERT_EQ(al.size(), 2);
    EXPECT_EQ(al[0], (QStringList{"2", "Авария", "CRITICAL", "Уровень-1"}));
    EXPECT_EQ(al[1], (QStringList{"3", "", "Unknown[9]"}));

    const QList<QStringList> tmi = TTypeViewFrm::tmiRows(t);
    ASSERT_EQ(tmi.size(), 5);
    EXPECT_EQ(tmi[0], (QStringList{"TMI / 1", "Режим", "INTEGER", "0"}));
    // Only this row has a fifth cell; it is the only parameter with a title, axis and archive flag
    // set.
    EXPECT_EQ(tmi[1], (QStringList{"TMI / 2", "Частота", "DOUBLE", "4", "RGT F [DB]"}));
    EXPECT_EQ(tmi[2], (QStringList{"", "*** TMI Kadr #6 ***"}));
    EXPECT_EQ(tmi[3], (QStringList{"6 / 1", "частота :: Частота", "DOUBLE", "8"}));
    EXPECT_EQ(tmi[4], (QStringList{"6 / 2", "NOT found", "Unknown", "12"}));
}

TEST(TypeView, LongTextsAreCutWithDots)
{
    const QFontMetrics fm(QApplication::font());
    const QString text = QStringLiteral("Очень длинное наименование параметра");
    // Half the full width forces a cut, and the result, dots included, must be narrower than that
    // width.
    const int width = fm.horizontalAdvance(text) / 2;
    const QString cut = TTypeViewFrm::shortened(text, fm, width);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
    EXPECT_LT(fm.horizontalAdvance(cut), width);
    // A text that already fits is returned unchanged.
    EXPECT_EQ(TTypeViewFrm::shortened(QStringLiteral("Да"), fm, 200), QStringLiteral("Да"));
}
