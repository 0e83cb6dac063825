// The archive window on its own: the time window a load reads, the time edits, the date controls
// and the calendar, the equipment tree with its marks and the operator's rights, and what
// "Загрузить" and "Удалить" do, by object name.

#include "archive/ui/arhiv.h"
#include "main/settings.h"
#include "model/objtypes.h"
#include "platform/msgbox.h"
#include "support/tmimodel.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Server time counts both bounds from the chosen day's midnight, and the end from the last day:
// two days at 18:00 gives 86400 + 64800. Local time moves both bounds back three hours, so 01:00
// on the 14th becomes 22:00 on the 13th, and utcDay follows it.
TEST(ArhivPeriod, TheTimeWindowOfALoadInServerAndLocalTime)
{
    const QDate d(2026, 3, 14);
    // A fixed offset of UTC+3 with no daylight changes, so every case shifts by exactly 10800
    // seconds.
    const QTimeZone plus3(3 * 3600);
    struct Case
    {
        const char *name;
        int bh, bm, eh, em, days;
        bool gmt;
        int32_t begin, end;
        QDate utcDay;
    };
    const Case cases[] = {
        {"server, one day, 00:00 to 24:00", 0, 0, 24, 0, 1, true, 0, 86400, d},
        {"server, two days, 06:30 to 18:00", 6, 30, 18, 0, 2, true, 6 * 3600 + 1800, 2 * 86400 + 18 * 3600 - 86400, d},
        // Twelve hours, not thirty-six: both bounds count from the begin's UTC midnight.
        {"UTC+3, one day, 06:00 to 18:00", 6, 0, 18, 0, 1, false, 3 * 3600, 15 * 3600, d},
        {"UTC+3, one day, 01:00 to 02:00", 1, 0, 2, 0, 1, false, 22 * 3600, 23 * 3600, d.addDays(-1)},
        {"UTC+3, two days, 00:00 to 24:00", 0, 0, 24, 0, 2, false, 21 * 3600, 21 * 3600 + 2 * 86400, d.addDays(-1)},
        {"UTC+3, a begin of 24:00 is 23:59:59", 24, 0, 24, 0, 1, false, 20 * 3600 + 3599, 21 * 3600, d},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ArhivWindow w = arhivWindow(d, c.bh, c.bm, c.eh, c.em, c.days, c.gmt, plus3);
        EXPECT_EQ(w.begin, c.begin);
        EXPECT_EQ(w.end, c.end);
        EXPECT_EQ(w.utcDay, c.utcDay);
    }
}

// Each pair is typed text and the text the edit keeps: an hour tens digit above 2 becomes 2,
// anything past 24:00 becomes 24:00, a minute tens digit above 5 becomes 5, and "1 : 5" fills to
// "10:05".
TEST(ArhivPeriod, TheTimeEditsKeepAValidTime)
{
    const std::pair<const char *, const char *> cases[] = {
        {"31:15", "21:15"}, {"29:15", "24:00"}, {"12:75", "12:55"},
        {"1 : 5", "10:05"}, {"24:30", "24:00"}, {"07:59", "07:59"},
    };
    for (const auto &[typed, shown] : cases)
        EXPECT_EQ(arhivTimeText(QString::fromLatin1(typed)), QString::fromLatin1(shown)) << typed;
}

