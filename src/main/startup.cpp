/*
 * Drives the start-up load as a step machine. runStep runs on each timer tick and on kick's queued
 * call, and dispatches on m_phase. StationList requests the station table and, after
 * stationListReceived, loads the group type files. Stations asks each station's configuration in
 * turn and waits for stationConfigReceived. Final builds the views, then finishFinalPhase marks
 * the state loaded and requests grants and alarms. Requests go onto the transport's AwaitList and
 * ToWriteQueue under csToWrite. LoadWaitCount counts ticks up to kAnswerTicks before the operator
 * may retry, quit or wait. A TPropertyLoadThread loader can run alongside and reports back through
 * WM_PROPLOAD_END.
 */
#include "main/startup.h"

#include "model/objtypes.h"
#include "model/rights.h"
#include "model/typefile.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <algorithm>
#include <exception>

namespace duve {

namespace {

constexpr int STATION_TABLE = 25;
constexpr int GET_PROJRCT = 26;
// With the own timer's 1000 ms interval, 60 ticks is about a minute of waiting before the operator
// is asked.
constexpr int kAnswerTicks = 60;

QString tryAgainTail()
{
    return msgText(MsgId::sAppTryAgain1) + QStringLiteral("\r") + msgText(MsgId::sAppTryAgain2) + QStringLiteral("\r") +
           msgText(MsgId::sAppTryAgain3);
}

} // namespace

// The own one-second timer is attached at once, so m_timer is never null after construction.
Startup::Startup(TransportState &state, Log &log, NetworkModel &model, std::atomic<int32_t> &loadState, QObject *parent)
    : QObject(parent), LoadState(loadState), m_state(state), m_log(log), m_model(model)
{
    m_ownTimer.setInterval(1000);
    attachTimer(&m_ownTimer);
}

// The loader is stopped and joined here because its link holds this object as gui, main window and
// closeApplication target.
Startup::~Startup()
{
    if (m_timer)
        m_timer->stop();
    if (m_loader) {
        m_loader->stop();
        m_loader->join();
    }
}

// The old timer is disconnected first so LoadTimerTimer never fires twice per tick. A null
// argument returns to the own timer, and the current on/off state is applied to the new one.
void Startup::attachTimer(QTimer *loadTimer)
{
    if (m_timer) {
        m_timer->stop();
        disconnect(m_timer, &QTimer::timeout, this, &Startup::LoadTimerTimer);
    }
    m_timer = loadTimer ? loadTimer : &m_ownTimer;
    connect(m_timer, &QTimer::timeout, this, &Startup::LoadTimerTimer);
    setTimerOn(m_timerOn);
}

// The timer runs only while it is both switched on and driving; when it is not driving, only kick
// advances the steps.
void Startup::setDriveTimer(bool drive)
{
    m_driveTimer = drive;
    setTimerOn(m_timerOn);
}

void Startup::setTimerInterval(int ms)
{
    m_timer->setInterval(ms);
}

// m_timerOn is remembered even with no timer, so attachTimer and setDriveTimer can apply it later.
void Startup::setTimerOn(bool on)
{
    m_timerOn = on;
    if (!m_timer)
        return;
    if (on && m_driveTimer)
        m_timer->start();
    else
        m_timer->stop();
}

// The loader posts WM_PROPLOAD_END; its wParam and lParam pick the outcome in WmPropertyLoadEnd.
bool Startup::event(QEvent *e)
{
    if (e->type() == QEvent::Type(WM_PROPLOAD_END)) {
        auto *m = static_cast<WindowMessageEvent *>(e);
        WmPropertyLoadEnd(m->wParam(), m->lParam());
        return true;
    }
    return QObject::event(e);
}

bool Startup::socketActive() const
{
    // The hook, when set, takes precedence over the transport's connected flag.
    return hooks.socketActive ? hooks.socketActive() : m_state.flConnected.load();
}

void Startup::logLoading(const QString &text)
{
    m_log.line(LOG_LOADING, text);
}

EquipObjectPtr Startup::stationAt(int index) const
{
    const ObjectTypePtr type = m_model.FindType(0);
    if (!type || !type->Objects || index < 0 || index >= int(type->Objects->size()))
        return nullptr;
    return (*type->Objects)[std::size_t(index)];
}

// With the socket down, the request is queued only if reconnect succeeds, and it is re-stamped
// with the session id current after the reconnect. On false nothing is queued.
bool Startup::submit(Control &request)
{
    if (!socketActive()) {
        if (!hooks.reconnect || !hooks.reconnect())
            return false;
        request.setSessionId(m_state.SessionID.load());
    }
    {
        std::lock_guard<std::mutex> guard(m_state.csToWrite);
        m_state.AwaitList.push_back(request);
        m_state.ToWriteQueue.push_back(request);
    }
    // Signalled after the lock is released, so the writer never waits on csToWrite.
    m_state.requestQueued();
    return true;
}

// The question and closing note go to the log file only after an operator's No, and only once.
// setFlags marks the state closing and not loaded, so later steps stop at once.
void Startup::closeApplication(bool afterNo, const QString &question, bool setFlags)
{
    if (afterNo && !m_state.flClosing.load()) {
        m_log.fileOnly(-1, question);
        m_log.fileOnly(-1, QStringLiteral("Application will be closed..."));
    }
    if (setFlags) {
        m_state.flClosing = true;
        m_state.flLoaded = false;
    }
    setTimerOn(false);
    if (hooks.closeApplication)
        hooks.closeApplication();
}

void Startup::LoadTimerTimer()
{
    runStep(true);
}

// At most one queued step is pending at a time. It runs as a non-tick step, so it never advances
// the wait counts, and only if the timer is still on when it runs.
void Startup::kick()
{
    if (m_kickPending)
        return;
    m_kickPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_kickPending = false;
            if (m_timerOn)
                runStep(false);
        },
        Qt::QueuedConnection);
}

