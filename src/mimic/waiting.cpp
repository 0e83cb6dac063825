#include "mimic/waiting.h"

#include "platform/clock.h"

namespace duve {

WaitingThread::WaitingThread(MimicState &state, QObject *window, SelectionWalkTarget &target, int mode,
                             const QRect &rect)
    : DiagramWorker(state, window), m_target(target), m_mode(mode), m_rect(rect)
{}

WaitingThread::~WaitingThread()
{
    stop();
    join();
}

void WaitingThread::Execute()
{
    const auto seconds = [] { return Clock::current()->now().toSecsSinceEpoch(); };
    qint64 last = seconds();
    int count = 0;
    const QString caption =
        m_mode == WalkDeselect ? QStringLiteral("Сброс выделения") : QStringLiteral("Выделение объектов");
    Synchronize([&] {
        count = m_target.walkCount(m_mode);
        m_target.walkProgress(caption, count);
    });
    for (int i = 0; i < count && !stopping(); ++i) {
        if (!Synchronize([&] { m_target.walkStep(m_mode, i, m_rect); }))
            break;
        // The bar moves at most once a second: a long walk is not slowed by its own progress.
        const qint64 now = seconds();
        if (now > last)
            Synchronize([&] { m_target.walkPosition(i); });
        last = now;
    }
    Synchronize([&] { m_target.walkEnd(m_mode); });
    const qintptr done = token();
    // The end is told even to a stopped walk, so that its progress window goes.
    QObject *window = m_window.data();
    if (window)
        QMetaObject::invokeMethod(
            window,
            [target = &m_target, done, w = QPointer<QObject>(window)] {
                if (w)
                    target->walkDone(done);
            },
            Qt::QueuedConnection);
}

} // namespace duve