// A window over type 5 with objects at stations 1 and 2; the operator has no rights at station 2.
class ArhivFrmTest : public ::testing::Test
{
protected:
    // The log is built from the state and the temporary directory. Both are declared above it, so
    // they already exist when it is constructed.
    ArhivFrmTest() : log(state, dir.path())
    {
        // Clears the message boxes recorded by earlier tests, so shown() counts only this test's
        // warnings.
        MessageBoxSeam::reset();
        type = test::addTmiType(model, 5, {{QStringLiteral("Level"), 'F', 0, 1, 0, 0, QStringLiteral("Уровень")}});
        // The archive parameter list of type 5 takes every parameter of the type, here the single
        // "Level".
        type->TmiPrm.emplace();
        for (const ParameterPtr &p : *type->Params)
            type->TmiPrm->push_back(p);
        ObjectType st;
        st.TypeNum = 0;
        st.Name = QStringLiteral("ЗС");
        const ObjectTypePtr stations = model.addType(std::move(st));
        for (int n : {1, 2}) {
            EquipObject s;
            s.Number = n;
            s.Name = QStringLiteral("Станция %1").arg(n);
            // Station 1 gets access 1 and station 2 gets 0. That 0 is what keeps station 2 out of
            // the tree, although its own objects have access 1.
            s.Access = n == 1 ? 1 : 0;
            const EquipObjectPtr so = model.addObject(*stations, std::move(s));
            for (int i = 1; i <= 2; ++i) {
                // Two objects per station; station 1's second object appears in the tree as
                // "Объект 2 #02".
                const EquipObjectPtr o = test::addTmiObject(model, *type, n, i);
                o->Access = 1;
                o->sttnPT = so;
            }
        }
        // Server time, so the default one-day window from 00:00 to 24:00 gives 0 to 86400 with no
        // offset.
        settings.IniData.GmtTime = true;
        // The host's pointers are all set before the window is built, since its constructor
        // receives the host.
        host.settings = &settings;
        host.CurrentDate = &today;
        host.log = &log;
        host.state = &state;
        state.flLoaded = true;
        w = std::make_unique<TArhivFrm>(nullptr, &host, &model);
        // No database here: a load only lays the strips out.
        w->DiagFrm->tmiLoad.reset();
        w->resize(900, 600);
        w->show();
    }
    ~ArhivFrmTest() override { MessageBoxSeam::reset(); }

    // station is the tree's top-level row, not the station number. With station 2 hidden, row 0 is
    // station 1.
    QTreeWidgetItem *equipment(int station, int index) { return w->EquipTree->topLevelItem(station)->child(index); }
    void choose()
    {
        ASSERT_TRUE(w->selectType(5));
        w->EquipCmBoxChange();
    }
    // Ticks the first equipment node of the first station.
    void tick()
    {
        w->EquipTree->setCurrentItem(equipment(0, 0));
        w->CheckBtnClick();
    }
    // A reload leaves "Загрузить" disabled and the data label saying it is waiting.
    bool reloaded() const
    {
        return !w->ApplyBtn->isEnabled() && w->ArhDataLbl->text().contains(QStringLiteral("ждем"));
    }

    QTemporaryDir dir;
    TransportState state;
    Log log;
    NetworkModel model;
    ObjectTypePtr type;
    MainSettings settings;
    QDate today{2024, 3, 1};
    DiagHost host;
    std::unique_ptr<TArhivFrm> w;
};

