// The settings dialog's alarm filter, mask and sound pages by their controls: the filter tree's
// marks and the filter they give, the mask rows and the stored masks, the sound marks and the
// apply of the sound kind, file and marks.

#include "alarms/alarmsnd.h"
#include "alarms/soundtest.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "settings/ui/config_alarm.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>

using namespace duve;

namespace {

// Alpha (1) has modems 1..3 and an amplifier, Gamma (3) one modem; stations, modems and
// amplifiers each describe alarms.
class AlarmPages : public ::testing::Test
{
protected:
    // Settings go to a fresh folder under the temporary directory, and message boxes are recorded
    // rather than shown. Each host callback records into a field of the fixture, so the tests can
    // read what the dialog asked for.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SettingsStore::setRootFolder(dir.filePath(QStringLiteral("config")));
        MessageBoxSeam::reset();
        settings.MainWin.RegistryRoot = QStringLiteral("SOFTWARE\\KESTREL\\P");
        work = dir.filePath(QStringLiteral("work"));
        QDir().mkpath(work);
        ObjectType st;
        st.TypeNum = 0;
        st.Name = QStringLiteral("Земная станция");
        // Station alarms are events 1 and 99, modem alarms 2 and 3, and the amplifier alarm 1,
        // which the mask and sound rows below are built from.
        st.Alarms = AlarmList{alarm(0, 1, "Отключение сети 220 В"), alarm(0, 99, "ЗС не отвечает")};
        stations = model.addType(st);
        ObjectType m;
        m.TypeNum = 1;
        m.Name = QStringLiteral("Модемы");
        m.Alarms = AlarmList{alarm(1, 2, "Температура"), alarm(1, 3, "Захват")};
        modems = model.addType(m);
        modems->Objects.emplace();
        ObjectType a;
        a.TypeNum = 2;
        a.Name = QStringLiteral("Усилители");
        a.Alarms = AlarmList{alarm(2, 1, "Мощность")};
        amps = model.addType(a);
        amps->Objects.emplace();
        station(1, QStringLiteral("Альфа"));
        station(3, QStringLiteral("Гамма"));
        for (int n = 1; n <= 3; ++n)
            object(*modems, 1, n, QStringLiteral("Модем"));
        object(*modems, 3, 1, QStringLiteral("Модем"));
        object(*amps, 1, 1, QStringLiteral("Усилитель"));

