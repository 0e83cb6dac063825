#pragma once
// The server simulator: listens on a loopback port, cuts the workstation's frames with the client's
// own cutter, records every request, answers what it knows from the project folder and can break
// the stream on purpose. Runs on its own threads, so a test's event loop and a blocking client
// thread do not hold it up.

#include "platform/sockstream.h"
#include "transport/records.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace duve::sim {

struct ReceivedRequest
{
    int connection = 0; // 1 for the first accepted connection, and so on
    int32_t code = 0;
    int32_t id = 0;
    int32_t session = 0;
    QByteArray record; // the payload as received: the 108-byte record for requests
    int role = -1;     // the role of the user registered on the connection; -1 before that

    // The record's fixed-field text (cp1251), e.g. the user name at 12; empty when out of range.
    QString text(int offset, int fieldSize) const;
};

struct DemoUser
{
    QString name;
    QString password;
    int role = 0; // 1 administrator, 0 operator
};

// Reads "users.txt" of a project folder: one user a line, "name password role"; '#' starts a comment.
bool loadUsers(const QString &projectDir, QList<DemoUser> &users, QString *error = nullptr);

enum class Fault {
    SplitFrame,     // the next frame sent goes out in three writes with pauses between
    ZeroLength,     // a frame with length 0
    HugeLength,     // a start mark with length 1,000,000 and a few bytes
    BadEndMark,     // a 12-byte message (code 19) whose end mark is wrong
    DropConnection, // the server side of the connection is shut down
};

class Simulator
{
public:
    // Answers to one request: payloads, each sent as a frame.
    using Handler = std::function<QList<QByteArray>(const ReceivedRequest &)>;

    explicit Simulator(const QString &projectDir);
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // Listens on 127.0.0.1; port 0 takes a free one.
    bool start(quint16 port = 0, QString *error = nullptr);
    void stop();
    quint16 port() const { return m_port; }
    QString projectDir() const { return m_projectDir; }
    const QList<DemoUser> &users() const { return m_users; }

    // The server's user book, changed by the user administration requests. Names compare
    // without regard to case.
    QList<DemoUser> userBook() const;
    bool addUser(const DemoUser &user); // false: the name exists
    bool setPassword(const QString &name, const QString &password);
    bool removeUser(const QString &name);
    std::optional<DemoUser> findUser(const QString &name) const;
    // The user a connection registered as; none before its registration.
    std::optional<DemoUser> connectionUser(int connection) const;

    // Replaces the answer to a code (registration 2 and keepalive 1 are built in).
    void setHandler(int32_t code, Handler handler);
    bool hasHandler(int32_t code) const;
    // The answer to a code as it stands (empty when none), for a test that wraps it.
    Handler handler(int32_t code) const;
    // Lines about connections and requests (never a password).
    void setTrace(std::function<void(const QString &)> trace);
    // Told, on the connection's own thread, when a connection has closed (either side); unset
    // with nullptr. Whoever sets it unsets it before it goes.
    void setConnectionClosed(std::function<void(int connection)> closed);

    std::vector<ReceivedRequest> requests() const;
    // Waits for a request that pred accepts, looking at requests from index `from` on.
    std::optional<ReceivedRequest> waitForRequest(const std::function<bool(const ReceivedRequest &)> &pred,
                                                  int timeoutMs, std::size_t from = 0);
    std::optional<ReceivedRequest> waitForCode(int32_t code, int timeoutMs, std::size_t from = 0);
    int connectionCount() const; // accepted so far
    bool waitForConnections(int count, int timeoutMs);

    // To the newest open connection; false when there is none.
    bool send(const QByteArray &payload);
    bool sendRaw(const QByteArray &bytes);
    // Burst mode: every payload framed and the whole lot written at once, as a server that has
    // fallen behind writes its backlog; the client reads it in as few reads as it can.
    bool sendAll(const QList<QByteArray> &payloads);
    bool inject(Fault fault);
    // While set the server reads nothing from any connection, as a server that has stopped taking
    // its input: once the socket buffers are full the workstation's writes wait.
    void pauseReading(bool paused) { m_readsPaused = paused; }

    // A message as the server sends it: the 12-byte head and the data.
    static QByteArray message(uint16_t code, int32_t id, int32_t result, const QByteArray &data = {},
                              uint16_t frame = 0);

private:
    struct Connection;
    void acceptLoop();
    void serve(const std::shared_ptr<Connection> &c);
    void handle(const std::shared_ptr<Connection> &c, const FROM_NET &m);
    bool writeFrame(const std::shared_ptr<Connection> &c, const QByteArray &payload);
    std::shared_ptr<Connection> newest() const;
    void trace(const QString &text) const;
    QList<QByteArray> registration(const ReceivedRequest &r) const;

    QString m_projectDir;
    QList<DemoUser> m_users; // read at start
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_readsPaused{false};
    WakeSignal m_wake;
    std::thread m_acceptThread;

    mutable std::mutex m_lock; // everything below
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<Connection>> m_connections;
    std::vector<ReceivedRequest> m_requests;
    std::map<int32_t, Handler> m_handlers;
    std::function<void(const QString &)> m_trace;
    // Held while the hook runs, so that unsetting it waits for a call under way.
    std::mutex m_closedLock;
    std::function<void(int connection)> m_closed;
    QList<DemoUser> m_book;                           // the user book, from m_users at start
    mutable std::map<int, QString> m_connectionUsers; // connection: registered user (the login answer keeps it)
};

} // namespace duve::sim
