#pragma once
// What a chart window asks of its archive loader thread. The loader runs on a thread of its own
// and reads these flags between its steps; the window writes them from the GUI thread.

#include <QThread>
#include <atomic>

namespace duve {

class TmiLoadControl : public QThread
{
public:
    using QThread::QThread;

    std::atomic<int> flStop{0};      // 1: end after the current step
    std::atomic<int> flRun{1};       // 0: pause between steps
    std::atomic<int> flDelCharts{0}; // 1: remove the window's strips when the thread ends
    std::atomic<int> flBusy{0};      // 1 while a step runs

    // Stop: the thread ends after its current step.
    void Stop()
    {
        flStop = 1;
        flRun = 0;
    }
};

} // namespace duve
