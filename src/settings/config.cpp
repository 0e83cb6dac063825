/*
 * Holds the settings pages' fixed descriptions, the wait indicator's tick counting and the queuing
 * of administration requests. queueAndAwait and RequestLinkTable both set the caller's pending
 * Control and show the wait window through AwaitLink's callbacks. WaitIndicator::tick later
 * compares against that same pending request to decide whether a link request's answer is overdue.
 * RequestLinkTable queues directly under csToWrite without a reconnect, while queueAndAwait
 * reconnects when needed and hands off to QueueRequest.
 */
#include "settings/config.h"

#include "main/links.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <array>
#include <exception>
#include <mutex>

namespace duve {

namespace {

constexpr std::array<OperatorPageInfo, OPERATOR_PAGE_COUNT> kOperatorPages = {{
    {"TmiTab", "Телеметрия", true, false},
    {"SoundSheet", "Звук", true, false},
    {"ArhivSheet", "Архив", true, true},
    {"FiltrSheet", "Фильтр", true, false},
    {"LogSheet", "Протокол", false, false},
    {"CommndSheet", "Команды", true, true},
    {"MaskSheet", "Маска", true, false},
    {"ColorSheet", "Палитра", true, false},
}};

constexpr std::array<AdminPageInfo, ADMIN_PAGE_COUNT> kAdminPages = {{
    {"UserSheet", "Пользователи", true},
    {"ChannelsSheet", "Тракты", true},
    {"ScriptsSht", "Циклограммы", false},
}};

} // namespace

const OperatorPageInfo &operatorPageInfo(int page)
{
    // at() throws std::out_of_range for a page outside the table.
    return kOperatorPages.at(std::size_t(page));
}

const AdminPageInfo &adminPageInfo(int page)
{
    return kAdminPages.at(std::size_t(page));
}

QString waitFrameName(int frame)
{
    return QStringLiteral("WAIT_%1").arg(frame);
}

void WaitIndicator::start(int32_t requestCode)
{
    // Every wait counts its own ticks, so a link request never inherits an earlier wait's.
    m_running = true;
    m_frame = 1;
    m_ticks = 0;
    m_code = requestCode;
}

void WaitIndicator::stop()
{
    m_running = false;
    m_code = 0;
}

int32_t WaitIndicator::tick(const Control &pending)
{
    if (!m_running)
        return 0;
    // Frames cycle 1 to 8, and 8 is followed by 1.
    m_frame = m_frame >= kFrames ? 1 : m_frame + 1;
    ++m_ticks;
    // The test is equality, so only the 300th tick can report; later ticks return 0 while the wait
    // keeps running.
    if (m_ticks != kTimeoutTicks)
        return 0;
    // Only the wait that the link request started reports its time-out, and only while that
    // request is still the pending one.
    if ((m_code == ADD_LINE || m_code == DEL_LINE) && pending.code() == m_code)
        return m_code;
    return 0;
}

AwaitResult queueAndAwait(TransportState &state, Control &pending, const AwaitLink &link, const QString &text)
{
    // The caller's connected test is preferred; without it, the transport's flag decides.
    const bool up = link.queue.connected ? link.queue.connected() : state.flConnected.load();
    if (!up) {
        if (!link.queue.reconnect || !link.queue.reconnect())
            return AwaitResult::NotReconnected;
        // The reconnect registered anew.
        pending.setSessionId(state.SessionID);
    }
    if (link.clientThread && !link.clientThread())
        return AwaitResult::NoClientThread;
    // The copy's connected test always answers true, so QueueRequest sees the link as up after the
    // check and reconnect above.
    QueueLink direct = link.queue;
    direct.connected = [] { return true; };
    QueueRequest(state, pending, direct);
    if (link.showWaiting)
        link.showWaiting(pending, text);
    return AwaitResult::Queued;
}

void RequestLinkTable(TransportState &state, Log &log, Control &pending, const AwaitLink &link)
{
    try {
        // pending is replaced before queuing, so the wait window and tick compare against this
        // request.
        pending = newRequest(state, GET_LINES_TABLE);
        {
            std::lock_guard<std::mutex> guard(state.csToWrite);
            // Both lists take the request in one locked step, and requestQueued runs after the
            // lock is released.
            state.AwaitList.push_back(pending);
            state.ToWriteQueue.push_back(pending);
        }
        state.requestQueued();
        const QString text =
            msgText(MsgId::sCfgCnlGet) + QStringLiteral(" [ID:") + QString::number(pending.id()) + QLatin1Char(']');
        if (link.showWaiting)
            link.showWaiting(pending, text);
        // While the program is closing, the request is still queued but not logged.
        if (!state.flClosing)
            log.line(LOG_COMMAND, text);
    } catch (...) {
        // Ends without a message; the page stays usable.
    }
}

} // namespace duve