// restartTicks only restarts a running timer; it never switches a stopped one on.
void Startup::restartTicks()
{
    // A step sent by an answer starts its wait afresh: the first counted tick comes a whole
    // interval after the request, as it would after a step of the timer.
    if (m_timerOn && m_driveTimer && m_timer)
        m_timer->start();
}

// A tick or kick that arrives while a step is still running returns at once. Release clears
// LoadTimerBusy on every exit, including exceptions.
void Startup::runStep(bool tick)
{
    if (m_state.flClosing.load()) {
        setTimerOn(false);
        return;
    }
    if (LoadTimerBusy)
        return;
    LoadTimerBusy = true;
    m_tick = tick;
    struct Release
    {
        bool &flag;
        ~Release() { flag = false; }
    } release{LoadTimerBusy};

    try {
        // With no connection, LoadState below 63 and no loader, there is nothing to wait for, so
        // the count resets and the timer stops.
        if (!(m_state.flConnected.load() || LoadState.load() >= 63 || m_loader)) {
            LoadWaitCount = 0;
            setTimerOn(false);
            return;
        }
        if (hooks.showLoginWindow)
            hooks.showLoginWindow();
        switch (m_phase) {
        case Phase::Final:
            finalPhase();
            break;
        case Phase::StationList:
            stepStationList();
            break;
        case Phase::Stations:
            stepStations();
            break;
        }
    } catch (const std::exception &e) {
        m_log.line(LOG_ERROR, QStringLiteral("Error TMainFrm::LoadTimerTimer: ") + QString::fromLocal8Bit(e.what()));
    }
}

