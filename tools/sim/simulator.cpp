/*
 * A loopback TCP server for tests: start binds a listening socket and runs an accept thread, which
 * gives each accepted connection its own serving thread. A serving thread cuts incoming bytes into
 * frames, records every request in m_requests and passes it to the handler registered for its
 * code, writing each returned payload back as a frame under that connection's write lock.
 * Handlers, the request log, the connection list and the user book share m_lock, and m_changed
 * wakes the waitFor methods when a request or connection arrives. Tests can also push unsolicited
 * frames or faults to the newest open connection.
 */
#include "sim/simulator.h"

#include "platform/clock.h"
#include "platform/cp1251.h"
#include "transport/framecutter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace duve::sim {

namespace {
// Bounds how long the accept and serving threads take to see m_running fall when nothing wakes
// them.
constexpr int kPollMs = 200;

// Loops because send may take only part of the data; MSG_NOSIGNAL turns a closed peer into an
// error instead of SIGPIPE, and an interrupted call is retried.
bool writeAll(int fd, const char *data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::send(fd, data + done, static_cast<std::size_t>(size - done), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}
} // namespace

// Shared by the serving thread and the test-side senders through shared_ptr; number counts from 1
// in accept order and is what handlers see as r.connection.
struct Simulator::Connection
{
    int number = 0;
    int fd = -1;
    std::thread thread;
    std::mutex writeLock; // fd writes and close
    // Cleared by the serving thread under writeLock just before it closes fd; writers check it
    // under the same lock before touching fd.
    bool open = true;
    // Set by Fault::SplitFrame; the next writeFrame to this connection sends its frame in three
    // pieces.
    bool splitNext = false;
    // Set in handle() on each code 2 request: the matching user's role, or -1 again when none
    // matches.
    int role = -1; // the registered user's
};

QString ReceivedRequest::text(int offset, int fieldSize) const
{
    // A field that does not fit wholly in the record gives an empty string, e.g. text(16, 92) on a
    // 100-byte record.
    if (offset < 0 || fieldSize <= 0 || offset + fieldSize > record.size())
        return {};
    return getFixedField(reinterpret_cast<const uint8_t *>(record.constData()) + offset,
                         static_cast<std::size_t>(fieldSize));
}

// Reads users.txt, one user per line as name, password and integer role, with '#' starting a
// comment and blank lines skipped. Any other field count or a role that is not an integer fails
// the whole load with the file and line number, leaving the users read so far in the list.
bool loadUsers(const QString &projectDir, QList<DemoUser> &users, QString *error)
{
    users.clear();
    QFile file(QDir(projectDir).filePath(QStringLiteral("users.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = file.fileName() + QStringLiteral(": ") + file.errorString();
        return false;
    }
    QTextStream in(&file);
    int lineNo = 0;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    while (!in.atEnd()) {
        QString line = in.readLine();
        ++lineNo;
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        const QStringList f = line.split(blanks, Qt::SkipEmptyParts);
        if (f.isEmpty())
            continue;
        bool ok = false;
        // With two or four fields ok stays false, so such a line fails the load instead of getting
        // role 0.
        const int role = f.size() == 3 ? f[2].toInt(&ok) : 0;
        if (!ok) {
            if (error)
                *error = QStringLiteral("%1:%2: expected \"name password role\"").arg(file.fileName()).arg(lineNo);
            return false;
        }
        users.append(DemoUser{f[0], f[1], role});
    }
    return true;
}

QByteArray Simulator::message(uint16_t code, int32_t id, int32_t result, const QByteArray &data, uint16_t frame)
{
    // The header is encoded first and the data appended, so the payload is always the fixed-size
    // header followed by data.
    QByteArray out(NetMessageHeader::kSize, '\0');
    NetMessageHeader h;
    h.code = code;
    h.frame = frame;
    h.id = id;
    h.result = result;
    h.encode(reinterpret_cast<uint8_t *>(out.data()));
    return out + data;
}

Simulator::Simulator(const QString &projectDir) : m_projectDir(projectDir)
{
    // Code 1 is answered with an empty success header and code 2 registers; setHandler can replace
    // either.
    m_handlers[1] = [](const ReceivedRequest &r) { return QList<QByteArray>{message(1, r.id, 0)}; };
    m_handlers[2] = [this](const ReceivedRequest &r) { return registration(r); };
}

Simulator::~Simulator()
{
    stop();
}

bool Simulator::hasHandler(int32_t code) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_handlers.count(code) != 0;
}

Simulator::Handler Simulator::handler(int32_t code) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_handlers.find(code);
    return it != m_handlers.end() ? it->second : Handler();
}

void Simulator::setHandler(int32_t code, Handler handler)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_handlers[code] = std::move(handler);
}

