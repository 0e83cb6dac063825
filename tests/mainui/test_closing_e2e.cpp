// Closing the workstation and losing the server, through the real main window against the
// simulator: one logout at a close, no worker sending or reconnecting behind it, an end without
// the server, the reconnect's notice and its error on one log line, and one program per profile.

#include "alarms/ui/alarm.h"
#include "main/filereplies.h"
#include "main/getname.h"
#include "main/main_frm.h"
#include "platform/cp1251.h"
#include "support/workstation.h"
#include "transport/log.h"
#include "transport/servr.h"

#include <QApplication>
#include <QFile>
#include <QTcpServer>
#include <atomic>

using namespace duve;

namespace {

// An echo whose answer the test decides; counts the echoes sent (each reconnect sends one).
class ScriptedEcho : public IcmpEcho
{
public:
    explicit ScriptedEcho(std::shared_ptr<std::atomic<int>> sent, std::shared_ptr<std::atomic<bool>> answers)
        : m_sent(std::move(sent)), m_answers(std::move(answers))
    {}
    bool open() override { return true; }
    int sendEcho(const QString &, quint16, const QByteArray &, int) override
    {
        ++*m_sent;
        return *m_answers ? IP_SUCCESS : IP_REQ_TIMED_OUT;
    }

private:
    std::shared_ptr<std::atomic<int>> m_sent;
    std::shared_ptr<std::atomic<bool>> m_answers;
};

class ClosingE2E : public test::WorkstationE2E
{
protected:
    void SetUp() override
    {
        WorkstationE2E::SetUp();
        IcmpEcho::setFactory([this] { return std::make_unique<ScriptedEcho>(echoes, echoAnswers); });
        port = sim.port();
    }

    static void pumpFor(int ms)
    {
        pump([] { return false; }, ms);
    }

    int count(int32_t code, std::size_t from = 0) const
    {
        const auto all = sim.requests();
        int n = 0;
        for (std::size_t i = from; i < all.size(); ++i)
            n += all[i].code == code ? 1 : 0;
        return n;
    }

    // Every line of the message list so far.
    static QStringList listLines(TMainFrm &frm)
    {
        QStringList out;
        LOG_DATA line;
        while (frm.log().takeListLine(line))
            out << line.text;
        return out;
    }

    // The lost connection as the main window sees it: the connection-lost window is up.
    bool connectionLost(TMainFrm &frm)
    {
        return pump([&] { return frm.Session->ServerDisconnect && frm.Session->ServerDisconnect->isVisible(); });
    }

    quint16 port = 0;
    std::shared_ptr<std::atomic<int>> echoes = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> echoAnswers = std::make_shared<std::atomic<bool>>(true);
};

TEST_F(ClosingE2E, ConfirmedCloseWritesOneLogoutAndNothingFollows)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    // The settings' limit of received files reaches the file answers.
    ASSERT_TRUE(frm.fileReplies->maxFileSize);
    EXPECT_EQ(frm.fileReplies->maxFileSize(), 16 * 1024 * 1024);
    // A name requester that would ask again at once if it were left running.
    if (!frm.GetNameThread)
        frm.startup->hooks.startObjectNames();
    ASSERT_TRUE(frm.GetNameThread);
    frm.GetNameThread->setStep(std::chrono::milliseconds(5));
    // A run that ended now, without the operator's close, would end with the farewell box.
    EXPECT_TRUE(frm.farewellDue());

    MessageBoxSeam::setNextAnswer(IDYES);
    EXPECT_TRUE(frm.close());
    const auto boxes = MessageBoxSeam::shown();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, kAppClose);
    // The logout was written: the program entry shows no farewell box.
    EXPECT_EQ(state.AppTag.load(), 1);
    EXPECT_FALSE(frm.farewellDue());
    EXPECT_TRUE(state.flClosing.load());
    EXPECT_FALSE(frm.GetNameThread);
    EXPECT_FALSE(frm.EquipCheckTmr.isActive());
    ASSERT_TRUE(sim.waitForCode(3, 5000));

    // Nothing asks, reconnects or registers again behind the logout.
    const std::size_t after = sim.requests().size();
    const int connections = sim.connectionCount();
    pumpFor(300);
    EXPECT_EQ(count(3), 1);
    EXPECT_EQ(sim.requests().size(), after);
    EXPECT_EQ(sim.connectionCount(), connections);
}

