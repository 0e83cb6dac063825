// The operator logs in from the main window's own login window against the simulator.

#include "app/main_frm.h"
#include "platform/icmp.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "sim/simulator.h"
#include "transport/ui/session.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Echo stub whose open and sendEcho always report success, so any reachability check made during
// login sees the server as answering without sending real ICMP.
class AnsweringEcho : public IcmpEcho
{
public:
    bool open() override { return true; }
    int sendEcho(const QString &, quint16, const QByteArray &, int) override { return IP_SUCCESS; }
};

TEST(LoginFromMainWindow, OperatorLogsInToTheSimulator)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SettingsStore::setRootFolder(dir.filePath(QStringLiteral("config")));
    MessageBoxSeam::reset();
    // The factory is installed before the main window exists so every echo it creates is the stub;
    // it is reset to nullptr at the end so later tests get the default.
    IcmpEcho::setFactory([] { return std::make_unique<AnsweringEcho>(); });
    sim::Simulator sim(QStringLiteral(DUVE_SOURCE_DIR "/demo"));
    ASSERT_TRUE(sim.start());

    TransportState state;
    MainFrmHooks hooks;
    hooks.localDataFolder = dir.filePath(QStringLiteral("local"));
    hooks.changeCurrentFolder = false;
    hooks.runLogin = [&](TMainFrm &frm) {
        // The simulator's port is only known after start, so the settings are pointed at it inside
        // the hook, before the login window connects.
        frm.shell.settings.IniData.ServerPort = sim.port();
        TIdentifyFrm *w = frm.Session->IdentifyFrm;
        w->hooks.setupOdbcDataSource = [] {};
        // A zero-delay timer defers the typing and the click until runLogin's modal loop is
        // running; done directly, the fields would be filled before the dialog starts.
        QTimer::singleShot(0, w, [w] {
            w->UserEdt->setText(QStringLiteral("operator"));
            w->PswdEdt->setText(QStringLiteral("demo-oper"));
            w->IpServerEdt->setText(QStringLiteral("127.0.0.1"));
            w->ApplyBtn->click();
        });
        // Whatever happens, the modal login does not outlive the test.
        QTimer::singleShot(15000, w, [w] { w->done(QDialog::Rejected); });
        return frm.Session->runLogin() ? TMainFrm::LoginOk : TMainFrm::LoginCancelled;
    };
    {
        // Constructing the main window runs the runLogin hook, so the session fields and the title
        // are already set when the checks below run.
        TMainFrm frm(state, hooks);
        EXPECT_FALSE(frm.closingAtStart());
        EXPECT_NE(state.SessionID, 0);
        EXPECT_TRUE(state.flRegistered);
        EXPECT_TRUE(frm.windowTitle().contains(QStringLiteral("Пользователь: operator Статус: Оператор")))
            << frm.windowTitle().toStdString();
        // The second argument is the wait in milliseconds, so with zero the registration with code
        // 2 must already have reached the simulator.
        const auto reg = sim.waitForCode(2, 0);
        ASSERT_TRUE(reg);
        EXPECT_EQ(reg->id, 0);
        // Set before frm leaves the block and is destroyed, so its teardown runs as a closing
        // window.
        state.flClosing = true;
    }
    // Each global seam set above is put back, so later tests start from the defaults.
    sim.stop();
    IcmpEcho::setFactory(nullptr);
    SettingsStore::setRootFolder(QString());
    MessageBoxSeam::reset();
}

} // namespace