void Simulator::setConnectionClosed(std::function<void(int connection)> closed)
{
    std::lock_guard<std::mutex> guard(m_closedLock);
    m_closed = std::move(closed);
}

void Simulator::setTrace(std::function<void(const QString &)> trace)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_trace = std::move(trace);
}

// The callback is copied under the lock and called outside it, so a trace callback may call
// locking methods of the simulator without deadlock.
void Simulator::trace(const QString &text) const
{
    std::function<void(const QString &)> t;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        t = m_trace;
    }
    if (t)
        t(text);
}

bool Simulator::start(quint16 port, QString *error)
{
    if (m_running)
        return true;
    if (!QDir(m_projectDir).exists()) {
        if (error)
            *error = QStringLiteral("no project folder %1").arg(m_projectDir);
        return false;
    }
    // A missing or bad users.txt is only traced; the server still starts with whatever users
    // loadUsers left.
    QString usersError;
    if (!loadUsers(m_projectDir, m_users, &usersError))
        trace(QStringLiteral("no users: %1").arg(usersError));
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A restart on the same port keeps what the administrator changed.
        if (m_book.isEmpty())
            m_book = m_users;
    }

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error)
            *error = socketErrorText(errno);
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || ::listen(fd, 8) != 0) {
        if (error)
            *error = socketErrorText(errno);
        ::close(fd);
        return false;
    }
    // For port 0 the system picks a free port; getsockname reads back the one chosen.
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_listenFd = fd;
    // Cleared before the threads start, so a wake raised by an earlier stop cannot end the new
    // loops at once.
    m_wake.clear();
    m_running = true;
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

void Simulator::stop()
{
    // exchange makes a second stop, or a stop without start, return at once.
    if (!m_running.exchange(false))
        return;
    m_wake.raise();
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    // Copied under the lock and joined outside it, because serving threads lock m_lock in handle()
    // and would block a join made while holding it.
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        connections = m_connections;
    }
    for (const auto &c : connections) {
        if (c->thread.joinable())
            c->thread.join();
    }
    ::close(m_listenFd);
    m_listenFd = -1;
}

