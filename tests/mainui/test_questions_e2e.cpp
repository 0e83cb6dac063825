// The operator's questions and the server's file answers as the running workstation meets them:
// the real main window against the simulator, boxes answered through the message-box seam.

#include "app/entry.h"
#include "app/main_frm.h"
#include "main/treecmd.h"
#include "model/ui/tree.h"
#include "model/ui/treemenu.h"
#include "platform/icmp.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "sim/sim_names.h"
#include "sim/sim_network.h"
#include "sim/sim_poll.h"
#include "sim/sim_session.h"
#include "sim/simulator.h"
#include "transport/messages.h"
#include "transport/ui/session.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace duve;

namespace {

// An ICMP echo whose open always succeeds and whose sendEcho ignores host, id, data and timeout,
// returning success when built to answer and a timeout code otherwise.
class Echo : public IcmpEcho
{
public:
    explicit Echo(bool answers) : m_answers(answers) {}
    bool open() override { return true; }
    int sendEcho(const QString &, quint16, const QByteArray &, int) override
    {
        return m_answers ? IP_SUCCESS : IP_REQ_TIMED_OUT;
    }

private:
    bool m_answers;
};

// Polls pred, running the event loop in slices of up to 20 ms between checks, and returns true
// once it holds or false once more than timeoutMs has passed; pred is checked first, so an already
// true condition returns at once without processing any events.
template <class Pred> bool pump(Pred pred, int timeoutMs = 30000)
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

// Each test gets a fresh temporary directory for settings and local data, a simulator serving the
// demo folder with name, poll and session handlers, and the loaded demo network; a test then calls
// startServer, optionally after changing the network or the echo answer.
class QuestionsE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Settings are rooted in the temporary directory, so profiles a test writes, like the one
        // in LoginConnectsToThePortOfTheConnectionProfile, stay inside that test.
        SettingsStore::setRootFolder(dir.filePath(QStringLiteral("config")));
        // Reset here and again in TearDown, so the boxes a test reads through shown() and its
        // queued answers start from its own run.
        MessageBoxSeam::reset();
        // The echo answers by default; SilentServerQuestionDefaultsToNoAndNoSendsNothing switches
        // it off after startServer and before the window is built.
        setEcho(true);
        sim::installNameHandlers(sim);
        sim::installPollHandlers(sim);
        session.install();
        QString error;
        ASSERT_TRUE(network.load(QStringLiteral(DUVE_SOURCE_DIR "/demo"), &error)) << qPrintable(error);
    }
    void TearDown() override
    {
        // TearDown stops the simulator and undoes SetUp's global settings, so the next test starts
        // with no echo factory and no settings root.
        sim.stop();
        IcmpEcho::setFactory(nullptr);
        SettingsStore::setRootFolder(QString());
        MessageBoxSeam::reset();
    }

    static void setEcho(bool answers)
    {
        // The flag is captured by value, so every echo made afterwards answers the same way until
        // the next setEcho.
        IcmpEcho::setFactory([answers] { return std::make_unique<Echo>(answers); });
    }

    void startServer()
    {
        // The network's data goes in before the server starts, so changes such as setTypeFile in
        // EmptyTypeFileAnswerLeavesTheLocalFile must come before this call.
        network.install(sim);
        QString error;
        // Started with 0; the tests read the actual port back through sim.port().
        ASSERT_TRUE(sim.start(0, &error)) << qPrintable(error);
    }

    // The operator types a login; `beforeLogin` runs once the main window has its folders.
    // With `giveUp` the login window is closed as soon as a box has been shown.
    MainFrmHooks hooks(const QString &user, const QString &password, bool giveUp = false,
                       std::function<void(TMainFrm &)> beforeLogin = {})
    {
        // Wraps the operator hooks' runLogin: the wrapper prepares the window, schedules the typed
        // login and then calls the original runLogin.
        MainFrmHooks h = operatorHooks();
        h.localDataFolder = dir.filePath(QStringLiteral("local"));
        h.changeCurrentFolder = false;
        const auto login = h.runLogin;
        h.runLogin = [this, login, user, password, giveUp, beforeLogin](TMainFrm &frm) {
            // Unless a test clears portFromHook, the shell's server port is replaced by the
            // simulator's; LoginConnectsToThePortOfTheConnectionProfile clears it so the port must
            // come from the profile.
            if (portFromHook)
                frm.shell.settings.IniData.ServerPort = sim.port();
            // Intervals of 20 ms and 5 ms shorten the wait for the load to finish.
            frm.LoadTimer.setInterval(20);
            frm.startup->setLoaderPollMs(5);
            if (beforeLogin)
                beforeLogin(frm);
            TIdentifyFrm *w = frm.Session->IdentifyFrm;
            w->hooks.setupOdbcDataSource = [] {};
            // The zero-delay timer fires from the event loop after login(frm) below has begun, so
            // the fields are filled and Apply clicked on the running login window.
            QTimer::singleShot(0, w, [w, user, password] {
                w->UserEdt->setText(user);
                w->PswdEdt->setText(password);
                w->IpServerEdt->setText(QStringLiteral("127.0.0.1"));
                w->ApplyBtn->click();
            });
            // Parented to the login window, so it ends with it; every 20 ms, with giveUp, it
            // rejects the window once any box has been recorded.
            auto *watch = new QTimer(w);
            QObject::connect(watch, &QTimer::timeout, w, [w, giveUp] {
                if (giveUp && !MessageBoxSeam::shown().isEmpty())
                    w->done(QDialog::Rejected);
            });
            watch->start(20);
            // A rejection after 60 seconds keeps a stalled login from hanging the test.
            QTimer::singleShot(60000, w, [w] { w->done(QDialog::Rejected); });
            return login(frm);
        };
        return h;
    }

    // Request codes the simulator received, from index from on; a test notes sim.requests().size()
    // before an action and passes it to see only the later requests.
    QList<int32_t> codes(std::size_t from = 0) const
    {
        QList<int32_t> out;
        const auto all = sim.requests();
        for (std::size_t i = from; i < all.size(); ++i)
            out << all[i].code;
        return out;
    }

    bool portFromHook = true;
    QTemporaryDir dir;
    sim::Simulator sim{QStringLiteral(DUVE_SOURCE_DIR "/demo")};
    sim::SessionScript session{sim};
    sim::DemoNetwork network;
};

