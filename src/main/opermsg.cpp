/*
 * Takes operator messages from the dispatcher and adds each to the alarm window's server list
 * through the hooks. When the operator does not already see that list, the text is queued and a
 * notice is posted to the main window. The main window then either calls showNotices, which keeps
 * at most one box open and folds the queued texts into a count, or takeNotice, which hands texts
 * out oldest first.
 */
#include "main/opermsg.h"

#include "main/resultbox.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/state.h"

namespace duve {

OperatorMessages::OperatorMessages(ReplyDispatcher &dispatcher, QPointer<QObject> mainWindow)
    : m_dispatcher(dispatcher), m_mainWindow(std::move(mainWindow))
{}

void OperatorMessages::install()
{
    using Route = ReplyDispatcher::Route;
    m_dispatcher.setRoute(OPERATOR_MESSAGE, Route{[this](Reply &r) { ReceiveOperatorMessage(r); }, kOperatorTextOffset,
                                                  true, QStringLiteral("OPERATOR_MESSAGE")});
}

void OperatorMessages::ReceiveOperatorMessage(const Reply &reply)
{
    // A failed or short message is dropped; its text starts at byte 16.
    if (reply.head.result != 0 || reply.size < kOperatorTextOffset)
        return;
    QString time;
    if (hooks.makeTimeText)
        hooks.makeTimeText(reply.i32(kOperatorTimeOffset), time);
    // The server decides the length: the text ends at its zero or at the message's end, whichever
    // comes first.
    const QString text = reply.text(kOperatorTextOffset, kOperatorTextBytes);
    // No notice is queued when the row could not be added or when the server tab already shows it.
    if (!hooks.addServerMessage || !hooks.addServerMessage(time, text))
        return;
    if (hooks.serverTabShown && hooks.serverTabShown())
        return;
    m_notices.push_back(text);
    if (PostMessage(m_mainWindow, WM_CNTRLEQ_RECEIVE, kOperatorMessageNotice, 0))
        return;
    // A notice that could not be posted is taken back, so the queue holds one text per posted
    // notice.
    m_notices.pop_back();
    if (!m_dispatcher.state().flClosing.load())
        m_dispatcher.log().line(LOG_ERROR, QStringLiteral("TMainFrm::ReadTimerTimer >> OPERATOR_MESSAGE PostMessage "
                                                          "WM_CNTRLEQ_RECEIVE, LastError: ") +
                                               QString::number(GetLastError()));
    SetLastError(0);
}

void OperatorMessages::showNotices()
{
    // A call made while a box is open returns at once; the guard below clears m_boxOpen on every
    // way out, including a throwing box.
    if (m_boxOpen)
        return;
    m_boxOpen = true;
    struct Closed
    {
        bool &open;
        ~Closed() { open = false; }
    } closed{m_boxOpen};
    // Texts queued while a box was open make the loop show one more box after it closes.
    while (!m_notices.empty()) {
        const QString text = std::move(m_notices.front());
        m_notices.pop_front();
        // The others are in the server list already: the box counts them instead of queuing a
        // box for each.
        const std::size_t waiting = m_notices.size();
        m_notices.clear();
        MessageBoxSeam::show(operatorMessageBox(text, waiting));
        if (m_dispatcher.state().flClosing.load())
            return;
    }
}

std::optional<QString> OperatorMessages::takeNotice()
{
    if (m_notices.empty())
        return std::nullopt;
    QString text = std::move(m_notices.front());
    m_notices.pop_front();
    return text;
}

} // namespace duve
