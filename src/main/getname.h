#pragma once
// The object-name requester: a worker that asks the server for the name of every station and
// equipment object (GET_NAME) and for each station's coordinates (GET_COORD), one object at a time,
// waiting for the name answer before the next. The walk over the model and the queueing run on the
// main thread (the model is the main thread's); the worker only paces, pauses and stops.
//
// Also the answers of these requests and of the operator's renames and coordinate changes
// (codes 37, 38, 71, 72, 73).

#include "main/dispatch.h"
#include "model/objnames.h"
#include "transport/queue.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace duve {

class Log;
class NetworkModel;

constexpr int32_t GET_NAME = 37;
constexpr int32_t PUT_NAME = 38;
constexpr int32_t GET_COORD = 71;
constexpr int32_t PUT_COORD = 72;
constexpr int32_t STATION_COORD = 73;

// What the requester needs of the main window.
struct NameThreadLink
{
    QueueLink queue;                          // connected (socket open), reconnect, ToWritePnl
    std::function<bool()> clientThreadExists; // a TCP client thread runs
    std::function<bool()> serverReachable;    // ServerReachable
    std::function<void(const QString &)> showMsgName;
};

class TGetObjectName
{
public:
    // context: an object of the main thread; the walk and the queueing run in its thread.
    TGetObjectName(TransportState &state, Log &log, NetworkModel &model, QObject *context, NameThreadLink link);
    ~TGetObjectName(); // stops the worker and waits for it
    TGetObjectName(const TGetObjectName &) = delete;
    TGetObjectName &operator=(const TGetObjectName &) = delete;

    void start();
    // The main window's disconnect: the walk ends at its next check.
    void stop();
    // The connection was lost / is back: the walk pauses where it stands and goes on from there.
    void Suspend();
    void Resume();
    bool suspended() const;
    bool finished() const;
    // Blocks until the worker has ended (never call while it waits for a main-thread step).
    void wait();

    // ReadEquipmentName handled an answer: the worker may go on.
    void answerReceived();
    bool answerFlag() const;
    bool stopFlag() const;

    // The pacing step: the worker looks at the answer once a step and gives up after 21 steps.
    void setStep(std::chrono::milliseconds step);
    // Called in the context's thread once the worker has ended (GetNameThread becomes null).
    void setOnFinished(std::function<void()> onFinished);

private:
    struct Core;
    std::shared_ptr<Core> m_core;
    std::thread m_thread;
};

// Handlers of the name and coordinate answers.
class NameReplies
{
public:
    NameReplies(ReplyDispatcher &dispatcher, NetworkModel &model, QPointer<QObject> mainWindow);

    // Fills the routes of codes 37, 38, 71, 72 and 73.
    void install();

    NameStore store;
    NetworkTreeModel *tree = nullptr;
    // The running name requester (GetNameThread), or null.
    std::function<TGetObjectName *()> nameThread;
    // TMyTileMapForm::PlaceStationMarker (also saves the position); absent without a map window.
    std::function<void(EquipObject &station)> placeStation;

    // TMainFrm::ReadEquipmentName.
    void ReadEquipmentName(const Reply &reply);

private:
    void putName(const Reply &reply);
    void coordinates(const Reply &reply);
    void putCoordinates(const Reply &reply);
    void applyCoordinates(EquipObject &station, int32_t lon, int32_t lat);
    EquipObjectPtr station(int32_t number) const;
    void post(const QString &poster, int msg, qintptr wParam, qintptr lParam, int category);

    ReplyDispatcher &m_dispatcher;
    NetworkModel &m_model;
    QPointer<QObject> m_mainWindow;
};

// The result text of a name answer.
QString nameResultText(int32_t result);

} // namespace duve
