#pragma once
// The simulator's telemetry: the answer to a state request (100) is the object's state frame and
// every frame its type file describes, flat and table frames, with values that move from one
// answer to the next. Tests and the demo can also send frames nobody asked for, a late frame of
// yesterday, frames cut short and the result codes a server reports.

#include "model/objtypes.h"
#include "sim/simulator.h"

#include <QByteArray>
#include <QList>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

namespace duve::sim {

class TelemetryScript
{
public:
    explicit TelemetryScript(Simulator &sim);

    // Reads the type files of the project's "Equipment" folder. A type without a file has its
    // state frame only.
    void load(const QList<int32_t> &types);
    // Installs the handler of 100.
    void install();

    // The frames of one object at a time: the state frame first.
    QList<QByteArray> frames(int32_t id, int32_t station, int32_t type, int32_t number, int32_t time);

    // To the newest connection, with request number 0. False when nothing could be sent.
    bool sendUnsolicited(int32_t station, int32_t type, int32_t number);
    // The object's described frames dated a day earlier than now.
    bool sendLate(int32_t station, int32_t type, int32_t number);
    // Each described frame of the object without its last `cut` bytes (at least the 12-byte head stays).
    bool sendTruncated(int32_t station, int32_t type, int32_t number, int cut);
    // A header-only frame 1 with the result code.
    bool sendResult(int32_t station, int32_t type, int32_t number, int32_t result);

    // Every `seconds`, the next object's frames unasked; with `faults`, every fifth round also a late
    // frame, frames cut short and a result code in turn. Stopped by stopPush or the destructor.
    void startPush(int seconds, const QList<std::array<int32_t, 3>> &objects, bool faults);
    void stopPush();
    ~TelemetryScript();

    // A granted control of one parameter: the device's frames carry the value (the request's bytes
    // at 28, as wide as the parameter) in place of the moving one from the next frame on.
    void applyControl(int32_t station, int32_t type, int32_t number, int32_t controlId, const QByteArray &value);

    // How many answers have moved the values so far.
    int tick() const { return m_tick.load(); }

    // The operating mode the state frame reports (SessionScript::modeOf); unset: 1. Set before
    // the simulator starts.
    std::function<int32_t(int32_t station, int32_t type, int32_t number)> modeOf;

private:
    QByteArray described(const KadrTMI &kadr, int32_t id, int32_t station, int32_t type, int32_t number, int32_t time,
                         int tick) const;
    bool sendAll(const QList<QByteArray> &frames);

    Simulator &m_sim;
    NetworkModel m_model; // read once before the simulator starts, then only read
    mutable std::mutex m_controlLock;
    // Values set by granted controls: station, type, number, control identifier -> value bytes.
    std::map<std::tuple<int32_t, int32_t, int32_t, int32_t>, QByteArray> m_controlled;
    std::atomic<int> m_tick{0};
    std::mutex m_pushLock;
    std::condition_variable m_pushWake;
    bool m_pushStop = false;
    std::thread m_push;
};

} // namespace duve::sim