TEST_F(QuestionsE2E, SilentServerQuestionDefaultsToNoAndNoSendsNothing)
{
    startServer();
    setEcho(false);
    // The echo fails and the next box is answered No; giveUp then closes the login window, so no
    // request must reach the simulator and nothing loads.
    MessageBoxSeam::setNextAnswer(IDNO);
    TransportState state;
    TMainFrm frm(state, hooks(QStringLiteral("operator"), QStringLiteral("demo-oper"), true));
    const QList<MsgRequest> shown = MessageBoxSeam::shown();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Вы хотите попытаться подключиться к данному серверу?")));
    EXPECT_EQ(shown[0].buttons, MB_YESNO);
    EXPECT_EQ(shown[0].defaultButton, IDNO);
    EXPECT_TRUE(codes().isEmpty()) << "No connected anyway";
    EXPECT_FALSE(state.flLoaded.load());
    state.flClosing = true;
}

TEST_F(QuestionsE2E, LoginConnectsToThePortOfTheConnectionProfile)
{
    startServer();
    // What the demo's run script writes into the profile the login window reads.
    QSettings profile(SettingsStore::filePathFor(QStringLiteral("SOFTWARE\\KESTREL\\ОРБИЛОН-М")), QSettings::IniFormat);
    // The simulator's port is written under data/serverport in the profile read through
    // SettingsStore, while the shell setting is left alone.
    profile.setValue(QStringLiteral("data/serverport"), QString::number(sim.port()));
    profile.sync();
    ASSERT_NE(sim.port(), 3002);
    portFromHook = false;
    TransportState state;
    TMainFrm frm(state, hooks(QStringLiteral("operator"), QStringLiteral("demo-oper")));
    EXPECT_TRUE(state.flLoaded.load());
    EXPECT_EQ(codes().value(0), 2) << "the registration reached the simulator";
    state.flClosing = true;
}

TEST_F(QuestionsE2E, RightsAndTransferQuestionsDefaultToNo)
{
    startServer();
    TransportState state;
    TMainFrm frm(state, hooks(QStringLiteral("admin"), QStringLiteral("demo-admin")));
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_TRUE(frm.treeMenu);
    // Waits until a request with code 103 has arrived, then clears the boxes so the counts below
    // see only this test's questions.
    ASSERT_TRUE(pump([&] { return codes().contains(103); }));
    MessageBoxSeam::reset();

    const ObjectTypePtr stationType = frm.model.FindType(0);
    ASSERT_TRUE(stationType && stationType->Objects && !stationType->Objects->empty());
    const EquipObjectPtr station = stationType->Objects->front();
    TreeCommands &commands = frm.treeMenu->commands();

    // A configuration transfer to a station, answered No: nothing goes to the server.
    std::size_t before = sim.requests().size();
    MessageBoxSeam::setNextAnswer(IDNO);
    EXPECT_FALSE(commands.GetBaseFromZs(station.get()));
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown()[0].defaultButton, IDNO);
    EXPECT_TRUE(MessageBoxSeam::shown()[0].text.startsWith(QStringLiteral("Вы хотите загрузить на сервер базу ЗС ")));

    // A station without rights asks whether to request them; the question reads in full.
    NetworkTreeModel &tree = frm.TreeFrm->treeModel();
    // Waits for the station's Access to become nonzero, then forces it to 0 so that expanding its
    // node asks for rights.
    ASSERT_TRUE(pump([&] { return station->Access != 0; }));
    const int node = tree.nodeOf(station.get());
    ASSERT_GE(node, 0);
    station->Access = 0;
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDNO);
    EXPECT_FALSE(commands.NetworkTreeExpanding(node));
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    const MsgRequest rights = MessageBoxSeam::shown()[0];
    EXPECT_EQ(rights.defaultButton, IDNO);
    EXPECT_TRUE(rights.text.endsWith(QStringLiteral(".\r") + msgText(MsgId::sUsrPermissns)));
    EXPECT_FALSE(msgText(MsgId::sUsrPermissns).isEmpty());
    // An always false predicate just runs the event loop for about 200 ms, giving any request sent
    // after the No answer time to arrive before the checks.
    pump([] { return false; }, 200);
    EXPECT_FALSE(codes(before).contains(34));
    EXPECT_FALSE(codes(before).contains(13));
    state.flClosing = true;
}

