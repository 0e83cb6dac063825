#pragma once
// The trouble-ticket page's core: the ticket events of alarms at or above the ticket level, the
// ticket numbers read from the database, the column filters, the row texts and their order, and
// the workers of the page. The page (a widget of the alarm window) shows it through the models
// below and implements TicketView; everything here runs on the GUI thread.

#include "alarms/alarmlist.h"
#include "alarms/tickets_threads.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <unordered_map>
#include <vector>

namespace duve {

class ChannelList;
class NetworkModel;

// An event of the ticket page is the same occurrence as a new alarm of the same identity when
// their begin times are equal, when the event began earlier and still runs (or ended after the
// new begin), or when the event was carried over midnight, began earlier, and the new alarm is
// its re-report at 00:00:01 UTC.
bool ticketOccurrenceMatches(const ALARM_DATA &event, const ALARM_DATA &alarm);
// A ticket number belongs to an event of the same identity when their begin times are equal, or
// when the event was carried over midnight, the number began later, and the event still runs or
// ended at or after the number's begin.
bool ticketNumberMatches(const ALARM_DATA &number, const ALARM_DATA &event);
// The key a new event gets as its ticket text: "<begin>-S<station>_T<type>_#<number>".
QString ticketKey(const ALARM_DATA &alarm);
// Order of the page: active events first, then the later begin first. True when a goes before b.
bool ticketBefore(const ALARM_DATA &a, const ALARM_DATA &b);
// A severity colour lightened for a shaded row: every component below 255 is raised by the same
// amount, the smallest room any of them has, at most 16.
uint32_t lightenTicketColor(uint32_t colorRef);

// The tags of the note panel's buttons for a shown note (all 0 when none).
struct NoteTags
{
    int counter = 0; // TTicket_NoteCntLbl: the shown position
    int first = 0;
    int prev = 0;
    int next = 0;
    int last = 0;
    int del = 0; // TTicket_NoteDelBtn: the shown note's id
};
NoteTags noteTagsFor(int position, int count, int id);

// Columns of the event list.
enum TicketColumn {
    TC_NOTES = 0,
    TC_TICKET,
    TC_STATION,
    TC_TIME,
    TC_CLEAR,
    TC_CHANNEL,
    TC_EQUIPMENT,
    TC_EVENT,
    TC_DESCRIPTION,
    TC_NMS,
    TC_COUNT
};

// What the core asks of the page.
class TicketView
{
public:
    virtual ~TicketView() = default;
    virtual bool ticketTabActive() const = 0;
    virtual void startTicketBlink() = 0; // only when not already blinking
    virtual void showTicketTotal(const QString &text) = 0;
    virtual void showTicketInfoHint(int count) = 0;
    virtual void showTicketLoadHint(const QString &text) = 0;
    virtual void ticketLoadEnded() = 0; // the Load button back to "Load"
    virtual void showTicketNote(const TicketNoteResult &note, const NoteTags &tags) = 0;
    virtual void showNoTicketNotes() = 0;
    virtual void ticketNoteAdded() = 0;
    virtual void ticketNumbersChanged() = 0;
};

class TroubleTickets;

// The rows of TTicket_ListView: the events that have a row, in the page's order.
class TicketEventModel : public QAbstractTableModel
{
public:
    explicit TicketEventModel(TroubleTickets &book, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The event of a row, or null.
    const ALARM_DATA *eventAt(int row) const;
    int rowOf(int64_t ticketId) const;
    // Takes the book's rows and order, keeping selections on the events that stay.
    void refresh();

    // Shown beside the caption of a column that carries a filter.
    QImage filterImage;

private:
    TroubleTickets &m_book;
    std::vector<int64_t> m_ids;
};

// The rows of TTicket_NoteNumList: the ticket numbers read.
class TicketNumberModel : public QAbstractTableModel
{
public:
    explicit TicketNumberModel(TroubleTickets &book, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void refresh();

private:
    TroubleTickets &m_book;
};

struct TicketHooks
{
    // The operator's login name and the workstation's address on the server connection.
    std::function<QString()> userName;
    std::function<QString()> hostAddress;
    // The server's present time (seconds since 1970 UTC).
    std::function<int64_t()> serverNow;
    // MakeTimeText of a server time; false when it cannot be rendered. Also tells whether the
    // operator reads UTC (for the 00:00:01 test of a row's begin time).
    std::function<bool(int64_t time, QString &text)> makeTimeText;
    std::function<bool()> gmtTime;
    // A log line of the ticket workers (any thread); nothing while the program closes.
    TicketLogFn log;
};

class TroubleTickets : public QObject, public TicketSink
{
    Q_OBJECT
public:
    TroubleTickets(TMyData *data, NetworkModel &model, const int32_t &ticketLevel, const int32_t &recCount,
                   QObject *parent = nullptr);
    ~TroubleTickets() override;

    TicketHooks hooks;
    TicketView *view = nullptr;
    ChannelList *ChannelListPT = nullptr;
    TicketTimings timings;

