#pragma once
// Shared by the tests through the real main window: the demo network served by the simulator on a
// free port, as duve-sim serves it, and the operator's login typed into the login window.

#include "app/entry.h"
#include "app/main_frm.h"
#include "model/ui/tree.h"
#include "platform/icmp.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "sim/sim_names.h"
#include "sim/sim_network.h"
#include "sim/sim_poll.h"
#include "sim/sim_session.h"
#include "sim/simulator.h"
#include "support/printto.h"
#include "transport/ui/identify_frm.h"
#include "transport/ui/session.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace duve::test {

class AnsweringEcho : public IcmpEcho
{
public:
    bool open() override { return true; }
    int sendEcho(const QString &, quint16, const QByteArray &, int) override { return IP_SUCCESS; }
};

class WorkstationE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SettingsStore::setRootFolder(dir.filePath(QStringLiteral("config")));
        MessageBoxSeam::reset();
        IcmpEcho::setFactory([] { return std::make_unique<AnsweringEcho>(); });
        places = sim::installNameHandlers(sim);
        sim::installPollHandlers(sim);
        session.install();
        QString error;
        ASSERT_TRUE(network.load(QStringLiteral(DUVE_SOURCE_DIR "/demo"), &error)) << qPrintable(error);
        network.install(sim);
        installServer();
        ASSERT_TRUE(sim.start(0, &error)) << qPrintable(error);
    }
    // What a test's server answers beyond the session, the names, the poll and the network.
    virtual void installServer() {}
    void TearDown() override
    {
        sim.stop();
        IcmpEcho::setFactory(nullptr);
        SettingsStore::setRootFolder(QString());
        MessageBoxSeam::reset();
    }

    // The operator's hooks, with the operator typing into the login window. The start-up's timer
    // ticks faster than a second so that the test does not take a minute.
    MainFrmHooks hooks()
    {
        MainFrmHooks h = operatorHooks();
        h.localDataFolder = dir.filePath(QStringLiteral("local"));
        h.changeCurrentFolder = false;
        const auto login = h.runLogin;
        h.runLogin = [this, login](TMainFrm &frm) {
            frm.shell.settings.IniData.ServerPort = sim.port();
            frm.LoadTimer.setInterval(loadTimerMs);
            frm.startup->setLoaderPollMs(loaderPollMs);
            tester = std::make_unique<QAbstractItemModelTester>(&frm.TreeFrm->treeModel(),
                                                                QAbstractItemModelTester::FailureReportingMode::Fatal);
            TIdentifyFrm *w = frm.Session->IdentifyFrm;
            w->hooks.setupOdbcDataSource = [] {};
            if (beforeLogin)
                beforeLogin(frm);
            QTimer::singleShot(0, w, [this, w, &frm] {
                w->UserEdt->setText(userName);
                w->PswdEdt->setText(password);
                w->IpServerEdt->setText(QStringLiteral("127.0.0.1"));
                w->ApplyBtn->click();
                if (whileLoginShown) {
                    whileLoginShown(frm);
                    w->done(QDialog::Rejected);
                }
            });
            // Whatever happens, neither the login nor the progress dialog outlives the test.
            QTimer::singleShot(60000, w, [w] { w->done(QDialog::Rejected); });
            return login(frm);
        };
        return h;
    }

    // Runs the event loop until pred holds. The limit only ends a wait whose state never comes, so
    // it is generous: a busy machine or a sanitizer build is slow, never wrong.
    template <class Pred> static bool pump(Pred pred, int timeoutMs = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            if (t.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // The window brought to the front, as the operator's click on it does: keys then go to its focus
    // widget. The wait is for the application's active window itself: Qt counts a window as active
    // while one it owns (the palette, a chart window) has the focus.
    static bool activate(QWidget *window)
    {
        QCoreApplication::processEvents(); // a window hidden meanwhile passes its activation on first
        window->show();
        window->activateWindow();
        if (QTest::qWaitForWindowActive(window) && QApplication::activeWindow() == window)
            return true;
        // The offscreen platform keeps a window that was hidden as its focus window, so showing it
        // again activates nothing: the widgets are told, as a window manager's activation tells them.
        QApplication::setActiveWindow(window);
        return QApplication::activeWindow() == window;
    }

    // The first node of the network tree with this image (and of this object type, when given).
    static int nodeWithImage(NetworkTreeModel &tree, int image, int32_t typeNum = -1)
    {
        std::vector<int> todo = tree.roots();
        while (!todo.empty()) {
            const int id = todo.back();
            todo.pop_back();
            const NetNode *n = tree.node(id);
            if (n && n->image == image && (typeNum < 0 || n->typeNum == typeNum))
                return id;
            for (int child : tree.childrenOf(id))
                todo.push_back(child);
        }
        return -1;
    }

    QList<int32_t> codes() const
    {
        QList<int32_t> out;
        for (const sim::ReceivedRequest &r : sim.requests())
            out << r.code;
        return out;
    }

    // Runs before the operator logs in: the profile's settings key is known, nothing is loaded yet.
    std::function<void(TMainFrm &)> beforeLogin;
    // Runs once the login was applied while the login window still shows it, which then closes
    // (a login that was never accepted ends the program).
    std::function<void(TMainFrm &)> whileLoginShown;
    QString userName = QStringLiteral("operator");
    QString password = QStringLiteral("demo-oper");
    QTemporaryDir dir;
    sim::Simulator sim{QStringLiteral(DUVE_SOURCE_DIR "/demo")};
    sim::SessionScript session{sim};
    sim::DemoNetwork network;
    std::shared_ptr<sim::StationPlaces> places; // the stations' places the server keeps
    std::unique_ptr<QAbstractItemModelTester> tester;
    int loadTimerMs = 20;
    int loaderPollMs = 5;
};

} // namespace duve::test