void Simulator::acceptLoop()
{
    while (m_running) {
        pollfd p[2] = {{m_listenFd, POLLIN, 0}, {m_wake.fd(), POLLIN, 0}};
        const int rc = ::poll(p, 2, kPollMs);
        // Timeouts, the wake signal and poll errors only send the loop back to check m_running.
        if (rc <= 0 || !(p[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        auto c = std::make_shared<Connection>();
        c->fd = fd;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Connections are only appended, never removed, so numbers are unique and equal list
            // index plus 1.
            c->number = static_cast<int>(m_connections.size()) + 1;
            m_connections.push_back(c);
        }
        trace(QStringLiteral("connection #%1 accepted").arg(c->number));
        // The serving thread holds its own shared_ptr, so the Connection stays alive whatever
        // copies others drop.
        c->thread = std::thread([this, c] { serve(c); });
        m_changed.notify_all();
    }
}

void Simulator::serve(const std::shared_ptr<Connection> &c)
{
    std::vector<FROM_NET> arrived;
    FrameCutter::Hooks hooks;
    // The hook only collects messages; they are handled after parse returns, so handlers never run
    // inside the cutter.
    hooks.message = [&arrived](FROM_NET &&m) { arrived.push_back(std::move(m)); };
    hooks.badLength = [this, c](uint32_t length) {
        trace(QStringLiteral("connection #%1: frame of length %2 skipped").arg(c->number).arg(length));
    };
    FrameCutter cutter(std::move(hooks));
    while (m_running) {
        // While reads are paused nothing is read from the socket, but m_running is still checked.
        if (m_readsPaused) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pollfd p[2] = {{c->fd, POLLIN, 0}, {m_wake.fd(), POLLIN, 0}};
        const int rc = ::poll(p, 2, kPollMs);
        if (rc < 0 && errno != EINTR)
            break;
        // POLLHUP and POLLERR also lead to recv, which then returns 0 or an error and ends the
        // loop.
        if (rc <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const ssize_t n = ::recv(c->fd, cutter.readPointer(), FrameCutter::kReadSize, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        cutter.parse(static_cast<int>(n));
        for (const FROM_NET &m : arrived)
            handle(c, m);
        arrived.clear();
    }
    {
        // Closing under the write lock means a concurrent writer sees open false instead of a
        // closed descriptor.
        std::lock_guard<std::mutex> guard(c->writeLock);
        c->open = false;
        ::close(c->fd);
    }
    trace(QStringLiteral("connection #%1 closed").arg(c->number));
    {
        std::lock_guard<std::mutex> guard(m_closedLock);
        // The callback runs under m_closedLock, so setConnectionClosed waits for a running
        // callback to finish.
        if (m_closed)
            m_closed(c->number);
    }
    m_changed.notify_all();
}

void Simulator::handle(const std::shared_ptr<Connection> &c, const FROM_NET &m)
{
    ReceivedRequest r;
    r.connection = c->number;
    r.record = m.toByteArray();
    // Head: code at 0, id at 4, session at 8; a shorter record keeps ReceivedRequest's defaults
    // for the missing fields.
    const auto *p = reinterpret_cast<const uint8_t *>(r.record.constData());
    if (r.record.size() >= 4)
        r.code = getI32(p);
    if (r.record.size() >= 12) {
        r.id = getI32(p + 4);
        r.session = getI32(p + 8);
    }
    // The role is matched against m_users, the list loaded at start, while registration() checks
    // the editable book; it is set for every code 2 request whatever handler answers.
    if (r.code == 2) {
        // The session's rights are its user's.
        c->role = -1;
        const QString name = r.text(12, 16);
        const QString password = r.text(28, 16);
        for (const DemoUser &u : m_users)
            if (u.name.compare(name, Qt::CaseInsensitive) == 0 && u.password == password)
                c->role = u.role;
    }
    r.role = c->role;
    Handler handler;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Every request is logged before dispatch, including codes without a handler, which get no
        // answer.
        m_requests.push_back(r);
        const auto it = m_handlers.find(r.code);
        if (it != m_handlers.end())
            handler = it->second;
    }
    m_changed.notify_all();
    trace(QStringLiteral("#%1 request code=%2 id=%3 session=%4 size=%5")
              .arg(c->number)
              .arg(r.code)
              .arg(r.id)
              .arg(r.session)
              .arg(r.record.size()));
    if (!handler)
        return;
    // The handler runs without m_lock held, so it may call findUser, addUser and the other locking
    // methods.
    for (const QByteArray &answer : handler(r))
        writeFrame(c, answer);
}

QList<QByteArray> Simulator::registration(const ReceivedRequest &r) const
{
    const QString name = r.text(12, 16);
    const QString password = r.text(28, 16);
    // The name matches without regard to case, the password exactly.
    const std::optional<DemoUser> u = findUser(name);
    if (u && u->password == password) {
        // The session number is the server's time.
        const int32_t session = static_cast<int32_t>(Clock::current()->unixTime());
        // Data: the session then the role, 4 bytes each.
        QByteArray data(8, '\0');
        putI32(reinterpret_cast<uint8_t *>(data.data()), session);
        putI32(reinterpret_cast<uint8_t *>(data.data()) + 4, u->role);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Stores the book's spelling of the name for this connection; connectionUser looks it
            // up in the book again on each call.
            m_connectionUsers[r.connection] = u->name;
        }
        trace(QStringLiteral("user '%1' registered, session %2, role %3").arg(name).arg(session).arg(u->role));
        return {message(2, r.id, 0, data)};
    }
    trace(QStringLiteral("user '%1' rejected").arg(name));
    // Rejection is -101 with 8 zero bytes where the session and role would be.
    return {message(2, r.id, -101, QByteArray(8, '\0'))};
}

QList<DemoUser> Simulator::userBook() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_book;
}

std::optional<DemoUser> Simulator::findUser(const QString &name) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const DemoUser &u : m_book)
        if (u.name.compare(name, Qt::CaseInsensitive) == 0)
            return u;
    return std::nullopt;
}

bool Simulator::addUser(const DemoUser &user)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const DemoUser &u : m_book)
        if (u.name.compare(user.name, Qt::CaseInsensitive) == 0)
            return false;
    m_book.append(user);
    return true;
}

bool Simulator::setPassword(const QString &name, const QString &password)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (DemoUser &u : m_book)
        if (u.name.compare(name, Qt::CaseInsensitive) == 0) {
            u.password = password;
            return true;
        }
    return false;
}

bool Simulator::removeUser(const QString &name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Removes every entry whose name matches without regard to case; true when at least one went.
    return m_book.removeIf([&](const DemoUser &u) { return u.name.compare(name, Qt::CaseInsensitive) == 0; }) > 0;
}

std::optional<DemoUser> Simulator::connectionUser(int connection) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_connectionUsers.find(connection);
    if (it == m_connectionUsers.end())
        return std::nullopt;
    // A user removed from the book after registering yields no user, so that session loses its
    // rights.
    for (const DemoUser &u : m_book)
        if (u.name.compare(it->second, Qt::CaseInsensitive) == 0)
            return u;
    return std::nullopt;
}

