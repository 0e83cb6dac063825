/*
 * Loads archived telemetry into a chart window's strips on a worker thread, one database page at a
 * time, while all window work runs on the GUI thread through TmiLoadLink. The link is the window's
 * end: start() prepares a TTmiLoad from the window and the environment and runs its Execute on a
 * detached thread. call() queues a function to the receiver's thread and blocks until it ran or
 * the window detached; post() queues one without waiting. Execute takes the link's single session,
 * opens its own ODBC connection, then repeats LoadEquipTmi while running and idles while paused.
 * Each step reads one page of one strip's day table and posts the points to that chart, and
 * finishDay, finishEntry and endLoad move on to the next day, strip and end. At the end it flushes
 * waiting live values, closes the connection, releases the session and reports ended() to the
 * link.
 */
#include "telemetry/tmiload.h"

#include "model/objtypes.h"
#include "model/params.h"
#include "platform/msgbox.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <QMetaObject>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTimeZone>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace duve {

namespace {
// The box style of a question: a topmost warning; the low bits are the buttons. MsgType 0 is a
// topmost warning with Yes, No and Cancel.
constexpr int32_t kTopWarning = 0x40030;

// A chart title without its loading mark and the blank that parts the mark from the name.
QString withoutLoadingMark(const QString &title)
{
    // Everything from the first mark onward is cut, then every trailing blank goes, so "Pump
    // <mark>" becomes "Pump"; a title without the mark comes back unchanged.
    const qsizetype at = title.indexOf(TmiLoadingSuffix());
    if (at < 0)
        return title;
    QString clean = title.left(at);
    while (clean.endsWith(QLatin1Char(' ')))
        clean.chop(1);
    return clean;
}
} // namespace

// The mark is the loading message plus three dots; SetChartTitle puts one blank before it when it
// adds it to a title.
QString TmiLoadingSuffix()
{
    return msg(MsgId::sArhLoading) + QStringLiteral("...");
}

// Null points become gaps through addNullXY and keep no colour; the rest are added with their own
// colour, in the order given.
void TmiLoadChart::addPoints(int series, const TmiPoints &points)
{
    for (const TmiPoint &p : points) {
        if (p.null)
            addNullXY(series, p.x, p.y);
        else
            addXY(series, p.x, p.y, p.colour);
    }
}

// Every loader of the process, so that the program can wait for them before what they use goes.
std::mutex g_allLock;
// g_allRunning goes up in start() before the thread launches and down after Execute returns, and
// each decrement wakes waitAllEnded.
std::condition_variable g_allEnded;
int g_allRunning = 0;

// One call waiting for the GUI thread.
struct TmiCall
{
    // Shared by the queued closure and the waiting thread, so it outlives whichever of them ends
    // first.
    std::function<void(TmiLoadWindow &)> fn;
    // Set by run() under the link's lock, which is also the lock call() waits on.
    bool done = false;
};

// --- the window's end -----------------------------------------------------------------------

TmiLoadLink::TmiLoadLink(TmiLoadWindow &window, QObject *receiver, TmiLoadEnv env)
    : m_window(&window), m_receiver(receiver), m_env(std::move(env))
{}

// The link must be owned by a shared_ptr, because call() and post() take weak_from_this and
// start() takes shared_from_this.
std::shared_ptr<TmiLoadLink> TmiLoadLink::make(TmiLoadWindow &window, QObject *receiver, TmiLoadEnv env)
{
    return std::shared_ptr<TmiLoadLink>(new TmiLoadLink(window, receiver, std::move(env)));
}

TmiLoadLink::~TmiLoadLink() = default;

// Must be called from a thread other than the receiver's, since the wait blocks until that thread
// has run the closure. It returns false at once when the window or receiver is gone, and also when
// the window detaches before the closure ran.
bool TmiLoadLink::call(const std::function<void(TmiLoadWindow &)> &fn)
{
    auto c = std::make_shared<TmiCall>();
    c->fn = fn;
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_window || !m_receiver)
        return false;
    // Posted under the lock: the window detaches under it before it is destroyed, so the
    // receiver is alive while the call is queued (Qt drops the call if it goes later).
    std::weak_ptr<TmiLoadLink> self = weak_from_this();
    QMetaObject::invokeMethod(
        m_receiver.data(),
        [self, c] {
            if (auto link = self.lock())
                link->run(c);
        },
        Qt::QueuedConnection);
    // detach() notifies the same condition, so a waiter wakes when the window goes as well as when
    // the call has run.
    m_changed.wait(lock, [&] { return c->done || !m_window; });
    return c->done;
}

// Unlike call(), nothing waits: the function is moved into the queued closure, and the window is
// read again when the closure runs, so a window detached in between is skipped.
void TmiLoadLink::post(std::function<void(TmiLoadWindow &)> fn)
{
    std::lock_guard<std::mutex> lock(m_lock); // as in call(): the receiver stays alive while posting
    if (!m_window || !m_receiver)
        return;
    std::weak_ptr<TmiLoadLink> self = weak_from_this();
    QMetaObject::invokeMethod(
        m_receiver.data(),
        [self, fn = std::move(fn)] {
            auto link = self.lock();
            if (!link)
                return;
            TmiLoadWindow *window;
            {
                std::lock_guard<std::mutex> guard(link->m_lock);
                window = link->m_window;
            }
            if (window)
                fn(*window);
        },
        Qt::QueuedConnection);
}

