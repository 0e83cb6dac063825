/*
 * Dispatches received messages one tick at a time. Each ReadTimerTimer tick first runs work that
 * earlier answers left, then calls readOne until the queue empties, a budget runs out or new left
 * work appears. readOne holds the flReading guard, calls takeAndDispatch and always ends in
 * finalStep. takeAndDispatch pops one message, updates the panels, matches it against AwaitList,
 * lists it, drops unrequested or short messages and routes the rest to the alarm table hook, the
 * telemetry hook or the routing table. A matched entry leaves AwaitList through eraseEntry unless
 * a handler sets endTick.
 */
#include "main/dispatch.h"

#include "main/names.h"
#include "platform/clock.h"
#include "platform/cp1251.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace duve {

// Worked thresholds: 100 left is still normal, 101 to 299 are yellow, 300 and more are red.
ReadQueueState readQueueState(std::size_t left)
{
    if (left <= 100)
        return ReadQueueNormal;
    if (left < 300)
        return ReadQueueYellow;
    return ReadQueueRed;
}

bool dropsUnrequested(int code)
{
    // Only codes 1, 17, 18 and 19 pass when unrequested, so an unmatched code 5 is dropped and an
    // unmatched code 17 kept; codes of 100 and above are never dropped by this test.
    return code < kTelemetryCodes && code != 1 && code != 17 && code != 18 && code != 19;
}

QString Reply::text(int offset, int maxBytes) const
{
    // Bad offsets or a non-positive width give an empty string; otherwise the width is clipped to
    // the bytes left, e.g. size 40, offset 30 and maxBytes 255 read 10 bytes.
    if (offset < 0 || offset >= size || maxBytes <= 0)
        return QString();
    return getFixedField(data + offset, std::size_t(std::min(maxBytes, size - offset)));
}

void Reply::eraseMatch()
{
    // A Reply that no tick filled has no dispatcher, so nothing happens.
    if (m_dispatcher)
        m_dispatcher->eraseEntry(*this);
}

// The state of one step, shared by takeAndDispatch and finalStep: message owns the buffer that
// reply.data points into, so it must outlive every handler call.
struct ReplyDispatcher::Tick
{
    FROM_NET message;
    Reply reply;
    bool dropped = false;
    bool taken = false; // a message left the queue in this step
};

ReplyDispatcher::ReplyDispatcher(TransportState &state, Log &log, TmiPacketList &packets)
    : m_state(state), m_log(log), m_packets(packets)
{}

void ReplyDispatcher::setRoute(int code, Route route)
{
    // Codes outside 0..73 are ignored without notice; a minimum below the header size is raised to
    // it, so a routed handler can always read the header.
    if (code < 0 || code > kLastRoutedCode)
        return;
    if (route.minSize < NetMessageHeader::kSize)
        route.minSize = NetMessageHeader::kSize;
    m_routes[std::size_t(code)] = std::move(route);
}

const ReplyDispatcher::Route &ReplyDispatcher::route(int code) const
{
    // Unknown codes get a shared empty Route, so callers can test its handle without checking the
    // range.
    static const Route none;
    if (code < 0 || code > kLastRoutedCode)
        return none;
    return m_routes[std::size_t(code)];
}

bool ReplyDispatcher::fileWanted(int categoryBit) const
{
    // Checked before a line is made: a tick with an empty queue must stay cheap.
    return !m_state.flClosing.load() && m_log.LogData.on.load() != 0 && m_log.LogData.fileOpen.load() &&
           (m_log.LogData.categories.load() & (1 << categoryBit)) != 0;
}

void ReplyDispatcher::trace(int categoryBit, const QString &text)
{
    if (fileWanted(categoryBit))
        m_log.fileOnly(categoryBit, text);
}

