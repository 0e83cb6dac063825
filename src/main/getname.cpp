/*
 * Walks the network model on a worker thread and asks the server for each station's name and
 * coordinates, then for the name of each object the operator may see. The worker never touches the
 * model itself. Each step is posted to the context object's thread, and the worker blocks until
 * that step reports a result, while a cursor in the shared Core remembers where the walk stands.
 * After queueing a request, the worker waits until a name answer calls answerReceived or 21 sleeps
 * pass; it can be paused, resumed and stopped at any time. NameReplies handles the answers: it
 * writes names into objects and the tree, and coordinates into stations and their map markers.
 */
#include "main/getname.h"

#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/messages.h"

#include <QMetaObject>
#include <QVariant>
#include <iterator>

namespace duve {

namespace {

// Sent means requests went out and an answer is awaited; Nothing moves straight on; Unreachable
// retries the same item after one step's sleep; End stops; SentThenEnd stops after the last
// request without waiting for its answer.
enum class Step { Sent, Nothing, Unreachable, End, SentThenEnd };

// The number of sleeps without an answer before the worker moves on anyway; with the default 1000
// ms step that is about 21 seconds.
constexpr int kMaxWaitSteps = 21;

} // namespace

// The owner, the worker thread and every lambda posted to the context all share Core, so it stays
// alive until the last queued lambda has run, even after TGetObjectName is gone.
struct TGetObjectName::Core
{
    Core(TransportState &s, Log &l, NetworkModel &m, QObject *c, NameThreadLink k)
        : state(s), log(l), model(m), context(c), link(std::move(k))
    {}

    TransportState &state;
    Log &log;
    NetworkModel &model;
    // The QPointer turns null when the context object is destroyed; a null context makes
    // runOnContext return End, which stops the walk.
    QPointer<QObject> context;
    NameThreadLink link;

    std::atomic<bool> StopFlag{false};
    // It starts true so the first step is not held up. SendRequest clears it, and answerReceived
    // or the wait limit sets it again.
    std::atomic<bool> AnswerFlag{true};
    std::atomic<bool> finished{false};

    std::mutex lock; // everything below
    std::condition_variable changed;
    bool paused = false;
    bool stepDone = false;
    Step stepResult = Step::End;
    // The length of one sleep; setStep changes it under the lock.
    std::chrono::milliseconds step{1000};
    std::function<void()> onFinished;

    // The walk's cursor: read and moved on the context's thread only.
    bool equipmentPhase = false;
    bool phaseStarted = false;
    std::size_t typeIndex = 0;
    std::size_t objectIndex = 0;

    // flClosing is read along with StopFlag, so a closing transport ends the walk without stop()
    // being called.
    bool stopRequested() const { return StopFlag.load() || state.flClosing.load(); }

    // Sleeps one step; a stop or a pause cuts it short. False when the worker is to end.
    bool sleepStep()
    {
        std::unique_lock<std::mutex> guard(lock);
        // stop(), Suspend() and Resume() notify, so the sleep ends early on a stop or a pause, and
        // a paused worker then blocks in waitWhilePaused.
        changed.wait_for(guard, step, [this] { return stopRequested() || paused; });
        return !stopRequested();
    }

    bool isPaused()
    {
        std::lock_guard<std::mutex> guard(lock);
        return paused;
    }

    // Waits while paused; false when the worker is to end.
    bool waitWhilePaused()
    {
        std::unique_lock<std::mutex> guard(lock);
        // A 200 ms poll is used instead of a plain wait because flClosing changes without any
        // notification.
        while (paused && !stopRequested())
            changed.wait_for(guard, std::chrono::milliseconds(200));
        return !stopRequested();
    }