// The first call sends the request and sets the count to 1. A failed send leaves the count at 0
// and retries on the next step.
void Startup::stepStationList()
{
    if (LoadWaitCount == 0 && !m_listReceived) {
        if (requestStationList())
            ++LoadWaitCount;
        return;
    }
    // A tick that finds the list already in with the count at 0 only bumps the count, so the group
    // types load on the following step.
    if (LoadWaitCount == 0 && m_tick) {
        ++LoadWaitCount;
        return;
    }
    // The question is asked once. Yes resets the count and resends on the next tick. No closes the
    // application. Cancel restarts the count at 1.
    if (LoadWaitCount >= kAnswerTicks && !LoadQuestionAsked) {
        LoadQuestionAsked = true;
        const QString text = msgText(MsgId::sCfgCnlTimeout) + QStringLiteral("\r") + msgText(MsgId::sGetSttnList) +
                             QStringLiteral("\r [ID:%1]").arg(m_listRequestId) + tryAgainTail();
        MsgRequest r{text, msgText(MsgId::sAtten), MB_YESNOCANCEL, MsgIcon::Warning, true};
        const int answer = MessageBoxSeam::show(r);
        if (answer == IDYES) {
            LoadWaitCount = 0;
            // The operator asked for the list again: the next tick sends it.
            if (!m_listReceived)
                return;
        } else if (answer == IDNO) {
            closeApplication(true, text, true);
            return;
        } else {
            LoadWaitCount = 1;
        }
    }
    // Once the list is in, group types load on any step; otherwise only timer ticks add to the
    // wait.
    if (m_listReceived)
        loadGroupTypes();
    else if (m_tick)
        ++LoadWaitCount;
}

// With no station type in the model, the load cannot go on: the operator is told and the
// application closes.
bool Startup::requestStationList()
{
    if (!m_model.FindType(0)) {
        MessageBoxSeam::show(
            MsgRequest{msgText(MsgId::sTypeZsNofnd), msgText(MsgId::sAtten), MB_OK, MsgIcon::Warning, true});
        closeApplication(false, QString(), false);
        return false;
    }
    // The earlier request is removed from both queues, matched by code and id, under one lock.
    if (m_listRequestId != 0) {
        // Asked again: the earlier request goes, so that its late answer cannot run the sequence twice.
        const int32_t earlier = m_listRequestId;
        const auto same = [earlier](const Control &c) { return c.code() == STATION_TABLE && c.id() == earlier; };
        std::lock_guard<std::mutex> guard(m_state.csToWrite);
        m_state.AwaitList.remove_if(same);
        m_state.ToWriteQueue.erase(std::remove_if(m_state.ToWriteQueue.begin(), m_state.ToWriteQueue.end(), same),
                                   m_state.ToWriteQueue.end());
    }
    Control request = Control::make(STATION_TABLE, m_state.nextRequestId(), m_state.SessionID.load());
    m_state.setConnectErrorText(QString());
    if (!submit(request))
        return false;
    m_listRequestId = request.id();
    const QString row = msgText(MsgId::sGetSttnList) + QStringLiteral(" [ID:%1]...").arg(request.id());
    // A request sent from a kick restarts the timer, so its first counted tick comes a full
    // interval later.
    if (!m_tick)
        restartTicks();
    // The row gets kAnswerTicks as its length, matching the wait counted in stepStationList.
    if (steps)
        steps->AddLoadingStep(row, kAnswerTicks);
    if (hooks.beforeStationList)
        hooks.beforeStationList();
    logLoading(row);
    return true;
}

// Types above TYPE_NETWORK are collected first, so the loop walks a fixed list while each type is
// loaded and its objects are created. A failed type asks the operator: Yes goes on to the next
// type, No closes the application.
void Startup::loadGroupTypes()
{
    LoadWaitCount = 0;
    if (steps)
        steps->EndLoadingStep(0);
    std::vector<ObjectTypePtr> groups;
    for (const ObjectTypePtr &t : m_model.ObjectTypeList)
        if (t->TypeNum > TYPE_NETWORK)
            groups.push_back(t);
    for (const ObjectTypePtr &t : groups) {
        if (steps)
            steps->AddLoadingStep(
                msgText(MsgId::sTreeSubNode) + QStringLiteral(" [%1 : %2]...").arg(t->TypeNum).arg(t->Name), 0);
        try {
            if (hooks.loadGroupType)
                hooks.loadGroupType(*t);
            else
                LoadTypeFile(m_model, *t);
            if (steps)
                steps->EndLoadingStep(0);
            m_model.CreateGroupObjects(*t);
        } catch (const std::exception &e) {
            const QString text = msgFormat(msgText(MsgId::sTreeSubNodeEr1),
                                           {QString::number(t->TypeNum), t->Name, QString::fromLocal8Bit(e.what())}) +
                                 QStringLiteral("\r") + msgText(MsgId::sTreeSubNodeEr2);
            MsgRequest r{text, msgText(MsgId::sAtten), MB_YESNO, MsgIcon::Warning, true};
            if (MessageBoxSeam::show(r) == IDNO) {
                closeApplication(false, text, true);
                return;
            }
        }
    }
    // The phase is switched only after every group type is handled, so stations are not asked for
    // before their types are loaded.
    m_phase = Phase::Stations;
    m_stationsStarted = false;
    m_awaiting = false;
    kick(); // the first station is asked for at once
}

