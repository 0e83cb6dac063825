/*
 * Connects, reconnects and disconnects the server link on behalf of the main window. ServerLink
 * works on the shared TransportState and the one ClientSocket, and reaches the windows only
 * through optional hooks, each skipped when unset. A connect opens a separate socket away from the
 * GUI thread. Back on the GUI thread it stops the client thread, adopts a duplicate of the new
 * descriptor and starts a new client thread through clientSocketConnect. ReconnectToServer pings
 * before it connects, and the disconnect paths clear the session and both request lists.
 */
#include "transport/servr.h"

#include "platform/clock.h"
#include "platform/icmp.h"
#include "platform/msgbox.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/queue.h"
#include "transport/servr_ping.h"
#include "transport/tcpthread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace duve {

QString socketErrorEventText(int kind)
{
    // Kinds 0..5 each have their own text; any other value gets the undefined-error text.
    switch (kind) {
    case 0:
        return QStringLiteral(
            "The socket received an error message that does not fit into any of the following categories.");
    case 1:
        return QStringLiteral("An error occurred when trying to write to the socket connection.");
    case 2:
        return QStringLiteral("An error occurred when trying to read from the socket connection.");
    case 3:
        return QStringLiteral("For client sockets, this indicates that the client socket can’t\rlocate the server, "
                              "or that a problem on the server prevents the opening of\ra connection. For server "
                              "sockets, this indicates that a client connection\rrequest that has already been "
                              "accepted could not be completed.");
    case 4:
        return QStringLiteral("An error occurred when trying to close a connection.");
    case 5:
        return QStringLiteral("For server sockets only, this indicates that a problem occurred\rwhen trying to accept "
                              "a client connection request.");
    default:
        return QStringLiteral("Undefined error(TErrorEvent).");
    }
}

QString serverPingStatusText(int status)
{
    // The reconnect words three statuses more briefly than the connection test; the rest are shared.
    switch (status) {
    case 11002:
        return QStringLiteral("сеть недоступна");
    case 11003:
        return QStringLiteral("узел недоступен");
    case 11010:
        return QStringLiteral("таймаут");
    default:
        return pingStatusText(status);
    }
}

QString serverPingLine(int status)
{
    return QStringLiteral("Тест соединения (ping): статус %1 - ").arg(status) + serverPingStatusText(status);
}

QString loginRowCaption(const QDateTime &when)
{
    // Day, month, hour, minute and second are zero-padded to two digits and the year is not, so
    // hour 9, minute 7, second 3 gives "09:07:03".
    return QStringLiteral("%1.%2.%3 %4:%5:%6")
        .arg(when.date().day(), 2, 10, QLatin1Char('0'))
        .arg(when.date().month(), 2, 10, QLatin1Char('0'))
        .arg(when.date().year())
        .arg(when.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(when.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(when.time().second(), 2, 10, QLatin1Char('0'));
}

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void runOffGuiThread(const std::function<void()> &work)
{
    // Off the GUI thread, or with no application object, the work runs inline and its exceptions
    // reach the caller. On the GUI thread they are swallowed on the worker.
    if (!onGuiThread() || !QCoreApplication::instance()) {
        work();
        return;
    }
    QEventLoop loop;
    std::atomic<bool> done{false};
    // Capturing by reference is valid because the join below runs before this frame ends.
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
        }
        done = true;
        // Queued: delivered once the loop runs, even when work ended before exec() began.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // The nested loop keeps GUI events flowing while the worker blocks. exec is re-entered until
    // done is set, so the function never returns while the work is still running.
    while (!done)
        loop.exec();
    worker.join();
}

ServerLink::ServerLink(TransportState &state, Log &log, ClientSocket &socket, QPointer<QObject> mainWindow,
                       QObject *parent)
    : QObject(parent), m_state(state), m_log(log), m_socket(socket), m_mainWindow(std::move(mainWindow))
{}

ServerLink::~ServerLink()
{
    // Bumping the generation makes any openAsync result that is still queued be ignored.
    ++m_openGeneration;
    m_ownThread.reset();
}

QString ServerLink::serverIp() const
{
    return hooks.serverIp ? hooks.serverIp() : QStringLiteral("127.0.0.1");
}

quint16 ServerLink::serverPort() const
{
    const int port = hooks.serverPort ? hooks.serverPort() : 3002;
    // No hook, or a hook value outside 1..65535, falls back to port 3002.
    return port > 0 && port < 65536 ? quint16(port) : quint16(3002);
}

void ServerLink::logError(const QString &text)
{
    if (!m_state.flClosing)
        m_log.line(LOG_ERROR, text);
}

bool ServerLink::hasClientThread() const
{
    if (hooks.hasClientThread)
        return hooks.hasClientThread();
    return m_ownThread != nullptr;
}

void ServerLink::stopClientThread()
{
    // When both a hooked thread and an owned thread exist, both are stopped.
    if (hooks.stopClientThread)
        hooks.stopClientThread();
    if (m_ownThread) {
        m_ownThread->stop();
        // The join comes before the reset so the thread has fully ended before the socket is
        // closed or replaced.
        m_ownThread->join();
        m_ownThread.reset();
    }
}

void ServerLink::closeSocket()
{
    // The thread uses the socket until it has ended.
    stopClientThread();
    m_socket.close();
}

void ServerLink::showDisconnectIfHidden()
{
    if (!hooks.showServerDisconnectIfHidden)
        return;
    // Off the GUI thread the call is queued to this object's thread, and the hook is checked again
    // when it runs.
    if (onGuiThread())
        hooks.showServerDisconnectIfHidden();
    else
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (hooks.showServerDisconnectIfHidden)
                    hooks.showServerDisconnectIfHidden();
            },
            Qt::QueuedConnection);
}