    // Events are only ever appended (or all dropped together): an event's position stays its own.
    std::vector<ALARM_DATA> tcktEventList;
    std::vector<ALARM_DATA> tcktNumberList;
    int TicketListFlags = 0;               // 1 a number load runs, 2 numbers are loaded
    std::atomic<int> TicketLoadRunning{0}; // a day load runs
    int32_t stationFilter = 0;             // column "Station": 0 none
    int32_t equipFilter = 0;               // column "Equipment": number << 16 | type, 0 none

    TicketEventModel *events() { return m_events; }
    TicketNumberModel *numbers() { return m_numbers; }

    // TAlarmFrm::WmTTicketCreate / WmTTicketClear / WmTTicketUpdate, with the copy of the alarm.
    void WmTTicketCreate(const ALARM_DATA &alarm);
    void WmTTicketClear(const ALARM_DATA &alarm);
    void WmTTicketUpdate();
    // TAlarmFrm::FilterTicketList and the column clicks on "Station" and "Equipment".
    void FilterTicketList();
    void ticketColumnClicked(int column, int64_t selectedId);
    // The ticket tab's clear: stops the workers of the page and empties its lists.
    void clearTickets();
    // A station or a device took a new name: the rows that show it take it too.
    void renameInRows(const EquipObject &object);

    ALARM_DATA *eventById(int64_t id);
    const ALARM_DATA *eventById(int64_t id) const;
    // The rows take what changed in the events: at once, and otherwise when control returns to
    // the event loop, so that a table's thousands of posts cost one refresh of the list.
    void flushRows();
    // The texts of an event's cells (column 0 with its position).
    QString cellText(const ALARM_DATA &event, int column, int position) const;
    // ShowTicketHint: equipment, event and description of the hint panel.
    QStringList hintTexts(const ALARM_DATA *event) const;

    // Operator commands; each starts its worker. False when it could not be started.
    // Menu_EditTicketClick after the prompt: a changed text is stored and saved.
    bool setTicketNumber(int64_t id, const QString &text);
    bool startNoteJob(const ALARM_DATA &target, int operation, int positionOrId, const QString &noteText = {});
    // Starts a day load (the running flag is set here) for a day; false when it cannot start.
    bool startDayLoad(const QDate &day);
    void stopDayLoad();
    // The ticket-number load (refresh, first new event).
    void startNumberLoad();
    void stopWorkers();

    // The stations a day load reads: the objects of the earth-station type.
    QList<int32_t> stationNumbers() const;
    QDate serverDate() const;

    // TicketSink
    QObject *context() override { return this; }
    void numbersDone(const TicketNumbersResult &result) override;
    void numberSaved(int status, const QString &message) override;
    void noteDone(const TicketNoteResult &result) override;
    void dayLoadHint(const QString &text) override;
    void dayRows(const QList<ALARM_DATA> &rows) override;
    void dayAsk(const QPointer<TTroubleTicketLoad> &loader, const QString &question) override;
    void dayLoadEnded(const TTroubleTicketLoad *loader, const QString &message) override;
    void beginTimeFound(int64_t ticketId, int32_t begin) override;
    void beginTimeDone(int64_t ticketId) override;
    void lookupEnded(const QString &message) override;

    int workersRunning() const;
    TTroubleTicketTime *timeLookup() const { return m_time; }

protected:
    bool event(QEvent *e) override;

private:
    void addEvent(ALARM_DATA copy);
    // The events changed: the rows follow once the posts waiting now are handled.
    void rowsChanged();
    // The first loaded number that belongs to an event (number match), or null.
    const ALARM_DATA *numberFor(const ALARM_DATA &event);
    void indexEvents();
    void FillTicketRow(ALARM_DATA &event);
    static QString stationCell(const ALARM_DATA &event);
    static QString equipmentCell(const ALARM_DATA &event);
    void resolve(ALARM_DATA &record) const;
    void mergeDayRow(ALARM_DATA row);
    QString timeText(int64_t time) const;
    QString channelText(const ALARM_DATA &event) const;
    void showTotal();
    void tell(const QString &message) const;
    TicketAuthor author() const;
    void own(TicketWorker *worker);
    void log(const QString &text) const;

    TMyData *m_data;
    NetworkModel &m_model;
    const int32_t &m_level;
    const int32_t &m_recCount;
    TicketEventModel *m_events;
    TicketNumberModel *m_numbers;
    int64_t m_nextId = 1;
    // The events of an alarm identity (positions in tcktEventList, in list order) and the position
    // of an event id; the numbers of an identity (positions in tcktNumberList).
    std::unordered_map<AlarmKey, std::vector<std::size_t>, AlarmKeyHash> m_eventsByKey;
    std::unordered_map<int64_t, std::size_t> m_eventAt;
    std::unordered_map<AlarmKey, std::vector<std::size_t>, AlarmKeyHash> m_numbersByKey;
    std::size_t m_numbersIndexed = 0;
    bool m_numbersDirty = true;
    bool m_rowsDirty = false;
    bool m_flushPosted = false;
    QList<QPointer<TicketWorker>> m_workers;
    QPointer<TTroubleTicketInfo> m_info;
    QPointer<TTroubleTicketLoad> m_load;
    QPointer<TTroubleTicketTime> m_time;
};

} // namespace duve