// The first entry asks for station 0. A model with no stations falls through to the end checks at
// once.
void Startup::stepStations()
{
    if (!m_stationsStarted) {
        m_stationsStarted = true;
        m_stationIndex = 0;
        if (const EquipObjectPtr first = stationAt(0)) {
            if (!requestStationConfig(first))
                m_stationsStarted = false; // not sent: the first entry runs again next tick
            return;
        }
        // No station to ask about: straight to the type stage.
        m_awaiting = false;
    }
    if (m_awaiting) {
        if (!m_tick)
            return; // only the timer counts the wait
        ++LoadWaitCount;
        if (LoadWaitCount < kAnswerTicks)
            return;
        // Answers still in the read queue have not been handled yet, so the wait restarts instead
        // of asking the operator.
        bool waiting;
        {
            std::lock_guard<std::mutex> guard(m_state.csToRead);
            waiting = !m_state.ToReadQueue.empty();
        }
        if (waiting) {
            LoadWaitCount = 0;
            return;
        }
        const EquipObjectPtr station = stationAt(m_stationIndex);
        const QString text = msgText(MsgId::sCfgCnlTimeout) + QStringLiteral("\r") + msgText(MsgId::sGetSttnEqu) +
                             QStringLiteral(" %1 %2 [ID:%3]...\r")
                                 .arg(StationConfigRequest.i32At(Control::kParams))
                                 .arg(station ? station->Name : QString())
                                 .arg(StationConfigRequest.id()) +
                             tryAgainTail();
        MsgRequest r{text, msgText(MsgId::sAtten), MB_YESNOCANCEL, MsgIcon::Warning, true};
        const int answer = MessageBoxSeam::show(r);
        // Yes resends for the same station. No closes without setting the flags. Cancel restarts
        // the wait.
        if (answer == IDYES) {
            if (station)
                requestStationConfig(station);
        } else if (answer == IDNO) {
            closeApplication(true, text, false);
        } else {
            LoadWaitCount = 0;
        }
        return;
    }

    // The current station's answer is in.
    const ObjectTypePtr stationType = m_model.FindType(0);
    const int count = stationType && stationType->Objects ? int(stationType->Objects->size()) : 0;
    // Example: with 3 stations and the answer for index 2 in, the index becomes 3, equal to the
    // count, so the station loop ends.
    if (m_stationIndex < count)
        ++m_stationIndex;
    if (m_stationIndex < count) {
        if (!requestStationConfig(stationAt(m_stationIndex)))
            --m_stationIndex; // not sent: the same station is tried again next tick
        return;
    }
    // Without a loader the load goes on to the final phase. A suspended loader is resumed. A
    // running loader is only waited on.
    if (!m_loader) {
        m_phase = Phase::Final;
        LoadWaitCount = 0;
        LoadState = 31;
        kick();
    } else if (m_loader->suspended()) {
        LoadState = 1;
        if (steps)
            steps->AddLoadingStep(msgText(MsgId::sEqFileLoading), 0);
        LoadWaitCount = 0;
        m_loader->ResumeFlag = 1;
        m_loader->Resume();
    } else if (m_tick) {
        ++LoadWaitCount; // the loader times each file itself
    }
}