        // Each host pointer refers to a fixture member, so the dialog writes the filter and
        // settings that the tests then compare.
        ConfigHost h;
        h.transport = &state;
        h.log = &log;
        h.settings = &settings;
        h.model = &model;
        h.startDir = [this] { return dir.path(); };
        AlarmPagesHost &p = h.alarmPages;
        p.AlarmFiltrList = &filter;
        p.showFilterState = [this](bool on, const QString &hint) { filterStates.push_back({on, hint}); };
        p.FilterAlarmList = [this] { ++refiltered; };
        p.alarmWindowExists = [this] { return alarmWindow; };
        p.showMaskState = [this](int count) { maskCounts.push_back(count); };
        // The working folder is read through this callback on each use, so the sound test can
        // point it at a missing folder between cases.
        p.workFolder = [this] { return work; };
        frm = std::make_unique<TConfigFrm>(std::move(h));
        // A page of the wrong kind gives a null pointer here, and the assert stops the test before
        // any page is used.
        filterPage = dynamic_cast<FiltrSheetPage *>(frm->operatorPage(PAGE_FILTR));
        maskPage = dynamic_cast<MaskSheetPage *>(frm->operatorPage(PAGE_MASK));
        soundPage = dynamic_cast<SoundSheetPage *>(frm->operatorPage(PAGE_SOUND));
        ASSERT_TRUE(filterPage && maskPage && soundPage);
    }
    // The dialog is destroyed before the log writer is stopped, and the settings root is reset so
    // later tests do not write into this folder.
    void TearDown() override
    {
        frm.reset();
        log.stopWriter();
        log.waitWriterEnded();
        SettingsStore::setRootFolder(QString());
        MessageBoxSeam::reset();
    }
    static TypeAlarm alarm(int type, int event, const char *name)
    {
        TypeAlarm a;
        a.typeNum = type;
        a.event = event;
        a.name = QString::fromUtf8(name);
        return a;
    }
    void station(int n, const QString &name)
    {
        EquipObject o;
        o.Number = n;
        o.Name = name;
        o.Access = 11;
        model.addObject(*stations, std::move(o));
    }
    void object(ObjectType &t, int st, int n, const QString &name)
    {
        EquipObject o;
        o.TypeEQ = t.TypeNum;
        o.Station = st;
        o.Number = n;
        o.Name = name;
        o.Access = 11;
        model.addObject(t, std::move(o));
    }
    // Shows the page and then runs the page control's change handler directly.
    void openPage(int page)
    {
        frm->showOperatorPage(page);
        frm->PageControlChange(frm->PageControl);
    }
    // Nodes by path "Альфа/Модемы/Модем #2" (station names without "ЗС ").
    int node(const StationTreeModel &t, const QString &path) const
    {
        const QStringList parts = path.split(QLatin1Char('/'));
        int id = t.root();
        for (int i = 0; i < parts.size(); ++i) {
            int found = -1;
            for (int c : t.node(id)->children) {
                const QString text = t.node(c)->text;
                if (text == parts[i] || text == QStringLiteral("ЗС ") + parts[i])
                    found = c;
            }
            if (found < 0)
                return -1;
            id = found;
        }
        return id;
    }
    // Returns every marked node as a path built by walking parents up to the root, with the "ЗС "
    // prefix dropped: a marked modem 2 under "ЗС Альфа" gives "Альфа/Модемы/Модем #2".
    std::set<QString> marks(const StationTreeModel &t) const
    {
        std::set<QString> out;
        for (int id : t.walk()) {
            if (!t.marked(id))
                continue;
            QString path;
            // The loop stops at the root by comparing ids, so it relies on every node's id being
            // greater than the root's.
            for (int n = id; n > t.root(); n = t.node(n)->parent)
                path = QString(t.node(n)->text).remove(QStringLiteral("ЗС ")) + (path.isEmpty() ? "" : "/") + path;
            out.insert(path);
        }
        return out;
    }
    // Unmarks every node from id 1 on, then marks each listed path; a path that is not found
    // passes -1 to setMarked.
    void setMarks(StationTreeModel &t, const std::set<QString> &on)
    {
        for (int id = 1; id < t.nodeCount(); ++id)
            t.setMarked(id, false);
        for (const QString &p : on)
            t.setMarked(node(t, p), true);
    }
    void select(QTreeView *view, const StationTreeModel &t, const QString &path)
    {
        view->setCurrentIndex(t.indexOf(node(t, path)));
    }
    RegistryIniFile registry() const { return RegistryIniFile(settings.MainWin.RegistryRoot); }

    // dir must stay above log and the other members that take its path, since members are built in
    // declaration order.
    QTemporaryDir dir;
    QString work;
    TransportState state;
    Log log{state, dir.path()};
    MainSettings settings;
    NetworkModel model;
    ObjectTypePtr stations, modems, amps;
    std::vector<ALARM_FILTR> filter;
    std::vector<std::pair<bool, QString>> filterStates;
    int refiltered = 0;
    bool alarmWindow = true;
    std::vector<int> maskCounts;
    std::unique_ptr<TConfigFrm> frm;
    FiltrSheetPage *filterPage = nullptr;
    MaskSheetPage *maskPage = nullptr;
    SoundSheetPage *soundPage = nullptr;
};

using Marks = std::set<QString>;