    Step runOnContext(const std::shared_ptr<Core> &self)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            // stepDone is cleared before posting so that a result left from the previous step is
            // not taken for this one.
            stepDone = false;
        }
        const bool posted = context && QMetaObject::invokeMethod(
                                           context.data(),
                                           [self] {
                                               // A step still queued when a stop comes later runs
                                               // without touching the model, because the worker has
                                               // already returned End for it.
                                               const Step r = self->stopRequested() ? Step::End : self->mainStep();
                                               std::lock_guard<std::mutex> guard(self->lock);
                                               self->stepDone = true;
                                               self->stepResult = r;
                                               self->changed.notify_all();
                                           },
                                           Qt::QueuedConnection);
        if (!posted)
            return Step::End;
        std::unique_lock<std::mutex> guard(lock);
        // flClosing is not signalled: look at it now and then.
        while (!stepDone && !stopRequested())
            changed.wait_for(guard, std::chrono::milliseconds(100));
        // A stop while waiting returns End even if the step is still in the context's queue.
        return stepDone ? stepResult : Step::End;
    }

    void Execute(const std::shared_ptr<Core> &self)
    {
        // Set at start so that the first step runs at once.
        AnswerFlag = true;
        int waitCount = 0;
        while (!stopRequested()) {
            if (!waitWhilePaused())
                break;
            // While an answer is outstanding, the worker sleeps one step at a time. A pause during
            // the sleep returns to the pause wait without counting, and after kMaxWaitSteps sleeps
            // the worker stops waiting. Example: with a 500 ms step the wait lasts about 10.5
            // seconds.
            if (!AnswerFlag.load()) {
                if (!sleepStep())
                    break;
                if (isPaused())
                    continue;
                if (++waitCount < kMaxWaitSteps)
                    continue;
                AnswerFlag = true;
            }
            const Step r = runOnContext(self);
            if (r == Step::End || r == Step::SentThenEnd)
                break;
            // Only Sent restarts the count; after Unreachable the worker sleeps one step before
            // the same item is tried again.
            if (r == Step::Sent)
                waitCount = 0;
            else if (r == Step::Unreachable && !sleepStep())
                break;
        }
        // finished is set before onFinished is posted, so the callback already sees finished() as
        // true.
        finished = true;
        if (context)
            QMetaObject::invokeMethod(
                context.data(),
                [self] {
                    if (self->onFinished)
                        self->onFinished();
                },
                Qt::QueuedConnection);
    }

    Control prepare(int32_t code, int32_t station, int32_t type, int32_t number)
    {
        // Station, type and number go to offsets 12, 16 and 20, the offsets ReadEquipmentName
        // reads them from in the answer.
        Control r = Control::make(code, state.nextRequestId(), state.SessionID);
        r.setI32At(12, station);
        r.setI32At(16, type);
        r.setI32At(20, number);
        return r;
    }

    // TGetObjectName::SendRequest.
    bool SendRequest(Control request)
    {
        // The link's connected hook, when set, replaces flConnected. A missing or failed reconnect
        // returns false with nothing queued.
        const bool up = link.queue.connected ? link.queue.connected() : state.flConnected.load();
        if (!up) {
            if (!link.queue.reconnect || !link.queue.reconnect())
                return false;
            // After a reconnect the record takes the current SessionID, because it was built with
            // the one in force before.
            request.setSessionId(state.SessionID);
        }
        if (link.clientThreadExists && !link.clientThreadExists())
            return false;
        if (stopRequested())
            return false;
        int length;
        {
            // The request enters both queues and AnswerFlag is cleared under one lock, so no other
            // holder of csToWrite sees it queued but not awaited. When false is returned,
            // AnswerFlag keeps its value and the worker does not wait.
            std::lock_guard<std::mutex> guard(state.csToWrite);
            state.ToWriteQueue.push_back(request);
            state.AwaitList.push_back(request);
            AnswerFlag = false;
            length = int(state.ToWriteQueue.size());
        }
        if (link.queue.showQueueLength)
            link.queue.showQueueLength(length);
        if (link.showMsgName)
            link.showMsgName(msgText(MsgId::sPrmCntrl) + msgText(MsgId::sObjName));
        if (!state.flClosing)
            log.line(LOG_COMMAND, msgText(MsgId::sPrmCntrl) + msgText(MsgId::sObjName) +
                                      QStringLiteral(" ЗС:%1 Тип:%2 Номер:%3.")
                                          .arg(request.i32At(12))
                                          .arg(request.i32At(16))
                                          .arg(request.i32At(20)));
        return true;
    }

    // Type 0 holds the stations, which are asked in the first phase, so it is skipped here,
    // together with types from TYPE_NETWORK on and types without objects.
    static bool asked(const ObjectType &t) { return t.TypeNum != 0 && t.TypeNum < TYPE_NETWORK && t.hasObjects(); }

    // The first type from index `from` on that the equipment phase asks about; false when none.
    bool seekType(std::size_t from)
    {
        auto &types = model.ObjectTypeList;
        std::size_t i = from;
        // A start index past the end yields no match; a match also resets objectIndex to the
        // type's first object.
        for (auto it = from < types.size() ? std::next(types.begin(), std::ptrdiff_t(from)) : types.end();
             it != types.end(); ++it, ++i) {
            if (asked(**it)) {
                typeIndex = i;
                objectIndex = 0;
                return true;
            }
        }
        return false;
    }

    Step stationStep()
    {
        const ObjectTypePtr stations = model.FindType(0);
        // The first station step ends the whole walk when there are no stations, so the equipment
        // phase is then never reached.
        if (!phaseStarted) {
            if (!stations || !stations->Objects)
                return Step::End;
            phaseStarted = true;
            objectIndex = 0;
            AnswerFlag = true;
        }
        // Passing the last station, or losing the station list or the context, switches to the
        // equipment phase; Nothing with AnswerFlag set lets that phase's first step run at once.
        if (!stations || !stations->Objects || objectIndex >= stations->Objects->size() || !context) {
            equipmentPhase = true;
            phaseStarted = false;
            AnswerFlag = true;
            return Step::Nothing;
        }
        // An unreachable server leaves objectIndex unchanged, so the same station is tried again
        // after the sleep.
        if (link.serverReachable && !link.serverReachable())
            return Step::Unreachable;
        const EquipObjectPtr station = (*stations->Objects)[objectIndex];
        if (stopRequested())
            return Step::End;
        // Only the station number is sent, with type and number 0. Both requests clear AnswerFlag,
        // but NameReplies calls answerReceived from the name answer only, so the worker waits for
        // the name.
        SendRequest(prepare(GET_NAME, station->Number, 0, 0));
        if (stopRequested())
            return Step::End;
        SendRequest(prepare(GET_COORD, station->Number, 0, 0));
        ++objectIndex;
        return Step::Sent;
    }

    Step equipmentStep()
    {
        if (!phaseStarted) {
            // The first equipment step ends the walk when no type qualifies.
            if (!seekType(0))
                return Step::End;
            phaseStarted = true;
        }
        auto &types = model.ObjectTypeList;
        if (typeIndex >= types.size())
            return Step::End;
        const ObjectTypePtr type = *std::next(types.begin(), std::ptrdiff_t(typeIndex));
        // A type with no objects left moves on to the next qualifying type; Nothing means there is
        // no wait before it.
        if (!type->Objects || objectIndex >= type->Objects->size())
            return seekType(typeIndex + 1) ? Step::Nothing : Step::End;
        if (link.serverReachable && !link.serverReachable())
            return Step::Unreachable;
        const EquipObjectPtr object = (*type->Objects)[objectIndex];
        Step result = Step::Nothing;
        const EquipObjectPtr station = object->sttnPT.lock();
        // Objects the operator may not see are not asked about.
        if (object->Access != 0 && station && station->Access != 0) {
            const Control request = prepare(GET_NAME, object->Station, object->TypeEQ, object->Number);
            if (stopRequested())
                return Step::End;
            SendRequest(request);
            result = Step::Sent;
        }
        // Example: the last qualifying type has two visible objects. The first step sends object 0
        // and returns Sent. The second sends object 1, finds no next type and returns SentThenEnd,
        // so the worker stops without waiting for that answer.
        if (++objectIndex >= type->Objects->size() && !seekType(typeIndex + 1))
            return result == Step::Sent ? Step::SentThenEnd : Step::End;
        return result;
    }

    Step mainStep()
    {
        // An exception in the station phase skips to the equipment phase; an exception in the
        // equipment phase ends the walk.
        if (!equipmentPhase) {
            try {
                return stationStep();
            } catch (...) {
                equipmentPhase = true;
                phaseStarted = false;
                AnswerFlag = true;
                return Step::Nothing;
            }
        }
        try {
            return equipmentStep();
        } catch (...) {
            return Step::End;
        }
    }
};

