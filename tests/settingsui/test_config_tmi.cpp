// The settings dialog's chart page by its controls: the type and parameter combos, the limit
// fields with their change bits and the lock of the combos, the grid boxes, the time-out and page
// size fields, the colour and the apply steps without charts, and Cancel.

#include "main/my_data.h"
#include "main/settings.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "settings/ui/config.h"
#include "settings/ui/config_min_max.h"
#include "settings/ui/config_tmi.h"
#include "telemetry/tmitable.h"
#include "transport/log.h"
#include "transport/state.h"

#include "support/tmidb.h"
#include "support/tmimodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Builds two telemetry types on a model. Type 5, named Модем with sub-type MDM, has four
// parameters with chart range -50 to 50, and the page lists three of them. Type 7, named Антенна,
// has one parameter that the page does not list. Every message box is answered OK and its text is
// collected in boxes. The dialog gets one chart page and is shown, because several checks depend
// on widgets being visible.
class ChartPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SettingsStore::setRootFolder(dir.filePath(QStringLiteral("config")));
        MessageBoxSeam::reset();
        MessageBoxSeam::setHandler([this](const MsgRequest &r) {
            boxes << r.text;
            return IDOK;
        });
        settings.MainWin.RegistryRoot = QStringLiteral("SOFTWARE\\KESTREL\\P");
        // These are the stored values the fields load, shown as 350 and as the zero-padded 0100.
        settings.IniData.TmiTimeout = 350;
        settings.IniData.TmiRecCount = 100;
        ObjectTypePtr t = test::addTmiType(model, 5,
                                           {{QStringLiteral("EbNo"), 'F', 0, 0, 0, 0, {}, 1},
                                            {QStringLiteral("Power"), 'I', 8, 0, 0, 0, {}, 1},
                                            {QStringLiteral("Hidden"), 'I', 12, 0, 0, 0, {}, 1, 0},
                                            {QStringLiteral("Rx"), 'I', 16, 0, 0, 0, {}, 2}});
        t->Name = QStringLiteral("Модем");
        t->SubType = QStringLiteral("MDM");
        // Every parameter of the modem type, the unlisted one included, goes into the type's chart
        // list with the same range, so the page's own filtering decides what appears in the combo.
        t->TmiPrm.emplace();
        for (const ParameterPtr &p : *t->Params) {
            p->chartMin = -50;
            p->chartMax = 50;
            t->TmiPrm->push_back(p);
        }
        (*t->Params)[0]->displayName = QStringLiteral("+Eb/No");
        ObjectTypePtr empty = test::addTmiType(model, 7, {{QStringLiteral("X"), 'I', 0, 0, 0, 0, {}, 1, 0}});
        empty->Name = QStringLiteral("Антенна");
        empty->TmiPrm.emplace();
        empty->TmiPrm->push_back((*empty->Params)[0]);
        ConfigHost h;
        h.transport = &state;
        h.log = &log;
        h.settings = &settings;
        h.model = &model;
        frm = std::make_unique<TConfigFrm>(std::move(h));
        // The page is added with a default host, so it has no server date or data source; only the
        // Авто test builds a host with those set.
        page = addTmiPage(*frm, TmiPageHost{});
        frm->show();
    }
    void TearDown() override
    {
        frm.reset();
        log.stopWriter();
        log.waitWriterEnded();
        SettingsStore::setRootFolder(QString());
        MessageBoxSeam::reset();
    }
    // Selects by visible text, because the combo is sorted by name and its indices do not follow
    // the order in which types were added.
    void chooseType(const QString &name) { page->TypesCb->setCurrentIndex(page->TypesCb->findText(name)); }

    QTemporaryDir dir;
    TransportState state;
    Log log{state, dir.path()};
    MainSettings settings;
    NetworkModel model;
    std::unique_ptr<TConfigFrm> frm;
    TmiPage *page = nullptr;
    QStringList boxes;
};

