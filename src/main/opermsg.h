#pragma once
// Operator messages: texts the server sends on its own (OPERATOR_MESSAGE, 19) go to the alarm
// window's server list, and the main window is told so that the operator sees them at once.

#include "main/dispatch.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

namespace duve {

constexpr int32_t OPERATOR_MESSAGE = 19;

// The message: result at 8, time at 12 (seconds since 1970 UTC), a zero-terminated text from 16 to
// the end.
constexpr int kOperatorTimeOffset = 12;
constexpr int kOperatorTextOffset = 16;
// A longer text is cut here: the box and the list show a screenful, not a file.
constexpr int kOperatorTextBytes = 4096;

struct OperatorMessageHooks
{
    // TAlarmFrm::addServerMessage; false when there is no alarm window to take the row.
    std::function<bool(const QString &time, const QString &text)> addServerMessage;
    // Whether the alarm window shows its server tab (then the operator already sees the row).
    std::function<bool()> serverTabShown;
    // MakeTimeText in the current display mode; false when the time cannot be converted.
    std::function<bool(int64_t time, QString &text)> makeTimeText;
};

class OperatorMessages
{
public:
    OperatorMessages(ReplyDispatcher &dispatcher, QPointer<QObject> mainWindow);

    // Fills the route of code 19.
    void install();

    OperatorMessageHooks hooks;

    void ReceiveOperatorMessage(const Reply &reply);

    // The text of the oldest message whose notice the main window has not shown yet; one per
    // WM_CNTRLEQ_RECEIVE (20, 0) posted.
    std::optional<QString> takeNotice();

    // The main window's handling of WM_CNTRLEQ_RECEIVE (20, 0): at most one box for operator
    // messages is open at a time. While it is open, messages arriving meanwhile are only listed;
    // when it closes the oldest of them is shown, the box saying how many more wait in the list.
    // A flood of messages therefore never stacks boxes, however many notices were posted.
    void showNotices();
    bool boxOpen() const { return m_boxOpen; }

private:
    ReplyDispatcher &m_dispatcher;
    QPointer<QObject> m_mainWindow;
    std::deque<QString> m_notices;
    bool m_boxOpen = false;
};

} // namespace duve
