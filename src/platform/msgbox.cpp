/*
 * Routes every message box through one mutex-guarded state: a queue of preset answers, an optional
 * handler and a log of every request. show() and ask() record the request, then answer from the
 * queue first, then through a callback, else with IDYES for yes/no sets and IDOK otherwise; ask()
 * calls its window callback only when a handler is installed. showDetached() posts the handler
 * call to the application thread instead of waiting.
 */
#include "platform/msgbox.h"

#include <QCoreApplication>
#include <QList>
#include <QThread>
#include <deque>
#include <mutex>

namespace duve {

namespace {
std::mutex g_boxLock;
MessageBoxSeam::Handler g_handler;
std::deque<int> g_answers;
QList<MsgRequest> g_shown;
} // namespace

int MessageBoxSeam::show(const MsgRequest &request)
{
    Handler handler;
    {
        std::lock_guard<std::mutex> guard(g_boxLock);
        g_shown.append(request);
        // The answer is popped in the same locked step that records the request, so two threads
        // can never take the same queued answer.
        if (!g_answers.empty()) {
            const int a = g_answers.front();
            g_answers.pop_front();
            return a;
        }
        handler = g_handler;
    }
    // The handler runs with the lock released, so it may block for long or show further boxes
    // through this seam.
    if (handler)
        return handler(request);
    return (request.buttons == MB_YESNO || request.buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
}

int MessageBoxSeam::show(const QString &text, const QString &caption, int buttons, MsgIcon icon)
{
    MsgRequest r;
    r.text = text;
    r.caption = caption;
    r.buttons = buttons;
    r.icon = icon;
    return show(r);
}

void MessageBoxSeam::showDetached(const MsgRequest &request)
{
    QCoreApplication *app = QCoreApplication::instance();
    // With no application, or already on the GUI thread, the box goes through show(), which also
    // consumes a queued answer; only the posting path below leaves the queue untouched.
    if (!app || QThread::currentThread() == app->thread()) {
        show(request);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(g_boxLock);
        g_shown.append(request);
    }
    // The request is captured by value because the caller may return first; the handler is read
    // when the queued call runs, and with none installed nothing is shown.
    QMetaObject::invokeMethod(
        app,
        [request] {
            Handler handler;
            {
                std::lock_guard<std::mutex> guard(g_boxLock);
                handler = g_handler;
            }
            if (handler)
                handler(request);
        },
        Qt::QueuedConnection);
}

int MessageBoxSeam::ask(const MsgRequest &request, const Handler &window)
{
    bool program = false;
    {
        std::lock_guard<std::mutex> guard(g_boxLock);
        g_shown.append(request);
        if (!g_answers.empty()) {
            const int a = g_answers.front();
            g_answers.pop_front();
            return a;
        }
        program = bool(g_handler);
    }
    if (program && window)
        return window(request);
    return (request.buttons == MB_YESNO || request.buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
}

void MessageBoxSeam::setHandler(Handler handler)
{
    std::lock_guard<std::mutex> guard(g_boxLock);
    g_handler = std::move(handler);
}

void MessageBoxSeam::setNextAnswer(int answer)
{
    std::lock_guard<std::mutex> guard(g_boxLock);
    g_answers.push_back(answer);
}

QList<MsgRequest> MessageBoxSeam::shown()
{
    std::lock_guard<std::mutex> guard(g_boxLock);
    return g_shown;
}

void MessageBoxSeam::reset()
{
    std::lock_guard<std::mutex> guard(g_boxLock);
    g_answers.clear();
    g_shown.clear();
}

} // namespace duve
