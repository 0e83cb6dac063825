#pragma once
// The progress thread of the login window's connection test: steps the window's progress bar
// while the echo result is still open.

#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>

namespace duve {

// The bar position after one step: + 1, back to 1 once past the maximum.
int nextProgressPosition(int position, int maximum = 1000);

class TConnectionTest : public QThread
{
    Q_OBJECT
public:
    // step is the login window's part of a step (show TestLbl, move ProgressBar); it runs on the
    // window's thread. pingState must outlive the thread.
    TConnectionTest(const std::atomic<int32_t> &pingState, QPointer<QObject> loginWindow, std::function<void()> step,
                    QObject *parent = nullptr);
    ~TConnectionTest() override;

    // Creates the thread running; it frees itself when its body ends.
    static TConnectionTest *start(const std::atomic<int32_t> &pingState, QPointer<QObject> loginWindow,
                                  std::function<void()> step);

    // Main thread: one step of the bar while the login window exists.
    void StepProgress();

protected:
    void run() override; // Execute

private:
    const std::atomic<int32_t> &m_pingState;
    QPointer<QObject> m_loginWindow;
    std::function<void()> m_step;
};

} // namespace duve
