// A station's live diagram through the real main window against the simulator: telemetry changes
// texts and shapes, alarms and blocks recolour and the alarm refresh resets them, the pointer's
// hint, presses and status menu, the state requests by the clock, and one fit after resizing.

#include "alarms/ui/alarm.h"
#include "app/statusbar.h"
#include "main/my_data.h"
#include "mimic/ui/frm_builder.h"
#include "mimic/ui/myshape.h"
#include "platform/clock.h"
#include "settings/ui/config.h"
#include "sim/sim_alarms.h"
#include "support/alarmstation.h"
#include "support/controlstation.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTest>

using namespace duve;

namespace {

class MimicLiveE2E : public test::ControlE2E
{
protected:
    void installServer() override
    {
        ControlE2E::installServer();
        alarms.install();
    }
    void TearDown() override
    {
        Clock::install(nullptr);
        ControlE2E::TearDown();
    }
    TSttnBuilderFrm *openStation(TMainFrm &frm, int32_t number)
    {
        frm.mimic->pollMs = 20;
        const EquipObjectPtr station = frm.model.FindType(0)->findObject(0, number);
        if (!station || !pump([&] { return station->Access != 0; }))
            return nullptr;
        NetworkTreeModel &tree = frm.TreeFrm->treeModel();
        frm.TreeFrm->NetworkTree->setCurrentIndex(tree.indexOf(tree.nodeOf(station.get())));
        auto *w = dynamic_cast<TSttnBuilderFrm *>(station->clientFrm.data());
        if (!w || !pump([&] { return !w->flFileBusy && !w->FormLoadPT && !w->ControlListPT.empty(); }, 20000))
            return nullptr;
        return w;
    }
    static QWidget *control(TSttnBuilderFrm *w, int32_t zOrder)
    {
        for (const EQUIP_CONTROL &o : w->ControlListPT)
            if (o.ZOrder == zOrder)
                return qobject_cast<QWidget *>(o.ObjControl.data());
        return nullptr;
    }
    // The window for looking at (DUVE_SHOT_DIR, under a real display).
    static void shoot(QWidget *w, const QString &name)
    {
        if (const QString shots = qEnvironmentVariable("DUVE_SHOT_DIR"); !shots.isEmpty())
            w->grab().save(shots + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    QColor row(TMainFrm &frm, int r) const { return QColor(rgbFromColorRef(frm.shell.settings.StatusColors[r])); }
    std::size_t stateRequests(int32_t station, std::size_t from) const
    {
        std::size_t n = 0;
        const auto all = sim.requests();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].code == 100 &&
                getI32(reinterpret_cast<const uint8_t *>(all[i].record.constData()) + 12) == station)
                ++n;
        return n;
    }

    sim::AlarmScript alarms{sim, test::demoAlarms()};
};

// Objects of the demo's station 1 by their place in its file.
constexpr int32_t kConverterSquare = 4;
constexpr int32_t kModemShape = 7;
constexpr int32_t kEbNoLabel = 8;
constexpr int32_t kMuteLabel = 13;

TEST_F(MimicLiveE2E, DiagramFollowsTelemetryAlarmsBlocksAndTheRefresh)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    TSttnBuilderFrm *w = openStation(frm, 1);
    ASSERT_NE(w, nullptr);
    auto *ebno = qobject_cast<TDiagramLabel *>(control(w, kEbNoLabel));
    auto *mute = qobject_cast<TDiagramLabel *>(control(w, kMuteLabel));
    auto *shape = dynamic_cast<TMyShape *>(control(w, kModemShape));
    auto *square = dynamic_cast<TMyShape *>(control(w, kConverterSquare));
    ASSERT_TRUE(ebno && mute && shape && square);