// The payload is framed before locking; the write lock keeps frames from handlers and from test
// sends on one connection from interleaving.
bool Simulator::writeFrame(const std::shared_ptr<Connection> &c, const QByteArray &payload)
{
    const QByteArray frame = framePayload(payload);
    std::lock_guard<std::mutex> guard(c->writeLock);
    if (!c->open)
        return false;
    if (!c->splitNext)
        return writeAll(c->fd, frame.constData(), frame.size());
    c->splitNext = false;
    // Inside the length field, inside the payload, and the rest: three reads on the other side.
    const qsizetype cuts[] = {0, 6, 6 + (frame.size() - 6) / 2, frame.size()};
    for (int i = 0; i < 3; ++i) {
        if (!writeAll(c->fd, frame.constData() + cuts[i], cuts[i + 1] - cuts[i]))
            return false;
        if (i < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::shared_ptr<Simulator::Connection> Simulator::newest() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Walks from the most recent connection back and takes the first still open; each writeLock is
    // taken while m_lock is held, so no code may lock m_lock while holding a writeLock.
    for (auto it = m_connections.rbegin(); it != m_connections.rend(); ++it) {
        std::lock_guard<std::mutex> w((*it)->writeLock);
        if ((*it)->open)
            return *it;
    }
    return nullptr;
}

bool Simulator::send(const QByteArray &payload)
{
    const auto c = newest();
    return c && writeFrame(c, payload);
}

bool Simulator::sendRaw(const QByteArray &bytes)
{
    const auto c = newest();
    if (!c)
        return false;
    std::lock_guard<std::mutex> guard(c->writeLock);
    // The bytes go out exactly as given, with no framing.
    return c->open && writeAll(c->fd, bytes.constData(), bytes.size());
}

bool Simulator::sendAll(const QList<QByteArray> &payloads)
{
    QByteArray bytes;
    // All frames are joined into one write on the newest open connection.
    for (const QByteArray &p : payloads)
        bytes += framePayload(p);
    return sendRaw(bytes);
}

bool Simulator::inject(Fault fault)
{
    const auto c = newest();
    if (!c)
        return false;
    const QByteArray start(reinterpret_cast<const char *>(kFrameStart.data()), 4);
    const QByteArray end(reinterpret_cast<const char *>(kFrameEnd.data()), 4);
    switch (fault) {
    case Fault::SplitFrame: {
        std::lock_guard<std::mutex> guard(c->writeLock);
        // Only marks the connection; the split happens at its next writeFrame, whether that is a
        // handler's answer or a test send.
        c->splitNext = true;
        return c->open;
    }
    case Fault::ZeroLength:
        // Start mark, a zero length and the end mark, with no payload.
        return sendRaw(start + QByteArray(4, '\0') + end);
    case Fault::HugeLength: {
        QByteArray length(4, '\0');
        putU32(reinterpret_cast<uint8_t *>(length.data()), 1000000);
        // Announces 1000000 bytes but sends only 12 filler bytes after the length.
        return sendRaw(start + length + QByteArray(12, '\x55'));
    }
    case Fault::BadEndMark: {
        QByteArray frame = framePayload(message(19, 0, 0));
        // A valid header-only message 19 whose end mark is overwritten with zeros.
        frame.replace(frame.size() - 4, 4, QByteArray(4, '\0'));
        return sendRaw(frame);
    }
    case Fault::DropConnection: {
        std::lock_guard<std::mutex> guard(c->writeLock);
        if (!c->open)
            return false;
        // The serving thread sees the end of input and closes the descriptor.
        ::shutdown(c->fd, SHUT_RDWR);
        // True only means shutdown was called on an open connection; its closing is traced by the
        // serving thread.
        return true;
    }
    }
    return false;
}

std::vector<ReceivedRequest> Simulator::requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

std::optional<ReceivedRequest> Simulator::waitForRequest(const std::function<bool(const ReceivedRequest &)> &pred,
                                                         int timeoutMs, std::size_t from)
{
    std::unique_lock<std::mutex> lock(m_lock);
    std::optional<ReceivedRequest> found;
    // The predicate is checked again on every m_changed notification until the timeout; from skips
    // earlier requests, e.g. pass requests().size() taken before an action to match only later
    // ones. Times out as nullopt.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (std::size_t i = from; i < m_requests.size(); ++i) {
            if (pred(m_requests[i])) {
                found = m_requests[i];
                return true;
            }
        }
        return false;
    });
    return found;
}

std::optional<ReceivedRequest> Simulator::waitForCode(int32_t code, int timeoutMs, std::size_t from)
{
    return waitForRequest([code](const ReceivedRequest &r) { return r.code == code; }, timeoutMs, from);
}

int Simulator::connectionCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Counts every connection accepted since construction, closed ones included.
    return static_cast<int>(m_connections.size());
}

bool Simulator::waitForConnections(int count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Closed connections count too, since the list never shrinks.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return static_cast<int>(m_connections.size()) >= count; });
}

} // namespace duve::sim