TEST_F(ArhivFrmTest, TheTreeListsTheStationsTheOperatorMaySeeAndTicksMakeStrips)
{
    EXPECT_EQ(w->DataEdit->text(), QStringLiteral("01.03.2024"));
    // Two types exist, but only type 5 is offered; the station type is not listed.
    EXPECT_EQ(w->EquipCmBox->count(), 1);
    choose();
    // Station 2 is left out, its objects logged once each.
    ASSERT_EQ(w->EquipTree->topLevelItemCount(), 1);
    EXPECT_EQ(w->EquipTree->topLevelItem(0)->text(0), QStringLiteral("Станция 1"));
    EXPECT_EQ(w->EquipTree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(equipment(0, 1)->text(0), QStringLiteral("Объект 2 #02"));
    EXPECT_TRUE(w->EquipPnl->isVisible());

    // "Загрузить" without ticked equipment only warns.
    w->ApplyBtnClick();
    // The seam records the warning instead of opening a modal box, so the test goes on.
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown()[0].text,
              QStringLiteral("Список выбранного оборудования для загрузки архива пуст."));
    EXPECT_TRUE(w->ApplyBtn->isEnabled());

    tick();
    EXPECT_EQ(TArhivFrm::mark(equipment(0, 0)), TArhivFrm::EquipShown);
    EXPECT_TRUE(w->CheckBtn->isChecked());
    ASSERT_EQ(w->DiagFrm->chartList.size(), 1u);
    w->ApplyBtnClick();
    EXPECT_TRUE(reloaded());
    EXPECT_TRUE(w->ClearBtn->isEnabled());
    EXPECT_TRUE(w->StopBtn->isEnabled());
    EXPECT_TRUE(w->DataEdit->isReadOnly());
    ASSERT_TRUE(w->DiagFrm->chartList[0].cntrl.Graphics);
    // The config holds the window from arhivWindow for the default one day, 00:00 to 24:00.
    EXPECT_EQ(w->DiagFrm->config.BegSec, 0);
    EXPECT_EQ(w->DiagFrm->config.EndSec, 86400);

    // A station node ticks its other child; removing the last strip goes back to idle.
    w->EquipTree->setCurrentItem(w->EquipTree->topLevelItem(0));
    EXPECT_FALSE(w->CheckBtn->isChecked());
    w->CheckBtnClick();
    EXPECT_EQ(w->DiagFrm->chartList.size(), 2u);
    EXPECT_TRUE(w->CheckBtn->isChecked());
    w->CheckBtnClick();
    EXPECT_TRUE(w->DiagFrm->chartList.empty());
    EXPECT_EQ(TArhivFrm::mark(equipment(0, 0)), TArhivFrm::EquipHidden);
    EXPECT_TRUE(w->ApplyBtn->isEnabled());
    EXPECT_FALSE(w->ClearBtn->isEnabled());
    EXPECT_FALSE(w->DataEdit->isReadOnly());
}