// The request is kept in StationConfigRequest for the timeout text, and m_station is kept so
// stationConfigReceived can match the answer.
bool Startup::requestStationConfig(const EquipObjectPtr &station)
{
    if (!station)
        return false;
    StationConfigRequest = Control::make(GET_PROJRCT, m_state.nextRequestId(), m_state.SessionID.load());
    StationConfigRequest.setI32At(Control::kParams, station->Number);
    if (!submit(StationConfigRequest))
        return false;
    const QString row =
        msgText(MsgId::sGetSttnEqu) +
        QStringLiteral(" %1 %2 [ID:%3]...").arg(station->Number).arg(station->Name).arg(StationConfigRequest.id());
    if (steps)
        steps->AddLoadingStep(row, 0);
    logLoading(row);
    LoadWaitCount = 0;
    m_station = station->Number;
    m_awaiting = true;
    if (!m_tick)
        restartTicks();
    return true;
}

// The phase is set here, so an answer also restarts the sequence from the station list stage.
void Startup::stationListReceived()
{
    m_phase = Phase::StationList;
    m_listReceived = true;
    LoadState = 15;
    kick();
}

void Startup::stationConfigReceived(int32_t s)
{
    // Only the awaited station's answer moves the sequence on; a late answer to an earlier
    // request must not count for the station being asked about now.
    if (m_phase == Phase::Stations && m_awaiting && s == m_station) {
        m_awaiting = false;
        kick();
    }
}

void Startup::enterFinalPhase()
{
    m_phase = Phase::Final;
    kick();
}

// LoadState decides the action. At 0, 1 or 3 with no loader, a running loader is created. At 7 or
// 15 with the timer off, WM_PROPLOAD_END(0, 0) is posted, which restarts from the station list. At
// 31 the final phase resumes.
void Startup::registrationAccepted()
{
    const int32_t state = LoadState.load();
    if ((state == 0 || state == 1 || state == 3) && !m_loader) {
        createLoader(false);
    } else if ((state == 7 || state == 15) && !m_timerOn) {
        LoadWaitCount = 0;
        PostMessage(QPointer<QObject>(this), WM_PROPLOAD_END, 0, 0);
    } else if (state == 31) {
        LoadWaitCount = 0;
        m_phase = Phase::Final;
        setTimerOn(true);
        kick();
    }
}

// The sequence goes back to the station list and waits with the timer off until the next
// registration.
void Startup::connectionLost()
{
    m_phase = Phase::StationList;
    m_listReceived = false;
    m_awaiting = false;
    setTimerOn(false);
    if (m_loader) {
        // The loader ends at its next look at the connection; it is not left running.
        m_loader->stop();
        m_loader->join();
        m_loader.reset();
    }
}

// A second call while a loader exists does nothing. A loader created suspended gets ResumeFlag set
// at once.
void Startup::createLoader(bool suspended)
{
    if (m_loader)
        return;
    TPropertyLoadThread::Link link;
    link.state = &m_state;
    link.model = &m_model;
    link.LoadState = &LoadState;
    link.gui = this;
    link.mainWindow = this;
    link.steps = steps;
    link.treeCaption = treeCaption;
    link.pollMs = m_loaderPollMs;
    link.closeApplication = [this] { closeApplication(false, QString(), true); };
    m_loader = std::make_unique<TPropertyLoadThread>(std::move(link), suspended);
    if (suspended)
        m_loader->ResumeFlag = 1;
}

void Startup::setLoaderAnswer(int32_t value)
{
    if (m_loader)
        m_loader->setAnswerState(value);
}

// A non-zero wParam reports a load error and closes. A non-zero lParam sets LoadState to 15 and
// continues in the current phase. Both zero restart from the station list with the timer on. Each
// case then drops the loader.
void Startup::WmPropertyLoadEnd(qintptr wParam, qintptr lParam)
{
    if (wParam != 0) {
        MessageBoxSeam::show(
            MsgRequest{msgText(MsgId::sEqFileLoadErr1) + QStringLiteral("\r") + msgText(MsgId::sEqFileLoadErr2),
                       msgText(MsgId::sAtten), MB_OK, MsgIcon::Warning, true});
        if (hooks.closeApplication)
            hooks.closeApplication();
    } else if (lParam != 0) {
        LoadState = 15;
        kick();
    } else {
        m_phase = Phase::StationList;
        m_listReceived = false;
        setTimerOn(true);
        kick();
    }
    if (m_loader) {
        // Posted as the loader's last act: the join is short.
        m_loader->stop();
        m_loader->join();
        m_loader.reset();
    }
}