// Marking equipment marks its type and station, marking a type marks its equipment and station,
// and marking a station marks everything below it. Unmarking works upward only when nothing else
// remains: the last equipment takes its type, and the last type its station.
TEST_F(AlarmPages, TheFilterButtonMarksANodeAndTheNodesAroundItFollow)
{
    openPage(PAGE_FILTR);
    StationTreeModel &t = frm->FiltrCheckTree;
    // The tester checks the tree model's consistency and fails the test at once on any breach
    // while the marks change.
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const Marks allAlpha = {"Альфа",
                            "Альфа/Модемы",
                            "Альфа/Модемы/Модем #1",
                            "Альфа/Модемы/Модем #2",
                            "Альфа/Модемы/Модем #3",
                            "Альфа/Усилители",
                            "Альфа/Усилители/Усилитель #1"};
    const struct
    {
        const char *node;
        Marks before;
        Marks after;
    } cases[] = {
        {"Альфа/Модемы/Модем #2", {}, {"Альфа", "Альфа/Модемы", "Альфа/Модемы/Модем #2"}},
        {"Альфа/Модемы",
         {},
         {"Альфа", "Альфа/Модемы", "Альфа/Модемы/Модем #1", "Альфа/Модемы/Модем #2", "Альфа/Модемы/Модем #3"}},
        {"Альфа", {}, allAlpha},
        // A station unmarked keeps the marks below it.
        {"Альфа", allAlpha,
         [&] {
             Marks m = allAlpha;
             m.erase("Альфа");
             return m;
         }()},
        // The last equipment unmarked takes its type and, with no type left, its station.
        {"Альфа/Модемы/Модем #2", {"Альфа", "Альфа/Модемы", "Альфа/Модемы/Модем #2"}, {}},
        {"Альфа/Модемы/Модем #2",
         {"Альфа", "Альфа/Модемы", "Альфа/Модемы/Модем #1", "Альфа/Модемы/Модем #2"},
         {"Альфа", "Альфа/Модемы", "Альфа/Модемы/Модем #1"}},
        // A type unmarked while another one stays keeps the station.
        {"Альфа/Модемы",
         {"Альфа", "Альфа/Модемы", "Альфа/Модемы/Модем #1", "Альфа/Усилители"},
         {"Альфа", "Альфа/Усилители"}},
        {"Альфа/Модемы", {"Альфа", "Альфа/Модемы", "Альфа/Модемы/Модем #1"}, {}},
    };
    // ChangeFlags is reset before each click, so the 1 afterwards and the enabled Apply come from
    // that click alone.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.node);
        setMarks(t, c.before);
        frm->ChangeFlags = 0;
        select(filterPage->FiltrCheckTreeView, t, QString::fromUtf8(c.node));
        filterPage->FiltrCheckBtn->click();
        EXPECT_EQ(marks(t), c.after);
        EXPECT_EQ(frm->ChangeFlags, 1);
        EXPECT_TRUE(frm->ApplyBtn->isEnabled());
    }
    // The double click reacts on equipment only.
    setMarks(t, {});
    // A double click on a type node leaves the marks as they were.
    select(filterPage->FiltrCheckTreeView, t, QStringLiteral("Гамма/Модемы"));
    filterPage->FiltrCheckTreeDblClick();
    EXPECT_TRUE(marks(t).empty());
    select(filterPage->FiltrCheckTreeView, t, QStringLiteral("Гамма/Модемы/Модем #1"));
    filterPage->FiltrCheckTreeDblClick();
    EXPECT_EQ(marks(t), (Marks{"Гамма", "Гамма/Модемы", "Гамма/Модемы/Модем #1"}));
    EXPECT_TRUE(filterPage->FiltrCheckBtn->autoRaise());
    // The modem of Гамма is still selected, so the uncheck button clears it together with its type
    // and station.
    filterPage->FiltrUncheckBtn->click();
    EXPECT_TRUE(marks(t).empty());
    // Without a selected node the operator is asked to choose one.
    filterPage->FiltrCheckTreeView->setCurrentIndex(QModelIndex());
    filterPage->FiltrCheckBtn->click();
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown()[0].text,
              QStringLiteral("Выберите объект для формирования фильтра текущих тревожных событий."));
}