    // Telemetry: the measured value with its units, the named value, the mode's colour.
    ASSERT_TRUE(telemetry.sendUnsolicited(1, 1, 1));
    ASSERT_TRUE(telemetry.sendUnsolicited(1, 2, 1));
    ASSERT_TRUE(pump([&] { return ebno->text().endsWith(QStringLiteral(" дБ")); }));
    EXPECT_TRUE(ebno->text().startsWith(QStringLiteral("Eb/No: ")));
    ASSERT_TRUE(pump([&] {
        return mute->text() == QStringLiteral("Излучение: Включено ") ||
               mute->text() == QStringLiteral("Излучение: Выключено ");
    }));
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 1);
    const int32_t mode = modem->PrmValues->at(2).current->i;
    EXPECT_EQ(shape->brush().color(), mode == 0 ? QColor(255, 0, 0) : QColor(0, 255, 0));
    // The modem's minor alarm colours its label.
    EXPECT_EQ(ebno->palette().color(QPalette::Window), row(frm, 2));

    // A raised alarm recolours the converter's square, its end restores it.
    AlarmWireEntry critical;
    critical.numzs = 1;
    critical.typeeq = 3;
    critical.numeq = 1;
    critical.type = 1;
    critical.seta = 4;
    ASSERT_TRUE(alarms.raise(critical));
    ASSERT_TRUE(pump([&] { return square->brush().color() == row(frm, 4); }));
    // Ended, it stays until the ageing removes it; then the square is restored.
    ASSERT_TRUE(alarms.clear({1, 3, 1, 1}));
    ASSERT_TRUE(pump([&] {
        const ALARM_DATA *a = frm.AlarmData.find({1, 3, 1, 1});
        return a && a->e_utime != 0;
    }));
    frm.shell.settings.IniData.AlarmTimeout = 0;
    frm.equipCheck->EquipCheckTmrTimer(&frm.EquipCheckTmr);
    ASSERT_TRUE(pump([&] { return square->brush().color() == row(frm, 0); }));

    // A block taken in the parameter window paints the modem's label teal; the release restores.
    TParamtr_Frm *pw = openModem(frm);
    editAndBlock(state, pw, QStringLiteral("-12,5"));
    ASSERT_TRUE(pump([&] { return ebno->palette().color(QPalette::Window) == row(frm, 6); }));
    shoot(w, QStringLiteral("live_001"));
    MessageBoxSeam::setNextAnswer(IDYES);
    pw->Edit_Btn->click();
    ASSERT_TRUE(pump([&] { return modem->Block.SessionID == 0; }));
    ASSERT_TRUE(pump([&] { return ebno->palette().color(QPalette::Window) == row(frm, 2); }));

    // The alarm refresh resets every diagram to the rows without alarms.
    ASSERT_TRUE(frm.AlarmFrm);
    frm.AlarmFrm->QueryBtnClick();
    EXPECT_EQ(ebno->palette().color(QPalette::Window), row(frm, 0));

    // The other demo stations live, for looking at.
    if (!qEnvironmentVariable("DUVE_SHOT_DIR").isEmpty()) {
        for (int32_t n : {3, 7, 200}) {
            TSttnBuilderFrm *other = openStation(frm, n);
            if (!other)
                continue; // a station the operator may not open
            for (const EQUIP_CONTROL &o : other->ControlListPT)
                if (const EquipObjectPtr e = o.equPT_1.lock())
                    telemetry.sendUnsolicited(e->Station, e->TypeEQ, e->Number);
            QTest::qWait(300);
            shoot(other, QStringLiteral("live_%1").arg(n, 3, 10, QLatin1Char('0')));
        }
    }
}

TEST_F(MimicLiveE2E, PointerHintPressesAndStatusMenu)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    frm.shell.settings.ShowNumbers = true;
    TSttnBuilderFrm *w = openStation(frm, 1);
    ASSERT_NE(w, nullptr);
    QWidget *square = control(w, kConverterSquare);
    QWidget *shape = control(w, kModemShape);
    ASSERT_TRUE(square && shape);
    const EquipObjectPtr converter = frm.model.FindType(3)->findObject(1, 1);
    const EquipObjectPtr modem = frm.model.FindType(1)->findObject(1, 1);

    // Hover: the device's name and number; the teal frame around its object.
    QTest::mouseMove(square, QPoint(5, 5));
    ASSERT_TRUE(pump([&] { return square->toolTip() == converter->Name + QStringLiteral(" #1"); }));
    EXPECT_TRUE(w->tryLeft->isVisible());
    EXPECT_EQ(w->HoverControl, square);

    // Left press: the device selected in the tree, its parameter window shows it, the lime frame.
    QTest::mouseClick(shape, Qt::LeftButton, {}, QPoint(5, 5));
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    EXPECT_EQ(frm.TreeFrm->NetworkTree->currentIndex(), tree.indexOf(tree.nodeOf(modem.get())));
    EXPECT_TRUE(w->selLeft->isVisible());
    EXPECT_EQ(w->BlinkControl, shape);
    ASSERT_TRUE(pump([&] { return frm.Paramtr_Frm->isVisible(); }));

    // Right press: the modem's events (the demo's minor alarm) and a filter of one entry.
    QMenu *shown = nullptr;
    w->popupMenu = [&](QMenu *menu, const QPoint &) { shown = menu; };
    const auto ownAlarms = [&] {
        int n = 0;
        for (const ALARM_DATA &a : frm.AlarmData)
            n += a.Alarm.numzs == 1 && a.Alarm.typeeq == 1 && a.Alarm.numeq == 1 ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(pump([&] { return ownAlarms() >= 1; }));
    QTest::mouseClick(shape, Qt::RightButton, {}, QPoint(5, 5));
    ASSERT_EQ(shown, w->EquipStatusMenu);
    EXPECT_TRUE(w->AlarmMenu->menuAction()->isVisible());
    QStringList events;
    for (int i = 3; i < w->AlarmMenu->actions().size(); ++i)
        events << w->AlarmMenu->actions()[i]->text();
    EXPECT_EQ(events.size(), ownAlarms());
    // The operator may not edit: no "Конструктор".
    EXPECT_FALSE(w->MN_SttnBuilder->isVisible());
    w->AlrmFiltrMenu->trigger();
    ASSERT_EQ(frm.shell.AlarmFiltrList.size(), 1u);
    EXPECT_EQ(frm.shell.AlarmFiltrList.front(), (ALARM_FILTR{1, 1, 1, 0}));
    w->AlrmFiltrZsMenu->trigger();
    ASSERT_EQ(frm.shell.AlarmFiltrList.size(), 1u);
    EXPECT_EQ(frm.shell.AlarmFiltrList.front(), (ALARM_FILTR{1, -1, -1, 0}));
    // The settings dialog's filter tree, once shown, follows: station 1 marked.
    ASSERT_TRUE(frm.ConfigFrm);
    QAction *filterPage = frm.ConfigMenu->findChild<QAction *>(QStringLiteral("Config_Filtr"));
    ASSERT_TRUE(filterPage);
    filterPage->trigger();
    frm.ConfigFrm->hide();
    w->AlrmFiltrZsMenu->trigger();
    const StationTreeModel &filterTree = frm.ConfigFrm->FiltrCheckTree;
    const EquipObjectPtr station = frm.model.FindType(0)->findObject(0, 1);
    bool marked = false;
    for (int id : filterTree.walk())
        if (filterTree.node(id)->object.lock() == station)
            marked = filterTree.marked(id);
    EXPECT_TRUE(marked);
}

