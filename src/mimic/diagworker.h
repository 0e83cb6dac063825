#pragma once
// The common frame of the diagram load and save threads: a std::thread with a stop flag, calls
// synchronised with the window's thread, message boxes through the seam on that thread, and a
// wait for a file answer that the answer handler cuts short.

#include "mimic/mimicstate.h"
#include "platform/msgbox.h"

#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace duve {

struct DiagramSyncCall;

class DiagramWorker
{
public:
    DiagramWorker(MimicState &state, QObject *window);
    virtual ~DiagramWorker(); // stop() and join()
    DiagramWorker(const DiagramWorker &) = delete;
    DiagramWorker &operator=(const DiagramWorker &) = delete;

    void Resume();
    // Ends the body at its next check; synchronised calls not yet begun are dropped.
    void stop();
    void join();
    bool finished() const { return m_finished.load(); }
    bool stopping() const { return m_stop.load(); }
    // A synchronised call of this thread is running on the window's thread (a box it asks may
    // run a nested event loop, in which the window can be told to stop the thread).
    bool inWindowCall() const { return m_windowCalls.load() > 0; }
    // Stops the thread and lets it end: joined at once unless one of its calls is running below
    // the caller on the window's thread, then joined once it has finished.
    static void retire(std::unique_ptr<DiagramWorker> worker);

    // The token the end message carries, to tell this thread from a later one.
    qintptr token() const { return m_token; }

    // Written by the answer handler (window thread): next file, or the failed answer's result.
    void setNextStep(int32_t value);
    void setError(int32_t result);

protected:
    virtual void Execute() = 0;
    // Runs fn on the window's thread and waits for it; false when stopped or the window is gone.
    bool Synchronize(const std::function<void()> &fn);
    // The same in two halves, so that the thread works on while the window runs fn: the call is
    // queued (null when stopped or the window is gone), and later waited for (false when it was
    // dropped). Every started call is waited for before what fn uses goes away.
    std::shared_ptr<DiagramSyncCall> startWindowCall(std::function<void()> fn);
    bool finishWindowCall(const std::shared_ptr<DiagramSyncCall> &call);
    // A Yes/No/Cancel or OK box on the window's thread; IDCANCEL when it could not be shown.
    int ask(const QString &text, int buttons, MsgIcon icon);
    // Waits for an answer or the poll interval.
    void waitAnswer();
    bool connected() const;
    void logLine(int category, const QString &text) const { m_state.logLine(category, text); }

    MimicState &m_state;
    QPointer<QObject> m_window;
    std::atomic<int32_t> NextStep{0};
    std::atomic<int32_t> AnswerError{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_waitLock;
    std::condition_variable m_wake;

private:
    void run();
    std::atomic<int> m_windowCalls{0};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_finished{false};
    qintptr m_token = 0;
    std::thread m_thread;
};

} // namespace duve