TEST_F(ChartPage, TypesAndParameters)
{
    // Sorted by name; the first type and its first charted parameter are chosen.
    ASSERT_EQ(page->TypesCb->count(), 2);
    EXPECT_EQ(page->TypesCb->itemText(0), QStringLiteral("Антенна"));
    chooseType(QStringLiteral("Модем"));
    // Three of the four parameters are listed; Hidden, the one given an extra trailing 0, is left
    // out.
    ASSERT_EQ(page->ParametrsCb->count(), 3);
    EXPECT_EQ(page->ParametrsCb->itemText(0), QStringLiteral("Eb/No (EbNo)"));
    EXPECT_EQ(page->ParametrsCb->itemText(2), QStringLiteral("Rx (Rx)"));
    ASSERT_TRUE(page->TmiParam);
    EXPECT_EQ(page->TmiParam->key, QStringLiteral("EbNo"));
    // The maximum field shows the chart range stored on the parameter, and selecting a type does
    // not count as a change.
    EXPECT_EQ(page->MaxEdit->text(), QStringLiteral("50"));
    EXPECT_TRUE(page->AutoBtn->isEnabled());
    EXPECT_EQ(frm->ChangeFlags, 0);
    EXPECT_EQ(page->TimeOutLbl->text(), QStringLiteral("350"));
    EXPECT_EQ(page->RecCountEdt->text(), QStringLiteral("0100"));

    // A type without charted parameters: nothing chosen, "Авто" off, the colour panel refuses.
    chooseType(QStringLiteral("Антенна"));
    EXPECT_EQ(page->ParametrsCb->count(), 0);
    EXPECT_FALSE(page->TmiParam);
    EXPECT_FALSE(page->AutoBtn->isEnabled());
    EXPECT_EQ(frm->ChangeFlags, 0);
    // With no parameter chosen, the colour panel shows one message and changes nothing.
    page->ColorPnlClick();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Выберите тип оборудования и ТМИ параметр для редактирования.")});
}

TEST_F(ChartPage, LimitFieldsMarkTheirBitsAndLockTheCombos)
{
    chooseType(QStringLiteral("Модем"));
    // The comma-separated "12,5" is read as 12, and the maximum's change is bit 4. While a limit
    // differs from the stored one, both combos are locked.
    page->MaxEdit->setText(QStringLiteral("12,5"));
    EXPECT_EQ(page->NewMax, 12);
    EXPECT_EQ(frm->ChangeFlags, 4);
    EXPECT_TRUE(frm->ApplyBtn->isEnabled());
    EXPECT_FALSE(page->TypesCb->isEnabled());
    EXPECT_FALSE(page->ParametrsCb->isEnabled());
    // Typing the stored value back clears the bit. With nothing else pending, this unlocks the
    // combos and disables both buttons.
    page->MaxEdit->setText(QStringLiteral("50"));
    EXPECT_EQ(frm->ChangeFlags, 0);
    EXPECT_FALSE(frm->ApplyBtn->isEnabled());
    EXPECT_FALSE(frm->CancelBtn->isEnabled());
    EXPECT_TRUE(page->TypesCb->isEnabled());

    // Maximum below minimum: only the field being edited turns yellow.
    page->MinEdit->setText(QStringLiteral("20"));
    page->MaxEdit->setText(QStringLiteral("10"));
    EXPECT_TRUE(page->MaxEdit->property("yellow").toBool());
    EXPECT_FALSE(page->MinEdit->property("yellow").toBool());
    // Correcting the minimum does not re-check the maximum field, so it stays yellow.
    page->MinEdit->setText(QStringLiteral("0"));
    EXPECT_TRUE(page->MaxEdit->property("yellow").toBool());

    // Cancel shows the stored limits again and unlocks the combos.
    frm->CancelBtnClick();
    EXPECT_EQ(page->MaxEdit->text(), QStringLiteral("50"));
    EXPECT_EQ(page->MinEdit->text(), QStringLiteral("-50"));
    EXPECT_EQ(frm->ChangeFlags, 0);
    EXPECT_TRUE(page->ParametrsCb->isEnabled());
}

TEST_F(ChartPage, GridBoxesCountAgainstTheirAppliedState)
{
    // Two clicks return the right box to its applied state, so ChangeFlags is 0 and Apply stays
    // off.
    page->RightAxisChB->click();
    page->RightAxisChB->click();
    EXPECT_EQ(frm->ChangeFlags, 0);
    EXPECT_FALSE(frm->ApplyBtn->isEnabled());
    page->RightAxisChB->click();
    // Worked bits: the right box is 16 and the left box is 8, together 24.
    EXPECT_EQ(frm->ChangeFlags, 16);
    // The left box starts ticked and counts as applied: one click is one change.
    page->LeftAxisChB->click();
    EXPECT_EQ(frm->ChangeFlags, 24);
    // After Apply the page keeps which grids are shown. chartGridsOf returns the pair as left then
    // right, and for no dialog it gives left shown and right hidden.
    frm->ApplyBtnClick();
    EXPECT_TRUE(page->RightGridShown);
    EXPECT_FALSE(page->LeftGridShown);
    EXPECT_EQ(chartGridsOf(frm.get()), std::make_pair(false, true));
    EXPECT_EQ(chartGridsOf(nullptr), std::make_pair(true, false));
}

