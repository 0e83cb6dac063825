/*
 * Names window messages for log lines and delivers them to a QObject as queued events. Each thread
 * keeps its own last-error value, which PostMessage sets when the target object is gone.
 * GetLastError and SetLastError read and write that value.
 */
#include "platform/winmsg.h"

#include <QCoreApplication>

namespace duve {

namespace {
// thread_local keeps each thread's error apart, so a failed post on one thread is not seen as
// another thread's error.
thread_local int t_lastError = 0;
}

// Numbers without a case come back as decimal text, so WM_USER (1024) gives "1024".
QString windowMessageName(int msg)
{
    switch (msg) {
    case WM_BLOCK_RECEIVE: return QStringLiteral("WM_BLOCK_RECEIVE");
    case WM_TMI_RECEIVE: return QStringLiteral("WM_TMI_RECEIVE");
    case WM_USER_REGISTERTN: return QStringLiteral("WM_USER_REGISTERTN");
    case WM_CNTRLEQ_RECEIVE: return QStringLiteral("WM_CNTRLEQ_RECEIVE");
    case WM_ALARM_STATUS: return QStringLiteral("WM_ALARM_STATUS");
    case WM_SOCK_ERROR: return QStringLiteral("WM_SOCK_ERROR");
    case WM_PROPLOAD_END: return QStringLiteral("WM_PROPLOAD_END");
    case WM_TOOLS_UPDATE: return QStringLiteral("WM_TOOLS_UPDATE");
    case WM_FORM_LOADED: return QStringLiteral("WM_FORM_LOADED");
    case WM_FORM_SAVED: return QStringLiteral("WM_FORM_SAVED");
    case WM_UPDATE_SCRPTS: return QStringLiteral("WM_UPDATE_SCRPTS");
    case WM_UPDATE_SCR_NOTE: return QStringLiteral("WM_UPDATE_SCR_NOTE");
    case WM_PREVIEW_UPDATE: return QStringLiteral("WM_PREVIEW_UPDATE");
    case WM_ARHIV_GRAPH: return QStringLiteral("WM_ARHIV_GRAPH");
    case WM_TTICKET_CREATE: return QStringLiteral("WM_TTICKET_CREATE");
    case WM_TTICKET_CLEAR: return QStringLiteral("WM_TTICKET_CLEAR");
    case WM_TTICKET_UPDATE: return QStringLiteral("WM_TTICKET_UPDATE");
    case WM_MAP_ZOOM_IN: return QStringLiteral("WM_MAP_ZOOM_IN");
    case WM_MAP_ZOOM_OUT: return QStringLiteral("WM_MAP_ZOOM_OUT");
    default: return QString::number(msg);
    }
}

// A QPointer turns null once its object is destroyed, which is how a vanished target is detected.
// A successful post leaves the last error as it was.
bool PostMessage(const QPointer<QObject> &target, int msg, qintptr wParam, qintptr lParam)
{
    QObject *receiver = target.data();
    if (!receiver) {
        t_lastError = ERROR_INVALID_WINDOW_HANDLE;
        return false;
    }
    // The event is handed to Qt's queue and is delivered later on the receiver's thread.
    QCoreApplication::postEvent(receiver, new WindowMessageEvent(msg, wParam, lParam));
    return true;
}

int GetLastError()
{
    return t_lastError;
}

void SetLastError(int error)
{
    t_lastError = error;
}

} // namespace duve