// The window is read under the lock but fn runs without it, so fn may itself use link methods that
// take the lock. done is set even when the window was gone, so a waiting call() always wakes.
void TmiLoadLink::run(const std::shared_ptr<TmiCall> &c)
{
    TmiLoadWindow *window;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        window = m_window;
    }
    // On the GUI thread: the window cannot go while fn runs, except through a nested event loop
    // (a question), after which fn touches only the loader.
    if (window)
        c->fn(*window);
    std::lock_guard<std::mutex> guard(m_lock);
    c->done = true;
    m_changed.notify_all();
}

// Any current loader is only told to stop; start() does not wait for it, and the new loader then
// waits in acquireSession for the old one's session. Null comes back when the window has detached.
// An archive period of 8:30 to 17:00 gives BegSec 30600 and EndSec 61200; a window without an
// archive view reads the whole current day, 0 to 86400.
std::shared_ptr<TTmiLoad> TmiLoadLink::start(const TmiLoadPeriod &period)
{
    stop();
    auto loader = std::make_shared<TTmiLoad>(shared_from_this());
    TmiLoadWindow *window;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        window = m_window;
        if (!window)
            return nullptr;
        m_loader = loader;
        ++m_running;
    }
    loader->PageOffset = 0;
    loader->EntryNum = 0;
    loader->curIT = 0;
    // SetDiagnosticFrm: the archive window that embeds the chart window, if any.
    loader->ArhFrm = window->archive() != nullptr;
    loader->m_period = period;
    if (loader->ArhFrm) {
        loader->BegDate = window->archive()->date();
        loader->BegSec = period.begHour * 3600 + period.begMinute * 60;
        loader->EndSec = period.endHour * 3600 + period.endMinute * 60;
        window->setDayCount(std::max(period.days, 1));
    } else {
        loader->BegDate = m_env.CurrentDate ? *m_env.CurrentDate : QDate::currentDate();
        loader->BegSec = 0;
        loader->EndSec = 86400;
    }
    // With no TmiRecCount a page is 100 rows, and a setting below 1 becomes 500. The gap timeout
    // is 350 unless the feed holds a positive one.
    loader->m_pageSize = m_env.TmiRecCount ? *m_env.TmiRecCount : 100;
    if (loader->m_pageSize < 1)
        loader->m_pageSize = 500;
    loader->m_timeout =
        m_env.feed && m_env.feed->TmiTimeout && *m_env.feed->TmiTimeout > 0 ? *m_env.feed->TmiTimeout : 350;
    loader->m_gmt = m_env.GmtTime && *m_env.GmtTime;
    // A fresh UUID after the session name gives every loader its own Qt connection name, so two
    // loaders never share one.
    loader->m_connection =
        window->sessionName() + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Set before the thread starts, so Execute's loop reads at once instead of waiting in idle().
    loader->flRun = 1;
    {
        std::lock_guard<std::mutex> guard(g_allLock);
        ++g_allRunning;
    }
    // The closure holds the loader's shared_ptr, keeping it alive through Execute even after the
    // link has dropped its m_loader.
    std::thread([loader] {
        loader->Execute();
        std::lock_guard<std::mutex> guard(g_allLock);
        --g_allRunning;
        g_allEnded.notify_all();
    }).detach();
    return loader;
}

std::shared_ptr<TTmiLoad> TmiLoadLink::loader() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_loader;
}

// Only sets the flags and wakes waiters in idle() and acquireSession; the thread ends on its own
// later.
void TmiLoadLink::stop()
{
    if (auto l = loader()) {
        l->flStop = 1;
        l->flRun = 0;
    }
    m_changed.notify_all();
}

// Pauses or resumes; the notify wakes a loader waiting in idle() so it sees the change at once.
void TmiLoadLink::setRun(bool run)
{
    if (auto l = loader())
        l->flRun = run ? 1 : 0;
    m_changed.notify_all();
}

// With a loader running, flDelCharts makes its end delete the window's graphics, and close() waits
// at most rounds times roundMs (10 rounds of 100 ms is one second) for ended() to clear m_loader.
// It detaches in every case, so later calls from the loader return false.
void TmiLoadLink::close(int rounds, int roundMs)
{
    if (auto l = loader()) {
        l->flDelCharts = 1;
        stop();
        std::unique_lock<std::mutex> lock(m_lock);
        for (int i = 0; i < rounds && m_loader; ++i)
            m_changed.wait_for(lock, std::chrono::milliseconds(roundMs), [&] { return !m_loader; });
    }
    detach();
}

// Clearing the window under the lock is what wakes call() waiters with false and makes queued
// post() closures skip.
void TmiLoadLink::detach()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_window = nullptr;
    if (m_loader) {
        m_loader->flStop = 1;
        m_loader->flRun = 0;
    }
    m_changed.notify_all();
}

// m_running counts every loader started and not yet ended, not only the current one.
bool TmiLoadLink::idle() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_running == 0;
}

// True when the count reached zero within ms milliseconds.
bool TmiLoadLink::waitIdle(int ms) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    return const_cast<std::condition_variable &>(m_changed).wait_for(lock, std::chrono::milliseconds(ms),
                                                                     [&] { return m_running == 0; });
}

bool TmiLoadLink::waitAllEnded(int ms)
{
    std::unique_lock<std::mutex> lock(g_allLock);
    return g_allEnded.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_allRunning == 0; });
}

// One session per link: a new loader waits here until the previous one calls releaseSession().
// Each pass logs its count with the lock released and waits up to sessionWaitMs. False means the
// loader was stopped first, and Execute then skips the database.
bool TmiLoadLink::acquireSession(TTmiLoad &loader)
{
    std::unique_lock<std::mutex> lock(m_lock);
    int passes = 0;
    while (m_sessionActive && !loader.flStop) {
        ++passes;
        lock.unlock();
        loader.log(LOG_ERROR, QStringLiteral("Загрузка ТМИ: ждем [%1 сек] закрытия прежней сессии...").arg(passes));
        lock.lock();
        m_changed.wait_for(lock, std::chrono::milliseconds(m_env.sessionWaitMs),
                           [&] { return !m_sessionActive || loader.flStop; });
    }
    if (loader.flStop)
        return false;
    m_sessionActive = true;
    return true;
}