TEST_F(ChartPage, TimeOutAndPageSize)
{
    // Blanks are read as zeros, so "1 2 " becomes 1020, and a page size change is bit 64. Unlike
    // the limits, this change does not lock the combos.
    page->RecCountEdt->setText(QStringLiteral("1 2 "));
    EXPECT_EQ(page->NewRecCount, 1020);
    EXPECT_EQ(frm->ChangeFlags, 64);
    EXPECT_TRUE(page->TypesCb->isEnabled());
    page->RecCountEdt->setText(QStringLiteral("0100"));
    EXPECT_EQ(frm->ChangeFlags, 0);

    // A time-out of 0 would age out every alarm: refused, the field back to the setting.
    page->TimeOutLbl->setText(QStringLiteral("000"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(page->TimeOutLbl->text(), QStringLiteral("350"));
    EXPECT_EQ(frm->ChangeFlags, 0);

    // A page-size-only apply takes the value and ends there.
    page->RecCountEdt->setText(QStringLiteral("0250"));
    page->TimeOutLbl->setText(QStringLiteral("120"));
    frm->ApplyBtnClick();
    EXPECT_EQ(settings.IniData.TmiRecCount, 250);
    EXPECT_EQ(settings.IniData.TmiTimeout, 120);
    EXPECT_EQ(frm->ChangeFlags, 0);
}

TEST_F(ChartPage, ColourAndRangeAreStoredForTheType)
{
    chooseType(QStringLiteral("Модем"));
    std::optional<QColor> answer = QColor(Qt::red);
    frm->chooseColor = [&answer](const QColor &) { return answer; };
    // Red from the chooser sets bit 1 and locks the combos, just like a limit change.
    page->ColorPnlClick();
    EXPECT_EQ(frm->ChangeFlags, 1);
    EXPECT_FALSE(page->TypesCb->isEnabled());
    // Picking the stored colour again withdraws the change; picking red again keeps it.
    answer = QColor::fromRgb(rgbFromColorRef(uint32_t(page->TmiParam->chartColour)));
    page->ColorPnlClick();
    EXPECT_EQ(frm->ChangeFlags, 0);
    answer = QColor(Qt::red);
    page->ColorPnlClick();
    // Two clicks with red leave bit 1 set, because the page compares against the stored colour
    // rather than toggling.
    page->ColorPnlClick();
    EXPECT_EQ(frm->ChangeFlags, 1);
    // The dot form is kept as 75.5, whereas "12,5" above was read as 12.
    page->MaxEdit->setText(QStringLiteral("75.5"));
    frm->ApplyBtnClick();
    EXPECT_EQ(frm->ChangeFlags, 0);
    // Red (255, 0, 0) is stored as 255, with red in the lowest byte.
    EXPECT_EQ(page->TmiParam->chartColour, 255);
    EXPECT_EQ(page->TmiParam->chartMax, 75.5);
    // The settings sit under a section named SUB_TYPE_ plus the type's sub-type, with keys made of
    // the parameter key followed by _color, _max or _min.
    const RegistryIniFile reg(settings.MainWin.RegistryRoot);
    EXPECT_EQ(reg.readInteger(QStringLiteral("SUB_TYPE_MDM"), QStringLiteral("EbNo_color"), 0), 255);
    // Both limits are written whichever changed.
    EXPECT_EQ(reg.readString(QStringLiteral("SUB_TYPE_MDM"), QStringLiteral("EbNo_max"), QString()),
              QStringLiteral("75.5"));
    EXPECT_EQ(reg.readString(QStringLiteral("SUB_TYPE_MDM"), QStringLiteral("EbNo_min"), QString()),
              QStringLiteral("-50"));
    // What the start-up reads back.
    const ParamViewSettings back = loadParamViewSettings(settings.MainWin.RegistryRoot, QStringLiteral("MDM"),
                                                         QStringLiteral("EbNo"), QLatin1Char('F'), 0);
    EXPECT_EQ(back.upper, 75.5);
    EXPECT_EQ(back.color, 255u);
}

} // namespace

namespace {

// "Авто" without a database to reach: the band, the two notes and the question while a search
// runs, and the connection error once it ends.
TEST_F(ChartPage, AutoShowsItsBandAsksOnTheThirdClickAndReportsTheEnd)
{
    // The fixture's dialog is replaced so the chart page can be built with a host that has a
    // server date, an unreachable data source and a counter on the data source check.
    frm.reset();
    ConfigHost h;
    h.transport = &state;
    h.log = &log;
    h.settings = &settings;
    h.model = &model;
    frm = std::make_unique<TConfigFrm>(std::move(h));
    TmiPageHost th;
    const QDate day(2016, 6, 14);
    th.ServerDate = &day;
    th.dataSource = QStringLiteral("NoSuchDataSource");
    int checked = 0;
    // Counts the data source checks, one for each search started.
    th.CheckDataSource = [&checked] { ++checked; };
    page = addTmiPage(*frm, th);
    frm->show();
    chooseType(QStringLiteral("Модем"));
    std::vector<MsgRequest> asked;
    int answer = IDNO;
    MessageBoxSeam::setHandler([&](const MsgRequest &r) {
        asked.push_back(r);
        // Only yes/no questions get the prepared answer, No; every other box is answered OK.
        return r.buttons == MB_YESNO ? answer : IDOK;
    });
    // The first click starts a search thread, shows the band naming the parameter by its display
    // name, and shows the dialog's wait image.
    page->AutoBtn->click();
    EXPECT_EQ(checked, 1);
    ASSERT_TRUE(page->MinMaxLoadThread);
    EXPECT_TRUE(page->MinMaxLoadLbl->isVisible());
    EXPECT_EQ(page->MinMaxLoadLbl->text(), QStringLiteral("Поиск значений MIN и MAX для параметра 'Eb/No'"));
    EXPECT_TRUE(frm->WaitImg->isVisible());
    // The first two clicks during the search only inform; the third asks.
    page->AutoBtn->click();
    page->AutoBtn->click();
    page->AutoBtn->click();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_TRUE(asked[0].text.endsWith(QStringLiteral("Подождем еще.")));
    EXPECT_EQ(asked[0].icon, MsgIcon::Information);
    EXPECT_TRUE(asked[1].text.endsWith(QStringLiteral("Подождем еще.")));
    EXPECT_TRUE(asked[2].text.endsWith(QStringLiteral("Подождем еще?")));
    EXPECT_EQ(asked[2].buttons, MB_YESNO);
    // No: the running search is dropped and a new one starts; only its end is reported.
    EXPECT_EQ(page->MinMaxWaitCount, 0);
    EXPECT_EQ(checked, 2);
    const QString before = page->MaxEdit->text();
    // Waits up to 20 seconds for the search to end; its end hides the band and the wait image.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->MinMaxLoadThread == nullptr; }, 20000));
    EXPECT_FALSE(page->MinMaxLoadLbl->isVisible());
    EXPECT_FALSE(frm->WaitImg->isVisible());
    // The fourth box is the connection error, and the maximum field keeps its text because no
    // range was found.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_TRUE(asked[3].text.startsWith(QStringLiteral("TMI Min Max - Database connection error\r")));
    EXPECT_EQ(page->MaxEdit->text(), before);
}

// Runs the range search against a real database and is skipped unless a test database is
// configured. Tables are named by type, station number and the fixture's day.
class MinMaxSearchDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp marks the test as skipped, so the test body does not run.
        if (!test::haveTestDb())
            GTEST_SKIP() << "no private database (DUVE_DB_PORT unset)";
        ASSERT_TRUE(db.isOpen()) << db.error().toStdString();
    }
    MinMaxSearch search(int32_t type, const QString &column)
    {
        MinMaxSearch s;
        s.type = type;
        s.column = column;
        s.day = day;
        s.user = test::testDbUser();
        s.password = test::testDbPassword();
        return s;
    }
    // Gives the table name for a type and station on the fixture's day; the neighbouring station
    // number gives a second table of the same type.
    QString table(int32_t type, int32_t number) const { return TmiTableName(type, number, day); }

    test::TmiDb db{QStringLiteral("minmax-fixture")};
    // A day of its own: other test processes write tables of other days.
    const QDate day = QDate(2032, 1, 1).addDays(QCoreApplication::applicationPid() % 300);
    const int32_t station = test::fixtureStation();
};