// The Core is created here, so stop(), Suspend() and the flags work before start().
TGetObjectName::TGetObjectName(TransportState &state, Log &log, NetworkModel &model, QObject *context,
                               NameThreadLink link)
    : m_core(std::make_shared<Core>(state, log, model, context, std::move(link)))
{}

// stop() comes first, so the join does not wait out a sleep. Even when the context's thread is the
// one blocked here, the worker's runOnContext gives up within one 100 ms poll.
TGetObjectName::~TGetObjectName()
{
    stop();
    wait();
}

void TGetObjectName::start()
{
    // A second call does nothing while the thread is still joinable.
    if (m_thread.joinable())
        return;
    std::shared_ptr<Core> core = m_core;
    m_thread = std::thread([core] { core->Execute(core); });
}

void TGetObjectName::stop()
{
    std::lock_guard<std::mutex> guard(m_core->lock);
    // The flag is set under the lock, so a worker between checking its wait predicate and sleeping
    // cannot miss the notification.
    m_core->StopFlag = true;
    m_core->changed.notify_all();
}

void TGetObjectName::Suspend()
{
    std::lock_guard<std::mutex> guard(m_core->lock);
    // A pause takes effect at the worker's next wait; a step already posted still runs.
    m_core->paused = true;
    m_core->changed.notify_all();
}

