#include "archive/arhread.h"

#include "telemetry/tmitable.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <QMetaObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QUuid>
#include <algorithm>
#include <chrono>

namespace duve {

// ---- the link --------------------------------------------------------------------------------

struct ArchiveLink::Call
{
    std::function<void(ArchiveListView &)> fn;
    bool done = false;
    bool posted = false;
};

namespace {

// Cuts the link when the window's context object goes (it is its child).
class ArchiveLinkGuard : public QObject
{
public:
    ArchiveLinkGuard(QObject *context, std::weak_ptr<ArchiveLink> link) : QObject(context), m_link(std::move(link)) {}
    ~ArchiveLinkGuard() override
    {
        if (auto l = m_link.lock())
            l->cut();
    }

private:
    std::weak_ptr<ArchiveLink> m_link;
};

} // namespace

ArchiveLink::ArchiveLink(ArchiveListView &view) : m_view(&view), m_context(view.archiveContext())
{}

std::shared_ptr<ArchiveLink> ArchiveLink::make(ArchiveListView &view)
{
    auto link = std::shared_ptr<ArchiveLink>(new ArchiveLink(view));
    if (QObject *context = view.archiveContext())
        new ArchiveLinkGuard(context, link);
    else
        link->cut();
    return link;
}

ArchiveLink::~ArchiveLink() = default;

bool ArchiveLink::call(const std::function<void(ArchiveListView &)> &fn)
{
    auto c = std::make_shared<Call>();
    c->fn = fn;
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_view || !m_context)
        return false;
    // Posted under the lock: the link is cut under it on the GUI thread before the context goes.
    queue(c);
    m_changed.wait(lock, [&] { return c->done || !m_view; });
    return c->done;
}

bool ArchiveLink::post(std::function<void(ArchiveListView &)> fn, int backlog)
{
    auto c = std::make_shared<Call>();
    c->fn = std::move(fn);
    c->posted = true;
    std::unique_lock<std::mutex> lock(m_lock);
    // The reader reads on while the GUI thread shows what it has, but never runs far ahead of it.
    m_changed.wait(lock, [&] { return m_posted < std::max(1, backlog) || !m_view; });
    if (!m_view || !m_context)
        return false;
    ++m_posted;
    queue(c);
    return true;
}

void ArchiveLink::queue(const std::shared_ptr<Call> &c)
{
    std::weak_ptr<ArchiveLink> self = weak_from_this();
    QMetaObject::invokeMethod(
        m_context.data(),
        [self, c] {
            if (auto link = self.lock())
                link->run(c);
        },
        Qt::QueuedConnection);
}

void ArchiveLink::run(const std::shared_ptr<Call> &c)
{
    ArchiveListView *view;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        view = m_view;
    }
    // On the GUI thread, as cut() is: a cut link never runs a call that was queued before.
    if (view) {
        try {
            c->fn(*view);
        } catch (...) {
            // A step's failure is its own; the reader waiting on it must still go on.
        }
    }
    std::lock_guard<std::mutex> guard(m_lock);
    c->done = view != nullptr;
    if (c->posted)
        --m_posted;
    m_changed.notify_all();
}

void ArchiveLink::cut()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_view = nullptr;
    m_changed.notify_all();
}

bool ArchiveLink::isCut() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_view || !m_context;
}

// ---- helpers -------------------------------------------------------------------------------

QDateTime archiveTm(int32_t unixTime)
{
    return QDateTime::fromSecsSinceEpoch(unixTime, Qt::UTC);
}

QString ArchiveTextShare::operator()(QString text)
{
    // Values of a column that never repeat (measured values) stop being kept past the bound.
    constexpr qsizetype kKept = 4096;
    if (text.isEmpty())
        return text;
    const auto it = m_texts.constFind(text);
    if (it != m_texts.constEnd())
        return *it;
    if (m_texts.size() < kKept)
        m_texts.insert(text);
    return text;
}