TEST_F(MinMaxSearchDb, MergesTheTypesTablesAndWidensInDisplayUnits)
{
    ASSERT_TRUE(db.createDay(table(100, station), QStringLiteral("Lvl int")));
    ASSERT_TRUE(db.createDay(table(100, station + 1), QStringLiteral("Lvl int")));
    ASSERT_TRUE(db.insertRows(table(100, station), QStringLiteral("Lvl"),
                              {QStringLiteral("1, 1, 10, 1234"), QStringLiteral("1, 1, 20, 3000")}));
    ASSERT_TRUE(db.insertRows(table(100, station + 1), QStringLiteral("Lvl"), {QStringLiteral("1, 1, 10, 5678")}));
    // Type 1000's table matches "T100_%" with "_" as a wildcard: it is not read.
    ASSERT_TRUE(db.createDay(TmiTableName(1000, station, day), QStringLiteral("Lvl int")));
    ASSERT_TRUE(
        db.insertRows(TmiTableName(1000, station, day), QStringLiteral("Lvl"), {QStringLiteral("1, 1, 10, 99999")}));
    // The search reads every type-100 table of the day and merges them. The values 1234 and 3000
    // from one station and 5678 from the other give a range of 1234 to 5678.
    const MinMaxResult r = runMinMaxSearch(search(100, QStringLiteral("Lvl")), nullptr, {});
    ASSERT_TRUE(r.found) << r.error.toStdString();
    EXPECT_EQ(r.minimum, 1234);
    EXPECT_EQ(r.maximum, 5678);
    TParameter p;
    p.decimals = 2;
    // With two decimals, the raw 1234 and 5678 are 12.34 and 56.78 in display units, and the
    // widened texts are 10 and 58.
    EXPECT_EQ(minMaxTexts(r, p, QLatin1Char('.')), std::make_pair(QStringLiteral("10"), QStringLiteral("58")));
}

