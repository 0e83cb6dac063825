#pragma once
// The archive telemetry loader: a worker thread that fills the charts of one chart window from the
// daily telemetry tables, one strip after another, day by day and page by page. It reads in a
// database connection of its own thread, builds each page's points off the GUI thread and reaches
// the window only through calls run on the GUI thread (TmiLoadLink), which return at once once the
// window is gone.

#include "model/objtypes.h"
#include "telemetry/chartfeed.h"
#include "telemetry/tmitable.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;

namespace duve {

class Log;
struct EquipObject;
struct TransportState;

// A chart (a strip's Graphics) as the loader fills it. Called on the GUI thread only.
class TmiLoadChart : public TmiChart
{
public:
    // The smallest X of a series that has points.
    virtual double minX(int series) const = 0;
    virtual QString titleText() const = 0;
    virtual void setTitleText(const QString &title) = 0;
    // The chart as the live feed knows it (the key of its waiting points).
    virtual const TmiChart *feedChart() const { return this; }
    // Adds a page of points; the chart keeps its points ordered by X.
    virtual void addPoints(int series, const TmiPoints &points);
    // The points a series is likely to hold once loaded, given before a page is added: a chart
    // may set room aside for them. Changes no point.
    virtual void reservePoints(int /*series*/, int /*total*/) {}
    // Draws the chart again (at the next turn of the event loop).
    virtual void redraw() {}
};

// The archive window that embeds a chart window: its date label and buttons.
class TmiArchiveView
{
public:
    virtual ~TmiArchiveView() = default;
    virtual QDate date() const = 0;                       // the chosen day
    virtual void setDateCaption(const QString &text) = 0; // ArhDataLbl
    virtual void setLoading(bool loading) = 0;            // ApplyBtn off and StopBtn on while loading
    virtual QString dayComboText() const = 0;             // DayComboBox
    virtual QString caption() const = 0;
};

// The chart window as its loader sees it; called on the GUI thread only.
class TmiLoadWindow
{
public:
    virtual ~TmiLoadWindow() = default;
    // The chart list (EquipArhivList): its length, each entry's object and chart.
    virtual int chartCount() const = 0;
    virtual std::shared_ptr<EquipObject> chartObject(int entry) const = 0;
    // The satellite link a strip belongs to (0 outside the satellite-link window): with its object,
    // what names the strip whatever its place in the list.
    virtual int32_t chartLink(int entry) const
    {
        (void)entry;
        return 0;
    }
    virtual TmiLoadChart *chart(int entry) = 0;
    virtual void clearPrintMark(int entry) = 0;
    virtual int dayCount() const = 0;
    virtual void setDayCount(int days) = 0;
    virtual void SeriesAfterAdd(TmiChart *chart, int series) = 0;
    virtual void DeleteGraphics() = 0;
    virtual QString caption() const = 0;
    // The archive window that embeds this one; null for a free chart window and the link window.
    virtual TmiArchiveView *archive() = 0;
    // The database login copied when the window was made, and its session's name.
    virtual QString dbUser() const = 0;
    virtual QString dbPassword() const = 0;
    virtual QString sessionName() const = 0;
    // A strip is loaded: its legend text handler goes back to the window's own, and it is drawn.
    virtual void chartLoaded(int entry) = 0;
    // The loader has ended (after its last call); the window may go now if it waits for that.
    virtual void loaderEnded() {}
};

// What every loader of the program shares: set once by the main window.
struct TmiLoadEnv
{
    Log *log = nullptr;
    const TransportState *state = nullptr; // flLoaded, flClosing
    ChartFeed *feed = nullptr;             // AddValueListPT and TmiTimeout
    const int32_t *TmiRecCount = nullptr;  // page size; below 1 the loader reads pages of 500
    const bool *GmtTime = nullptr;         // periods are taken as UTC
    const QDate *CurrentDate = nullptr;
    // Makes the data source usable before each read (the login's data-source set-up).
    std::function<void()> CheckDataSource;
    QTimeZone zone = QTimeZone::systemTimeZone();
    QString dataSource = QStringLiteral("SQLtmi");
    // The loader's idle rounds (ms): while paused, and while it waits for the previous session.
    int pauseMs = 200;
    int sessionWaitMs = 500;
};

// The period a load reads.
struct TmiLoadPeriod
{
    QDate date; // the archive window's day; ignored for other windows (CurrentDate)
    int begHour = 0;
    int begMinute = 0;
    int endHour = 24;
    int endMinute = 0;
    int days = 1;
};

// A period typed in local time as the loader reads it in UTC: its first UTC day, the begin second
// of that day, the end second of the last UTC day and the number of UTC days. A begin of 24:00 is
// 23:59:59; an end at a UTC midnight ends the day before.
struct TmiUtcPeriod
{
    QDate begDate;
    int32_t begSec = 0;
    int32_t endSec = 86400;
    int32_t days = 1;
    QDateTime begUtc; // invalid when the local begin does not exist
    QDateTime endUtc;
};
TmiUtcPeriod TmiConvertPeriod(const QDate &localDay, int32_t begSec, int32_t endSec, int days, const QTimeZone &zone);

class TTmiLoad;

// A chart window's end of its loaders: the loader pointer, the window's session and the calls
// the loaders make on the GUI thread. The window owns it; destroying it (or detach) cuts the
// loaders off the window, so a running loader never touches a freed one.
class TmiLoadLink : public std::enable_shared_from_this<TmiLoadLink>
{
public:
    // receiver: an object of the GUI thread (the window) whose queue runs the calls.
    static std::shared_ptr<TmiLoadLink> make(TmiLoadWindow &window, QObject *receiver, TmiLoadEnv env);
    ~TmiLoadLink();