// MarkFilterTree turns filter entries into marks, and Apply turns marks back into entries of
// station, type, number and event.
TEST_F(AlarmPages, TheFilterTreeFollowsTheAlarmFilterAndApplyMakesTheFilter)
{
    openPage(PAGE_FILTR);
    StationTreeModel &t = frm->FiltrCheckTree;
    // A station's own alarms (type 0) mark only the station; -1 marks all below.
    frm->MarkFilterTree({{3, 0, -1, -1}, {1, 1, 2, -1}});
    EXPECT_EQ(marks(t), (Marks{"Гамма", "Альфа", "Альфа/Модемы", "Альфа/Модемы/Модем #2"}));
    // Marking a whole station with type -1 marks all seven Альфа nodes.
    frm->MarkFilterTree({{1, -1, -1, -1}});
    EXPECT_EQ(marks(t).size(), 7u);

    // A marked station gives {st, 0, -1, -1}, a type with all its equipment marked gives {st,
    // type, -1, -1}, and partly marked equipment gives one entry per object. Equipment under an
    // unmarked station gives nothing, and the hint lists the stations separated by carriage
    // returns.
    const struct
    {
        const char *what;
        Marks marks;
        std::vector<ALARM_FILTR> filter;
        QString hint;
    } cases[] = {
        {"a station alone: its own alarms", {"Гамма"}, {{3, 0, -1, -1}}, "Снять фильтр текущих аварий по ЗС \rГамма"},
        {"a type with all its equipment",
         {"Альфа", "Альфа/Модемы", "Альфа/Модемы/Модем #1", "Альфа/Модемы/Модем #2", "Альфа/Модемы/Модем #3"},
         {{1, 0, -1, -1}, {1, 1, -1, -1}},
         "Снять фильтр текущих аварий по ЗС \rАльфа"},
        {"some equipment, two stations",
         {"Альфа", "Альфа/Модемы", "Альфа/Модемы/Модем #1", "Альфа/Модемы/Модем #3", "Гамма"},
         {{1, 0, -1, -1}, {1, 1, 1, -1}, {1, 1, 3, -1}, {3, 0, -1, -1}},
         "Снять фильтр текущих аварий по ЗС \rАльфа\rГамма"},
        {"equipment under an unmarked station", {"Гамма/Модемы", "Гамма/Модемы/Модем #1"}, {}, ""},
        {"nothing marked", {}, {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The host filter starts with a station 7 entry, so each case shows that Apply replaces it
        // rather than adding to it.
        filter = {{7, -1, -1, -1}};
        filterStates.clear();
        refiltered = 0;
        setMarks(t, c.marks);
        // ChangeFlags is set so that Apply acts; each case then checks it drops back to 0.
        frm->ChangeFlags = 1;
        frm->ApplyBtnClick();
        EXPECT_EQ(frm->state.FilterSelection, c.filter);
        EXPECT_EQ(filter, c.filter);
        ASSERT_EQ(filterStates.size(), 1u);
        EXPECT_EQ(filterStates[0].first, !c.filter.empty());
        // An empty filter switches the state off and shows the general hint instead of a station
        // list.
        EXPECT_EQ(filterStates[0].second,
                  c.filter.empty() ? QStringLiteral("Фильтр текущих аварий по выбранной ЗС") : c.hint);
        EXPECT_EQ(refiltered, 1);
        EXPECT_EQ(frm->ChangeFlags, 0);
    }
    // Apply without a change does nothing, not even a refilter.
    frm->ApplyBtnClick();
    EXPECT_EQ(refiltered, 1);
    // Cancel marks the tree from the filter in force.
    filter = {{3, -1, -1, -1}};
    setMarks(t, {"Альфа"});
    frm->ChangeFlags = 1;
    frm->CancelBtnClick();
    EXPECT_EQ(marks(t), (Marks{"Гамма", "Гамма/Модемы", "Гамма/Модемы/Модем #1"}));
}

TEST_F(AlarmPages, MaskRowsAreAddedAndRemovedByTheirNodesKeyAndStored)
{
    openPage(PAGE_MASK);
    StationTreeModel &t = frm->AlarmMaskTree;
    QTreeView *view = maskPage->AlarmMaskTreeView;
    // Each node kind's key and rows.
    const struct
    {
        const char *node;
        QString status;
        QStringList rows;
    } kinds[] = {
        {"Альфа", "ЗС Альфа \\ ", {"[001] Отключение сети 220 В", "[099] ЗС не отвечает"}},
        {"Альфа/Модемы", "ЗС Альфа \\ Модемы \\ ", {}},
        {"Альфа/Модемы/Модем #2", "ЗС Альфа \\ Модемы \\ Модем #2", {"[002] Температура", "[003] Захват"}},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.node);
        select(view, t, QString::fromUtf8(k.node));
        EXPECT_EQ(maskPage->MaskStatusLbl->text(), k.status);
        QStringList rows;
        for (const MaskRow &r : maskPage->rows())
            rows << r.text;
        EXPECT_EQ(rows, k.rows);
    }
    // A station's key uses type 0 and repeats the station number as the object number, so Альфа
    // gives (1, 0, 1).
    const auto key = maskKeyOf(t, model, node(t, QStringLiteral("Альфа")));
    ASSERT_TRUE(key);
    EXPECT_EQ(std::make_tuple(key->station, key->type, key->number), std::make_tuple(1, 0, 1));

    // Add and remove as a table: (masks before, node, rows double-clicked) -> masks after.
    const struct
    {
        const char *what;
        std::vector<ALARM_FILTR> before;
        const char *node;
        std::vector<int> clicks;
        std::vector<ALARM_FILTR> after;
    } cases[] = {
        {"a station's own event", {}, "Альфа", {1}, {{1, 0, 1, 99}}},
        {"an equipment event", {{1, 0, 1, 99}}, "Альфа/Модемы/Модем #2", {0}, {{1, 0, 1, 99}, {1, 1, 2, 2}}},
        {"unmasked again", {{1, 0, 1, 99}, {1, 1, 2, 2}}, "Альфа/Модемы/Модем #2", {0}, {{1, 0, 1, 99}}},
        // Marked, unmarked and marked again: one entry, no second one.
        {"marked twice", {{1, 1, 2, 3}}, "Альфа/Модемы/Модем #2", {1, 1}, {{1, 1, 2, 3}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        settings.AlarmMaskList = c.before;
        // Another node first, so that the case's node lists the masks set here.
        select(view, t, QStringLiteral("Альфа/Модемы"));
        select(view, t, QString::fromUtf8(c.node));
        // Each double click toggles the current row's mark, so clicking row 1 twice ends where it
        // started.
        for (int row : c.clicks) {
            maskPage->MaskList->setCurrentItem(maskPage->MaskList->topLevelItem(row));
            maskPage->MaskListDblClick();
        }
        // Apply reports the new mask count once, and the alarm list is filtered again once.
        maskCounts.clear();
        refiltered = 0;
        frm->ApplyBtnClick();
        EXPECT_EQ(settings.AlarmMaskList, c.after);
        EXPECT_EQ(maskCounts, std::vector<int>{int(c.after.size())});
        EXPECT_EQ(refiltered, 1);
    }
    // The tree marks the masked nodes; the masks are stored also without the alarm window.
    EXPECT_EQ(marks(t), (Marks{"Альфа", "Альфа/Модемы", "Альфа/Модемы/Модем #2"}));
    // With no alarm window the count is not reported, but the masks are still stored.
    alarmWindow = false;
    // The station 5 mask has no node in the tree, yet it survives Apply. Gamma's row 0 is event 1,
    // so {3, 0, 3, 1} is added at the end and stored under key 003.
    settings.AlarmMaskList = {{5, 0, 5, 99}, {1, 1, 2, 3}};
    select(view, t, QStringLiteral("Гамма"));
    maskPage->MaskList->setCurrentItem(maskPage->MaskList->topLevelItem(0));
    maskPage->MaskListDblClick();
    maskCounts.clear();
    frm->ApplyBtnClick();
    EXPECT_TRUE(maskCounts.empty());
    const RegistryIniFile reg = registry();
    // Masks are stored under numbered keys from 001, each as "station_type_number_event".
    EXPECT_EQ(reg.readSection(QStringLiteral("AlarmMasks")), (QStringList{"001", "002", "003"}));
    EXPECT_EQ(reg.readString(QStringLiteral("AlarmMasks"), QStringLiteral("001"), QString()),
              QStringLiteral("5_0_5_99"));
    EXPECT_EQ(reg.readString(QStringLiteral("AlarmMasks"), QStringLiteral("003"), QString()),
              QStringLiteral("3_0_3_1"));
    // Loading the settings again into a fresh MainSettings gives back the same mask list, in the
    // same order.
    MainSettings back;
    back.MainWin.RegistryRoot = settings.MainWin.RegistryRoot;
    TLogData logData;
    loadIniData(back, logData, 0, SettingsLoadContext{});
    EXPECT_EQ(back.AlarmMaskList, settings.AlarmMaskList);
}

// Selecting another node while masks are unapplied asks whether to drop the changes, with No as
// the default answer. No keeps the old node and its pending mark; Yes moves on, clears the change
// flags, disables Apply and stores nothing.
TEST_F(AlarmPages, ANodeChangeWithPendingMarksAsksAndNoKeepsTheNode)
{
    openPage(PAGE_MASK);
    StationTreeModel &t = frm->AlarmMaskTree;
    QTreeView *view = maskPage->AlarmMaskTreeView;
    select(view, t, QStringLiteral("Альфа"));
    maskPage->MaskList->setCurrentItem(maskPage->MaskList->topLevelItem(0));
    maskPage->MaskListDblClick();
    ASSERT_EQ(frm->ChangeFlags, 1);
    MessageBoxSeam::setNextAnswer(IDNO);
    select(view, t, QStringLiteral("Гамма"));
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown()[0].text,
              QStringLiteral("Некоторые параметры были изменены.\rОтменить все изменения?"));
    EXPECT_EQ(MessageBoxSeam::shown()[0].defaultButton, IDNO);
    EXPECT_EQ(maskPage->selectedNode(), node(t, QStringLiteral("Альфа")));
    EXPECT_EQ(maskPage->rows()[0].image, IMG_SUPPRESSED);
    MessageBoxSeam::setNextAnswer(IDYES);
    select(view, t, QStringLiteral("Гамма"));
    EXPECT_EQ(maskPage->selectedNode(), node(t, QStringLiteral("Гамма")));
    EXPECT_EQ(frm->ChangeFlags, 0);
    EXPECT_FALSE(frm->ApplyBtn->isEnabled());
    EXPECT_TRUE(settings.AlarmMaskList.empty());
}

// The mark count is the number of alarms whose shown flag differs from the stored one. It and the
// change flag fall back to zero once the shown flags again match what is stored.
TEST_F(AlarmPages, SoundMarksCountOnlyWhatDiffersFromTheStoredFlags)
{
    (*modems->Alarms)[1].sound = 0;
    openPage(PAGE_SOUND);
    SoundTreeModel &t = soundPage->tree;
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Types sorted by text, alarms as "[%03d] %s", pictures by flag.
    ASSERT_EQ(t.children(t.root()).size(), 3u);
    const int modemType = t.children(t.root())[1];
    EXPECT_EQ(t.text(modemType), QStringLiteral("Модемы [001]"));
    EXPECT_EQ(t.image(modemType), IMG_SOUND_TYPE);
    EXPECT_EQ(t.image(t.root()), IMG_SOUND_ROOT);
    const int temperature = t.children(modemType)[0];
    const int lock = t.children(modemType)[1];
    EXPECT_EQ(t.text(lock), QStringLiteral("[003] Захват"));
    EXPECT_EQ(t.image(temperature), IMG_NORMAL);
    EXPECT_EQ(t.image(lock), IMG_SUPPRESSED);

    // Off for the type, then on again: nothing differs.
    soundPage->SoundMsgTreeView->setCurrentIndex(t.indexOf(modemType));
    soundPage->SoundUncheckBtn->click();
    EXPECT_EQ(t.SoundMarkCount, 1);
    EXPECT_EQ(frm->ChangeFlags, SOUND_MARKS);
    EXPECT_TRUE(frm->ApplyBtn->isEnabled());
    soundPage->SoundMsgTreeView->setCurrentIndex(t.indexOf(lock));
    soundPage->SoundCheckBtn->click();
    EXPECT_EQ(t.SoundMarkCount, 2);
    soundPage->SoundMsgTreeView->setCurrentIndex(t.indexOf(modemType));
    // Sounding the type again leaves only Захват differing, and the double click toggles it back
    // to silent, so nothing differs.
    soundPage->SoundCheckBtn->click();
    soundPage->SoundMsgTreeView->setCurrentIndex(t.indexOf(lock));
    soundPage->SoundMsgTreeViewDblClick();
    EXPECT_EQ(t.SoundMarkCount, 0);
    EXPECT_EQ(frm->ChangeFlags, 0);
    EXPECT_FALSE(frm->ApplyBtn->isEnabled());
    // Cancel shows the stored flags again.
    soundPage->SoundMsgTreeViewDblClick();
    EXPECT_EQ(t.image(lock), IMG_NORMAL);
    frm->CancelBtnClick();
    EXPECT_EQ(t.image(lock), IMG_SUPPRESSED);
    EXPECT_EQ(t.SoundMarkCount, 0);
    // Without a selected node the operator is asked to choose one.
    soundPage->SoundMsgTreeView->setCurrentIndex(QModelIndex());
    soundPage->SoundCheckBtn->click();
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown()[0].text,
              QStringLiteral("Выберите объект для настройки звукового сопровождения."));
}

// Each case sets the stored sound kind and file, picks a combo entry and possibly a file, then
// applies. The file path and the registry value change only for a new file. A file that is already
// the working folder's copy, even when named by a relative path, changes nothing. The copy keeps
// the chosen file's extension case.
TEST_F(AlarmPages, SoundApplySetsTheKindCopiesTheFileAndStoresTheMarks)
{
    const QString stored = QDir(work).filePath(QStringLiteral("alarmsnd.wav"));
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QString bell = dir.filePath(QStringLiteral("bell.wav"));
    const QString loud = dir.filePath(QStringLiteral("LOUD.WAV"));
    write(bell, "bell");
    write(loud, "loud");
    const struct
    {
        const char *what;
        int32_t playBefore;
        QString fileBefore;
        int kind;       // the combo's entry chosen
        QString chosen; // empty: no file chosen
        bool failingFolder;
        int32_t playAfter;
        QString fileAfter;
        QString registryFile; // "SoundFile" afterwards; empty: not written
        QByteArray storedBytes;
        bool box;
    } cases[] = {
        {"the speaker", 1, stored, 0, "", false, 0, stored, "", "old", false},
        {"a new file", 0, "alarmsnd.wav", 1, bell, false, 1, stored, stored, "bell", false},
        {"the stored copy under another spelling", 1, "alarmsnd.wav", 1, stored, false, 1, "alarmsnd.wav", "", "old",
         false},
        {"an upper-case extension", 1, stored, 1, loud, false, 1, QDir(work).filePath("alarmsnd.WAV"),
         QDir(work).filePath("alarmsnd.WAV"), "old", false},
        {"a copy that fails", 1, stored, 1, bell, true, 1, bell, "", "old", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MessageBoxSeam::reset();
        // The upper-case copy from an earlier case is removed, and the stored copy is rewritten as
        // "old", so each case starts from the same files.
        QFile::remove(QDir(work).filePath("alarmsnd.WAV"));
        write(stored, "old");
        // The registry value is deleted so that a value read afterwards can only come from this
        // case's Apply.
        RegistryIniFile(settings.MainWin.RegistryRoot).deleteKey(QStringLiteral("Data"), QStringLiteral("SoundFile"));
        settings.IniData.SoundPlay = c.playBefore;
        settings.IniData.SoundFile = c.fileBefore;
        // The working folder is changed before the page opens; the host's callback reads it on
        // each use.
        work = c.failingFolder ? dir.filePath(QStringLiteral("missing/folder")) : dir.filePath(QStringLiteral("work"));
        openPage(PAGE_SOUND);
        soundPage->SoundTypeCbBox->setCurrentIndex(c.kind);
        soundPage->SoundTypeCbBoxChange();
        if (!c.chosen.isEmpty()) {
            // The stub stands in for the file dialog and returns the case's file.
            soundPage->chooseSoundFile = [&c](const QString &, const QString &) {
                return std::optional<QString>(c.chosen);
            };
            soundPage->SoundChangeBtn->click();
        }
        frm->ApplyBtnClick();
        EXPECT_EQ(settings.IniData.SoundPlay, c.playAfter);
        EXPECT_EQ(QDir::fromNativeSeparators(settings.IniData.SoundFile), c.fileAfter);
        EXPECT_EQ(QDir::fromNativeSeparators(
                      registry().readString(QStringLiteral("Data"), QStringLiteral("SoundFile"), QString())),
                  c.registryFile);
        // The working folder's copy: replaced by a new file, left alone otherwise.
        QFile old(stored);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), c.storedBytes);
        // The fixed work path is used because work may point to the missing folder in this case.
        QFile upper(QDir(dir.filePath(QStringLiteral("work"))).filePath(QStringLiteral("alarmsnd.WAV")));
        EXPECT_EQ(upper.exists(), c.chosen == loud);
        ASSERT_EQ(MessageBoxSeam::shown().size(), c.box ? 1 : 0);
        if (c.box)
            EXPECT_EQ(MessageBoxSeam::shown()[0].text,
                      QStringLiteral("Ошибка копирования файла тревожной сигнализации\r") + bell +
                          QStringLiteral("\rв файл\r") +
                          QDir::toNativeSeparators(dir.filePath(QStringLiteral("missing/folder/alarmsnd.wav"))));
        // The waiting picture is hidden again once Apply returns, in the failing case too.
        EXPECT_FALSE(frm->WaitImg->isVisible());
    }

    // A silenced alarm is stored as "Alarm_Sound" "%03d_%03d" = 1; sounding again removes it.
    ObjectType big;
    big.TypeNum = 12;
    big.Name = QStringLiteral("Антенны");
    big.Alarms = AlarmList{alarm(12, 7, "Привод")};
    const ObjectTypePtr antennas = model.addType(big);
    for (int image : {IMG_SUPPRESSED, IMG_NORMAL}) {
        openPage(PAGE_SOUND);
        SoundTreeModel &t = soundPage->tree;
        int drive = -1;
        for (int a : t.alarmNodes())
            if (t.alarm(a) == &(*antennas->Alarms)[0])
                drive = a;
        ASSERT_GE(drive, 0);
        soundPage->SoundMsgTreeView->setCurrentIndex(t.indexOf(drive));
        // The first pass silences the alarm and the second sounds it again, each followed by
        // Apply.
        image == IMG_SUPPRESSED ? soundPage->SoundUncheckBtn->click() : soundPage->SoundCheckBtn->click();
        frm->ApplyBtnClick();
        // The expected flag is the picture minus IMG_SUPPRESSED, so this assumes IMG_NORMAL is
        // IMG_SUPPRESSED plus one: 0 when silenced and 1 when sounding.
        EXPECT_EQ((*antennas->Alarms)[0].sound, image - IMG_SUPPRESSED);
        EXPECT_EQ(registry().valueExists(QStringLiteral("Alarm_Sound"), QStringLiteral("012_007")),
                  image == IMG_SUPPRESSED);
        if (image == IMG_SUPPRESSED)
            EXPECT_EQ(registry().readInteger(QStringLiteral("Alarm_Sound"), QStringLiteral("012_007"), 0), 1);
    }
    // An alarm that sounds and had no value stays without one.
    EXPECT_FALSE(registry().valueExists(QStringLiteral("Alarm_Sound"), QStringLiteral("001_002")));
}