TEST_F(ClosingE2E, ConfirmedCloseWithoutServerEndsTheProgram)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    sim.stop();
    *echoAnswers = false;
    ASSERT_TRUE(connectionLost(frm));
    const int echoesBefore = *echoes;

    // The message loop as the program runs it: a close confirmed there must end it.
    MessageBoxSeam::setNextAnswer(IDYES);
    QTimer::singleShot(0, &frm, [&frm] { frm.close(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(8000);
    EXPECT_EQ(QApplication::exec(), 0);
    guard.stop();

    EXPECT_FALSE(frm.Session->ServerDisconnect && frm.Session->ServerDisconnect->isVisible());
    EXPECT_TRUE(state.flClosing.load());
    EXPECT_EQ(state.AppTag.load(), 0); // no logout went out: the farewell box is due
    EXPECT_TRUE(frm.farewellDue());
    EXPECT_TRUE(listLines(frm).contains(kLogoutNotSent));
    EXPECT_EQ(*echoes, echoesBefore);
}

TEST_F(ClosingE2E, NameRequesterWaitsWhileTheServerDoesNotAnswer)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    // The walk of the start-up is not what this is about.
    if (frm.GetNameThread) {
        frm.GetNameThread->stop();
        frm.GetNameThread->wait();
        frm.GetNameThread.reset();
    }
    sim.stop();
    *echoAnswers = false;
    ASSERT_TRUE(connectionLost(frm));

    // "Запрос наименований" while the server is down: no object costs a reconnect.
    const int echoesBefore = *echoes;
    frm.startup->hooks.startObjectNames();
    ASSERT_TRUE(frm.GetNameThread);
    frm.GetNameThread->setStep(std::chrono::milliseconds(5));
    pumpFor(500);
    EXPECT_EQ(*echoes, echoesBefore);
    EXPECT_FALSE(frm.GetNameThread->finished());
    state.flClosing = true;
}

TEST_F(ClosingE2E, RestoredIsLoggedOnlyWhenTheSessionIsBack)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    sim.stop();
    ASSERT_TRUE(connectionLost(frm));
    const QString restored = QStringLiteral("Соединение с сервером восстановлено.");

    // A server that takes the connection and never answers the registration.
    {
        QTcpServer silent;
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, port));
        frm.Session->ServerDisconnect->Panel2Click();
        pumpFor(200);
        const QStringList lines = listLines(frm);
        EXPECT_TRUE(lines.contains(QStringLiteral("Принудительное восстановление соединения с сервером.")));
        EXPECT_FALSE(lines.contains(restored));
    }
    // Refused: nobody listens.
    ASSERT_TRUE(frm.Session->ServerDisconnect);
    frm.Session->ServerDisconnect->Panel2Click();
    pumpFor(200);
    EXPECT_FALSE(listLines(frm).contains(restored));

    // The server is back: the registration answer closes the window and the notice follows.
    QString error;
    ASSERT_TRUE(sim.start(port, &error)) << qPrintable(error);
    ASSERT_TRUE(frm.Session->ServerDisconnect);
    frm.Session->ServerDisconnect->Panel2Click();
    ASSERT_TRUE(pump([&] { return state.flRegistered.load() && !frm.Session->ServerDisconnect; }));
    EXPECT_TRUE(listLines(frm).contains(restored));
    state.flClosing = true;
}

// The socket's error text of several lines, logged at each failed reconnection while the server is
// gone, reads as one line in the message list and the log file.
TEST_F(ClosingE2E, ARefusedReconnectionsErrorReadsAsOneLine)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    frm.show();
    const QString file = dir.filePath(QStringLiteral("reconnect-log.txt"));
    Log &log = frm.log();
    log.setFileName(file);
    log.LogData.categories = 1 << LOG_ERROR;
    log.LogData.on = 1;
    log.startWriter();
    log.wake();
    ASSERT_TRUE(pump([&] { return log.LogData.fileOpen.load(); }));
    frm.AlarmFrm->MsgListTmr->setInterval(5);

    sim.stop();
    ASSERT_TRUE(connectionLost(frm));
    frm.Session->ServerDisconnect->Panel2Click();
    const QString error = socketErrorEventText(3);
    ASSERT_TRUE(error.contains(QLatin1Char('\r')));
    const QString shown = QString(error).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const auto messages = [&frm] {
        QStringList out;
        const QAbstractItemModel *m = frm.AlarmFrm->MsgListView->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 1).data().toString();
        return out;
    };
    ASSERT_TRUE(pump([&] { return messages().contains(shown); })) << messages().join(u'|').toStdString();
    const auto fileText = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? fromCp1251(f.readAll()) : QString();
    };
    ASSERT_TRUE(pump([&] { return fileText().contains(shown + QStringLiteral("\r\n")); })) << fileText().toStdString();
    const QString text = fileText();
    EXPECT_EQ(text.count(QLatin1Char('\r')), text.count(QStringLiteral("\r\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("\\r")));
    state.flClosing = true;
}

TEST_F(ClosingE2E, SecondProgramOnTheSameProfileSaysSoAndEnds)
{
    // The working folder the main window will take, and the lock another program holds there.
    const WorkFolderResult work = prepareWorkFolder(QString(), dir.filePath(QStringLiteral("local")));
    const QString profile = kRegistryMaker + QLatin1Char('\\') + kDefaultProfile;
    std::unique_ptr<QLockFile> other = lockProfile(work.workFolder, profile);
    ASSERT_TRUE(other);

    TransportState state;
    TMainFrm frm(state, hooks());
    EXPECT_TRUE(frm.closingAtStart());
    const auto boxes = MessageBoxSeam::shown();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, profileInUseText(profile));
    EXPECT_EQ(boxes[0].caption, kAtten);
    EXPECT_EQ(sim.connectionCount(), 0);
    EXPECT_FALSE(QFile::exists(QDir(work.workFolder).filePath(QStringLiteral("log.txt"))));

    // Once the other program has ended the profile is free again.
    other.reset();
    EXPECT_TRUE(lockProfile(work.workFolder, profile));
}

} // namespace
