// The main window's status bar, result boxes and wait window as the operator sees them: the real
// main window logs in to the simulator and the panels follow the session, the server's silence,
// its loss and its return.

#include "alarms/equipcheck.h"
#include "app/statusbar.h"
#include "main/treecmd.h"
#include "model/ui/treemenu.h"
#include "sim/sim_tree.h"
#include "support/workstation.h"
#include "views/ui/wait.h"

#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <algorithm>

using namespace duve;

namespace {

class StatusBarE2E : public test::WorkstationE2E
{
protected:
    void installServer() override { treeServer = sim::installTreeHandlers(sim); }

    // The operator types a login into the login window; afterwards checks whatever the login
    // window shows, then leaves it.
    MainFrmHooks hooks(const QString &user, const QString &pass, std::function<void(TMainFrm &)> whileShown = {})
    {
        userName = user;
        password = pass;
        whileLoginShown = std::move(whileShown);
        return WorkstationE2E::hooks();
    }

    static QLabel *panel(TMainFrm &frm, const char *name)
    {
        return frm.statusBar()->findChild<QLabel *>(QLatin1String(name));
    }
    static QColor background(QLabel *label) { return label->palette().color(QPalette::Window); }
    static QColor colour(uint32_t colorRef)
    {
        return QColor(int(colorRef & 0xFF), int(colorRef >> 8 & 0xFF), int(colorRef >> 16 & 0xFF));
    }

    // The operator's login and the start-up to its end.
    void logIn(std::unique_ptr<TMainFrm> &frm, TransportState &state, const QString &user = QStringLiteral("operator"),
               const QString &password = QStringLiteral("demo-oper"))
    {
        frm = std::make_unique<TMainFrm>(state, hooks(user, password));
        ASSERT_FALSE(frm->closingAtStart());
        ASSERT_TRUE(state.flLoaded.load());
    }