TEST_F(MimicLiveE2E, StateRequestsEveryThreeSecondsOneWalkAndOneFitAfterResizes)
{
    auto clock = std::make_shared<ManualClock>();
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    // The main window's own poll stays out of the count.
    frm.equipCheck->equipCheckTimer()->stop();
    Clock::install(clock);
    // Telemetry answers write the same panel at any moment: keep every text the walk shows there.
    ASSERT_TRUE(frm.mimic);
    QStringList shown;
    const auto showMsgName = frm.mimic->showMsgName;
    frm.mimic->showMsgName = [&shown, showMsgName](const QString &text) {
        shown << text;
        if (showMsgName)
            showMsgName(text);
    };
    const std::size_t start = sim.requests().size();
    TSttnBuilderFrm *w = openStation(frm, 1);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pump([&] { return stateRequests(1, start) == 1; }));
    ASSERT_TRUE(w->FormRequestPT);
    EXPECT_TRUE(shown.contains(QStringLiteral(" Мнемосхема ЗС: Запрос состояния объекта")))
        << shown.join('|').toStdString();
    clock->advanceMs(2900);
    QTest::qWait(50);
    EXPECT_EQ(stateRequests(1, start), 1u);
    clock->advanceMs(100);
    ASSERT_TRUE(pump([&] { return stateRequests(1, start) == 2; }));

    // "Обновить схему": the new load replaces the walk, which starts again from the first device.
    w->UpdateNames->trigger();
    ASSERT_TRUE(pump([&] { return !w->flFileBusy && !w->FormLoadPT && !w->ControlListPT.empty(); }, 20000));
    ASSERT_TRUE(pump([&] { return stateRequests(1, start) == 3; }));
    clock->advanceMs(3000);
    ASSERT_TRUE(pump([&] { return stateRequests(1, start) == 4; }));
    QTest::qWait(50);
    EXPECT_EQ(stateRequests(1, start), 4u);

    // Automatic fitting: three resizes, no fit between them, one after the last.
    w->Scale_Automatic->trigger();
    EXPECT_TRUE(frm.shell.settings.MainWin.MnemonicScale);
    w->TimerResize.stop();
    const int before = w->horizontalRange();
    for (int i = 0; i < 3; ++i) {
        w->resize(500 + 50 * i, 400);
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->TimerResize.isActive());
        w->TimerResizeTimer();
        EXPECT_EQ(w->horizontalRange(), before);
    }
    w->TimerResizeTimer();
    w->TimerResizeTimer();
    EXPECT_FALSE(w->TimerResize.isActive());
    const int fitted = w->horizontalRange();
    EXPECT_TRUE(fitted == w->ScrollBox->viewport()->width() ||
                w->verticalRange() == w->ScrollBox->viewport()->height());
}

} // namespace
