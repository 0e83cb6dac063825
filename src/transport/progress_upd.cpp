#include "transport/progress_upd.h"

#include <QMetaObject>

namespace duve {

int nextProgressPosition(int position, int maximum)
{
    ++position;
    return position > maximum ? 1 : position;
}

TConnectionTest::TConnectionTest(const std::atomic<int32_t> &pingState, QPointer<QObject> loginWindow,
                                 std::function<void()> step, QObject *parent)
    : QThread(parent), m_pingState(pingState), m_loginWindow(std::move(loginWindow)), m_step(std::move(step))
{}

// Not waited for here: the body may be inside a call to the thread that deletes it. The thread
// is freed by itself once its body has ended.
TConnectionTest::~TConnectionTest() = default;

TConnectionTest *TConnectionTest::start(const std::atomic<int32_t> &pingState, QPointer<QObject> loginWindow,
                                        std::function<void()> step)
{
    auto *thread = new TConnectionTest(pingState, std::move(loginWindow), std::move(step));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->QThread::start();
    return thread;
}

void TConnectionTest::StepProgress()
{
    if (m_loginWindow && m_step)
        m_step();
}

void TConnectionTest::run()
{
    // Back to back: each call waits for the window's thread, so the bar moves as fast as the
    // window can draw and the window's own events still get their turn between calls.
    while (!isInterruptionRequested() && m_loginWindow && m_pingState.load() < 0) {
        QObject *window = m_loginWindow.data();
        if (!window)
            break;
        QMetaObject::invokeMethod(
            window, [this] { StepProgress(); }, Qt::BlockingQueuedConnection);
    }
}

} // namespace duve