void ReplyDispatcher::eraseEntry(Reply &reply)
{
    // Does nothing when no entry matched or it was already erased; clearing m_entry below makes a
    // second call a no-op.
    if (!reply.m_entry)
        return;
    {
        // Found again by address and contents: a nested tick may have erased it meanwhile, and
        // the list never hands out a stale iterator this way.
        std::lock_guard<std::mutex> lock(m_state.csToWrite);
        for (auto it = m_state.AwaitList.begin(); it != m_state.AwaitList.end(); ++it) {
            if (&*it == reply.m_entry && it->bytes == reply.pending->bytes) {
                m_state.AwaitList.erase(it);
                break;
            }
        }
    }
    reply.m_entry = nullptr;
}

void ReplyDispatcher::continueLater(Continuation work)
{
    // Empty callables are ignored; laterWorkQueued runs only after the work is queued, so a woken
    // tick finds it.
    if (!work)
        return;
    m_later.push_back(std::move(work));
    if (laterWorkQueued)
        laterWorkQueued();
}

bool ReplyDispatcher::runLaterWork()
{
    if (m_later.empty())
        return false;
    // On close, left work is thrown away without running.
    if (m_state.flClosing.load()) {
        m_later.clear();
        return false;
    }
    // Left work that shows a modal box must not be run again by the box's own ticks.
    if (m_inLaterWork)
        return true;
    m_inLaterWork = true;
    // The budget goes by reference: each continuation subtracts what it spent, and one that
    // returns false keeps its place at the front for the next tick.
    int budget = workBudget;
    while (!m_later.empty() && budget > 0) {
        Continuation work = m_later.front();
        bool done = true;
        try {
            // An exception counts as finished: done stays true, so the work is logged and popped
            // and cannot block the queue.
            done = work(budget);
        } catch (const std::exception &e) {
            m_log.line(LOG_ERROR,
                       QStringLiteral("TMainFrm::ReadTimerTimer >> Read Data : ") + QString::fromLocal8Bit(e.what()));
        } catch (...) {
            m_log.line(LOG_ERROR, QStringLiteral("TMainFrm::ReadTimerTimer > Total TRY catch..."));
        }
        if (!done)
            break;
        m_later.pop_front();
    }
    m_inLaterWork = false;
    // Spent units are recorded, e.g. with workBudget 2000 and 1500 left, maxTickWork becomes at
    // least 500.
    maxTickWork = std::max(maxTickWork, workBudget - budget);
    return !m_later.empty();
}

bool ReplyDispatcher::idle() const
{
    // Not idle while left work waits or a handler holds flReading, even when the queue is empty.
    if (!m_later.empty() || flReading != 0)
        return false;
    std::lock_guard<std::mutex> lock(m_state.csToRead);
    return m_state.ToReadQueue.empty();
}

void ReplyDispatcher::ReadTimerTimer()
{
    // Work an answer left comes first and may take the whole tick.
    if (runLaterWork())
        return;
    // One step, then further steps while messages wait and the tick's budget lasts: a burst drains
    // at the speed of the handlers, yet the window gets the rest of every 20 ms.
    const std::int64_t started = Clock::current()->ticksMs();
    int taken = 0;
    while (readOne()) {
        maxTickMessages = std::max(maxTickMessages, ++taken);
        if (!m_later.empty()) {
            // The answer just taken left work: its first share belongs to this tick.
            runLaterWork();
            break;
        }
        // Tested only after a message is taken, so a tick takes at least one waiting message; with
        // readBudgetMs 0 the time test ends the loop after the first.
        if (m_state.flClosing.load() || Clock::current()->ticksMs() - started >= readBudgetMs ||
            taken >= readBudgetMessages)
            break;
        std::lock_guard<std::mutex> lock(m_state.csToRead);
        if (m_state.ToReadQueue.empty())
            break;
    }
}