    std::shared_ptr<sim::TreeServer> treeServer;
};

TEST_F(StatusBarE2E, WrongPasswordShowsTheResultTextOfTheRejectedLogin)
{
    TransportState state;
    bool boxSeen = false;
    TMainFrm frm(state, hooks(QStringLiteral("operator"), QStringLiteral("wrong"),
                              [&](TMainFrm &) { boxSeen = pump([] { return !MessageBoxSeam::shown().isEmpty(); }); }));
    EXPECT_TRUE(frm.closingAtStart());
    ASSERT_TRUE(boxSeen) << "no box for the rejected login";
    const MsgRequest box = MessageBoxSeam::shown().front();
    EXPECT_EQ(box.text, QStringLiteral("Отрицательный результат выполнения запроса.\rКод возврата -101: "
                                       "Неверный пароль или имя пользователя"));
    EXPECT_EQ(box.caption, QStringLiteral("Внимание"));
    EXPECT_EQ(box.icon, MsgIcon::Warning);
    EXPECT_TRUE(box.topMost);
}

TEST_F(StatusBarE2E, PanelsShowTheSessionTimeAndTheQueues)
{
    TransportState state;
    std::unique_ptr<TMainFrm> frm;
    logIn(frm, state);
    QLabel *data = panel(*frm, "DataLbl");
    QLabel *toRead = panel(*frm, "ToReadPnl");
    QLabel *toWrite = panel(*frm, "ToWritePnl");
    QLabel *msgName = panel(*frm, "MsgNamePnl");
    ASSERT_TRUE(data && toRead && toWrite && msgName);

    // The registration answer's server time, as the session's date.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d $)")).match(data->text()).hasMatch())
        << qPrintable(data->text());
    EXPECT_EQ(data->toolTip(), QStringLiteral("Время последней ТМИ"));
    // The rights and name requests of the start-up said what they asked for.
    EXPECT_TRUE(msgName->text().startsWith(QStringLiteral("Запрос "))) << qPrintable(msgName->text());
    ASSERT_TRUE(pump([&] { return toRead->text() == QStringLiteral("0"); }));
    bool written = false;
    toWrite->text().toInt(&written);
    EXPECT_TRUE(written) << qPrintable(toWrite->text());

    // A burst of messages from the server: the received-queue counter turns yellow above 100
    // waiting messages and back to the normal colours once the dispatcher has caught up.
    const QColor normal = background(toRead);
    frm->ReadTimer.stop();
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(sim.send(sim::Simulator::message(1, 0, 5)));
    ASSERT_TRUE(pump([&] {
        std::lock_guard<std::mutex> lock(state.csToRead);
        return state.ToReadQueue.size() >= 150;
    }));
    // One message per tick, so that the counter can be seen between ticks; a tick with its time
    // budget would take all 150 of these cheap messages at once.
    frm->Session->dispatcher.readBudgetMs = 0;
    frm->ReadTimer.start();
    ASSERT_TRUE(pump([&] { return toRead->text().toInt() > 100; }));
    EXPECT_EQ(background(toRead), colour(0x00FFFF)) << qPrintable(toRead->text());
    ASSERT_TRUE(pump([&] { return toRead->text() == QStringLiteral("0"); }));
    EXPECT_EQ(background(toRead), normal);
    state.flClosing = true;
}

TEST_F(StatusBarE2E, KeepaliveAnswerEndsTheServerSilenceIndicator)
{
    TransportState state;
    std::unique_ptr<TMainFrm> frm;
    logIn(frm, state);
    MainStatusBar &bar = *frm->StatusPnl;
    const uint32_t normal = bar.panelColor(StatusPanel::StatusPnl);

    // A minute without a keepalive answer: the server indicator blinks red.
    state.ServerCheckTime = 60;
    frm->equipCheck->EquipCheckTmrTimer(&frm->StatusTmr);
    EXPECT_EQ(state.StatusBlink.load() & 1, 1);
    EXPECT_EQ(bar.panelColor(StatusPanel::StatusServerPnl), kIndicatorRed);
    EXPECT_EQ(background(bar.StatusServerPnl), colour(kIndicatorRed));
    frm->equipCheck->EquipCheckTmrTimer(&frm->StatusTmr);
    EXPECT_EQ(bar.panelColor(StatusPanel::StatusServerPnl), normal) << "the indicator blinks";
    frm->equipCheck->EquipCheckTmrTimer(&frm->StatusTmr);
    ASSERT_EQ(bar.panelColor(StatusPanel::StatusServerPnl), kIndicatorRed);

    // The server answers a keepalive: the silence bit that the indicator tick set is cleared and
    // the indicator takes the status bar's colour.
    ASSERT_TRUE(sim.send(sim::Simulator::message(1, 0, 0)));
    ASSERT_TRUE(pump([&] { return (state.StatusBlink.load() & 1) == 0; }));
    EXPECT_EQ(state.ServerCheckTime.load(), 0);
    EXPECT_EQ(bar.panelColor(StatusPanel::StatusServerPnl), normal);
    EXPECT_EQ(background(bar.StatusServerPnl), colour(normal));
    frm->equipCheck->EquipCheckTmrTimer(&frm->StatusTmr);
    EXPECT_EQ(bar.panelColor(StatusPanel::StatusServerPnl), normal) << "no blinking after the answer";
    state.flClosing = true;
}

TEST_F(StatusBarE2E, LostServerIsShownAndTheReconnectRestoresTheIndicators)
{
    TransportState state;
    std::unique_ptr<TMainFrm> frm;
    logIn(frm, state);
    MainStatusBar &bar = *frm->StatusPnl;
    const uint32_t normal = bar.panelColor(StatusPanel::StatusPnl);
    frm->EquipCheckTmr.stop();
    frm->StatusTmr.stop();

    // The server drops the connection: the status text says so and both indicators show silence.
    // Later lines (telemetry, names) may replace the text at once, so every text shown is kept.
    QStringList shown;
    const auto show = frm->Session->link.hooks.showMsgName;
    ASSERT_TRUE(show);
    frm->Session->link.hooks.showMsgName = [&shown, show](const QString &text) {
        shown.append(text);
        show(text);
    };
    const auto channelError = [&] {
        return std::any_of(shown.begin(), shown.end(), [](const QString &text) {
            return text.startsWith(QStringLiteral("Ошибка канала связи: "));
        });
    };
    ASSERT_TRUE(session.dropConnection());
    ASSERT_TRUE(pump(channelError)) << qPrintable(shown.join(u'|'));
    EXPECT_GT(state.ServerCheckTime.load(), 60);
    frm->equipCheck->EquipCheckTmrTimer(&frm->StatusTmr);
    EXPECT_EQ(bar.panelColor(StatusPanel::StatusServerPnl), kIndicatorRed);
    EXPECT_EQ(bar.panelColor(StatusPanel::StatusTmiPnl), kIndicatorYellow);
    EXPECT_EQ(state.StatusBlink.load(), 3);

    // The reconnect: the server indicator is back to normal and its bit is cleared.
    const std::size_t before = sim.requests().size();
    frm->Session->ReconnectToServer();
    ASSERT_TRUE(sim.waitForCode(2, 5000, before));
    ASSERT_TRUE(pump([&] { return state.flRegistered.load(); }));
    EXPECT_EQ(state.StatusBlink.load() & 1, 0);
    EXPECT_EQ(bar.panelColor(StatusPanel::StatusServerPnl), normal);
    state.flClosing = true;
}

struct StationReadCase
{
    int32_t result;
    MsgIcon icon;
    QString text;
};

TEST_F(StatusBarE2E, WaitWindowClosesOnItsAnswerAndTheResultIsShown)
{
    TransportState state;
    std::unique_ptr<TMainFrm> frm;
    logIn(frm, state, QStringLiteral("admin"), QStringLiteral("demo-admin"));
    ASSERT_TRUE(frm->treeMenu && frm->WaitingFrm);
    const ObjectTypePtr stationType = frm->model.FindType(0);
    ASSERT_TRUE(stationType && stationType->Objects && !stationType->Objects->empty());
    EquipObject *station = stationType->Objects->front().get();

    const StationReadCase cases[] = {
        {0, MsgIcon::Information, QStringLiteral("Код возврата 0: Запрос успешно выполнен.")},
        {-118, MsgIcon::Warning,
         QStringLiteral("Отрицательный результат выполнения запроса.\rКод возврата -118: "
                        "запрашиваемый файл не найден")},
    };
    for (const StationReadCase &c : cases) {
        SCOPED_TRACE(c.result);
        treeServer->setResult(GET_BASE_FROM_ZS, c.result);
        MessageBoxSeam::reset();
        MessageBoxSeam::setNextAnswer(IDYES); // the transfer's question
        const std::size_t before = sim.requests().size();
        ASSERT_TRUE(frm->treeMenu->commands().GetBaseFromZs(station));
        EXPECT_TRUE(frm->WaitingFrm->isVisible());
        EXPECT_EQ(frm->WaitingFrm->awaited.code(), GET_BASE_FROM_ZS);
        ASSERT_TRUE(sim.waitForCode(GET_BASE_FROM_ZS, 5000, before));
        ASSERT_TRUE(pump([&] { return MessageBoxSeam::shown().size() >= 2; }));
        EXPECT_FALSE(frm->WaitingFrm->isVisible());
        const MsgRequest box = MessageBoxSeam::shown().back();
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_EQ(box.caption, QStringLiteral("Внимание"));
    }
    state.flClosing = true;
}

} // namespace
