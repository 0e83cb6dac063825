/*
 * Runs the equipment-state poll and the status indicators behind two timers that both enter
 * EquipCheckTmrTimer. A poll tick checks the connection, closes an idle database, ages the alarm
 * list and queues removal messages into the transport's read queue. Every 101st tick it asks for
 * the alarm table instead of polling; otherwise it moves a type/object cursor one step and queues
 * a TMI_OBJECT request for that object. A status tick blinks the log, telemetry and server panels
 * from counters held in TransportState. Errors from either tick are caught and logged, and they
 * reset the poll cursor.
 */
#include "alarms/equipcheck.h"

#include "main/settings.h"
#include "platform/clock.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/queue.h"
#include "transport/state.h"
#include "transport/tcpthread.h"

#include <cstring>
#include <exception>
#include <iterator>

namespace duve {

namespace {

// The event number of the "does not answer" alarm; an object that has one is not polled.
constexpr int kNoAnswerEvent = 99;
// Compared against ServerCheckTime, which the status tick raises by one each second.
constexpr int kServerSilenceSeconds = 60;

// Rethrows the captured exception to read its what() text; anything that is not a std::exception
// becomes "unknown".
QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

} // namespace

// A zeroed buffer of the received-message size with little fields at 4-byte steps: the event code,
// request number 1, a zero, then station, type, number and event of the alarm. The bytes after
// offset 28 stay zero.
QByteArray ageingRemovalMessage(const AlarmKey &key)
{
    QByteArray bytes(kReceivedBufferSize, '\0');
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    putI32(p, DEL_EVENT);
    putI32(p + 4, 1);
    putI32(p + 8, 0);
    putI32(p + 12, key.station);
    putI32(p + 16, key.type);
    putI32(p + 20, key.number);
    putI32(p + 24, key.event);
    return bytes;
}

EquipCheck::EquipCheck(TransportState &state, Log &log, NetworkModel &model, AlarmDataList &alarms, QObject *parent)
    : QObject(parent), m_state(state), m_log(log), m_model(model), m_alarms(alarms)
{}

// Disconnects from the previous timers first, so attaching again never leaves two connections.
// Each lambda passes its own timer as sender, so the one handler can tell the ticks apart.
void EquipCheck::attachTimers(QTimer *equipCheckTmr, QTimer *statusTmr)
{
    if (m_equipCheckTmr)
        disconnect(m_equipCheckTmr, nullptr, this, nullptr);
    if (m_statusTmr)
        disconnect(m_statusTmr, nullptr, this, nullptr);
    m_equipCheckTmr = equipCheckTmr;
    m_statusTmr = statusTmr;
    if (equipCheckTmr) {
        equipCheckTmr->setInterval(m_interval);
        connect(equipCheckTmr, &QTimer::timeout, this, [this, equipCheckTmr] { EquipCheckTmrTimer(equipCheckTmr); });
    }
    if (statusTmr) {
        statusTmr->setInterval(kStatusIntervalMs);
        connect(statusTmr, &QTimer::timeout, this, [this, statusTmr] { EquipCheckTmrTimer(statusTmr); });
    }
}

void EquipCheck::startPolls()
{
    // Started with m_interval, which may already have grown before start-up ends.
    if (m_equipCheckTmr)
        m_equipCheckTmr->start(m_interval);
    if (m_statusTmr)
        m_statusTmr->start();
}

int EquipCheck::tmiTimeout() const
{
    return IniData ? IniData->TmiTimeout : 350;
}

int EquipCheck::alarmTimeout() const
{
    return IniData ? IniData->AlarmTimeout : 10;
}

// Only poll() calls this, and only to raise the interval.
void EquipCheck::setInterval(int ms)
{
    m_interval = ms;
    if (m_equipCheckTmr)
        m_equipCheckTmr->setInterval(ms);
}

// True while the client is closing: the poll timer stops, and the status timer too when asked, and
// the caller must return at once.
bool EquipCheck::closingStop(bool statusToo)
{
    if (!m_state.flClosing.load())
        return false;
    if (m_equipCheckTmr)
        m_equipCheckTmr->stop();
    if (statusToo && m_statusTmr)
        m_statusTmr->stop();
    return true;
}

// Writes the exit trace line unless closing.
void EquipCheck::traceOut()
{
    if (!m_state.flClosing.load())
        m_log.fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::EquipCheckTmrTimer GO OUT..."));
}

// After an error, the next poll starts again from the first type with no object in hand.
void EquipCheck::resetCursor()
{
    m_typeIndex = 0;
    m_hasPollObject = false;
    m_pollObject.reset();
    m_pollType.reset();
}

// Compares the sender with the QPointer targets, so a timer that has been destroyed never matches.
void EquipCheck::EquipCheckTmrTimer(QObject *sender)
{
    if (closingStop(true))
        return;
    m_log.fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::EquipCheckTmrTimer GO INTO..."));
    try {
        if (sender && sender == m_equipCheckTmr.data()) {
            pollTick();
            return;
        }
        if (sender && sender == m_statusTmr.data())
            statusTick();
        else
            traceOut();
    } catch (...) {
        const QString text =
            QStringLiteral("TMainFrm::EquipCheckTmrTimer Error: ") + errorText(std::current_exception());
        resetCursor();
        if (!m_state.flClosing.load()) {
            m_log.PutMsgInList(text);
            m_log.fileOnly(LOG_ERROR, text);
        }
    }
}

bool EquipCheck::connectionTest()
{
    const bool up =
        hooks.connectionUp ? hooks.connectionUp() : m_state.flRegistered.load() && m_state.flConnected.load();
    if (up)
        return true;
    // Never reconnect here and wait: the tick runs on the GUI thread. The reconnect runs on its
    // own and a later tick finds the connection up.
    if (hooks.startReconnect)
        hooks.startReconnect();
    return false;
}

// The order matters: no connection ends the tick before ageing. Errors from the database close and
// from ageing are swallowed so the poll still runs. Closing is checked again after ageing, because
// ageing can return early on it.
void EquipCheck::pollTick()
{
    if (closingStop(false))
        return;
    try {
        if (!connectionTest())
            return;

        if (hooks.closeIdleDatabase) {
            try {
                hooks.closeIdleDatabase();
            } catch (...) {
            }
        }

        try {
            ageAlarms();
        } catch (...) {
            // The ageing stops here; the poll goes on.
        }
        if (m_state.flClosing.load()) {
            closingStop(false);
            return;
        }

        // Pre-increment: ticks 1 to 100 poll, tick 101 refreshes the table without a poll and
        // resets the count to 0.
        if (++AlarmRefreshCount > kAlarmRefreshTicks) {
            AlarmRefreshCount = 0;
            if (hooks.refreshAlarmTable)
                hooks.refreshAlarmTable();
            return;
        }
        poll();
    } catch (...) {
        const QString text =
            QStringLiteral("TMainFrm::EquipCheckTmrTimer Error: ") + errorText(std::current_exception());
        resetCursor();
        if (!m_state.flClosing.load()) {
            m_log.PutMsgInList(text);
            m_log.fileOnly(LOG_ERROR, text);
        }
    }
}

// An active alarm (e_utime 0) expires after twice the telemetry timeout, for example 2×350 = 700 s
// by default. An ended alarm expires after the alarm timeout, 10 s by default. Age still counts
// ticks for every alarm.
void EquipCheck::ageAlarms()
{
    const int64_t now = Clock::current()->ticksMs();
    const int64_t activeLimit = 2LL * tmiTimeout();
    const int64_t endedLimit = alarmTimeout();
    // A tick queues a bounded share of the removals: thousands of alarms that expire together
    // go out over several ticks instead of holding the window (and the read queue) at once.
    std::size_t queued = 0;
    for (ALARM_DATA &alarm : m_alarms) {
        if (m_state.flClosing.load())
            return;
        ++alarm.Age;
        // Seconds since the age last started, not ticks times the interval: the interval grows.
        const int64_t seconds = (now - alarm.ageStartMs) / 1000;
        const bool expired = alarm.e_utime == 0 ? seconds >= activeLimit : seconds >= endedLimit;
        // Queued once: until the removal handler takes it out it only goes on ageing.
        if (!expired || alarm.removalQueued || queued >= kAgeingRemovalsPerTick)
            continue;
        if (queueRemoval(alarm)) {
            alarm.removalQueued = true;
            ++queued;
        }
    }
}

// Returns false only while closing, so the alarm stays unmarked.
bool EquipCheck::queueRemoval(const ALARM_DATA &alarm)
{
    if (m_state.flClosing.load())
        return false;
    FROM_NET message = FROM_NET::fromBytes(ageingRemovalMessage(alarm.key()));
    std::size_t total = 0;
    {
        // The queue size is read under the lock. The reader is woken only after the lock is
        // released.
        std::lock_guard<std::mutex> lock(m_state.csToRead);
        m_state.ToReadQueue.push_back(std::move(message));
        total = m_state.ToReadQueue.size();
    }
    wakeForAnswer(m_state);
    if (!m_state.flClosing.load())
        m_log.fileOnly(LOG_ERROR, QStringLiteral("TClientTCPThread::MakeNetMessage PUT IN QUEUE total=%1").arg(total));
    return true;
}

// TypeNum in [1, TYPE_NETWORK) except 700, with kadrs, at least one parameter, and objects.
bool EquipCheck::pollableType(const ObjectType &type)
{
    return type.TypeNum >= 1 && type.TypeNum < TYPE_NETWORK && type.TypeNum != kUnpolledType && type.Kadrs &&
           type.Params && !type.Params->empty() && type.hasObjects();
}

// Walks the list from its start, so each call costs up to index steps; past the end it gives null.
ObjectTypePtr EquipCheck::typeAt(std::size_t index) const
{
    if (index >= m_model.ObjectTypeList.size())
        return nullptr;
    return *std::next(m_model.ObjectTypeList.begin(), std::ptrdiff_t(index));
}

bool EquipCheck::advanceType()
{
    if (++m_typeIndex < m_model.ObjectTypeList.size())
        return false;
    m_typeIndex = 0;
    return true;
}

void EquipCheck::poll()
{
    // The list may have shrunk since the last tick.
    if (m_typeIndex >= m_model.ObjectTypeList.size())
        m_typeIndex = 0;

    // Pass over at most ten types that cannot be polled.
    for (int steps = 0; steps < 10; ++steps) {
        const ObjectTypePtr type = typeAt(m_typeIndex);
        if (!type || pollableType(*type))
            break;
        if (closingStop(false))
            return;
        advanceType();
    }

    const ObjectTypePtr type = typeAt(m_typeIndex);
    if (!type || type->TypeNum < 1 || type->TypeNum >= TYPE_NETWORK || type->TypeNum == kUnpolledType || !type->Kadrs ||
        !type->Objects) {
        traceOut();
        return;
    }
    if (closingStop(false))
        return;

    // The object in hand belongs to this type only while the cursor stayed on it.
    if (m_hasPollObject && (m_pollType.lock() != type || !m_pollObject.lock()))
        m_hasPollObject = false;

    const EquipmntList &objects = *type->Objects;
    if (m_hasPollObject) {
        // Stepping past the last object drops it and moves to the next type, so this tick sends no
        // request.
        if (++m_objectIndex >= objects.size()) {
            m_hasPollObject = false;
            advanceType();
        }
    } else if (objects.empty()) {
        // The interval grows only when a type with an empty object list makes the cursor wrap:
        // 10000, 20000, up to 60000 ms, where the < check stops it.
        if (advanceType() && m_interval < kPollIntervalMaxMs)
            setInterval(m_interval + kPollIntervalStepMs);
    } else {
        m_objectIndex = 0;
        m_hasPollObject = true;
    }
    if (m_hasPollObject) {
        m_pollObject = objects[m_objectIndex];
        m_pollType = type;
    } else {
        m_pollObject.reset();
        m_pollType.reset();
    }

    if (!connectionTest())
        return;
    const EquipObjectPtr object = m_pollObject.lock();
    if (!m_state.flRegistered.load() || !m_hasPollObject || !object) {
        traceOut();
        return;
    }
    const EquipObjectPtr station = object->sttnPT.lock();
    // Only an object whose station exists, has non-zero Access, and carries neither a station
    // alarm nor a no-answer alarm is asked for its state.
    if (!station || station->Access == 0 || !StationAlarmAbsent(station.get()) || !NoAnswerAlarmAbsent(object.get())) {
        traceOut();
        return;
    }
    if (closingStop(false))
        return;
    sendStateRequest(*object);
    traceOut();
}

// Offsets 12 to 24 carry station, type, number and 0, which the log line shows as kadr 0.
void EquipCheck::sendStateRequest(const EquipObject &object)
{
    Control request = newRequest(m_state, TMI_OBJECT);
    request.setI32At(12, object.Station);
    request.setI32At(16, object.TypeEQ);
    request.setI32At(20, object.Number);
    request.setI32At(24, 0);

    QueueLink link;
    link.connected = [this] { return hooks.connectionUp ? hooks.connectionUp() : m_state.flConnected.load(); };
    // Starts a reconnect and reports failure at once, so queuing never waits on the GUI thread.
    link.reconnect = [this] {
        if (hooks.startReconnect)
            hooks.startReconnect();
        return false;
    };
    link.showQueueLength = hooks.showWriteCount;
    // A request the queue refused writes no command log line.
    if (!QueueRequest(m_state, request, link))
        return;

    if (m_state.flClosing.load())
        return;
    const EquipObjectPtr station = object.sttnPT.lock();
    const ObjectTypePtr type = object.myType.lock();
    const QString text = msgText(MsgId::sPrmCntrl) +
                         QStringLiteral("[%1 ID:%2 ] ").arg(request.code()).arg(request.id()) +
                         msgText(MsgId::sPrmState) +
                         QStringLiteral("Sttn[%1 : %2] Type[%3 : %4] #%5 kadr[%6]")
                             .arg(object.Station)
                             .arg(station ? station->Name : QString())
                             .arg(object.TypeEQ)
                             .arg(type ? type->Name : QString())
                             .arg(object.Number)
                             .arg(0);
    m_log.line(LOG_COMMAND, text);
}

// A station alarm's key uses the station's number as both its station and its object number, with
// type 0 and event 0. A null station counts as "not absent", so it is not polled.
bool EquipCheck::StationAlarmAbsent(const EquipObject *station) const
{
    if (!station)
        return false;
    return !m_alarms.contains(AlarmKey{station->Number, 0, station->Number, 0});
}

bool EquipCheck::NoAnswerAlarmAbsent(const EquipObject *object) const
{
    if (!object)
        return false;
    return !m_alarms.contains(AlarmKey{object->Station, object->TypeEQ, object->Number, kNoAnswerEvent});
}

// The hook wins; without it the kept map is used, and a panel never painted reads 0.
uint32_t EquipCheck::colour(StatusPanel panel) const
{
    if (hooks.panelColor)
        return hooks.panelColor(panel);
    const auto it = m_colours.find(panel);
    return it == m_colours.end() ? 0 : it->second;
}

void EquipCheck::paint(StatusPanel panel, uint32_t c)
{
    if (hooks.setPanelColor)
        hooks.setPanelColor(panel, c);
    else
        m_colours[panel] = c;
}

// Each call flips between the highlight colour and the normal panel colour, so one call per second
// gives a one-second blink.
void EquipCheck::blink(StatusPanel panel, uint32_t on)
{
    const uint32_t normal = colour(StatusPanel::StatusPnl);
    paint(panel, colour(panel) == normal ? on : normal);
}

void EquipCheck::statusTick()
{
    const uint32_t normal = colour(StatusPanel::StatusPnl);
    if (m_log.LogData.on.load() != 0) {
        blink(StatusPanel::LogPnl, kIndicatorYellow);
    } else {
        if (hooks.hideLogImg)
            hooks.hideLogImg();
        paint(StatusPanel::LogPnl, normal);
    }

    // TmiCheckTime counts status ticks, about seconds, against the telemetry timeout. Bit 2 of
    // StatusBlink follows the result.
    if (++m_state.TmiCheckTime > tmiTimeout()) {
        m_state.StatusBlink.fetch_or(2);
        blink(StatusPanel::StatusTmiPnl, kIndicatorYellow);
    } else {
        m_state.StatusBlink.fetch_and(~2);
        paint(StatusPanel::StatusTmiPnl, normal);
    }

    // Silence past 60 ticks sets bit 1 and blinks the server panel red.
    if (++m_state.ServerCheckTime > kServerSilenceSeconds) {
        m_state.StatusBlink.fetch_or(1);
        blink(StatusPanel::StatusServerPnl, kIndicatorRed);
    } else {
        paint(StatusPanel::StatusServerPnl, normal);
    }
    traceOut();
}

} // namespace duve