    // Starts a load: a running loader is asked to stop, and the new one waits until it has ended.
    std::shared_ptr<TTmiLoad> start(const TmiLoadPeriod &period);
    // The window's current loader, or null.
    std::shared_ptr<TTmiLoad> loader() const;
    // Stop: flStop and no flRun.
    void stop();
    // The archive window's stop button: pause, and continue with the step the loader was at.
    void setRun(bool run);
    // Before the window closes: the loader deletes the charts at its end, is stopped, and waited
    // for at most ten rounds of 500 ms; then the loaders are cut off the window.
    void close(int rounds = 10, int roundMs = 500);
    // Cuts every loader off the window at once.
    void detach();
    // Waits until every loader of the process has ended; false when some still runs after ms.
    // The program calls it once it is closing, before what the loaders use goes.
    static bool waitAllEnded(int ms);
    // Whether no loader of this window runs (tests).
    bool idle() const;
    bool waitIdle(int ms) const;

    const TmiLoadEnv &env() const { return m_env; }

private:
    friend class TTmiLoad;
    TmiLoadLink(TmiLoadWindow &window, QObject *receiver, TmiLoadEnv env);
    // Runs fn on the GUI thread and waits for it; false (fn not run) once the window is gone.
    bool call(const std::function<void(TmiLoadWindow &)> &fn);
    // Runs fn on the GUI thread later, after the calls made before it; dropped once the window
    // is gone.
    void post(std::function<void(TmiLoadWindow &)> fn);
    void run(const std::shared_ptr<struct TmiCall> &c);
    bool acquireSession(TTmiLoad &loader);
    void releaseSession();
    void ended(TTmiLoad *loader);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    TmiLoadWindow *m_window = nullptr;
    QPointer<QObject> m_receiver;
    TmiLoadEnv m_env;
    std::shared_ptr<TTmiLoad> m_loader; // the window's loader pointer
    int m_running = 0;                  // loaders not yet ended
    bool m_sessionActive = false;       // TmiSession
    int m_sessionCounter = 0;
};

class TTmiLoad
{
public:
    explicit TTmiLoad(std::shared_ptr<TmiLoadLink> link);
    ~TTmiLoad();

