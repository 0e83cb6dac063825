#pragma once
// Posted window messages: the worker threads reach windows only through these. A message is a
// QEvent whose type is the message number, carrying two integer arguments.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>

namespace duve {

enum WindowMessage : int {
    WM_USER = 1024,
    WM_BLOCK_RECEIVE = 1025,
    WM_TMI_RECEIVE = 1027,
    WM_USER_REGISTERTN = 1028,
    WM_CNTRLEQ_RECEIVE = 1029,
    WM_ALARM_STATUS = 1030,
    WM_SOCK_ERROR = 1031,
    WM_PROPLOAD_END = 1039,
    WM_TOOLS_UPDATE = 1044,
    WM_FORM_LOADED = 1045,
    WM_FORM_SAVED = 1046,
    WM_UPDATE_SCRPTS = 1047,
    WM_UPDATE_SCR_NOTE = 1048,
    WM_PREVIEW_UPDATE = 1052,
    WM_ARHIV_GRAPH = 1053,
    WM_TTICKET_CREATE = 1054,
    WM_TTICKET_CLEAR = 1055,
    WM_TTICKET_UPDATE = 1056,
    WM_MAP_ZOOM_IN = 1057,
    WM_MAP_ZOOM_OUT = 1058,
};

// The name of a window message for log lines ("WM_SOCK_ERROR"), or its number as text.
QString windowMessageName(int msg);

class WindowMessageEvent : public QEvent
{
public:
    WindowMessageEvent(int msg, qintptr wParam, qintptr lParam)
        : QEvent(static_cast<QEvent::Type>(msg)), m_wParam(wParam), m_lParam(lParam)
    {
    }
    int message() const { return static_cast<int>(type()); }
    qintptr wParam() const { return m_wParam; }
    qintptr lParam() const { return m_lParam; }

private:
    qintptr m_wParam;
    qintptr m_lParam;
};

// Error numbers of the posting layer, as the system's last-error value.
constexpr int ERROR_INVALID_WINDOW_HANDLE = 1400;

// Posts a message to the target's event queue; safe from any thread. Returns false and sets the
// last error when the target is gone.
bool PostMessage(const QPointer<QObject> &target, int msg, qintptr wParam = 0, qintptr lParam = 0);

// The last error of the calling thread, as the posting layer left it.
int GetLastError();
void SetLastError(int error);

} // namespace duve