QString archiveReadFailureText(const QString &message)
{
    if (message.trimmed().isEmpty())
        return QStringLiteral("Ошибка обращения к архивной базе данных...");
    return QStringLiteral("Ошибка обращения к архивной базе данных:\r") + message;
}

// ---- the reader ----------------------------------------------------------------------------

ArchiveReader::ArchiveReader(const QString &name, ArchiveReadEnv env, ArchiveListView &view)
    : m_name(name), m_env(std::move(env)), m_link(ArchiveLink::make(view))
{
    if (m_env.state) {
        m_user = m_env.state->userName();
        m_password = m_env.state->password();
    }
    m_connection = name + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

ArchiveReader::~ArchiveReader()
{
    // On the GUI thread: no queued step of this reader runs from here on, and the thread, which
    // may be waiting for one, goes on at once and ends.
    m_link->cut();
    stop();
    if (m_thread.joinable())
        m_thread.join();
}

void ArchiveReader::Resume()
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (m_started)
        return;
    m_started = true;
    m_thread = std::thread([this] { body(); });
}

void ArchiveReader::startLoad()
{
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        flLoad = 1;
    }
    m_stateChanged.notify_all();
}

void ArchiveReader::stop()
{
    {
        // Under the lock, as startLoad: a thread between its look at the flags and its wait would
        // otherwise miss the wake and sleep out its pause.
        std::lock_guard<std::mutex> guard(m_stateLock);
        flLoad = 0;
        flStop = 1;
    }
    m_stateChanged.notify_all();
}

void ArchiveReader::detach()
{
    m_link->cut();
    stop();
}

bool ArchiveReader::waitEnded(int ms) const
{
    std::unique_lock<std::mutex> lock(m_stateLock);
    return const_cast<std::condition_variable &>(m_stateChanged).wait_for(lock, std::chrono::milliseconds(ms), [&] {
        return m_ended;
    });
}

bool ArchiveReader::ended() const
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_ended;
}

std::vector<ArchiveStatement> ArchiveReader::statements() const
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_statements;
}

void ArchiveReader::body()
{
    Execute();
    closeConnection();
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_ended = true;
    }
    m_stateChanged.notify_all();
}

bool ArchiveReader::closing() const
{
    return m_env.state && m_env.state->flClosing.load();
}

void ArchiveReader::log(int category, const QString &text) const
{
    if (m_env.log && !closing())
        m_env.log->line(category, text);
}

void ArchiveReader::idle(int ms, bool forStart)
{
    std::unique_lock<std::mutex> lock(m_stateLock);
    m_stateChanged.wait_for(lock, std::chrono::milliseconds(ms),
                            [&] { return flStop.load() != 0 || (forStart && flLoad.load() != 0); });
}

bool ArchiveReader::gui(const std::function<void(ArchiveListView &)> &fn)
{
    if (m_link->call(fn))
        return true;
    // The window is gone: nothing is left to read for.
    flLoad = 0;
    flStop = 1;
    return false;
}

bool ArchiveReader::connectDatabase(QString &error)
{
    // The data source is made usable on the GUI thread first; its failures show up as the day's.
    if (m_env.CheckDataSource && !gui([this](ArchiveListView &) {
            try {
                m_env.CheckDataSource();
            } catch (...) {
            }
        }))
        return false;
    QSqlDatabase db = QSqlDatabase::contains(m_connection)
                          ? QSqlDatabase::database(m_connection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_connection);
    if (db.isOpen())
        return true;
    db.setDatabaseName(m_env.dataSource);
    if (db.open(m_user, m_password))
        return true;
    error = db.lastError().text();
    return false;
}

void ArchiveReader::closeConnection()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