TEST_F(QuestionsE2E, EmptyTypeFileAnswerLeavesTheLocalFile)
{
    const int32_t type = network.typesWithObjects().value(0);
    ASSERT_GT(type, 0);
    // The type number is zero-padded to three digits: type 5 gives T005.equipment.
    const QString name = QStringLiteral("T%1.equipment").arg(type, 3, 10, QLatin1Char('0'));
    QFile demo(QStringLiteral(DUVE_SOURCE_DIR "/demo/Equipment/") + name);
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QByteArray kept = demo.readAll();
    ASSERT_FALSE(kept.isEmpty());
    // The server's answer for this type file has empty content, so the local copy written before
    // login must come through unchanged.
    network.setTypeFile(name, QByteArray()); // the server answers with the bare head
    startServer();

    QString local;
    TransportState state;
    // Runs once the main window has its folders, writing the demo's file into the model's
    // equipment folder so there is a local file to keep.
    TMainFrm frm(state, hooks(QStringLiteral("operator"), QStringLiteral("demo-oper"), false, [&](TMainFrm &f) {
                     local = QDir(f.model.equipmentDir).filePath(name);
                     QFile file(local);
                     ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                     file.write(kept);
                 }));
    ASSERT_TRUE(state.flLoaded.load());
    const QList<int32_t> all = codes();
    EXPECT_TRUE(all.contains(30));
    QFile after(local);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), kept);
    // The type read from the kept file has its description.
    const ObjectTypePtr t = frm.model.FindType(type);
    ASSERT_TRUE(t);
    // Parameters on the type show it was read from the kept file.
    EXPECT_TRUE(t->Params && !t->Params->empty());
    state.flClosing = true;
}

TEST(QtTexts, StandardButtonsReadInRussianWithTheGivenDefault)
{
    // Without Qt's Russian translation the button texts cannot match; the message names the
    // package to install.
    ASSERT_TRUE(loadQtTranslation(*QCoreApplication::instance())) << "install qt6-translations-l10n";
    struct Case
    {
        int buttons;
        int defaultButton;
        QMessageBox::StandardButton expectedDefault;
    };
    // Each case maps the request's default to a QMessageBox button: IDNO to No and IDYES to Yes,
    // with and without Cancel.
    const Case cases[] = {{MB_YESNO, IDNO, QMessageBox::No},
                          {MB_YESNOCANCEL, IDNO, QMessageBox::No},
                          {MB_YESNOCANCEL, IDYES, QMessageBox::Yes}};
    for (const Case &c : cases) {
        MsgRequest r;
        r.text = QStringLiteral("Завершить работу приложения?");
        r.caption = QStringLiteral("Внимание");
        r.buttons = c.buttons;
        r.icon = MsgIcon::Question;
        r.defaultButton = c.defaultButton;
        const std::unique_ptr<QMessageBox> box = buildMessageBox(r);
        ASSERT_TRUE(box->button(QMessageBox::Yes) && box->button(QMessageBox::No));
        // The ampersand is removed because translated texts may carry a shortcut marker.
        EXPECT_EQ(box->button(QMessageBox::Yes)->text().remove(u'&'), QStringLiteral("Да"));
        EXPECT_EQ(box->button(QMessageBox::No)->text().remove(u'&'), QStringLiteral("Нет"));
        if (c.buttons == MB_YESNOCANCEL) {
            ASSERT_TRUE(box->button(QMessageBox::Cancel));
            EXPECT_EQ(box->button(QMessageBox::Cancel)->text().remove(u'&'), QStringLiteral("Отмена"));
        }
        EXPECT_EQ(box->defaultButton(), box->button(c.expectedDefault)) << c.buttons << " " << c.defaultButton;
    }
}

} // namespace