void ServerLink::PingServer(int count)
{
    std::unique_ptr<IcmpEcho> echo;
    try {
        echo = IcmpEcho::create();
    } catch (...) {
    }
    // A throwing or null factory, or a handle that will not open, logs one line and leaves
    // PingState as it was.
    if (!echo || !echo->open()) {
        logError(QStringLiteral("TryConnect: Unable to open ICMP handle."));
        return;
    }
    const QString ip = serverIp();
    const quint16 port = serverPort();
    const QByteArray data = connectionTestData();
    bool answered = false;
    for (int i = 1; i <= count; ++i) {
        logError(QStringLiteral("Отправлено %1-e тестовое сообщение к %2 (ждём %3 сек.)")
                     .arg(i)
                     .arg(ip)
                     .arg(kEchoTimeoutMs / 1000));
        const int status = echo->sendEcho(ip, port, data, kEchoTimeoutMs);
        // PingState follows the latest reply, while answered remembers any success. For example, a
        // reply of 0 followed by a failure still ends with PingState 1.
        PingState = status == 0 ? 1 : 0;
        answered = answered || status == 0;
        const QString line = serverPingLine(status);
        // The latest status line is stored; ReceiveSocketError puts it into its message.
        m_state.setConnectErrorText(line);
        logError(line);
        if (count > 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (answered)
        PingState = 1;
    // When this runs on runOffGuiThread's worker (as ReconnectToServer does),
    // showDisconnectIfHidden takes its queued path.
    showDisconnectIfHidden();
}

bool ServerLink::ClientSocketConnect()
{
    std::unique_ptr<TClientTCPThread> thread = clientSocketConnect(m_state, m_log, m_socket, m_mainWindow);
    if (!thread)
        return false;
    if (hooks.addLoginRow && !m_state.flClosing)
        hooks.addLoginRow(loginRowCaption(Clock::current()->now()), clientConnectedText());
    // The hook takes ownership of the thread when it is set; otherwise this object keeps it.
    if (hooks.setClientThread)
        hooks.setClientThread(std::move(thread));
    else
        m_ownThread = std::move(thread);
    return true;
}

void ServerLink::ClientSocketDisconnect()
{
    try {
        // flConnected drops first, so a QueueRequest that reads it during the teardown treats the
        // link as down.
        m_state.flConnected = false;
        if (!m_state.flClosing) {
            const QString text = QStringLiteral("Клиентское соединение отсутствует !!!...");
            m_log.line(LOG_ERROR, text);
            if (hooks.addLoginRow)
                hooks.addLoginRow(loginRowCaption(Clock::current()->now()), text);
        }
        if (hooks.forgetPropLoadThread)
            hooks.forgetPropLoadThread();
        m_state.SessionID = 0;
        // Same order as closeSocket: the client thread stops first, then the socket closes.
        stopClientThread();
        if (hooks.stopLoadTimer)
            hooks.stopLoadTimer();
        m_socket.close();
        if (hooks.stopNameThread)
            hooks.stopNameThread();
        // Both lists are emptied together under csToWrite, dropping queued requests and awaited
        // answers alike.
        std::lock_guard<std::mutex> guard(m_state.csToWrite);
        m_state.ToWriteQueue.clear();
        m_state.AwaitList.clear();
    } catch (const std::exception &e) {
        logError(QStringLiteral("ClientSocketDisconnect event error: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        logError(QStringLiteral("ClientSocketDisconnect event error..."));
    }
}

void ServerLink::ClientSocketError(int kind, int &errorCode)
{
    const QString text = socketErrorEventText(kind);
    // errorCode is zeroed, and the callers shown here ignore it afterwards.
    errorCode = 0;
    logError(text);
}

bool ServerLink::openInto(const QString &host, quint16 port, int waitFirstMs)
{
    // The connect may take seconds: done on a thread of its own into a socket of its own, and the
    // descriptor handed over here, where the client socket lives.
    ClientSocket fresh;
    QString error;
    bool ok = false;
    runOffGuiThread([&] {
        // The optional wait also runs on the worker, so the GUI keeps processing events during it.
        if (waitFirstMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(waitFirstMs));
        ok = fresh.open(host, port, kConnectTimeoutMs, &error);
    });
    // The operator closed the program meanwhile: no new session behind its logout.
    if (m_state.flClosing)
        return false;
    if (!ok) {
        int code = 1;
        // A failed connect is reported as kind 3; the host and the error text go to the log file
        // only.
        ClientSocketError(3, code);
        m_log.fileOnly(LOG_ERROR, host + QStringLiteral(" : ") + error);
        return false;
    }
    // dup gives m_socket a descriptor of its own, independent of fresh, which goes out of scope at
    // return. A failed dup throws SocketError, which ReconnectToServer catches.
    const int fd = ::dup(fresh.fd());
    if (fd < 0)
        throw SocketError(socketErrorText(errno));
    stopClientThread();
    m_socket.adopt(fd);
    return ClientSocketConnect();
}

bool ServerLink::ReconnectToServer()
{
    if (!onGuiThread()) {
        // The socket and the windows belong to the main thread: it reconnects there, and this
        // request is given up as after a failed reconnect.
        QMetaObject::invokeMethod(
            this, [this] { ReconnectToServer(); }, Qt::QueuedConnection);
        return false;
    }
    if (m_reconnecting)
        return false;
    // Re-entry guard: a nested or repeated call returns false while one is running, and Release
    // clears the flag on every return path.
    m_reconnecting = true;
    struct Release
    {
        bool &flag;
        ~Release() { flag = false; }
    } release{m_reconnecting};

    if (m_state.flClosing)
        return false;
    if (hooks.loginTagSet && hooks.loginTagSet())
        return false;
    const QString host = serverIp();
    try {
        // A single ping, run off the GUI thread. If it gets no answer, the attempt ends before any
        // socket is touched.
        runOffGuiThread([this] { PingServer(1); });
        if (PingState == 0 || m_state.flClosing)
            return false;
        const bool wasConnected = m_state.flConnected;
        // While disconnected, the stale socket is closed and the connect first waits
        // kReopenWaitMs. A live link reconnects without waiting, and openInto stops its thread.
        if (!wasConnected)
            closeSocket();
        if (hooks.showMsgName)
            hooks.showMsgName(msgText(MsgId::sSrvReconnect) + host);
        openInto(host, serverPort(), wasConnected ? 0 : kReopenWaitMs);
        // Bit 0 of StatusBlink is set by the SocketError handler below; here it is cleared after
        // the indicator reset.
        if (m_state.StatusBlink.load() & 1) {
            if (hooks.resetServerIndicator)
                hooks.resetServerIndicator();
            m_state.StatusBlink.fetch_and(~1);
        }
        // A second attempt with no wait, made when the first left the socket inactive.
        if (!m_socket.active() && !m_state.flClosing)
            openInto(host, serverPort(), 0);
        try {
            if (hooks.resumeNameThread)
                hooks.resumeNameThread();
        } catch (...) {
        }
    } catch (const SocketError &e) {
        m_state.StatusBlink.fetch_or(1);
        // TmiCheckTime becomes the hook's timeout plus 2 (just 2 without a hook), and
        // ServerCheckTime becomes 62.
        m_state.TmiCheckTime = (hooks.tmiTimeout ? hooks.tmiTimeout() : 0) + 2;
        m_state.ServerCheckTime = 62;
        logError(msgText(MsgId::sSrvRecnctErr) + host + QStringLiteral(" : ") + e.message());
    } catch (...) {
    }
    // The result is whether the socket is active, not what openInto returned.
    return m_socket.active();
}

void ServerLink::openAsync(const QString &host, quint16 port, std::function<void(bool, const QString &)> done)
{
    // Each call supersedes the previous one; only the result that carries the latest generation is
    // applied.
    const int generation = ++m_openGeneration;
    QPointer<ServerLink> self(this);
    std::thread([self, generation, host, port, done = std::move(done)]() mutable {
        // Shared ownership keeps the socket open until the queued lambda has duplicated its
        // descriptor.
        auto fresh = std::make_shared<ClientSocket>();
        QString error;
        const bool ok = fresh->open(host, port, kConnectTimeoutMs, &error);
        // If the object is gone before the connect finishes, the result is dropped and done is
        // never called.
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, fresh, ok, error, done = std::move(done)] {
                // A cancelled or superseded connect: its socket just closes.
                if (!self || generation != self->m_openGeneration)
                    return;
                bool opened = ok;
                QString why = error;
                if (opened) {
                    // Same handover as openInto, except that a failed dup becomes an ordinary
                    // failure carrying its errno text instead of throwing.
                    const int fd = ::dup(fresh->fd());
                    if (fd < 0) {
                        opened = false;
                        why = socketErrorText(errno);
                    } else {
                        self->stopClientThread();
                        self->m_socket.adopt(fd);
                    }
                }
                if (!opened) {
                    int code = 1;
                    self->ClientSocketError(3, code);
                }
                // done runs on this object's thread with the outcome and the error text from open
                // or dup. It is never called for a superseded connect.
                done(opened, why);
            },
            Qt::QueuedConnection);
    }).detach();
}

void ServerLink::ReceiveSocketError(qintptr wParam, qintptr lParam)
{
    if (m_state.flClosing)
        return;
    try {
        m_log.fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::ReceiveSocketError GO INTO..."));
        PingState = 0;
        // A name thread that will not suspend is stopped instead.
        if (hooks.suspendNameThread && !hooks.suspendNameThread() && hooks.stopNameThread)
            hooks.stopNameThread();
        QString text = msgText(MsgId::sSrvNoConnect) + QStringLiteral(": ") + m_state.connectErrorText();
        // A nonzero wParam appends lParam after "drop=" and, in the loaded case, skips the
        // disconnect below.
        if (wParam != 0)
            text += QStringLiteral(" drop=") + QString::number(lParam);
        // Three cases. When loaded, the link is torn down, but only if wParam is 0. When not
        // loaded and unregistered, the login window is reset and a topmost warning is shown. When
        // not loaded but registered, only the log-file lines are written.
        if (m_state.flLoaded) {
            m_state.ServerCheckTime = 62;
            m_state.TmiCheckTime = (hooks.tmiTimeout ? hooks.tmiTimeout() : 0) + 2;
            logError(text);
            if (hooks.showMsgName)
                hooks.showMsgName(text);
            if (wParam == 0) {
                if (hooks.enableEquipPoll)
                    hooks.enableEquipPoll();
                m_state.flRegistered = false;
                // Setting the socket inactive is its disconnect.
                ClientSocketDisconnect();
                // The disconnect window is shown only when no login tag is set.
                if (!(hooks.loginTagSet && hooks.loginTagSet()) && hooks.showServerDisconnect)
                    hooks.showServerDisconnect();
            }
        } else if (!m_state.flRegistered) {
            if (hooks.resetLoginWindow)
                hooks.resetLoginWindow();
            MsgRequest box;
            box.text = text;
            box.caption = msgText(MsgId::sAtten);
            box.icon = MsgIcon::Warning;
            box.topMost = true;
            MessageBoxSeam::show(box);
        }
        m_log.fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::ReceiveSocketError GO OUT..."));
    } catch (...) {
        m_log.fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::ReceiveSocketError Error..."));
    }
}

} // namespace duve
