/*
 * Test harness for commands that talk to the simulator. waitUntil pumps the Qt event loop until a
 * condition holds, and expectedRecord builds the exact bytes a request should carry. SimServer
 * starts the demo simulator with the tree handlers, connects a client thread and logs in. After
 * that it gives tests a QueueLink, a view of AwaitList and the records the simulator received.
 * login must run before the rest of SimServer is used, and the destructor stops the client before
 * closing the socket and the simulator.
 */
#pragma once
// A logged-in connection to the simulator with the tree commands' answers, and helpers to read the
// records it received.

#include "main/dispatch.h"
#include "main/treecmd.h"
#include "platform/cp1251.h"
#include "sim/sim_tree.h"
#include "sim/simulator.h"
#include "transport/log.h"
#include "transport/queue.h"
#include "transport/tcpthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace duve::test {

// Polls pred, letting Qt events run for up to 5 ms and sleeping 2 ms between checks. It returns
// false as soon as more than timeoutMs has passed without pred holding.
template <class Pred> bool waitUntil(Pred pred, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The 108 bytes a request should carry: head, i32 values from offset 12, text at an offset.
inline QByteArray expectedRecord(int32_t code, int32_t id, int32_t session, std::initializer_list<int32_t> fields,
                                 const QByteArray &text = {}, int textOffset = 0)
{
    // The record is kSize zero bytes, and each field takes four bytes from offset 12; for example,
    // {200} writes 200 into bytes 12 to 15. The text overwrites only its own length at textOffset,
    // so the size never changes and untouched bytes stay zero.
    QByteArray r(Control::kSize, '\0');
    auto *p = reinterpret_cast<uint8_t *>(r.data());
    putI32(p, code);
    putI32(p + 4, id);
    putI32(p + 8, session);
    int offset = 12;
    for (int32_t v : fields) {
        putI32(p + offset, v);
        offset += 4;
    }
    r.replace(textOffset, text.size(), text);
    return r;
}

// Members are built in declaration order: the tree handlers are installed on sim, and log is built
// from st and dir, which come before it.
struct SimServer
{
    sim::Simulator sim{QStringLiteral(DUVE_SOURCE_DIR "/demo")};
    std::shared_ptr<sim::TreeServer> tree = sim::installTreeHandlers(sim);
    QTemporaryDir dir;
    TransportState st;
    Log log{st, dir.path()};
    QObject mainWindow;
    ClientSocket socket;
    std::unique_ptr<TClientTCPThread> client;
    int reconnects = 0;

    // Logs in as the demo user ("admin" or "operator").
    void login(const QString &user, const QString &password)
    {
        // Starting on port 0 lets the simulator choose the port, and sim.port() then gives the one
        // to connect to.
        ASSERT_TRUE(sim.start(0));
        st.setLogin(user, password);
        ASSERT_TRUE(socket.open(QStringLiteral("127.0.0.1"), sim.port(), 3000));
        client = clientSocketConnect(st, log, socket, &mainWindow);
        ASSERT_TRUE(client);
        ASSERT_TRUE(waitUntil([&] {
            std::lock_guard<std::mutex> g(st.csToRead);
            return !st.ToReadQueue.empty();
        }));
        std::lock_guard<std::mutex> g(st.csToRead);
        const FROM_NET &m = st.ToReadQueue.front();
        // The first reply carries the session id at offset 12 and the user role at offset 16.
        // Requests built later, and expectedRecord, use this session.
        st.SessionID = getI32(m.buffer.get() + 12);
        st.UserRole = getI32(m.buffer.get() + 16);
        // Both queues are emptied and the client is marked registered, so each test starts with no
        // reply waiting and an empty AwaitList.
        st.ToReadQueue.clear();
        std::lock_guard<std::mutex> w(st.csToWrite);
        st.AwaitList.clear();
        st.flRegistered = true;
    }
    ~SimServer()
    {
        client.reset();
        socket.close();
        sim.stop();
    }

    QueueLink link()
    {
        QueueLink l;
        // The link counts as connected only while the socket is open and the client thread exists.
        // Each reconnect is counted and returns false.
        l.connected = [this] { return socket.connected() && client != nullptr; };
        l.reconnect = [this] {
            ++reconnects;
            return false;
        };
        return l;
    }
    std::size_t pending()
    {
        std::lock_guard<std::mutex> g(st.csToWrite);
        return st.AwaitList.size();
    }
    Control lastPending()
    {
        std::lock_guard<std::mutex> g(st.csToWrite);
        return st.AwaitList.back();
    }
    // The request with this code and number as the simulator received it.
    QByteArray received(int32_t code, int32_t id)
    {
        // Waits up to five seconds for a matching record. If none comes, the empty array makes the
        // caller's comparison fail instead of hanging.
        const auto r =
            sim.waitForRequest([&](const sim::ReceivedRequest &q) { return q.code == code && q.id == id; }, 5000);
        return r ? r->record : QByteArray();
    }
    // Counts every received request with this code, whatever its id.
    int count(int32_t code) const
    {
        int n = 0;
        for (const sim::ReceivedRequest &r : sim.requests())
            n += r.code == code;
        return n;
    }
};

} // namespace duve::test
