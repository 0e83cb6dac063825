#pragma once
// The start-up loading sequence: station list, group types, each station's project configuration
// one at a time, the type loader's file run, then the final phase. A step runs as soon as the answer
// it waits for has been handled (a zero-delay run of the same step); the LoadTimer's tick (a second)
// stays the clock that counts a wait towards its time-out and question, and only it counts. The step to run is an
// explicit state (phase, station, awaiting) instead of a packed 32-bit tag, so that any station number works, 0 and
// 0xFFFE/0xFFFF in the low word included.
//
// Widget-free: the main window owns the object, attaches its LoadTimer (or lets the object drive a
// QTimer of its own) and fills the hooks with its windows' parts.

#include "model/objtypes.h"
#include "model/propload.h"
#include "transport/records.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

namespace duve {

class Log;
class NetworkModel;
struct TransportState;

// What the sequence needs of the main window and its neighbours. Every hook may be left empty.
struct StartupHooks
{
    // TMainFrm::ReconnectToServer; false when it failed.
    std::function<bool()> reconnect;
    // The client socket is active (unset: flConnected).
    std::function<bool()> socketActive;
    // Stops the client thread (run flag, 300 ms) and ends the message loop.
    std::function<void()> closeApplication;
    // The login window exists and is hidden: show it.
    std::function<void()> showLoginWindow;
    // Before the station list request: ToolBtn_Station loses its menu item, ToolBtn_Diag is
    // disabled, the parameter windows are deleted.
    std::function<void()> beforeStationList;
    // TMainFrm::LoadTypeFile and TMainFrm::CreateGroupObjects for a group type; the default reads
    // the type's file through the model.
    std::function<void(ObjectType &)> loadGroupType;
    // Steps 1 to 12 of the final phase: trees, views, menus, settings dialog (the views' owner).
    std::function<void()> buildViews;
    // The same steps in shares between the window's other work, used instead of buildViews when
    // set: `done` is called once, with true when every step is built (the phase then goes on) or
    // false when one failed (logged; the phase stops there as after a failed buildViews).
    std::function<void(std::function<void(bool ok)> done)> buildViewsInShares;
    // The login window's LoadingMode is cleared.
    std::function<void()> clearLoadingMode;
    // TMainFrm::RequestUserGrantTable; the default queues code 13 with the user name.
    std::function<void(const QString &user)> RequestUserGrantTable;
    // AlarmData is empty.
    std::function<bool()> alarmListEmpty;
    // TMainFrm::GetAlarmTable (code 103); the default queues it.
    std::function<void()> GetAlarmTable;
    // TAlarmFrm::QueryBtnClick when the alarm window exists.
    std::function<void()> refreshAlarmWindow;
    // EquipCheckTmr and StatusTmr on.
    std::function<void()> startPolls;
    // The login window: modal result mrOk and close.
    std::function<void()> closeLoginWindow;
    // TGetObjectName started.
    std::function<void()> startObjectNames;
    // The floating alarm window shown top-most.
    std::function<void()> showAlarmWindow;
};

class Startup : public QObject
{
    Q_OBJECT
public:
    enum class Phase { StationList, Stations, Final };

    // LoadState lives with the main window's state; the loader thread writes it too.
    Startup(TransportState &state, Log &log, NetworkModel &model, std::atomic<int32_t> &LoadState,
            QObject *parent = nullptr);
    ~Startup() override;

    StartupHooks hooks;
    // The progress rows of the login window; null: no rows.
    LoadingSteps *steps = nullptr;
    // The network root's name when set (the tree window's caption).
    QString treeCaption;

    // LoadTimer: interval 1000 ms, off at creation. With driveTimer false (tests) nothing ticks by
    // itself and the caller runs LoadTimerTimer while timerOn() says so.
    void setDriveTimer(bool drive);
    void setTimerInterval(int ms);
    // The main window's LoadTimer takes the place of the object's own timer.
    void attachTimer(QTimer *loadTimer);
    QTimer *timer() const { return m_timer; }
    bool timerOn() const { return m_timerOn; }
    void setTimerOn(bool on);
    // The loader's wait between looks at a file answer.
    void setLoaderPollMs(int ms) { m_loaderPollMs = ms; }

    // TMainFrm::LoadTimerTimer: one step, counting a second of any wait.
    void LoadTimerTimer();
    // TMainFrm::WmPropertyLoadEnd: the loader's end (also posted by the registration answer).
    void WmPropertyLoadEnd(qintptr wParam, qintptr lParam);

    // What the replies and the connection handling tell the sequence.
    void stationListReceived();            // the station list reply: list in, LoadState 15
    void stationConfigReceived(int32_t s); // a matched configuration reply of station s
    void enterFinalPhase();                // the link table reply, or a registration at LoadState 31
    // A registration was accepted: by LoadState, start the loader, restart at the station list or
    // run the final phase again.
    void registrationAccepted();
    // The connection broke: back to the station list with the timer off, the loader stopped.
    void connectionLost();

    // The type loader: created running (first run) or suspended (first configuration reply).
    TPropertyLoadThread *PropLoadThread() const { return m_loader.get(); }
    void createLoader(bool suspended);
    // The GET_FILE handler's answer for the loader (kind 1); nothing when no loader exists.
    void setLoaderAnswer(int32_t value);

    std::atomic<int32_t> &LoadState;
    std::atomic<int32_t> LoadWaitCount{0};

    Phase phase() const { return m_phase; }
    int32_t currentStation() const { return m_station; }
    bool awaiting() const { return m_awaiting; }
    // The pending station list or configuration request's number.
    int32_t stationListRequestId() const { return m_listRequestId; }
    const Control &stationConfigRequest() const { return StationConfigRequest; }

protected:
    bool event(QEvent *e) override;

private:
    // Runs the step of the current state once control is back in the event loop; a run that finds
    // the sequence waiting does nothing and counts nothing.
    void kick();
    void runStep(bool tick);
    void restartTicks();
    void stepStationList();
    bool requestStationList();
    void loadGroupTypes();
    void stepStations();
    bool requestStationConfig(const EquipObjectPtr &station);
    void finalPhase();
    // The final phase once its views are built.
    void finishFinalPhase();
    void closeApplication(bool afterNo, const QString &question, bool setFlags);
    bool socketActive() const;
    bool submit(Control &request);
    void logLoading(const QString &text);
    EquipObjectPtr stationAt(int index) const;
    void defaultRequestUserGrantTable(const QString &user);
    void defaultGetAlarmTable();

    TransportState &m_state;
    Log &m_log;
    NetworkModel &m_model;
    QTimer m_ownTimer;
    QPointer<QTimer> m_timer;
    bool m_driveTimer = true;
    bool m_timerOn = false;
    int m_loaderPollMs = 1000;

    // The step: phase; in the station list phase whether the list is in; in the station phase
    // the station whose configuration is awaited (m_awaiting) or in (!m_awaiting).
    Phase m_phase = Phase::StationList;
    bool m_listReceived = false;
    bool m_stationsStarted = false;
    int m_stationIndex = 0; // LoadStationCursor: index in the station type's object list
    int32_t m_station = 0;
    bool m_awaiting = false;

    bool LoadTimerBusy = false;
    bool m_tick = true;         // the running step was started by the timer
    bool m_kickPending = false; // a zero-delay step is queued
    bool LoadQuestionAsked = false;
    bool m_viewsBuilding = false; // the final phase's views are being built in shares
    int32_t m_listRequestId = 0;
    Control StationConfigRequest;
    std::unique_ptr<TPropertyLoadThread> m_loader;
};

} // namespace duve