// The timer stops first, so no tick re-enters while the views are built.
void Startup::finalPhase()
{
    setTimerOn(false);
    // Asked again while the views are still being built: the build under way goes on to the end.
    if (m_viewsBuilding)
        return;
    if (hooks.buildViewsInShares) {
        m_viewsBuilding = true;
        const QPointer<Startup> self(this);
        try {
            // The callback does nothing if Startup is gone or the build flag was cleared, so a
            // stale completion cannot finish the load.
            hooks.buildViewsInShares([self](bool ok) {
                if (!self || !self->m_viewsBuilding)
                    return;
                self->m_viewsBuilding = false;
                // A connection lost meanwhile has sent the sequence back to the station list.
                if (ok && self->m_phase == Phase::Final && !self->m_state.flClosing.load())
                    self->finishFinalPhase();
            });
        } catch (const std::exception &e) {
            m_viewsBuilding = false;
            m_log.line(LOG_ERROR,
                       QStringLiteral("Error TMainFrm::LoadTimerTimer: ") + QString::fromLocal8Bit(e.what()));
        }
        return;
    }
    try {
        if (hooks.buildViews)
            hooks.buildViews();
    } catch (const std::exception &e) {
        m_log.line(LOG_ERROR, QStringLiteral("Error TMainFrm::LoadTimerTimer: ") + QString::fromLocal8Bit(e.what()));
        return;
    }
    finishFinalPhase();
}

// Order matters: the loaded flags are set before the grant and alarm requests. The alarm table is
// requested only when the alarm list is empty; otherwise the alarm window is refreshed.
void Startup::finishFinalPhase()
{
    m_state.flLoaded = true;
    m_state.flAlarmTable = true;
    if (hooks.clearLoadingMode)
        hooks.clearLoadingMode();
    if (hooks.RequestUserGrantTable)
        hooks.RequestUserGrantTable(m_state.userName());
    else
        defaultRequestUserGrantTable(m_state.userName());
    const bool noAlarms = hooks.alarmListEmpty ? hooks.alarmListEmpty() : true;
    if (noAlarms) {
        if (hooks.GetAlarmTable)
            hooks.GetAlarmTable();
        else
            defaultGetAlarmTable();
    } else if (hooks.refreshAlarmWindow) {
        hooks.refreshAlarmWindow();
    }
    if (hooks.startPolls)
        hooks.startPolls();
    if (hooks.closeLoginWindow)
        hooks.closeLoginWindow();
    if (hooks.startObjectNames)
        hooks.startObjectNames();
    if (hooks.showAlarmWindow)
        hooks.showAlarmWindow();
}

// Unlike submit, this also reconnects when the session is not registered, and it returns without
// queuing when reconnect fails.
void Startup::defaultRequestUserGrantTable(const QString &user)
{
    Control request = Control::make(USER_GRANT_TABLE, m_state.nextRequestId(), m_state.SessionID.load());
    request.setText(Control::kParams, 16, user);
    if (!m_state.flRegistered.load() || !socketActive()) {
        if (!hooks.reconnect || !hooks.reconnect())
            return;
        request.setSessionId(m_state.SessionID.load());
    }
    {
        std::lock_guard<std::mutex> guard(m_state.csToWrite);
        m_state.ToWriteQueue.push_back(request);
        m_state.AwaitList.push_back(request);
    }
    m_log.line(LOG_COMMAND, msgText(MsgId::sPrmCntrl) +
                                QStringLiteral("USER_GRANT_TABLE[%1] ID[%2] ").arg(USER_GRANT_TABLE).arg(request.id()) +
                                msgText(MsgId::sUsers) + QStringLiteral("[%1]").arg(user));
}

// The request is queued through submit and is logged only when it was sent.
void Startup::defaultGetAlarmTable()
{
    Control request = Control::make(103, m_state.nextRequestId(), m_state.SessionID.load());
    if (!submit(request))
        return;
    m_log.line(LOG_COMMAND,
               msgText(MsgId::sGetAlrmTbl) + QStringLiteral(" [%1 : %2].").arg(request.id()).arg(request.code()));
}

} // namespace duve