// The check box of a device is the mark: ticking it makes the strip, unticking frees it. Names the
// server gives after the tree was filled show when the panel is shown again.
TEST_F(ArhivFrmTest, TickingABoxMarksTheDeviceAndTheTreeShowsCurrentNames)
{
    choose();
    // The check state alone drives the strip, with no CheckBtnClick.
    equipment(0, 1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(TArhivFrm::mark(equipment(0, 1)), TArhivFrm::EquipShown);
    ASSERT_EQ(w->DiagFrm->chartList.size(), 1u);
    // Index 1 of the type's objects is station 1's second object, the one at tree row 0, child 1.
    EXPECT_EQ(w->DiagFrm->chartList[0].object.lock(), (*type->Objects)[1]);
    equipment(0, 1)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(TArhivFrm::mark(equipment(0, 1)), TArhivFrm::EquipHidden);
    EXPECT_TRUE(w->DiagFrm->chartList.empty());

    (*type->Objects)[0]->Name = QStringLiteral("Модем");
    (*type->Objects)[0]->sttnPT.lock()->Name = QStringLiteral("Москва");
    w->EquipBtnClick(); // hides the panel
    w->EquipBtnClick(); // shows it again
    EXPECT_EQ(w->EquipTree->topLevelItem(0)->text(0), QStringLiteral("Москва"));
    EXPECT_EQ(equipment(0, 0)->text(0), QStringLiteral("Модем #01"));
}

TEST_F(ArhivFrmTest, DateControlsSetTheDateAndReloadOnlyWhileStripsAreShown)
{
    choose();
    struct Step
    {
        const char *name;
        bool strips;
        std::function<void()> act;
        QString date;
        bool reload;
    };
    // Each step's date carries into the next: typing 15.07.2025 makes the next step go back to the
    // 14th.
    const std::vector<Step> steps = {
        {"a day back from the 1st of March", false, [&] { w->DateUpDnClick(false); }, "29.02.2024", false},
        {"a day forward", false, [&] { w->DateUpDnClick(true); }, "01.03.2024", false},
        {"forward after browsing steps from the chosen date", false,
         [&] {
             // The calendar is opened and paged two months ahead without choosing a day. The day
             // step still counts from 01.03.2024.
             w->CalendarDownBtnClick();
             w->CalendarNextBtnClick();
             w->CalendarNextBtnClick();
             w->DateUpDnClick(true);
         },
         "02.03.2024", false},
        {"typing a date", false, [&] { w->DataEdit->setText(QStringLiteral("15.07.2025")); }, "15.07.2025", false},
        {"a day back with strips reloads", true, [&] { w->DateUpDnClick(false); }, "14.07.2025", true},
        {"a double click in the calendar reloads", true,
         [&] {
             w->Calendar->setSelectedDate(QDate(2025, 7, 3));
             w->CalendarDblClick();
         },
         "03.07.2025", true},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        // Clearing first removes any strips from the previous step, so only steps with strips
        // ticked expect a reload.
        w->ClearBtnClick();
        if (s.strips)
            tick();
        s.act();
        EXPECT_EQ(w->DataEdit->text(), s.date);
        EXPECT_EQ(w->chosenDate, QDate::fromString(s.date, QStringLiteral("dd.MM.yyyy")));
        EXPECT_EQ(reloaded(), s.reload);
        // The diagram's archive date always follows the chosen date, whether or not a reload
        // happened.
        EXPECT_EQ(w->DiagFrm->archiveDate, w->chosenDate);
    }
    // The month panel shows the month of the last date chosen, July 2025.
    EXPECT_EQ(w->CalendarMonthPnl->text(), QStringLiteral("Июль 2025"));
}

TEST_F(ArhivFrmTest, TimeEditsTurnYellowOnAnEmptyWindowAndEscHidesOnePanel)
{
    // Opens the calendar panel so the Esc check below has both panels up.
    w->CalendarDownBtnClick();
    ASSERT_TRUE(w->CalendarPnl->isVisible());
    struct Case
    {
        int dayIndex;
        QString begin, end;
        bool yellow;
    };
    // Two or three days count the end from the last day.
    for (const Case &c : {Case{0, "12:00", "06:00", true}, Case{1, "12:00", "06:00", false},
                          Case{0, "06:00", "12:00", false}, Case{2, "23:59", "00:00", false}}) {
        w->DayComboBox->setCurrentIndex(c.dayIndex);
        // The combo index is the day count minus one.
        EXPECT_EQ(w->DiagFrm->dayCount, c.dayIndex + 1);
        w->BegTimeEdt->setText(c.begin);
        w->EndTimeEdt->setText(c.end);
        // The edit passed in is the one whose text is checked and corrected; the yellow mark goes
        // on the end edit.
        w->BegTimeEdtChange(w->EndTimeEdt);
        EXPECT_EQ(w->EndTimeEdt->styleSheet().contains(QStringLiteral("yellow")), c.yellow) << c.dayIndex;
    }
    // The hour is past 24, so the edit falls back to 24:00 as in the table of
    // TheTimeEditsKeepAValidTime.
    w->BegTimeEdt->setText(QStringLiteral("37:80"));
    w->BegTimeEdtChange(w->BegTimeEdt);
    EXPECT_EQ(w->BegTimeEdt->text(), QStringLiteral("24:00"));

    // Esc with both panels up hides the calendar only: pressed after a click on the calendar's day
    // names, which gives it the focus and chooses no date.
    w->EquipPnl->show();
    // Key events and the focus widget need an active window. Without it, the click gives no focus
    // and Esc goes nowhere.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto *days = w->Calendar->findChild<QAbstractItemView *>();
    ASSERT_NE(days, nullptr);
    const QString date = w->DataEdit->text();
    // Row 0 of the calendar's view holds the day names, so the click moves the focus into the
    // calendar without picking a date.
    QTest::mouseClick(days->viewport(), Qt::LeftButton, Qt::NoModifier,
                      days->visualRect(days->model()->index(0, 3)).center());
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && w->Calendar->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_Escape);
    // The date is unchanged, so Esc closed the calendar without applying a selection.
    EXPECT_EQ(w->DataEdit->text(), date);
    EXPECT_FALSE(w->CalendarPnl->isVisible());
    EXPECT_TRUE(w->EquipPnl->isVisible());
}

} // namespace