void TmiLoadLink::releaseSession()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_sessionActive = false;
    m_changed.notify_all();
}

// m_loader is reset only if it is still this loader, so a newer one set by start() keeps its
// place; m_running drops either way.
void TmiLoadLink::ended(TTmiLoad *loader)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_loader.get() == loader)
        m_loader.reset();
    --m_running;
    m_changed.notify_all();
}

// --- the loader -----------------------------------------------------------------------------

TTmiLoad::TTmiLoad(std::shared_ptr<TmiLoadLink> link) : m_link(std::move(link)), m_env(m_link->env())
{}

TTmiLoad::~TTmiLoad() = default;

// Written on the loader thread after each page and read from other threads, hence its own lock.
QString TTmiLoad::lastSql() const
{
    std::lock_guard<std::mutex> guard(m_sqlLock);
    return m_lastSql;
}

// With no transport state the loader never counts as closing.
bool TTmiLoad::closing() const
{
    return m_env.state && m_env.state->flClosing.load();
}

// Lines are dropped while the program closes.
void TTmiLoad::log(int category, const QString &text) const
{
    if (m_env.log && !closing())
        m_env.log->line(category, text);
}

// False means the program is closing or the window is gone, and callers read it as "the window is
// gone".
bool TTmiLoad::gui(const std::function<void(TmiLoadWindow &)> &fn)
{
    // Nothing is done to windows while the program closes: the loader only ends.
    if (closing())
        return false;
    return m_link->call(fn);
}

// Sleeps on the link's condition for up to ms or until flRun or flStop is set; setRun() and stop()
// notify it.
void TTmiLoad::idle(int ms)
{
    std::unique_lock<std::mutex> lock(m_link->m_lock);
    m_link->m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return flRun || flStop; });
}

// Turns a local period into UTC dates and seconds of day. A start of 86400 or more is taken as
// 23:59:59, and an invalid local moment leaves the local values in place. Example at UTC+3: day
// 10, begSec 30600 and days 2 give a begin of 05:30 UTC (19800) on day 10. An end of 86400 becomes
// 00:00 on day 12 local, which is 21:00 UTC on day 11, so endSec is 75600 and days is 2.
TmiUtcPeriod TmiConvertPeriod(const QDate &localDay, int32_t begSec, int32_t endSec, int days, const QTimeZone &zone)
{
    TmiUtcPeriod p;
    days = std::max(days, 1);
    p.begDate = localDay;
    p.begSec = begSec;
    const QTime begTime = begSec >= 86400 ? QTime(23, 59, 59) : QTime(0, 0).addSecs(begSec);
    const QDateTime begLocal(localDay, begTime, zone);
    if (begLocal.isValid()) {
        p.begUtc = begLocal.toUTC();
        p.begDate = p.begUtc.date();
        p.begSec = p.begUtc.time().msecsSinceStartOfDay() / 1000;
    }
    // The period ends on the last chosen local day at the end time; 24:00 is the next midnight.
    QDate endDay = localDay.addDays(days - 1);
    if (endSec >= 86400) {
        endDay = endDay.addDays(1);
        endSec = 0;
    }
    const QDateTime endLocal(endDay, QTime(0, 0).addSecs(endSec), zone);
    if (endLocal.isValid()) {
        p.endUtc = endLocal.toUTC();
        QDate endDate = p.endUtc.date();
        p.endSec = p.endUtc.time().msecsSinceStartOfDay() / 1000;
        // Example in UTC: a one-day period ending at 86400 ends at 00:00 of the next day, so the
        // end date steps back one day, endSec becomes 86400 and days stays 1.
        if (p.endSec == 0) { // a UTC midnight ends the day before, not a day with nothing to read
            endDate = endDate.addDays(-1);
            p.endSec = 86400;
        }
        // Counts both ends, from the UTC begin date to the UTC end date.
        p.days = int32_t(p.begDate.daysTo(endDate)) + 1;
    }
    return p;
}