bool ReplyDispatcher::readOne()
{
    trace(LOG_STACK, QStringLiteral("TMainFrm::ReadTimer GO INTO..."));
    // While closing, the timer is stopped instead of a message being taken.
    if (m_state.flClosing.load()) {
        if (panels.stopReadTimer)
            panels.stopReadTimer();
        return false;
    }
    // Every busy call is counted; the fourth in a row clears both the guard and the count, so the
    // following tick can take a message.
    if (flReading != 0) {
        ++ReadBusyCount;
        const QString line =
            QStringLiteral("*** ReadTimerTimer: flReading is not false : ") + QString::number(ReadBusyCount);
        if (ReadBusyCount > 3) {
            // A handler inside a modal box has held the guard for four ticks: let the queue move.
            ReadBusyCount = 0;
            flReading = 0;
        }
        m_log.line(LOG_ERROR, line);
        return false;
    }

    Tick tick;
    // Standard exceptions from the step are logged by the inner handler and anything else by the
    // outer one; the return value tells ReadTimerTimer's loop whether a message left the queue.
    try {
        try {
            takeAndDispatch(tick);
        } catch (const std::exception &e) {
            m_log.line(LOG_ERROR,
                       QStringLiteral("TMainFrm::ReadTimerTimer >> Read Data : ") + QString::fromLocal8Bit(e.what()));
            trace(LOG_PACKET_END, QStringLiteral("*** ReadTimer Quit."));
        }
    } catch (const std::exception &e) {
        m_log.line(LOG_ERROR,
                   QStringLiteral("TMainFrm::ReadTimerTimer > Total TRY catch : ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        m_log.line(LOG_ERROR, QStringLiteral("TMainFrm::ReadTimerTimer > Total TRY catch..."));
    }
    // Runs after any exception, so the guard never stays set by a failed step.
    finalStep(tick);
    return tick.taken;
}

void ReplyDispatcher::finalStep(Tick &tick)
{
    try {
        flReading = 0;
        // The buffer is still set when the step returned early: dropped, closing, endTick, an
        // unguarded handler's exception, or telemetry before start-up.
        if (tick.message.buffer) {
            tick.message.buffer.reset();
            trace(LOG_PACKET_END, QStringLiteral("*** ReadTimer Finally buffer cleared."));
        }
        trace(LOG_PACKET_END, QStringLiteral("*** ReadTimer Finally Quit."));
        trace(LOG_STACK, QStringLiteral("TMainFrm::ReadTimer GO OUT..."));
    } catch (...) {
        flReading = 0;
        m_log.fileOnly(LOG_ERROR, QStringLiteral("*** ReadTimer Finally error..."));
    }
}

void ReplyDispatcher::takeAndDispatch(Tick &tick)
{
    bool empty;
    {
        std::lock_guard<std::mutex> lock(m_state.csToRead);
        empty = m_state.ToReadQueue.empty();
    }
    // The count shows 0 and the colour returns to normal only if it had changed; the guard is not
    // set for an empty queue.
    if (empty) {
        if (panels.showReadCount)
            panels.showReadCount(QStringLiteral("0"));
        if (readPanelTag != ReadQueueNormal) {
            readPanelTag = ReadQueueNormal;
            if (panels.setReadColors)
                panels.setReadColors(ReadQueueNormal);
        }
        trace(LOG_PACKET_END, QStringLiteral("*** ReadTimer Quit."));
        return;
    }

    // The guard is set before the pop, so a nested tick started from a handler finds it held.
    ReadBusyCount = 0;
    flReading = 1;
    std::size_t left;
    {
        std::lock_guard<std::mutex> lock(m_state.csToRead);
        // Checked again, since the queue may have changed between the two locked scopes.
        if (m_state.ToReadQueue.empty())
            return;
        tick.message = std::move(m_state.ToReadQueue.front());
        m_state.ToReadQueue.pop_front();
        // Set as soon as the message leaves the queue, even if it is later found malformed or
        // dropped.
        tick.taken = true;
        left = m_state.ToReadQueue.size();
    }

    if (panels.showReadCount)
        panels.showReadCount(QString::number(left));
    // Colours change only on a change of state, e.g. left falling from 150 to 90 switches yellow
    // to normal once.
    const ReadQueueState queueState = readQueueState(left);
    if (queueState != readPanelTag) {
        readPanelTag = queueState;
        if (panels.setReadColors)
            panels.setReadColors(queueState);
    }
    if (panels.showWriteCount) {
        std::size_t writing;
        {
            std::lock_guard<std::mutex> lock(m_state.csToWrite);
            writing = m_state.ToWriteQueue.size();
        }
        panels.showWriteCount(QString::number(writing));
    }

    Reply &reply = tick.reply;
    // A null or empty buffer is logged and skipped, unmatched and unlisted.
    if (!tick.message.buffer || tick.message.size <= 0) {
        m_log.line(LOG_ERROR, QStringLiteral("*** ReadTimerTimer: Bad Read Pointer fromNet.buffer ***"));
        trace(LOG_PACKET_END, QStringLiteral("*** ReadTimer Quit."));
        return;
    }
    reply.m_dispatcher = this;
    reply.data = tick.message.buffer.get();
    reply.size = tick.message.size;

    // A head cut short is read as far as it goes; such a message is listed and dropped.
    const bool headComplete = NetMessageHeader::decode(reply.data, std::size_t(reply.size), reply.head);
    // The bytes that exist are copied into a zeroed header-sized array, so decoding never reads
    // past the message.
    if (!headComplete) {
        uint8_t head[NetMessageHeader::kSize] = {};
        std::memcpy(head, reply.data, std::size_t(reply.size));
        NetMessageHeader::decode(head, sizeof head, reply.head);
    }
    const int code = reply.head.code;

    // Only a complete header is matched: the first entry with the same code and id is copied into
    // pending and its address kept in m_entry.
    if (headComplete) {
        std::lock_guard<std::mutex> lock(m_state.csToWrite);
        for (const Control &entry : m_state.AwaitList) {
            if (entry.code() == code && entry.id() == reply.head.id) {
                reply.pending = entry;
                reply.m_entry = &entry;
                break;
            }
        }
    }
    if (reply.matched() && panels.hideWaitingFor)
        panels.hideWaitingFor(code);
    // Closing here ends the step before listing, with the entry still pending.
    if (m_state.flClosing.load())
        return;

    // Alarm tables need alarmTableMinSize, telemetry tmiMinSize and other codes their route's
    // minSize, never less than the header; code 80 has only the default Route, so the header alone
    // is enough.
    int needed;
    if (code == kAlarmTableCode)
        needed = alarmTableMinSize;
    else if (code >= kTelemetryCodes)
        needed = tmiMinSize;
    else
        needed = route(code).minSize;
    const bool tooShort = reply.size < std::max(needed, int(NetMessageHeader::kSize));

    QString line = QStringLiteral("Получены данные с типом [%1] кадр[%2] ИД[%3] длина=%4")
                       .arg(code)
                       .arg(reply.head.frame)
                       .arg(reply.head.id)
                       .arg(reply.size);
    if (reply.matched())
        line += QStringLiteral(" по запросу пользователя");
    // A matched but short answer is dropped too, and since the tail is skipped its entry stays in
    // AwaitList.
    tick.dropped = (!reply.matched() && dropsUnrequested(code)) || tooShort;
    if (tick.dropped)
        line += QStringLiteral(" БУДУТ ОТБРОШЕНЫ");
    m_packets.PutTmiInTable(line);
    trace(LOG_PACKET, line);

    if (tick.dropped) {
        if (tooShort)
            trace(LOG_SIZE_ERROR, QStringLiteral("*** ReadTimerTimer: Short packet [%1] length=%2, needs %3")
                                      .arg(code)
                                      .arg(reply.size)
                                      .arg(std::max(needed, int(NetMessageHeader::kSize))));
        trace(LOG_PACKET_END, QStringLiteral("*** ReadTimer Quit."));
        return;
    }
    if (m_state.flClosing.load())
        return;

    const QString answer = msgText(MsgId::sPacketRecv) + MakeCommandName(code) + MakeResultText(reply.head.result, -1);
    m_packets.PutTmiInTable(answer);
    trace(LOG_ANSWER, answer);

    // The entry leaves AwaitList before the hook runs; flAlarmTable is set only if the hook
    // returns normally.
    if (code == kAlarmTableCode) {
        try {
            eraseEntry(reply);
            reply.pending.reset();
            if (ReceiveAlarmTable)
                ReceiveAlarmTable(reply.data, reply.size);
            m_state.flAlarmTable = true;
        } catch (const std::exception &e) {
            m_log.line(LOG_ERROR, QStringLiteral("TMainFrm::ReadTimerTimer >> Read AlarmTable : ") +
                                      QString::fromLocal8Bit(e.what()));
        }
    } else if (code >= kTelemetryCodes) {
        if (!m_state.flLoaded.load())
            return; // not handled before the start-up is done; the entry stays pending
        routeTelemetry(tick);
    } else {
        routeSlot(tick);
        // A handler that sets endTick skips the tail: its entry stays pending and finalStep frees
        // the buffer.
        if (reply.endTick)
            return;
    }

    // Tail: the answered request leaves the pending list, the message is freed.
    if (reply.m_entry)
        eraseEntry(reply);
    tick.message.buffer.reset();
    trace(LOG_PACKET_END, QStringLiteral("*** ReadTimer Quit."));
}

void ReplyDispatcher::routeTelemetry(Tick &tick)
{
    Reply &reply = tick.reply;
    try {
        // The 2 bit asks for an indicator reset; it is cleared after the reset, so one telemetry
        // message handles it.
        if (m_state.StatusBlink.load() & 2) {
            if (panels.resetTmiIndicator)
                panels.resetTmiIndicator();
            m_state.StatusBlink.fetch_and(~2);
        }
        if (ReceiveTmiData)
            ReceiveTmiData(reply.data, reply.size);
        // Only frame 0 of a matched answer is handled here and only a nonzero result notifies
        // windows; later frames are still erased by the tail.
        if (reply.head.frame == 0 && reply.matched()) {
            if (reply.head.result != 0 && paramWindowsShowing) {
                const Control &request = *reply.pending;
                const int station = request.i32At(12);
                const int type = request.i32At(16);
                const int number = request.i32At(20);
                // The low 16 bits of station go above those of number, e.g. station 3 and number 7
                // give 0x00030007.
                const qintptr lParam = qintptr((uint32_t(station & 0xFFFF) << 16) | uint32_t(number & 0xFFFF));
                for (const QPointer<QObject> &window : paramWindowsShowing(type, station, number)) {
                    if (!PostMessage(window, WM_TMI_RECEIVE, type, lParam)) {
                        m_log.line(
                            LOG_ERROR,
                            QStringLiteral("TMainFrm::ReadTimerTimer >> PostMessage WM_TMI_RECEIVE, LastError: ") +
                                QString::number(GetLastError()));
                        // Reset after logging, so the next failure reports its own error code.
                        SetLastError(0);
                    }
                }
            }
            eraseEntry(reply);
            reply.pending.reset();
        }
    } catch (...) {
        // Any exception from the hook or the posting is logged, and the tail still erases the
        // entry.
        m_log.line(LOG_ERROR, QStringLiteral("TMainFrm::ReadTimerTimer >> Чтение ТМИ..."));
    }
}

void ReplyDispatcher::routeSlot(Tick &tick)
{
    Reply &reply = tick.reply;
    const Route &slot = route(reply.head.code);
    // A code with no handler still reaches the tail, which erases its entry and frees the message.
    if (!slot.handle)
        return;
    // An unguarded handler's exception escapes to readOne, which logs it and skips the tail,
    // leaving the entry pending.
    if (!slot.guarded) {
        slot.handle(reply);
        return;
    }
    try {
        slot.handle(reply);
    } catch (const std::exception &e) {
        // Logged rather than swallowed, so a failing answer handler leaves a trace.
        m_log.line(LOG_ERROR, QStringLiteral("Error TMainFrm::ReadTimerTimer >> ") + slot.name + QStringLiteral(": ") +
                                  QString::fromLocal8Bit(e.what()));
    } catch (...) {
        m_log.line(LOG_ERROR, QStringLiteral("Error TMainFrm::ReadTimerTimer >> ") + slot.name + QStringLiteral("..."));
    }
}

} // namespace duve