void TGetObjectName::Resume()
{
    std::lock_guard<std::mutex> guard(m_core->lock);
    m_core->paused = false;
    m_core->changed.notify_all();
}

bool TGetObjectName::suspended() const
{
    std::lock_guard<std::mutex> guard(m_core->lock);
    return m_core->paused;
}

bool TGetObjectName::finished() const
{
    return m_core->finished.load();
}

void TGetObjectName::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void TGetObjectName::answerReceived()
{
    // Called when a name answer matches an object; it only ends the worker's current wait.
    m_core->AnswerFlag = true;
}

bool TGetObjectName::answerFlag() const
{
    return m_core->AnswerFlag.load();
}

bool TGetObjectName::stopFlag() const
{
    return m_core->StopFlag.load();
}

void TGetObjectName::setStep(std::chrono::milliseconds step)
{
    std::lock_guard<std::mutex> guard(m_core->lock);
    // Taken at the next sleep; a sleep already running keeps its length.
    m_core->step = step;
}

void TGetObjectName::setOnFinished(std::function<void()> onFinished)
{
    std::lock_guard<std::mutex> guard(m_core->lock);
    // onFinished runs on the context's thread after the worker loop ends, and only while the
    // context still exists.
    m_core->onFinished = std::move(onFinished);
}

QString nameResultText(int32_t result)
{
    // Maps the server's result codes to log text; any code not listed gives "DEFAULT".
    switch (result) {
    case 0:
        return QStringLiteral("Успешное выполнение");
    case -101:
        return QStringLiteral("Некорректное имя/пароль");
    case -102:
        return QStringLiteral("INVALID_BLOCKING");
    case -103:
        return QStringLiteral("Некорректная сессия");
    case -104:
        return QStringLiteral("PERMISSION_DENIED");
    case -107:
        return QStringLiteral("INVALID_STATION");
    case -108:
        return QStringLiteral("INVALID_COMMAND");
    default:
        return QStringLiteral("DEFAULT");
    }
}

NameReplies::NameReplies(ReplyDispatcher &dispatcher, NetworkModel &model, QPointer<QObject> mainWindow)
    : m_dispatcher(dispatcher), m_model(model), m_mainWindow(std::move(mainWindow))
{}

void NameReplies::install()
{
    using Route = ReplyDispatcher::Route;
    // 24 bytes is the least a GET_NAME or coordinate answer needs, because its last fixed int32
    // starts at offset 20.
    m_dispatcher.setRoute(GET_NAME,
                          Route{[this](Reply &r) { ReadEquipmentName(r); }, 24, true, QStringLiteral("GET_NAME")});
    m_dispatcher.setRoute(
        PUT_NAME, Route{[this](Reply &r) { putName(r); }, NetMessageHeader::kSize, true, QStringLiteral("PUT_NAME")});
    for (int code : {GET_COORD, STATION_COORD})
        m_dispatcher.setRoute(code,
                              Route{[this](Reply &r) { coordinates(r); }, 24, true,
                                    code == GET_COORD ? QStringLiteral("GET_COORD") : QStringLiteral("STATION_COORD")});
    m_dispatcher.setRoute(PUT_COORD, Route{[this](Reply &r) { putCoordinates(r); }, NetMessageHeader::kSize, true,
                                           QStringLiteral("PUT_COORD")});
}