// Replaces BegDate, BegSec, EndSec and DayCount with their UTC values. It is called only for an
// archive view not shown in server time, and logs the local period with the zone bias before and
// after.
void TTmiLoad::ConvertPeriod()
{
    const int days = std::max(DayCount, 1);
    QString text = QStringLiteral("TMI: from %1.%2.%3 (days %4) beg %5:%6:00 end %7:%8:%9 LocTimeZoneBias ")
                       .arg(BegDate.day(), 2, 10, QLatin1Char('0'))
                       .arg(BegDate.month(), 2, 10, QLatin1Char('0'))
                       .arg(BegDate.year())
                       .arg(days)
                       .arg(m_period.begHour, 2, 10, QLatin1Char('0'))
                       .arg(m_period.begMinute, 2, 10, QLatin1Char('0'))
                       .arg(EndSec / 3600, 2, 10, QLatin1Char('0'))
                       .arg(EndSec / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(EndSec % 60, 2, 10, QLatin1Char('0'));
    const QDate localBegin = BegDate;
    QTime begTime = BegSec >= 86400 ? QTime(23, 59, 59) : QTime(0, 0).addSecs(BegSec);
    const QDateTime begLocal(localBegin, begTime, m_env.zone);
    // The bias is the negated offset in minutes: UTC+3, an offset of 10800 s, prints -180.
    text += QString::number(-m_env.zone.offsetFromUtc(begLocal) / 60);
    // 23:59:59 is printed as 24:00, matching the clamp TmiConvertPeriod gives to a start at the
    // day's end.
    auto stamp = [](const QDateTime &utc) {
        const QTime t = utc.time();
        return QStringLiteral("%1.%2.%3 %4:%5")
            .arg(utc.date().day(), 2, 10, QLatin1Char('0'))
            .arg(utc.date().month(), 2, 10, QLatin1Char('0'))
            .arg(utc.date().year())
            .arg(t == QTime(23, 59, 59) ? 24 : t.hour(), 2, 10, QLatin1Char('0'))
            .arg(t == QTime(23, 59, 59) ? 0 : t.minute(), 2, 10, QLatin1Char('0'));
    };
    const TmiUtcPeriod p = TmiConvertPeriod(localBegin, BegSec, EndSec, days, m_env.zone);
    if (p.begUtc.isValid()) {
        BegDate = p.begDate;
        BegSec = p.begSec;
        text += QStringLiteral(" convert to ") + stamp(p.begUtc);
    }
    if (p.endUtc.isValid()) {
        EndSec = p.endSec;
        DayCount = p.days;
        text += QStringLiteral(" - ") + stamp(p.endUtc);
    }
    if (m_env.log && !closing())
        m_env.log->line(-1, text);
}

void TTmiLoad::Execute()
{
    log(LOG_ERROR, QStringLiteral("Загрузка ТМИ: старт потока..."));
    // When no session is taken, flStop is already set, so the read loop is skipped but the end
    // below still runs.
    if (m_link->acquireSession(*this)) {
        m_sessionHeld = true;
        // The connection belongs to this thread, as every Qt database connection must.
        QString user, password;
        // Credentials come from the window on the GUI thread; if that call fails they stay empty.
        gui([&](TmiLoadWindow &w) {
            user = w.dbUser();
            password = w.dbPassword();
        });
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_connection);
        db.setDatabaseName(m_env.dataSource);
        log(LOG_ERROR, QStringLiteral("Загрузка ТМИ: БД не подключена - подключаем..."));
        // On a failed open that was not a stop, the error goes to the log and to an OK warning
        // box, flStop ends the load and the cleanup below still runs.
        if (!flStop && db.open(user, password)) {
            log(LOG_ERROR, QStringLiteral("Загрузка ТМИ: БД подключена успешно..."));
            m_reader = std::make_unique<TmiDayReader>(db);
            m_reader->log = [this](const QString &line) { log(LOG_ERROR, line); };
            // Lets the reader break off inside a page when the load is paused or stopped.
            m_reader->keepReading = [this] { return flRun && !flStop; };
        } else if (!flStop) {
            log(LOG_ERROR, QStringLiteral("Загрузка ТМИ: БД подключить не удалось..."));
            const QString text = QStringLiteral("Ошибка подключения к БД: ") + db.lastError().text();
            if (m_env.log && !closing())
                m_env.log->line(-1, text);
            flStop = 1;
            MsgText = text;
            MsgType = kTopWarning | MB_OK;
            ShowMessage();
        }
    }

    if (!flStop) {
        // The day count and the strip snapshot are taken together, so curIT indexes a list fixed
        // at this moment.
        gui([&](TmiLoadWindow &w) {
            DayCount = w.dayCount();
            takeStrips(w);
        });
        if (ArhFrm && !m_gmt)
            ConvertPeriod();
        // A live window starts with flCaption set, so ShowLoading is not called for it.
        if (!ArhFrm)
            flCaption = 1;
        log(LOG_ERROR, QStringLiteral("Загружаем ТМИ от %1.%2.%3 (%4 дн.)")
                           .arg(BegDate.day(), 2, 10, QLatin1Char('0'))
                           .arg(BegDate.month(), 2, 10, QLatin1Char('0'))
                           .arg(BegDate.year())
                           .arg(DayCount));
        // Mode 1 puts the loading mark on the current strip's title.
        TitleMode = 1;
        SetChartTitle();

        while (!closing() && !flStop) {
            if (flRun) {
                // flCaption is clear only after ShowPause, so the loading caption returns once per
                // resume, and ShowLoading also sets flCheckTable to check the day table again.
                if (!flCaption)
                    ShowLoading();
                if (closing() || flStop)
                    break;
                flBusy = 1;
                LoadEquipTmi();
                flBusy = 0;
                if (ErrCount >= 2 || (m_env.state && !m_env.state->flLoaded.load()) || m_terminated)
                    break;
            } else {
                // ShowPause clears flCaption, so the pause caption is set once per pause.
                if (ArhFrm && flCaption)
                    ShowPause();
                idle(m_env.pauseMs);
            }
        }
    }

    // The end.
    flBusy = 0;
    // Taken before the cleanup, since stopped loads keep their chart titles as they are.
    const bool stopped = flStop;
    gui([&](TmiLoadWindow &w) {
        // Charts go back to taking live points, with what waited for them; titles are cleaned
        // unless the loader was stopped.
        const QString suffix = TmiLoadingSuffix();
        for (int i = 0; i < w.chartCount(); ++i) {
            TmiLoadChart *c = w.chart(i);
            if (!c)
                continue;
            if (!stopped) {
                const QString t = c->titleText();
                if (t.contains(suffix))
                    c->setTitleText(withoutLoadingMark(t));
            }
            if (c->tag() != ChartReady) {
                AddWaitingValues(w, i);
                w.chartLoaded(i);
            }
        }
    });
    // The reader goes before the connection is removed, and the inner scope drops the local handle
    // first, because removeDatabase expects no handle to the connection to be left.
    m_reader.reset();
    if (QSqlDatabase::contains(m_connection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
    QString caption;
    gui([&](TmiLoadWindow &w) { caption = w.archive() ? w.archive()->caption() : w.caption(); });
    if (m_env.log && !closing())
        m_env.log->line(LOG_STACK, QStringLiteral("Загрузка ТМИ завершена [") + caption + QLatin1Char(']'));
    // flDelCharts is set only by close().
    if (flDelCharts)
        gui([](TmiLoadWindow &w) { w.DeleteGraphics(); });
    tmpSeriesList.clear();
    flRun = 0;
    if (m_sessionHeld)
        m_link->releaseSession();
    // ended() comes before the post: after it, a waiting close() may detach the window, and the
    // post then does nothing.
    m_link->ended(this);
    m_link->post([](TmiLoadWindow &w) { w.loaderEnded(); });
}

// Each chart position is stored by its object, held weakly, and its link, so a strip can still be
// found after the window reorders its charts.
void TTmiLoad::takeStrips(TmiLoadWindow &w)
{
    m_strips.clear();
    for (int i = 0; i < w.chartCount(); ++i)
        m_strips.push_back(StripId{w.chartObject(i), w.chartLink(i)});
}

// Maps a snapshot position to the strip's current chart index, or -1 when the position is out of
// range or the strip is gone.
int TTmiLoad::entryOf(TmiLoadWindow &w, int pos) const
{
    if (pos < 0 || std::size_t(pos) >= m_strips.size())
        return -1;
    return findStrip(w, m_strips[std::size_t(pos)]);
}

// The first chart with the same object and link wins.
int TTmiLoad::findStrip(TmiLoadWindow &w, const StripId &id)
{
    // A strip whose object is gone is no longer there.
    const EquipObjectPtr o = id.object.lock();
    if (!o)
        return -1;
    for (int i = 0; i < w.chartCount(); ++i)
        if (w.chartObject(i) == o && w.chartLink(i) == id.link)
            return i;
    return -1;
}

// --- one step -------------------------------------------------------------------------------

void TTmiLoad::LoadEquipTmi()
{
    // One step reads one page of one day of the strip at curIT, posts its points, and then moves
    // the day, strip or load on.
    if (!flRun || flStop || !m_reader)
        return;

    // The entry: its object, chart and type, the chart's series as the page starts. A page that
    // follows a full one goes on from what the loader knows: the strip takes no other points
    // while it is loaded.
    const bool follows = m_follows;
    // m_follows is used once: only a full page sets it again.
    m_follows = false;
    if (!follows) {
        // On a new strip the window is read on the GUI thread. The type's parameters are
        // deep-copied so the reader works on its own copy, and every series starts from its
        // current point count and X range. If the window is gone, the load stops.
        m_entry = PageEntry{};
        PageEntry &e = m_entry;
        if (!gui([&](TmiLoadWindow &w) {
                e.count = int(m_strips.size());
                const int at = entryOf(w, curIT);
                if (at < 0)
                    return;
                const EquipObjectPtr o = w.chartObject(at);
                TmiLoadChart *c = w.chart(at);
                const ObjectTypePtr t = o ? o->myType.lock() : nullptr;
                if (!o || !c || !t)
                    return;
                e.valid = true;
                e.type = o->TypeEQ;
                e.station = o->Station;
                e.number = o->Number;
                if (t->Params) {
                    ParameterList copy;
                    for (const ParameterPtr &p : *t->Params)
                        if (p)
                            copy.push_back(std::make_shared<TParameter>(*p));
                    e.params.Params = std::move(copy);
                }
                const int n = c->seriesCount();
                tmpSeriesList.resize(std::size_t(n));
                for (int i = 0; i < n && !flStop; ++i) {
                    TmiWorkSeries &s = tmpSeriesList[std::size_t(i)];
                    s.title = c->seriesTitle(i);
                    const int count = c->pointCount(i);
                    s.begin(count, count ? c->minX(i) : 0, count ? c->maxX(i) : 0);
                }
                // Live points for the strip wait from here until it is loaded.
                c->setTag(ChartLoading);
                if (m_env.CheckDataSource && !flStop && !closing())
                    m_env.CheckDataSource();
            })) {
            flStop = 1;
            return;
        }
    }
    PageEntry &e = m_entry;
    // The earliest whole second among series that hold points; with none it stays 86400, so a live
    // read of an empty chart reads the whole day.
    double earliest = 86400;
    for (const TmiWorkSeries &s : tmpSeriesList)
        if (s.hasPoints())
            earliest = std::min(earliest, std::trunc(s.firstX));
    e.earliest = earliest;
    if (flStop)
        return;
    // A strip that is gone is skipped: its paging is reset, and the step moves on to the next
    // strip or ends the load.
    if (!e.valid) {
        TitleMode = 6;
        SetChartTitle();
        PageOffset = 0;
        DayNum = 0;
        m_resumeTime.reset();
        m_liveBefore.reset();
        ++EntryNum;
        if (EntryNum < e.count)
            ++curIT;
        else
            endLoad(false);
        return;
    }

    const bool archiveStep = ArhFrm;
    // Example: BegDate on day 10 with three days and DayNum 2 reads day 12's table.
    const QDate day = (DayCount <= 1 || DayNum == 0) ? BegDate : BegDate.addDays(DayNum);
    const QString table = TmiTableName(e.type, e.station, day);

    // Checked in archive views once per resume. A failed lookup counts as a failure; a missing
    // table logs, skips that day through finishDay before asking, and a No answer stops the load.
    if (flCheckTable && archiveStep) {
        QString error;
        const std::optional<bool> exists = m_reader->tableExists(table, &error);
        if (flStop)
            return;
        if (!exists) {
            failed(false, table, error);
            return;
        }
        if (!*exists) {
            const QString text = QStringLiteral("Загрузка ТМИ: отсутствует таблица ") + table;
            log(LOG_ERROR, text);
            MsgText = text + QLatin1Char('\r') + msg(MsgId::sMySqlAgn);
            finishDay(false);
            MsgType = kTopWarning | MB_YESNO;
            ShowMessage();
            if (MsgResult == IDNO)
                flStop = 1;
            return;
        }
        flCheckTable = 0;
    }

    TmiPageSpec spec;
    spec.table = table;
    spec.number = e.number;
    spec.station = e.station;
    spec.archive = archiveStep;
    spec.pageSize = m_pageSize;
    spec.dayNum = archiveStep ? DayNum : 0;
    QString logText = QStringLiteral("Загрузка ТМИ из таблицы ") + table;
    if (archiveStep) {
        // The start bound applies only to the first day and the end bound only to the last: with
        // three days, day 0 reads after BegSec, day 2 before EndSec and day 1 whole.
        if (BegSec >= 1 && DayNum == 0) {
            spec.after = BegSec;
            logText += QStringLiteral(" time>%1").arg(BegSec);
        }
        if (EndSec < 86400 && DayNum == DayCount - 1) {
            spec.before = EndSec;
            logText += QStringLiteral(" time<%1").arg(EndSec);
        }
        // The resume time, skip count and offset carry paging from the last page of this day.
        spec.resumeTime = m_resumeTime;
        spec.resumeSkip = m_resumeSkip;
        spec.offset = PageOffset;
        logText += QStringLiteral(" limit %1,%2").arg(PageOffset).arg(m_pageSize);
    } else {
        // The first page reads before the strip's earliest point; later ones before the earliest
        // row read, whether or not its values made points.
        const int32_t before = m_liveBefore ? std::min(*m_liveBefore, int32_t(e.earliest)) : int32_t(e.earliest);
        spec.before = before;
        logText += QStringLiteral(" time<%1 limit %2").arg(before).arg(m_pageSize);
    }
    if (m_env.log && !closing())
        m_env.log->line(-1, logText);

    // The reader appends the page's points to tmpSeriesList and is given ErrCount.
    const TmiPageResult r = m_reader->readPage(spec, e.params, tmpSeriesList, m_timeout, ErrCount);
    {
        std::lock_guard<std::mutex> guard(m_sqlLock);
        m_lastSql = m_reader->lastSql;
    }
    if (r.status == TmiPageResult::QueryFailed) {
        failed(true, table, r.error);
        return;
    }
    if (flStop)
        return;
    if (r.status == TmiPageResult::AddFailed) {
        log(LOG_ERROR, QStringLiteral("Ошибка добавления данных в график. Переход к следующему."));
        finishDay(false);
        return;
    }
    // endX is the period's end in chart seconds: two days ending at 17:00 give 86400 + 61200 =
    // 147600. A live read passes 0, which gives no room hint.
    if (r.rows > 0) {
        UpdateCharts(curIT, archiveStep ? double(std::max(DayCount, 1) - 1) * 86400.0 + EndSec : 0.0);
        PageOffset += r.rows;
        m_resumeTime = r.lastTime;
        m_resumeSkip = r.lastTimeCount;
        if (!archiveStep)
            m_liveBefore = r.lastTime;
    }
    // A pause inside the page keeps what was read; the next step reads on from there.
    if (!flRun)
        return;
    // A short page ends the day; a full one keeps the strip and its series for the next step.
    if (r.rows < m_pageSize)
        finishDay(r.rows > 0);
    else
        m_follows = !flStop;
}

// Example of the hint: 1000 points spanning 0 to 3600 with endX 86400 add 1000 × 82800 / 3600 =
// 23000 points, under the cap of 100000, so 24000 is set aside. Every series then begins again
// with its new count and its X range kept, so the next estimate uses the whole span.
void TTmiLoad::UpdateCharts(int entry, double endX)
{
    // Posted without waiting: the page's points travel with the call, and every later call of
    // the loader runs after it.
    std::vector<TmiPoints> pages;
    pages.reserve(tmpSeriesList.size());
    // The points each series will likely hold, at the rate read so far to the period's end, so
    // that a chart sets room aside once rather than growing page by page. A hint: at most a
    // hundred times what is there now.
    std::vector<int> room;
    room.reserve(tmpSeriesList.size());
    for (TmiWorkSeries &s : tmpSeriesList) {
        const int count = s.chartPoints + int(s.points.size());
        double total = 0;
        if (!s.points.empty() && s.lastX > s.firstX && endX > s.lastX)
            total = count + std::min(double(count) * (endX - s.lastX) / (s.lastX - s.firstX), count * 100.0);
        room.push_back(int(std::min(total, double(std::numeric_limits<int>::max() / 32))));
        pages.push_back(std::move(s.points));
        s.begin(count, s.firstX, s.lastX);
    }
    // The strip is found when the page lands: the list may have been reordered since.
    const StripId id = entry >= 0 && std::size_t(entry) < m_strips.size() ? m_strips[std::size_t(entry)] : StripId{};
    m_link->post([id, pages = std::move(pages), room = std::move(room)](TmiLoadWindow &w) {
        const int at = findStrip(w, id);
        TmiLoadChart *c = at >= 0 ? w.chart(at) : nullptr;
        if (!c)
            return;
        // A silver background turns white when a page lands.
        if (c->backColor() == clSilver)
            c->setBackColor(clWhite);
        // Only series present both in the chart and in the page are filled, in case the chart's
        // series changed meanwhile.
        const int n = std::min<int>(c->seriesCount(), int(pages.size()));
        for (int i = 0; i < n; ++i) {
            if (pages[std::size_t(i)].empty())
                continue;
            if (room[std::size_t(i)] > 0)
                c->reservePoints(i, room[std::size_t(i)]);
            c->addPoints(i, pages[std::size_t(i)]);
        }
        // Live points keep waiting until the strip is loaded, so that they follow the archive.
        c->redraw();
    });
}

// Clears paging and moves to the next day; after the last day the strip ends, with shortPage
// passed on.
void TTmiLoad::finishDay(bool shortPage)
{
    PageOffset = 0;
    m_resumeTime.reset();
    m_liveBefore.reset();
    m_resumeSkip = 0;
    ++DayNum;
    if (DayNum >= DayCount)
        finishEntry(shortPage);
}

// The strip's print mark is cleared, its waiting live values are added and it is reported loaded
// before the next strip starts or the load ends.
void TTmiLoad::finishEntry(bool shortPage)
{
    DayNum = 0;
    ++EntryNum;
    // The strip's title loses its loading mark as its own load ends, not when the whole load does.
    TitleMode = 6;
    SetChartTitle();
    const int count = int(m_strips.size());
    gui([&](TmiLoadWindow &w) {
        const int at = entryOf(w, curIT);
        if (at < 0)
            return;
        w.clearPrintMark(at);
        AddWaitingValues(w, at);
        if (w.chart(at))
            w.chartLoaded(at);
    });
    if (EntryNum < count)
        ++curIT;
    else
        endLoad(shortPage);
}

// After a short last page the loop ends through m_terminated with flStop clear, so Execute's end
// removes loading marks; otherwise flStop is set and titles stay as they are.
void TTmiLoad::endLoad(bool shortPage)
{
    curIT = 0;
    if (ArhFrm)
        gui([&](TmiLoadWindow &w) { archiveEnd(w); });
    if (shortPage)
        m_terminated = true;
    else
        flStop = 1;
}

// The caption gets the day-view text and the day combo's text only when two or more days are
// shown.
void TTmiLoad::archiveEnd(TmiLoadWindow &w)
{
    TmiArchiveView *a = w.archive();
    if (!a)
        return;
    a->setLoading(false);
    const QDate d = a->date();
    QString text = QStringLiteral("%1.%2.%3")
                       .arg(d.day(), 2, 10, QLatin1Char('0'))
                       .arg(d.month(), 2, 10, QLatin1Char('0'))
                       .arg(d.year());
    if (w.dayCount() >= 2)
        text += QStringLiteral(" (") + msg(MsgId::sTmiView) + QLatin1Char(' ') + a->dayComboText() + QLatin1Char(')');
    a->setDateCaption(text);
}

// Each failure pauses the load. The question is asked only after more than 3 query failures or 5
// lookup failures; before that the answer is Yes and the load resumes. A question after a query
// failure sets ErrCount back to 1. No gives up the strip; any other answer cancels.
void TTmiLoad::failed(bool queryFailure, const QString &table, const QString &message)
{
    ++ErrCount;
    flRun = 0;
    QString text = QStringLiteral("LoadEquipTmi: ") + msg(MsgId::sMySqlErr) + table;
    if (!queryFailure)
        text += QStringLiteral(" - ") + (message.isEmpty() ? QStringLiteral("Unknown exception (...)") : message);
    log(LOG_ERROR, text);
    // The database's own message goes to the log file only.
    if (queryFailure && !message.isEmpty() && m_env.log && !closing())
        m_env.log->fileOnly(LOG_ERROR, message);
    int answer = IDYES;
    if ((queryFailure && ErrCount > 3) || (!queryFailure && ErrCount > 5)) {
        MsgText = text + QLatin1Char('\r') + msg(MsgId::sMySqlAgn) + QLatin1Char('\r') + msg(MsgId::sMySqlAgain1) +
                  QLatin1Char('\r') + msg(MsgId::sMySqlAgain2) + QLatin1Char('\r') + msg(MsgId::sMySqlAgain3);
        MsgType = 0;
        ShowMessage();
        answer = MsgResult;
        if (queryFailure)
            ErrCount = 1;
    }
    if (answer == IDYES) {
        flRun = 1;
    } else if (answer == IDNO) {
        giveUpEntry();
    } else {
        cancelLoad();
    }
}

// Skips the rest of this strip: it takes its waiting values and the next strip is marked. After
// the last strip, all charts are restored, the archive caption is reset and the load stops.
void TTmiLoad::giveUpEntry()
{
    PageOffset = 0;
    DayNum = 0;
    m_resumeTime.reset();
    m_liveBefore.reset();
    const int count = int(m_strips.size());
    gui([&](TmiLoadWindow &w) {
        if (const int at = entryOf(w, curIT); at >= 0)
            AddWaitingValues(w, at);
    });
    ++EntryNum;
    TitleMode = 6;
    SetChartTitle();
    if (EntryNum < count) {
        ++curIT;
        flRun = 1;
        return;
    }
    EntryNum = count;
    curIT = 0;
    gui([&](TmiLoadWindow &w) {
        restoreCharts(w);
        archiveEnd(w);
    });
    flStop = 1;
}

// Mode 2 only removes the mark from the current strip, and EntryNum is set to the strip count so
// no strip follows.
void TTmiLoad::cancelLoad()
{
    PageOffset = 0;
    DayNum = 0;
    m_resumeTime.reset();
    m_liveBefore.reset();
    TitleMode = 2;
    SetChartTitle();
    EntryNum = int(m_strips.size());
    gui([&](TmiLoadWindow &w) {
        restoreCharts(w);
        archiveEnd(w);
    });
    flStop = 1;
}

// Every chart ends ready and reported loaded, whether it was read or not.
void TTmiLoad::restoreCharts(TmiLoadWindow &w)
{
    for (int i = 0; i < w.chartCount(); ++i) {
        TmiLoadChart *c = w.chart(i);
        if (!c)
            continue;
        if (c->tag() != ChartReady)
            AddWaitingValues(w, i); // sets the Tag to 1; nothing that waited is dropped
        c->setTag(ChartReady);
        w.chartLoaded(i);
    }
}

// --- calls on the GUI thread ------------------------------------------------------------------

void TTmiLoad::SetChartTitle()
{
    // Mode bits: 2 removes the mark, 1 adds it to the current strip and 4 marks the next strip, so
    // mode 6 unmarks the current one and marks the next. TitleMode is cleared only when the strip
    // was found, so an unapplied mode stays set.
    const int mode = TitleMode;
    const int entry = curIT;
    bool done = false;
    gui([&](TmiLoadWindow &w) {
        const int at = entryOf(w, entry);
        if (at < 0)
            return;
        TmiLoadChart *c = w.chart(at);
        if (!c) {
            log(LOG_ERROR, QStringLiteral("TTmiLoad::SetChartTitle curIT->cntrl.Graphics is NULL"));
            return;
        }
        const QString mark = QLatin1Char(' ') + TmiLoadingSuffix();
        const QString clean = withoutLoadingMark(c->titleText());
        if (mode & 2)
            c->setTitleText(clean);
        if (mode & 1)
            c->setTitleText(clean + mark);
        if (mode & 4) {
            const int next = entryOf(w, entry + 1);
            if (TmiLoadChart *c2 = next >= 0 ? w.chart(next) : nullptr)
                c2->setTitleText(withoutLoadingMark(c2->titleText()) + mark);
        }
        done = true;
    });
    if (done)
        TitleMode = 0;
}

void TTmiLoad::ShowLoading()
{
    gui([&](TmiLoadWindow &w) {
        TmiArchiveView *a = w.archive();
        if (!a)
            return;
        const QDate d = a->date();
        a->setDateCaption(QStringLiteral("%1.%2.%3 ")
                              .arg(d.day(), 2, 10, QLatin1Char('0'))
                              .arg(d.month(), 2, 10, QLatin1Char('0'))
                              .arg(d.year()) +
                          TmiLoadingSuffix());
    });
    flCaption = 1;
    // Makes the next archive step check its day table again.
    flCheckTable = 1;
}

void TTmiLoad::ShowPause()
{
    gui([&](TmiLoadWindow &w) {
        TmiArchiveView *a = w.archive();
        if (!a)
            return;
        const QDate d = a->date();
        a->setDateCaption(QStringLiteral("%1.%2.%3 ")
                              .arg(d.day(), 2, 10, QLatin1Char('0'))
                              .arg(d.month(), 2, 10, QLatin1Char('0'))
                              .arg(d.year()) +
                          msg(MsgId::sTmiPause));
    });
    flCaption = 0;
}

void TTmiLoad::ShowMessage()
{
    MsgRequest box;
    box.text = MsgText;
    box.caption = msg(MsgId::sAtten);
    box.icon = MsgIcon::Warning;
    box.topMost = true;
    // MsgType 0 asks Yes, No and Cancel; otherwise the low four bits are the buttons, so
    // kTopWarning | MB_YESNO gives Yes and No.
    box.buttons = MsgType == 0 ? MB_YESNOCANCEL : (MsgType & 0xF);
    int answer = IDCANCEL;
    // Asked on the GUI thread; a window that is gone answers Cancel (No for a yes/no question).
    if (!gui([&](TmiLoadWindow &) { answer = MessageBoxSeam::show(box); }))
        answer = box.buttons == MB_YESNO ? IDNO : IDCANCEL;
    MsgResult = answer;
}

// Moves the feed's waiting values for this chart into every series that takes them and keeps the
// rest in their order; a value that no series takes is dropped. A jump of at least the timeout
// after a series' last X puts a gap at x − 1: last X 1000, timeout 350 and x 1400 give a null
// point at 1399.
void TTmiLoad::AddWaitingValues(TmiLoadWindow &w, int entry)
{
    TmiLoadChart *c = w.chart(entry);
    if (!c)
        return;
    int first = -1;
    if (m_env.feed) {
        _AddValueList &list = m_env.feed->AddValueListPT;
        _AddValueList kept;
        kept.reserve(list.size());
        for (_ChartValueAdd &v : list) {
            if (v.chart != c->feedChart()) {
                kept.push_back(std::move(v));
                continue;
            }
            for (int i = 0; i < c->seriesCount(); ++i) {
                if (!SeriesTakes(c->seriesTitle(i), v.chartTitle))
                    continue;
                if (first < 0)
                    first = i;
                if (c->pointCount(i) > 0 && v.x - c->maxX(i) >= m_timeout)
                    c->addNullXY(i, v.x - 1, v.y);
                c->addXY(i, v.x, v.y, v.colour);
            }
        }
        list.swap(kept);
    }
    c->setTag(ChartReady);
    // Only live windows tell their chart window about the first series that took a value.
    if (!ArhFrm && first >= 0)
        w.SeriesAfterAdd(c, first);
}

} // namespace duve
