#pragma once
// The dispatcher of received messages. The main window's 20 ms ReadTimer calls ReadTimerTimer()
// (parked while the dispatcher is idle),
// whose every step takes one message from ToReadQueue, shows both queue lengths, matches the
// message against AwaitList, lists it among the received packets, drops what nobody asked for and
// routes the rest by code. A tick runs steps while messages wait and both its budgets (time and count of messages)
// last. Handlers of codes below 100 are filled into the routing table by the subsystems that own them; the alarm table
// (103) and telemetry (100 and above) have hooks of their own.

#include "transport/records.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace duve {

class Log;
class TmiPacketList;
struct TransportState;

constexpr int kAlarmTableCode = 103;
constexpr int kTelemetryCodes = 100; // 100 and above, except the alarm table
constexpr int kLastRoutedCode = 73;  // codes 74 to 99 have no handling

// States of the received-queue indicator (ToReadPnl's Tag).
enum ReadQueueState : int { ReadQueueNormal = 0, ReadQueueYellow = 1, ReadQueueRed = 2 };
// The state for the number of messages still waiting: up to 100 normal, up to 299 yellow, else red.
ReadQueueState readQueueState(std::size_t left);

// Whether a message nobody asked for is dropped: every code below 100 except the keepalive answer,
// the two alarm events and the operator message, which the server sends on its own.
bool dropsUnrequested(int code);

class ReplyDispatcher;

// Longest text kept from an answer field that has no width of its own (bytes).
constexpr int kServerTextBytes = 255;

// One received message while its tick runs. Handlers read it and neither free nor keep it.
struct Reply
{
    const uint8_t *data = nullptr;
    int32_t size = 0;
    NetMessageHeader head;
    // The pending request it answers, copied when it matched: the copy stays valid whatever a
    // nested tick does to AwaitList while a handler shows a modal box.
    std::optional<Control> pending;
    // Set by a handler that ends the tick at once: no tail, the entry stays pending.
    bool endTick = false;

    bool matched() const { return pending.has_value(); }
    const Control *pendingRecord() const { return pending ? &*pending : nullptr; }
    // A field of the message; the route's minimum size guarantees the handler's own fields.
    int32_t i32(int offset) const { return getI32(data + offset); }
    QString text(int offset, int maxBytes) const;
    // A text that runs to the end of the answer, bounded: the server decides its length.
    QString restText(int offset, int maxBytes = kServerTextBytes) const { return text(offset, maxBytes); }

    // Takes the matched entry out of AwaitList now (a slot that takes its request over).
    void eraseMatch();

private:
    friend class ReplyDispatcher;
    ReplyDispatcher *m_dispatcher = nullptr;
    const Control *m_entry = nullptr; // address of the matched list entry, compared, never read
};

// What a tick shows in the main window. The window installs these; without them a tick keeps
// only its own state.
struct DispatchPanels
{
    std::function<void(const QString &)> showReadCount;  // ToReadPnl caption
    std::function<void(int state)> setReadColors;        // ReadQueueState; called on changes only
    std::function<void(const QString &)> showWriteCount; // ToWritePnl caption
    std::function<void(int code)> hideWaitingFor;        // WaitingFrm: hide when visible and waiting for code
    std::function<void()> resetTmiIndicator;             // StatusTmiPnl takes StatusPnl's colour
    std::function<void()> stopReadTimer;                 // ReadTimer disabled
};

class ReplyDispatcher
{
public:
    using Handler = std::function<void(Reply &)>;
    using BufferHandler = std::function<void(const uint8_t *data, int32_t size)>;

    struct Route
    {
        Handler handle;
        int minSize = NetMessageHeader::kSize; // shorter messages are dropped after their packet line
        bool guarded = false;                  // an exception is logged here and the tail still runs
        QString name;                          // for the guard's log line
    };

    ReplyDispatcher(TransportState &state, Log &log, TmiPacketList &packets);
    ReplyDispatcher(const ReplyDispatcher &) = delete;
    ReplyDispatcher &operator=(const ReplyDispatcher &) = delete;

    // TMainFrm::ReadTimerTimer: one tick, at least one step.
    void ReadTimerTimer();
    // Milliseconds (clock seam) after which a tick takes no further message; 0: one per tick.
    int readBudgetMs = 5;
    // The most messages one tick takes whatever the clock says: a clock that stands still or is
    // read late under load must not let one tick drain a whole burst.
    int readBudgetMessages = 500;
    // The most messages one tick took so far (tests check it against the budget).
    int maxTickMessages = 0;

    // Work an answer leaves for the following ticks: called with the units of work the tick has
    // left, it spends from them and returns true once finished. Until then no further message is
    // taken, so later answers still see the work done. Dropped when the program closes.
    using Continuation = std::function<bool(int &budget)>;
    void continueLater(Continuation work);
    // Called when work is left for later ticks, so that a sleeping tick wakes for it.
    std::function<void()> laterWorkQueued;
    bool hasLaterWork() const { return !m_later.empty(); }
    // Nothing for a tick to do until a message is queued: none waits, no work is left over and no
    // handler holds the guard (inside a box, the ticks must go on to count the busy ones).
    bool idle() const;
    // Left work is running now (a modal box it shows runs ticks of its own).
    bool runningLaterWork() const { return m_inLaterWork; }
    // Units of work (a station's rights, a tree node) one tick may spend on such work.
    int workBudget = 2000;
    // The most units one tick spent on left work so far (tests check it against the budget).
    int maxTickWork = 0;

    // The routing table of codes 0 to 73.
    void setRoute(int code, Route route);
    const Route &route(int code) const;

    // TMainFrm::ReceiveAlarmTable (code 103) and TMainFrm::ReceiveTmiData (telemetry), installed by
    // the alarm and telemetry subsystems; while missing, the message is listed and freed.
    BufferHandler ReceiveAlarmTable;
    int alarmTableMinSize = 16;
    BufferHandler ReceiveTmiData;
    int tmiMinSize = NetMessageHeader::kSize;

    // The parameter windows showing an object (Paramtr_Frm first, then ParamtrFrmList), for the
    // telemetry answer's WM_TMI_RECEIVE. None until the control subsystem installs it.
    std::function<QList<QPointer<QObject>>(int type, int station, int number)> paramWindowsShowing;

    DispatchPanels panels;

    // The tick's re-entry guard and the count of busy ticks in a row.
    int32_t flReading = 0;
    int32_t ReadBusyCount = 0;
    // ToReadPnl's Tag.
    int readPanelTag = ReadQueueNormal;

    TransportState &state() { return m_state; }
    Log &log() { return m_log; }
    TmiPacketList &packets() { return m_packets; }

private:
    struct Tick;
    // One step; true when it took a message from the queue.
    bool readOne();
    // Runs left work within one tick's budget; true when some is still left.
    bool runLaterWork();
    void takeAndDispatch(Tick &tick);
    void routeTelemetry(Tick &tick);
    void routeSlot(Tick &tick);
    void finalStep(Tick &tick);
    void eraseEntry(Reply &reply);
    bool fileWanted(int categoryBit) const;
    void trace(int categoryBit, const QString &text);

    friend struct Reply;

    TransportState &m_state;
    Log &m_log;
    TmiPacketList &m_packets;
    std::array<Route, kLastRoutedCode + 1> m_routes;
    std::deque<Continuation> m_later;
    bool m_inLaterWork = false;
};

} // namespace duve