// A failed post is logged under the caller's category unless the transport is closing, and the
// last error is cleared.
void NameReplies::post(const QString &poster, int msg, qintptr wParam, qintptr lParam, int category)
{
    if (PostMessage(m_mainWindow, msg, wParam, lParam))
        return;
    if (!m_dispatcher.state().flClosing)
        m_dispatcher.log().line(category, poster + QStringLiteral(" >> PostMessage ") + windowMessageName(msg) +
                                              QStringLiteral(", LastError: ") + QString::number(GetLastError()));
    SetLastError(0);
}

EquipObjectPtr NameReplies::station(int32_t number) const
{
    // Stations are the objects of type 0, searched one by one by number; the result is nullptr
    // when the type or its list is missing or no number matches.
    const ObjectTypePtr stations = m_model.FindType(0);
    if (!stations || !stations->Objects)
        return nullptr;
    for (const EquipObjectPtr &o : *stations->Objects)
        if (o->Number == number)
            return o;
    return nullptr;
}

void NameReplies::ReadEquipmentName(const Reply &reply)
{
    TransportState &state = m_dispatcher.state();
    Log &log = m_dispatcher.log();
    log.fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::ReadEquipmentName GO INTO..."));
    const int32_t result = reply.i32(8);
    const int32_t stationNo = reply.i32(12);
    const int32_t typeNo = reply.i32(16);
    const int32_t number = reply.i32(20);
    const QString where = QStringLiteral(" Sttn:%1 Type:%2 #%3").arg(stationNo).arg(typeNo).arg(number);
    QString received;

    const ObjectTypePtr type = m_model.FindType(typeNo);
    if (!type || !type->Objects) {
        if (!state.flClosing)
            log.line(LOG_ANSWER, msgText(MsgId::sTypeNoFound) + where);
    } else {
        // A station is found by station number alone; any other object is found by station and
        // number within its type.
        const EquipObjectPtr object = typeNo == 0 ? station(stationNo) : type->findObject(stationNo, number);
        if (!object) {
            // The requester waits its full time: this answer is not the one it waits for.
            if (!state.flClosing)
                log.line(LOG_ANSWER, msgText(MsgId::sEqNoFound) + where);
        } else {
            // A successful empty name leaves a station's name as it is, while other objects take
            // their type's name; the tree is changed only for an object that has a node in it.
            if (result == 0) {
                received = reply.restText(24);
                QString text = received;
                if (!received.isEmpty()) {
                    object->Name = received;
                } else if (typeNo != 0) {
                    object->Name = type->Name;
                    text = object->Name;
                }
                // Errors from the tree or the rename hook are swallowed, so the worker is still
                // released and the answer is still logged.
                try {
                    // A station without a name from the server keeps its own.
                    if (!text.isEmpty() && tree && tree->nodeOf(object.get()) >= 0)
                        applyObjectName(store, tree, *object, text, false);
                    if (m_model.hooks.objectRenamed)
                        m_model.hooks.objectRenamed(*object);
                } catch (...) {
                }
            } else if (state.flLoaded) {
                // A failed answer is shown to the operator only once loading is done.
                post(QStringLiteral("TMainFrm::ReadEquipmentName"), WM_CNTRLEQ_RECEIVE, 0, result, LOG_ERROR);
            }
            // The worker is released for any answer that matched an object, failed ones included.
            if (nameThread)
                if (TGetObjectName *thread = nameThread())
                    thread->answerReceived();
        }
    }

    QString line = msgText(MsgId::sAnswer) + QStringLiteral("ИМЯ_ОБЪЕКТА") + msgText(MsgId::sRetCode) +
                   nameResultText(result) + QStringLiteral(" [%1]").arg(result) +
                   QStringLiteral(" Номер:%1 Тип:%2").arg(number).arg(typeNo);
    // The station number is logged only for objects that are not stations.
    if (typeNo != 0)
        line += QStringLiteral(" ЗС:%1").arg(stationNo);
    line += QStringLiteral(" Имя '") + received + QStringLiteral("'");
    // Codes -103 and -101 ask the main window to register again, even when no object matched.
    if (result == -103 || result == -101)
        post(QStringLiteral("TMainFrm::ReadEquipmentName"), WM_USER_REGISTERTN, 0, 0, LOG_ERROR);
    if (!state.flClosing)
        log.line(LOG_ANSWER, line);
}