TEST_F(MinMaxSearchDb, AnEmptyFirstTableDoesNotStartTheRangeAtZero)
{
    ASSERT_TRUE(db.createDay(table(101, station), QStringLiteral("Lvl int")));
    ASSERT_TRUE(db.createDay(table(101, station + 1), QStringLiteral("Lvl int")));
    ASSERT_TRUE(db.insertRows(table(101, station), QStringLiteral("Lvl"), {QStringLiteral("1, 1, 10, null")}));
    ASSERT_TRUE(db.insertRows(table(101, station + 1), QStringLiteral("Lvl"),
                              {QStringLiteral("1, 1, 10, 100"), QStringLiteral("1, 1, 20, 200")}));
    // One table holds only a null, so the other table's 100 and 200 alone set the range. With no
    // decimals it is shown widened as 98 and 202.
    const MinMaxResult r = runMinMaxSearch(search(101, QStringLiteral("Lvl")), nullptr, {});
    ASSERT_TRUE(r.found) << r.error.toStdString();
    TParameter p;
    EXPECT_EQ(minMaxTexts(r, p, QLatin1Char('.')), std::make_pair(QStringLiteral("98"), QStringLiteral("202")));
}

TEST_F(MinMaxSearchDb, NoTableEndsQuietlyAndABadColumnIsRefused)
{
    // Type 102 has no table for the day, so the result is not found and has no error text.
    const MinMaxResult none = runMinMaxSearch(search(102, QStringLiteral("Lvl")), nullptr, {});
    EXPECT_FALSE(none.found);
    EXPECT_TRUE(none.error.isEmpty());

    ASSERT_TRUE(db.createDay(table(103, station), QStringLiteral("Lvl int")));
    // A table with no rows is also not found, but this time the result carries an error text.
    const MinMaxResult empty = runMinMaxSearch(search(103, QStringLiteral("Lvl")), nullptr, {});
    EXPECT_FALSE(empty.found);
    EXPECT_EQ(empty.error, QStringLiteral("No data for selected parameter"));
    // A column text containing a quote and a comment marker makes the query fail at the select
    // step instead of matching any rows.
    const MinMaxResult quoted = runMinMaxSearch(search(103, QStringLiteral("Lvl') or 1=1 -- ")), nullptr, {});
    EXPECT_FALSE(quoted.found);
    EXPECT_TRUE(quoted.error.startsWith(QStringLiteral("TMI Min Max - select activate error\r")));
}

} // namespace
