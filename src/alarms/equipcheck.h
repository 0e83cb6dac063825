#pragma once
// The equipment-state poll and the status indicators. Two main-window timers share one handler:
// EquipCheckTmr ages the current alarms, refreshes the alarm table every 101st tick and asks the
// server for the state of one equipment object per tick (TMI_OBJECT, code 100), cycling through
// every pollable object; StatusTmr blinks the log, telemetry and server indicators.
//
// Widget-free: the main window attaches its two timers and fills the hooks with its panels.

#include "alarms/alarmlist.h"
#include "model/objtypes.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace duve {

class Log;
struct TIniData;
struct TransportState;

constexpr int32_t TMI_OBJECT = 100;
constexpr int32_t DEL_EVENT = 18;
constexpr int32_t kUnpolledType = 700;
constexpr int kPollIntervalStartMs = 10000;
constexpr int kPollIntervalStepMs = 10000;
constexpr int kPollIntervalMaxMs = 60000;
constexpr int kStatusIntervalMs = 1000;
constexpr int kAlarmRefreshTicks = 100;              // the tick after this many asks for the alarm table
constexpr std::size_t kAgeingRemovalsPerTick = 1000; // the most removals one tick's ageing queues
constexpr int kReceivedBufferSize = 268;
constexpr uint32_t kIndicatorYellow = 0xFFFF; // 0x00BBGGRR
constexpr uint32_t kIndicatorRed = 0xFF;

// The status-bar panels the indicator tick paints.
enum class StatusPanel { StatusPnl, LogPnl, StatusTmiPnl, StatusServerPnl };

struct EquipCheckHooks
{
    // flRegistered, the client socket active and connected, a running client thread.
    // Unset: flRegistered and flConnected.
    std::function<bool()> connectionUp;
    // Starts a reconnect and returns at once; the tick that found the connection down ends there
    // and a later one finds it up again. Called on every such tick: it ignores calls while its
    // reconnect runs. It must not wait for the server: the poll runs on the GUI thread.
    std::function<void()> startReconnect;
    // The telemetry database connection is closed when open and no archive loader uses it.
    std::function<void()> closeIdleDatabase;
    // TAlarmFrm::QueryBtnClick (which asks for the alarm table); unset while there is no alarm window.
    std::function<void()> refreshAlarmTable;
    // ToWritePnl: the send queue's length.
    std::function<void(int length)> showWriteCount;
    // The status panels' colours; unset: kept here (tests, no window).
    std::function<uint32_t(StatusPanel)> panelColor;
    std::function<void(StatusPanel, uint32_t colour)> setPanelColor;
    std::function<void()> hideLogImg;
};

class EquipCheck : public QObject
{
    Q_OBJECT
public:
    EquipCheck(TransportState &state, Log &log, NetworkModel &model, AlarmDataList &alarms, QObject *parent = nullptr);

    EquipCheckHooks hooks;
    // TmiTimeout and AlarmTimeout in seconds; unset: 350 and 10.
    const TIniData *IniData = nullptr;

    // The main window's timers: both call EquipCheckTmrTimer with themselves as sender. Unset
    // timers are simply not driven (tests call the ticks themselves).
    void attachTimers(QTimer *equipCheckTmr, QTimer *statusTmr);
    // The start-up's last step: both timers on.
    void startPolls();
    QTimer *equipCheckTimer() const { return m_equipCheckTmr; }
    QTimer *statusTimer() const { return m_statusTmr; }

    // TMainFrm::EquipCheckTmrTimer: the poll tick for EquipCheckTmr, the indicator tick for
    // StatusTmr, the trace lines alone for anything else. The alarm window's acknowledge button
    // passes EquipCheckTmr for one extra poll tick.
    void EquipCheckTmrTimer(QObject *sender);
    void pollTick();
    void statusTick();

    // No station alarm (object type 0, event 0) on the station object.
    bool StationAlarmAbsent(const EquipObject *station) const;
    // No "does not answer" alarm (event 99) on the object.
    bool NoAnswerAlarmAbsent(const EquipObject *object) const;

    // EquipCheckTmr's interval: 10 s at first, it grows in 10 s steps up to 60 s, never shrinks.
    int interval() const { return m_interval; }
    int AlarmRefreshCount = 0;
    // The poll's place: the type's position in ObjectTypeList and the object's in its list.
    std::size_t pollTypeIndex() const { return m_typeIndex; }
    EquipObjectPtr pollObject() const { return m_pollObject.lock(); }

    static bool pollableType(const ObjectType &type);

private:
    bool closingStop(bool statusToo);
    bool connectionTest();
    void ageAlarms();
    bool queueRemoval(const ALARM_DATA &alarm);
    ObjectTypePtr typeAt(std::size_t index) const;
    bool advanceType(); // true when it wrapped to the start
    void poll();
    void sendStateRequest(const EquipObject &object);
    void resetCursor();
    void setInterval(int ms);
    void traceOut();
    uint32_t colour(StatusPanel panel) const;
    void paint(StatusPanel panel, uint32_t colour);
    void blink(StatusPanel panel, uint32_t on);
    int tmiTimeout() const;
    int alarmTimeout() const;

    TransportState &m_state;
    Log &m_log;
    NetworkModel &m_model;
    AlarmDataList &m_alarms;
    QPointer<QTimer> m_equipCheckTmr;
    QPointer<QTimer> m_statusTmr;
    int m_interval = kPollIntervalStartMs;

    std::size_t m_typeIndex = 0;
    std::size_t m_objectIndex = 0;
    std::weak_ptr<EquipObject> m_pollObject;
    std::weak_ptr<ObjectType> m_pollType;
    bool m_hasPollObject = false;

    std::map<StatusPanel, uint32_t> m_colours;
};

// The removed-event message the ageing queues for an alarm the server no longer confirms
// (request number 1 marks a removal by ageing).
QByteArray ageingRemovalMessage(const AlarmKey &key);

} // namespace duve
