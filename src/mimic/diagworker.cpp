/*
 * Runs a diagram thread's body on a std::thread and lets that body run closures on the window's
 * thread. Synchronize and the startWindowCall/finishWindowCall pair queue a closure with
 * Qt::QueuedConnection and follow it through a shared DiagramSyncCall. Its running, finished and
 * cancelled flags sit under the call's own mutex, so a call not yet begun when the worker stops is
 * cancelled, and a call already running is waited for. stop, setNextStep and setError each set
 * their value under m_waitLock and wake waitAnswer. A worker retired while one of its calls still
 * runs on the window's thread is kept in a static list and joined later from a timer.
 */
#include "mimic/diagworker.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QTimer>
#include <memory>
#include <vector>

namespace duve {

// One queued call on the window's thread. The waiting worker may give it up (stop); once the window's
// thread has begun running it, the worker waits for its end so the captured references stay valid.
struct DiagramSyncCall
{
    // lock guards the three flags; done is notified once finished is set.
    std::mutex lock;
    std::condition_variable done;
    bool running = false;
    bool finished = false;
    bool cancelled = false;
};

namespace {

// Pre-incremented in the constructor, so the first token is 1 and each worker gets a different
// one.
std::atomic<qintptr> g_nextDiagramToken{0};

} // namespace

QString MimicState::equipmentFolder() const
{
    return QDir(workFolder).filePath(QStringLiteral("Equipment"));
}

void MimicState::logLine(int category, const QString &text) const
{
    // Log lines are dropped while the transport is closing.
    if (transport && transport->flClosing.load())
        return;
    if (log)
        log(category, text);
}

DiagramWorker::DiagramWorker(MimicState &state, QObject *window)
    : m_state(state), m_window(window), m_token(++g_nextDiagramToken)
{}

DiagramWorker::~DiagramWorker()
{
    // stop first, so that waitAnswer and finishWindowCall see the flag and the body can end before
    // join.
    stop();
    join();
}

namespace {

// Threads stopped while one of their calls was still running on the window's thread.
std::vector<std::unique_ptr<DiagramWorker>> &retiredDiagramWorkers()
{
    static std::vector<std::unique_ptr<DiagramWorker>> list;
    return list;
}

void reapRetiredDiagramWorkers()
{
    auto &list = retiredDiagramWorkers();
    for (auto it = list.begin(); it != list.end();) {
        // Joining a worker whose call is still on the window's thread would block that thread
        // under the call, and the worker waits for the call to end.
        if ((*it)->finished() && !(*it)->inWindowCall()) {
            (*it)->join();
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    // Checks again every 50 ms while any remain; without an application object no timer is set.
    if (!list.empty() && QCoreApplication::instance())
        QTimer::singleShot(50, QCoreApplication::instance(), reapRetiredDiagramWorkers);
}

} // namespace

void DiagramWorker::retire(std::unique_ptr<DiagramWorker> worker)
{
    if (!worker)
        return;
    worker->stop();
    // Not inside one of its own window calls, so the thread can reach its end and be joined here.
    if (!worker->inWindowCall()) {
        worker->join();
        return;
    }
    retiredDiagramWorkers().push_back(std::move(worker));
    reapRetiredDiagramWorkers();
}

void DiagramWorker::Resume()
{
    // exchange makes a second Resume do nothing; the thread is started at most once.
    if (m_started.exchange(true))
        return;
    m_thread = std::thread([this] { run(); });
}

void DiagramWorker::run()
{
    try {
        Execute();
    } catch (...) {
        // Execute ends through its finish step; nothing may escape the thread.
    }
    // Set only after Execute has returned or thrown; reapRetiredDiagramWorkers waits for it.
    m_finished = true;
}

void DiagramWorker::stop()
{
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        m_stop = true;
    }
    m_wake.notify_all();
}

void DiagramWorker::join()
{
    // A thread never started or already joined is not joinable, and join from the worker's own
    // thread would throw.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void DiagramWorker::setNextStep(int32_t value)
{
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        NextStep = value;
    }
    m_wake.notify_all();
}

void DiagramWorker::setError(int32_t result)
{
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        AnswerError = result;
    }
    m_wake.notify_all();
}

void DiagramWorker::waitAnswer()
{
    std::unique_lock<std::mutex> lock(m_waitLock);
    // Returns after pollMs at the latest; the predicate also catches a value set before the wait
    // began.
    m_wake.wait_for(lock, std::chrono::milliseconds(m_state.pollMs),
                    [this] { return m_stop.load() || NextStep.load() != 0 || AnswerError.load() != 0; });
}

bool DiagramWorker::connected() const
{
    // An injected connected function takes precedence over the transport's flag.
    return m_state.connected ? m_state.connected() : (m_state.transport && m_state.transport->flConnected.load());
}

bool DiagramWorker::Synchronize(const std::function<void()> &fn)
{
    QObject *gui = m_window.data();
    if (!gui || stopping())
        return false;
    // Already on the window's thread: fn runs directly, since a queued call would wait on its own
    // thread for ever.
    if (QThread::currentThread() == gui->thread()) {
        fn();
        return true;
    }
    return finishWindowCall(startWindowCall(fn));
}

std::shared_ptr<DiagramSyncCall> DiagramWorker::startWindowCall(std::function<void()> fn)
{
    QObject *gui = m_window.data();
    if (!gui || stopping())
        return nullptr;
    auto call = std::make_shared<DiagramSyncCall>();
    if (QThread::currentThread() == gui->thread()) {
        fn();
        call->finished = true;
        return call;
    }
    QMetaObject::invokeMethod(
        gui,
        [this, call, fn = std::move(fn)] {
            {
                std::lock_guard<std::mutex> guard(call->lock);
                // Checked under the lock, so either the worker has cancelled first and fn never
                // runs, or running is set and the worker waits.
                if (call->cancelled)
                    return;
                call->running = true;
            }
            // Counted around fn, so inWindowCall is true throughout, including any nested event
            // loop fn starts.
            ++m_windowCalls;
            try {
                fn();
            } catch (...) {
                // Each step reports what matters itself; the worker must not wait for ever.
            }
            --m_windowCalls;
            {
                std::lock_guard<std::mutex> guard(call->lock);
                call->finished = true;
            }
            call->done.notify_all();
        },
        Qt::QueuedConnection);
    return call;
}

bool DiagramWorker::finishWindowCall(const std::shared_ptr<DiagramSyncCall> &call)
{
    if (!call)
        return false;
    std::unique_lock<std::mutex> lock(call->lock);
    for (;;) {
        if (call->finished)
            return true;
        // A call not begun when the thread stops is dropped at once.
        if ((stopping() || !m_window) && !call->running) {
            call->cancelled = true;
            return false;
        }
        // Wakes every 20 ms to check the stop flag and the window again.
        call->done.wait_for(lock, std::chrono::milliseconds(20), [&] { return call->finished; });
    }
}

int DiagramWorker::ask(const QString &text, int buttons, MsgIcon icon)
{
    // Stays IDCANCEL when the box could not be shown.
    int answer = IDCANCEL;
    MsgRequest r;
    r.text = text;
    r.caption = QStringLiteral("Внимание");
    r.buttons = buttons;
    r.icon = icon;
    r.topMost = true;
    if (!Synchronize([&] { answer = MessageBoxSeam::show(r); }))
        return IDCANCEL;
    return answer;
}

} // namespace duve