// Records each file it is asked to play and reports the play as finished, or as failed when built
// with fail set, as soon as its state is asked for.
class OncePort : public SoundPort
{
public:
    explicit OncePort(QStringList *plays, bool fail) : m_plays(plays), m_fail(fail) {}
    bool start(const QString &file) override
    {
        *m_plays << file;
        return true;
    }
    State state() override { return m_fail ? State::Failed : State::Finished; }
    void stop() override {}
    void beep() override {}

private:
    QStringList *m_plays;
    bool m_fail;
};

TEST_F(AlarmPages, TheTestPlaysTheChosenFileOnceAndTellsAFailure)
{
    const QString bell = dir.filePath(QStringLiteral("bell.wav"));
    QFile f(bell);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    f.close();
    QStringList plays;
    bool failing = false;
    // The page's port comes from the host, as the main window gives it.
    frm->host.alarmPages.soundPort = [&] { return std::make_unique<OncePort>(&plays, failing); };
    settings.IniData.SoundPlay = 1;
    settings.IniData.SoundFile = bell;
    openPage(PAGE_SOUND);
    EXPECT_TRUE(soundPage->SoundPlayBtn->isEnabled());
    // A test started directly must end by itself: the QPointer turns null once the object is
    // deleted, within two seconds.
    QPointer<SoundTest> test = SoundTest::start(std::make_unique<OncePort>(&plays, false), bell);
    ASSERT_TRUE(test);
    EXPECT_TRUE(QTest::qWaitFor([&] { return test.isNull(); }, 2000));
    plays.clear();
    soundPage->SoundPlayBtn->click();
    // The page passes the file to the port with native separators.
    EXPECT_EQ(plays, QStringList{QDir::toNativeSeparators(bell)});
    failing = true;
    soundPage->SoundPlayBtn->click();
    // The failure is reported after the play ends, so the test waits for the message box instead
    // of checking right after the click.
    EXPECT_TRUE(QTest::qWaitFor([] { return !MessageBoxSeam::shown().isEmpty(); }, 2000));
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown()[0].text,
              QStringLiteral("Ошибка теста звукового файла аварийной сигнализации:\r") +
                  QDir::toNativeSeparators(bell));
    EXPECT_EQ(MessageBoxSeam::shown()[0].caption, QStringLiteral("Применить"));
    // Both the good and the failing play reached the port.
    EXPECT_EQ(plays.size(), 2);
    // A missing file is told before any play.
    MessageBoxSeam::reset();
    // For a file that does not exist, start returns null and shows a message instead of creating a
    // test.
    EXPECT_EQ(SoundTest::start(std::make_unique<OncePort>(&plays, false), dir.filePath("none.wav")), nullptr);
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_TRUE(MessageBoxSeam::shown()[0].text.startsWith(QStringLiteral("Тестовый звуковой файл не существует:\r")));
}

} // namespace