    // One step: reads a page and moves the position on (public for tests).
    void LoadEquipTmi();

    // The fields the design names; the control flags are written by the GUI thread.
    int32_t MsgType = 0;
    int32_t MsgResult = 0;
    QString MsgText;
    bool ArhFrm = false; // the window is embedded in an archive window
    int32_t flCheckTable = 0;
    int32_t DayNum = 0;
    int32_t DayCount = 0;
    int32_t TitleMode = 1;
    int32_t ErrCount = 0;
    int32_t curIT = 0; // strip being loaded: its place in the chart list as the load began
    int32_t PageOffset = 0;
    int32_t EntryNum = 0;
    std::vector<TmiWorkSeries> tmpSeriesList;
    std::atomic<int32_t> flBusy{0};
    int32_t flCaption = 0;
    std::atomic<int32_t> flDelCharts{0};
    std::atomic<int32_t> flStop{0};
    std::atomic<int32_t> flRun{1};
    QDate BegDate; // BegTime's date
    int32_t BegSec = 0;
    int32_t EndSec = 86400;

    // The statements read and the questions asked, for tests.
    QString lastSql() const;

private:
    friend class TmiLoadLink;
    void Execute();
    void ConvertPeriod();
    bool gui(const std::function<void(TmiLoadWindow &)> &fn);
    void SetChartTitle();
    void ShowLoading();
    void ShowPause();
    void ShowMessage();
    void AddWaitingValues(TmiLoadWindow &w, int entry);
    // endX: where the period's points end (archive pages), 0 when not known.
    void UpdateCharts(int entry, double endX);
    void finishDay(bool shortPage);
    void finishEntry(bool shortPage);
    void endLoad(bool shortPage);
    void archiveEnd(TmiLoadWindow &w);
    void failed(bool queryFailure, const QString &table, const QString &message);
    void giveUpEntry();
    void cancelLoad();
    void restoreCharts(TmiLoadWindow &w);
    void log(int category, const QString &text) const;
    bool closing() const;
    void idle(int ms);

    // A strip as the loader knows it: by its object and link, never by its place in the list,
    // which the operator may change (drag, move up or down) while the load runs.
    struct StripId
    {
        std::weak_ptr<EquipObject> object;
        int32_t link = 0;
    };
    // The strips to load, in the list's order when the load began.
    std::vector<StripId> m_strips;
    // The window's entry of strip pos of m_strips now, or -1 when it is gone.
    int entryOf(TmiLoadWindow &w, int pos) const;
    static int findStrip(TmiLoadWindow &w, const StripId &id);
    void takeStrips(TmiLoadWindow &w);

    // What a page needs of its strip, read on the GUI thread when a page does not simply follow
    // the one before.
    struct PageEntry
    {
        bool valid = false;
        int count = 0;
        int32_t type = 0;
        int32_t station = 0;
        int32_t number = 0;
        ObjectType params; // a copy of the type's parameters: the model stays on the GUI thread
        double earliest = 86400;
    };

    std::shared_ptr<TmiLoadLink> m_link;
    TmiLoadEnv m_env;
    PageEntry m_entry;
    bool m_follows = false;
    TmiLoadPeriod m_period;
    int32_t m_pageSize = 100;
    int32_t m_timeout = 350;
    bool m_gmt = false;
    // A live load: the time the next page reads before. It follows the rows read, not the points
    // added, so that a page of rows without values (NULLs) is not read again and again.
    std::optional<int32_t> m_liveBefore;
    // Where the next archive page resumes (see TmiPageSpec).
    std::optional<int32_t> m_resumeTime;
    int32_t m_resumeSkip = 0;
    bool m_terminated = false;
    bool m_sessionHeld = false;
    QString m_connection;
    std::unique_ptr<TmiDayReader> m_reader;
    mutable std::mutex m_sqlLock;
    QString m_lastSql;
    std::thread m_thread;
};

// The loading mark of a chart title: sArhLoading + "...".
QString TmiLoadingSuffix();

} // namespace duve