void NameReplies::putName(const Reply &reply)
{
    // On success only the answer's ID is logged; any failure goes to the main window.
    if (reply.head.result == 0) {
        m_dispatcher.log().line(LOG_ANSWER,
                                msgText(MsgId::sCfgCnlSuccess) + QStringLiteral(" ID:%1").arg(reply.head.id));
        return;
    }
    post(QStringLiteral("TMainFrm PUT_NAME"), WM_CNTRLEQ_RECEIVE, 0, reply.head.result, LOG_ANSWER);
}

void NameReplies::applyCoordinates(EquipObject &st, int32_t lon, int32_t lat)
{
    // Coordinates arrive in units of 0.00001 degree, so 3712345 becomes 37.12345; the product is
    // formed in long double before narrowing to double.
    st.Longitude = double(static_cast<long double>(lon) * 0.00001L);
    st.Latitude = double(static_cast<long double>(lat) * 0.00001L);
    // Marker 4 carries the tooltip, whose lines are separated by '\r'; a missing marker is
    // skipped.
    if (QObject *marker = st.MapMarkers[4].data())
        marker->setProperty("toolTip", QString::asprintf("%s\rДолгота: %.5f°\rШирота: %.5f°",
                                                         st.Name.toUtf8().constData(), st.Longitude, st.Latitude));
    if (placeStation)
        placeStation(st);
}

// GET_COORD and STATION_COORD answers share this layout: station number at 12, longitude at 16,
// latitude at 20.
void NameReplies::coordinates(const Reply &reply)
{
    const int32_t result = reply.head.result;
    // An expired session asks for registration; any other failure is dropped without a log.
    if (result == -103) {
        post(QStringLiteral("TMainFrm::ReadTimerTimer"), WM_USER_REGISTERTN, 0, 0, LOG_ERROR);
        return;
    }
    if (result != 0)
        return;
    const int32_t number = reply.i32(12);
    const int32_t lon = reply.i32(16);
    const int32_t lat = reply.i32(20);
    Log &log = m_dispatcher.log();
    log.line(LOG_PACKET, QStringLiteral("Для ЗС #%1 получены координаты Х=%2 Y=%3").arg(number).arg(lon).arg(lat));
    // A station number below 1 and a zero longitude or latitude count as no coordinates and are
    // dropped, as is an unknown station.
    const EquipObjectPtr st = number >= 1 && lon != 0 && lat != 0 ? station(number) : nullptr;
    if (!st) {
        log.line(LOG_PACKET, QStringLiteral("Для ЗС #%1 полученные координаты отброшены").arg(number));
        return;
    }
    applyCoordinates(*st, lon, lat);
}

void NameReplies::putCoordinates(const Reply &reply)
{
    const int32_t result = reply.head.result;
    if (result == -103) {
        post(QStringLiteral("TMainFrm::ReadTimerTimer"), WM_USER_REGISTERTN, 0, 0, LOG_ERROR);
        return;
    }
    if (result != 0) {
        // The server kept the old place: the marker leaves the place it was dropped at, and the
        // operator reads why, as with any other refused request.
        if (const Control *sent = reply.pendingRecord())
            if (const EquipObjectPtr st = station(sent->i32At(12)); st && placeStation)
                placeStation(*st);
        post(QStringLiteral("TMainFrm::ReadTimerTimer"), WM_CNTRLEQ_RECEIVE, -1, result, LOG_ERROR);
        return;
    }
    // What was sent is applied: the answer carries no coordinates of its own.
    if (const Control *sent = reply.pendingRecord()) {
        const int32_t number = sent->i32At(12);
        const int32_t lon = sent->i32At(16);
        const int32_t lat = sent->i32At(20);
        // The values that were sent face the same checks as in coordinates.
        if (number >= 1 && lon != 0 && lat != 0)
            if (const EquipObjectPtr st = station(number))
                applyCoordinates(*st, lon, lat);
    }
    // This success is logged under LOG_ERROR.
    m_dispatcher.log().line(LOG_ERROR, QStringLiteral("Новые координаты ЗС успешно установлены"));
}

} // namespace duve
