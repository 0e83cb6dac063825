#pragma once
// The equipment type loader: a worker that runs twice per start-up. The first run makes the
// network root and earth-station pseudo types; the second fetches one description file per
// equipment type that has objects (GET_FILE), one at a time with a time-out and an operator
// question, then reads every type's file and gives the objects their value cells.
//
// The worker itself only waits and queues requests. Everything that touches the model, the
// progress rows or a message box runs on the GUI thread through synchronised calls, so the
// dispatcher and the windows never see the model half-written.

#include "transport/state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace duve {

class NetworkModel;

// The rows of the start-up progress window (TIdentifyFrm). Called on the GUI thread only.
class LoadingSteps
{
public:
    virtual ~LoadingSteps() = default;
    virtual void AddLoadingStep(const QString &text, int total) = 0;
    virtual void UpdateLoadingStep(int position) = 0;
    virtual void EndLoadingStep(int result) = 0;
    // Shows the progress window when it is hidden.
    virtual void showIfHidden() {}
};

// A GET_FILE request of the type loader: file name at 12, requester kind 1 at 92.
Control makeTypeFileRequest(TransportState &state, int32_t typeNum);

class TPropertyLoadThread
{
public:
    static constexpr int kRequesterKind = 1;
    static constexpr int kFileTimeoutMs = 40000;

    struct Link
    {
        TransportState *state = nullptr;
        NetworkModel *model = nullptr;
        std::atomic<int32_t> *LoadState = nullptr;
        // Lives on the GUI thread: synchronised calls run there.
        QPointer<QObject> gui;
        // Receives WM_PROPLOAD_END.
        QPointer<QObject> mainWindow;
        LoadingSteps *steps = nullptr;
        // The tree window's caption, the network root's name when set.
        QString treeCaption;
        // Stops the client thread and ends the program (a "No" to a fatal question).
        std::function<void()> closeApplication;
        // Wait between two looks at the file answer; the start-up benchmark shortens it.
        int pollMs = 1000;
    };

    // suspended: created by the first configuration answer, resumed after the last station.
    TPropertyLoadThread(Link link, bool suspended);
    ~TPropertyLoadThread(); // stop() and join()
    TPropertyLoadThread(const TPropertyLoadThread &) = delete;
    TPropertyLoadThread &operator=(const TPropertyLoadThread &) = delete;

    void Resume();
    bool suspended() const { return !m_started.load(); }
    bool finished() const { return m_finished.load(); }
    // Asks the body to end at its next check; pending synchronised calls are dropped.
    void stop();
    void join();

    std::atomic<int32_t> RunFlag{1};
    std::atomic<int32_t> ResumeFlag{0};
    // The pending file's answer: 0 waiting, 1 received (or skip), -1 failed (or resend).
    std::atomic<int32_t> AnswerState{0};
    // Written by the GET_FILE answer handler on the GUI thread.
    void setAnswerState(int32_t value);

private:
    void Execute();
    void firstRun();
    bool secondRun();
    bool requestFiles();
    bool readFiles();
    void sendFileRequest(int32_t typeNum);
    // Runs fn on the GUI thread and waits for it; false when the loader was stopped meanwhile.
    bool Synchronize(const std::function<void()> &fn);
    int ShowLoadError(const QString &text, int buttons);
    bool connected() const;
    bool stopping() const { return m_stop.load(); }
    void postEnd(int error);
    void addStep(const QString &text, int total = 0);
    void endStep(int result);

    Link m_link;
    QString LoadText;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::mutex m_waitLock;
    int64_t m_sentAt = 0; // when the pending file was asked for (clock seam)
    std::condition_variable m_wake;
    std::thread m_thread;
};

} // namespace duve