void ArchiveReader::AskOperator()
{
    MsgRequest box;
    box.text = MsgText;
    box.caption = msg(MsgId::sAtten);
    box.buttons = MsgFlags == 4 ? MB_YESNO : MB_OK;
    box.icon = MsgIcon::Warning;
    box.topMost = true;
    int answer = box.buttons == MB_YESNO ? IDNO : IDOK;
    gui([&](ArchiveListView &) { answer = MessageBoxSeam::show(box); });
    MsgResult = answer;
}

namespace {

// Pages read ahead of the GUI thread at most: enough to keep both threads busy, few enough that a
// slow window does not gather a day in memory.
constexpr int kArchivePagesAhead = 8;

} // namespace

ArchiveReader::DayEnd ArchiveReader::readDay(const QString &table, const QString &keyColumn, bool stopBetweenRows,
                                             const std::function<ArchiveStatement(const ResumeAt &)> &statement,
                                             const std::function<PageStep(const PageRows &)> &page,
                                             const QString &missingText, const QString &pageFailurePrefix,
                                             const QStringList &requiredColumns)
{
    auto readFailure = [&](const QString &message) {
        MsgText = archiveReadFailureText(message);
        MsgFlags = 0;
        AskOperator();
        return running() || !m_link->isCut() ? DayEnd::Failed : DayEnd::Stopped;
    };

    QString error;
    if (!connectDatabase(error)) {
        if (m_link->isCut())
            return DayEnd::Stopped;
        return readFailure(error);
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // The table is looked up by its exact name: "show tables like" would let "_" match any character.
    const std::optional<bool> exists = TmiDayReader(db).tableExists(table, &error);
    if (!exists)
        return readFailure(error);
    if (!*exists) {
        log(LOG_ERROR, missingText + table);
        return DayEnd::Read;
    }

    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_dayFailure.reset();
    }
    const auto dayFailure = [this] {
        std::lock_guard<std::mutex> guard(m_stateLock);
        return m_dayFailure;
    };
    bool posted = false;

    ResumeAt resume;
    // The rows of the last key read, and those of them a reopened statement has still to pass
    // over. The server may return rows of one key in another order in a new statement, so they
    // are passed over by their values, not by their count.
    std::vector<std::vector<QVariant>> atKey;
    std::vector<std::vector<QVariant>> passOver;
    std::unique_ptr<QSqlQuery> query;
    // The pages' values, one after another in the same room: the page steps keep what they take
    // from it, and a page's worth of values is not given back to the allocator every page.
    PageRows rows;
    int pageNumber = 0;
    bool exhausted = false;
    auto pageFailed = [&](const QString &message) {
        // The statement goes; the next page opens a new one from the last key read.
        query.reset();
        const QString text = pageFailurePrefix + msg(MsgId::sMySqlErr) + message;
        log(LOG_ERROR, text);
        ++ErrCount;
        if (ErrCount <= 3)
            return std::optional<DayEnd>();
        MsgText = text + QLatin1Char('\r') + msg(MsgId::sMySqlAgn);
        MsgFlags = 4;
        MsgResult = 0;
        AskOperator();
        if (MsgResult == IDYES) {
            ErrCount = 0;
            return std::optional<DayEnd>(DayEnd::Read);
        }
        m_terminated = true;
        return std::optional<DayEnd>(DayEnd::Quit);
    };

    while (!exhausted && running()) {
        const int pageSize = m_env.TmiRecCount && *m_env.TmiRecCount > 0 ? *m_env.TmiRecCount : 100;
        const int thisPage = pageNumber++;
        if (m_env.failPage && m_env.failPage(thisPage)) {
            if (auto end = pageFailed(QStringLiteral("page %1 failed").arg(thisPage)))
                return *end;
            continue;
        }
        if (!query) {
            passOver = atKey;
            const ArchiveStatement s = statement(ResumeAt{resume.key, 0});
            {
                std::lock_guard<std::mutex> guard(m_stateLock);
                m_statements.push_back(s);
            }
            query = std::make_unique<QSqlQuery>(db);
            query->setForwardOnly(true);
            bool ok = query->prepare(s.sql);
            for (int i = 0; ok && i < s.values.size(); ++i)
                query->bindValue(i, s.values[i]);
            ok = ok && query->exec();
            if (!ok || !query->isSelect() || !query->isActive()) {
                // A statement that opened without rows to read fails like one that did not open:
                // asking it again at once would never end.
                const QString message =
                    ok ? QStringLiteral("the statement returned no result set") : query->lastError().text();
                if (auto end = pageFailed(message))
                    return *end;
                continue;
            }
            for (const QString &column : requiredColumns) {
                if (query->record().indexOf(column) < 0)
                    return readFailure(QStringLiteral("Field '%1' not found").arg(column));
            }
        }
        rows.columns = query->record();
        rows.width = int(rows.columns.count());
        rows.values.clear();
        rows.count = 0;
        rows.values.reserve(std::size_t(pageSize) * std::size_t(rows.width));
        bool failed = false;
        const int keyField = rows.columns.indexOf(keyColumn);
        // The page's first row of the last key read: the rows from it on are kept for a reopened
        // statement once the page is read.
        std::size_t keyFrom = 0;
        while (rows.count < std::size_t(pageSize)) {
            if (stopBetweenRows && !running())
                break;
            if (!query->next()) {
                if (query->lastError().isValid() && query->lastError().type() != QSqlError::NoError)
                    failed = true;
                else
                    exhausted = true;
                break;
            }
            // The row is read into its place in the page and taken back if it is passed over.
            const std::size_t at = rows.values.size();
            for (int i = 0; i < rows.width; ++i)
                rows.values.push_back(query->value(i));
            const auto first = rows.values.begin() + std::ptrdiff_t(at);
            const auto last = rows.values.end();
            const int64_t key = keyField >= 0 ? first[keyField].toLongLong() : 0;
            if (!passOver.empty() && resume.key == key) {
                const auto seen = std::find_if(passOver.begin(), passOver.end(), [&](const std::vector<QVariant> &r) {
                    return std::equal(r.begin(), r.end(), first, last);
                });
                if (seen != passOver.end()) {
                    passOver.erase(seen);
                    rows.values.resize(at);
                    continue;
                }
            }
            if (resume.key == key) {
                ++resume.skip;
            } else {
                resume.key = key;
                resume.skip = 1;
                atKey.clear();
                keyFrom = rows.count;
                passOver.clear();
            }
            ++rows.count;
        }
        // The values share their data: keeping them for a reopened statement copies no text.
        for (std::size_t r = keyFrom; r < rows.count; ++r) {
            const QVariant *row = rows.values.data() + r * std::size_t(rows.width);
            atKey.emplace_back(row, row + rows.width);
        }
        if (!rows.empty()) {
            PageStep step = page(rows);
            // A page read before a stop is not shown after it.
            // Nor is a page read after a row of the day that could not be read.
            const bool queued = m_link->post(
                [this, step = std::move(step), dayFailure](ArchiveListView &v) {
                    if (running() && !dayFailure())
                        step(v);
                },
                kArchivePagesAhead);
            if (!queued) {
                flLoad = 0;
                flStop = 1;
                return DayEnd::Stopped;
            }
            posted = true;
            if (dayFailure())
                break;
        }
        if (failed) {
            if (auto end = pageFailed(query->lastError().text()))
                return *end;
        }
    }
    // The day's pages shown (a call runs after every step queued before it), a row that could not
    // be read ends the day as any read failure does.
    if (posted && running() && m_link->call([](ArchiveListView &) {}))
        if (const std::optional<QString> failure = dayFailure())
            return readFailure(*failure);
    return running() ? DayEnd::Read : DayEnd::Stopped;
}

void ArchiveReader::failDay(const QString &message)
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    if (!m_dayFailure)
        m_dayFailure = message;
}

} // namespace duve
