/*
 * Handles the server's answers to block, unblock and control requests for devices, and keeps
 * per-device bookkeeping (m_blocks, keyed by station, type and number) so that late, superseded or
 * abandoned answers never act twice. Callers record each request before its answer arrives,
 * through blockSent, releaseSent or noteSender. The Receive*Msg handlers match an answer to its
 * pending request, update that bookkeeping, set or clear the device's Block.SessionID and post
 * window messages to parameter windows, station frames, the builder window and the main window.
 * ReleaseWaitTmr checks answer deadlines, connectionLost and closeReleases drop the session's
 * blocks, and tidy removes a device's entry once nothing is pending for it.
 */
#include "control/controlreplies.h"

#include "control/controlreq.h"
#include "main/register.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <algorithm>
#include <exception>

namespace duve {

namespace {

// Server result codes handled here besides INVALID_NAME_PASSWORD and INVALID_SESSION, which come
// from the includes. INVALID_BLOCKING is the refusal given when another client holds the device.
constexpr int INVALID_BLOCKING = -102;
constexpr int PERMISSION_DENIED = -104;
constexpr int INVALID_STATION = -107;
constexpr int INVALID_COMMAND = -108;

// Where the requests name their device: block and unblock after user and password, control and
// table rows right after the session.
constexpr int kBlockObjectAt = 44;
// Both are byte offsets of three consecutive 32-bit fields: station at the offset, type 4 bytes on
// and number 8 bytes on, as matchesPending and closeReleases read them.
constexpr int kControlObjectAt = 12;

// Packs the station into the high 16 bits and the number into the low 16 bits of a message
// parameter, each cut to 16 bits. For example, station 3 and number 17 give 0x00030011.
qintptr objectParam(int station, int number)
{
    return qintptr((uint32_t(station & 0xFFFF) << 16) | uint32_t(number & 0xFFFF));
}

} // namespace

// Only wires the callback. The timer is started by the methods that record a deadline and stopped
// by ReleaseWaitTmrTimer once nothing waits.
ControlReplies::ControlReplies(NetworkModel &model, TransportState &state, Log &log, QPointer<QObject> mainWindow)
    : m_model(model), m_state(state), m_log(log), m_mainWindow(std::move(mainWindow))
{
    ReleaseWaitTmr.onTimer = [this] { ReleaseWaitTmrTimer(); };
}

// Text for the answer log line. INVALID_COMMAND is named only for control answers. For example,
// -108 in a block answer, or any unlisted code, gives "DEFAULT".
QString ControlReplies::resultWord(int result, bool control)
{
    switch (result) {
    case 0:
        return QStringLiteral("Успешное выполнение");
    case INVALID_NAME_PASSWORD:
        return QStringLiteral("Некорректное имя/пароль");
    case INVALID_SESSION:
        return QStringLiteral("Некорректная сессия");
    case INVALID_BLOCKING:
        return QStringLiteral("INVALID_BLOCKING");
    case PERMISSION_DENIED:
        return QStringLiteral("PERMISSION_DENIED");
    case INVALID_STATION:
        return QStringLiteral("INVALID_STATION");
    case INVALID_COMMAND:
        if (control)
            return QStringLiteral("INVALID_COMMAND");
        break;
    default:
        break;
    }
    return QStringLiteral("DEFAULT");
}

// Remembers which window sent a control request, so ReceiveControlEqMsg can answer that window. A
// second note for the same id replaces the first, and the map never holds more than 256 entries.
void ControlReplies::noteSender(int32_t requestId, QPointer<QObject> window)
{
    // Requests that never got an answer (a lost connection) must not pile up.
    while (m_senders.size() >= 256)
        m_senders.erase(m_senders.begin());
    m_senders[requestId] = std::move(window);
}

// Drops the entry. An id that is not there changes nothing.
void ControlReplies::forgetSender(int32_t requestId)
{
    m_senders.erase(requestId);
}

// True while a block request for the device has no answer yet. It uses find, so asking about an
// unknown device creates no entry.
bool ControlReplies::blockRequested(int station, int type, int number) const
{
    const auto it = m_blocks.find({station, type, number});
    return it != m_blocks.end() && it->second.liveId != 0;
}

// Called with the id of a block request just sent. It creates the device's entry if needed and
// sets a new answer deadline.
void ControlReplies::blockSent(int station, int type, int number, int32_t requestId)
{
    DeviceBlocks &b = m_blocks[{station, type, number}];
    // The server answers in order: a release sent before this block request was carried out (or
    // not) before it, so its late answer says nothing about the block this request asks for.
    b.staleReleases.merge(b.lateReleases);
    b.lateReleases.clear();
    // A request still live is superseded: its answer, whatever it says, must not run anything twice.
    if (b.liveId != 0) {
        // The superseded request keeps its deadline in abandoned. ReceiveBlockEqMsg then treats
        // its answer as not awaited, and the timer can still warn if that answer never comes.
        b.abandoned[b.liveId] = b.liveDue;
        if (!ReleaseWaitTmr.isEnabled())
            ReleaseWaitTmr.start();
    }
    b.liveId = requestId;
    // The deadline is the current tick plus kAnswerWaitMs, and ReleaseWaitTmrTimer compares
    // against it.
    b.liveDue = Clock::current()->ticksMs() + kAnswerWaitMs;
}

// Ends the live block request without looking at its result, then drops the entry if nothing else
// is pending. Abandoned, absorbed and release records stay.
void ControlReplies::blockAnswered(int station, int type, int number)
{
    if (const auto it = m_blocks.find({station, type, number}); it != m_blocks.end()) {
        it->second.liveId = 0;
        it->second.liveDue = 0;
        tidy(it->first);
    }
}

// Gives up the live block request but keeps its id and deadline in abandoned. If a grant for it
// still arrives and no newer request waits, ReceiveBlockEqMsg releases it at once. Returns false
// when no request is live.
bool ControlReplies::abandonBlockRequest(int station, int type, int number)
{
    const auto it = m_blocks.find({station, type, number});
    if (it == m_blocks.end() || it->second.liveId == 0)
        return false;
    it->second.abandoned[it->second.liveId] = it->second.liveDue;
    it->second.liveId = 0;
    it->second.liveDue = 0;
    if (!ReleaseWaitTmr.isEnabled())
        ReleaseWaitTmr.start();
    return true;
}

// True while an unblock request for the device has no answer and its wait has not run out.
bool ControlReplies::releaseRequested(int station, int type, int number) const
{
    const auto it = m_blocks.find({station, type, number});
    return it != m_blocks.end() && it->second.releaseId != 0;
}

// True only when the last release's outcome is unknown and nothing else is in flight: no live
// block request, no pending release, and no abandoned block request still inside its deadline. In
// that state a new block-and-release round can settle where the block is.
bool ControlReplies::reclaimDue(int station, int type, int number) const
{
    const auto it = m_blocks.find({station, type, number});
    if (it == m_blocks.end())
        return false;
    const DeviceBlocks &b = it->second;
    const int64_t now = Clock::current()->ticksMs();
    const bool awaited =
        std::any_of(b.abandoned.begin(), b.abandoned.end(), [now](const auto &a) { return now < a.second; });
    return b.releaseUnknown && b.liveId == 0 && b.releaseId == 0 && !awaited;
}

// True while the pending release is one that releaseUnwanted sent by itself, not one a window
// asked for.
bool ControlReplies::releasingUnwanted(int station, int type, int number) const
{
    const auto it = m_blocks.find({station, type, number});
    return it != m_blocks.end() && it->second.releaseId != 0 && it->second.releaseUnwanted;
}

// Only one release is tracked per device, so a new one replaces the previous id and deadline. The
// releaseUnwanted flag is cleared here, so releaseUnwanted must set it after this call.
void ControlReplies::releaseSent(int station, int type, int number, int32_t requestId)
{
    DeviceBlocks &b = m_blocks[{station, type, number}];
    b.releaseId = requestId;
    b.releaseUnwanted = false;
    b.releaseDue = Clock::current()->ticksMs() + kAnswerWaitMs;
    if (!ReleaseWaitTmr.isEnabled())
        ReleaseWaitTmr.start();
}

// Checks two kinds of deadline on each tick. An abandoned block request past its due time is
// reported once. A release past its due time becomes an unknown outcome, and the device's windows
// and the operator are told. The timer keeps running only while some deadline is still in the
// future.
void ControlReplies::ReleaseWaitTmrTimer()
{
    const int64_t now = Clock::current()->ticksMs();
    std::vector<std::pair<DeviceKey, int32_t>> expired;
    bool waiting = false;
    for (auto &[key, b] : m_blocks) {
        // A given-up block request waited for in vain: while the device's release has an unknown
        // outcome, the server may still keep it, and the next window to let it go asks again.
        for (auto &[id, due] : b.abandoned) {
            // A due time of 0 marks an abandoned request already reported. The entry itself stays,
            // so a late answer is still recognised as not awaited.
            if (due == 0)
                continue;
            if (now < due) {
                waiting = true;
                continue;
            }
            due = 0;
            // When the release outcome is known, a lost grant cannot leave a block behind, so
            // nothing is logged.
            if (!b.releaseUnknown)
                continue;
            const auto [station, type, number] = key;
            bool typeFound = false;
            // typeFound is required by findDevice but not used here.
            const EquipObjectPtr o = findDevice(station, type, number, &typeFound);
            const QString name = o ? QStringLiteral("%1 #%2").arg(o->Name).arg(o->Number)
                                   : QStringLiteral("ЗС:%1 Тип:%2 Номер:%3").arg(station).arg(type).arg(number);
            m_log.line(LOG_ERROR, QStringLiteral("Ответ на запрос блокировки объекта %1 (ИД:%2) не получен, а "
                                                 "результат его разблокировки неизвестен: объект может "
                                                 "оставаться заблокированным. Блокировка будет запрошена и снята "
                                                 "снова, когда окно параметров объекта покинет его или закроется.")
                                      .arg(name)
                                      .arg(id));
        }
        if (b.releaseId == 0)
            continue;
        if (now < b.releaseDue) {
            waiting = true;
            continue;
        }
        // Expired releases are handled after the loop, because tidy may erase entries from
        // m_blocks and would break the iteration.
        expired.emplace_back(key, b.releaseId);
        // The id stays in lateReleases so a late answer can still settle the outcome. If a block
        // request goes out first, blockSent moves the id to staleReleases.
        b.lateReleases.insert(b.releaseId);
        b.releaseUnknown = true;
        b.releaseId = 0;
        b.releaseDue = 0;
        b.releaseUnwanted = false;
    }
    // The timer stops before any report is shown, so a modal box cannot keep it ticking.
    if (!waiting)
        ReleaseWaitTmr.stop();
    if (expired.empty())
        return;
    QStringList lines;
    for (const auto &[key, id] : expired) {
        tidy(key);
        const auto [station, type, number] = key;
        bool typeFound = false;
        const EquipObjectPtr o = findDevice(station, type, number, &typeFound);
        // The release may have been carried out: nothing goes out under this block any more. The
        // next control asks for the block again, and the device's window, when it closes or leaves
        // the device, asks for it and releases it at once.
        if (o && o->Block.SessionID != 0 && o->Block.SessionID == m_state.SessionID.load()) {
            o->Block.SessionID = 0;
            redrawDiagrams("TMainFrm::ReleaseWaitTmrTimer", *o);
        }
        // Each control cycle showing this device learns that its release wait ran out.
        for (ControlCycle *cycle : m_cycles) {
            const EquipObjectPtr shown = cycle->object();
            if (shown && shown->Station == station && shown->TypeEQ == type && shown->Number == number)
                cycle->releaseTimedOut();
        }
        const QString name = o ? QStringLiteral("%1 #%2").arg(o->Name).arg(o->Number)
                               : QStringLiteral("ЗС:%1 Тип:%2 Номер:%3").arg(station).arg(type).arg(number);
        const QString text = QStringLiteral("Ответ на запрос разблокировки объекта %1 (ИД:%2) не получен. "
                                            "Результат запроса неизвестен: объект может оставаться "
                                            "заблокированным, запрос разблокировки можно повторить.\r"
                                            "Чтобы повторить его, закройте окно параметров этого объекта "
                                            "(если окно уже закрыто, откройте его и закройте снова): "
                                            "блокировка будет запрошена заново и сразу снята.")
                                 .arg(name)
                                 .arg(id);
        // The log gets a one-line copy. The box keeps the \r breaks.
        m_log.line(LOG_ERROR, QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')));
        lines << text;
    }
    // While the program closes, nothing is shown: the expired releases are only logged.
    if (m_state.flClosing.load())
        return;
    // The status bar has room for one message, so it shows the last one.
    if (windows.showStatus)
        windows.showStatus(QString(lines.back()).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    MsgRequest box;
    box.text = lines.join(QLatin1Char('\r'));
    box.caption = msgText(MsgId::sAtten);
    box.icon = MsgIcon::Warning;
    box.topMost = true;
    MessageBoxSeam::show(box);
}

// Posts WM_ALARM_STATUS to the station's client frame and the builder window, skipping any that is
// absent. For example, type 5, station 3 and number 17 give wParam 5 and lParam 0x00030011.
void ControlReplies::redrawDiagrams(const char *poster, const EquipObject &device)
{
    const EquipObjectPtr sttn = device.sttnPT.lock();
    if (sttn && sttn->clientFrm)
        post(poster, sttn->clientFrm, WM_ALARM_STATUS, device.TypeEQ, objectParam(device.Station, device.Number));
    if (windows.builderWindow)
        post(poster, windows.builderWindow(), WM_ALARM_STATUS, device.TypeEQ,
             objectParam(device.Station, device.Number));
}

// Erases the entry when DeviceBlocks reports it empty, so the map holds only devices with
// something pending or unsettled. It is called after every change that may leave an entry empty.
void ControlReplies::tidy(const DeviceKey &key)
{
    if (const auto it = m_blocks.find(key); it != m_blocks.end() && it->second.empty())
        m_blocks.erase(it);
}

// A cycle is added once, however often it attaches.
void ControlReplies::attach(ControlCycle *cycle)
{
    if (std::find(m_cycles.begin(), m_cycles.end(), cycle) == m_cycles.end())
        m_cycles.push_back(cycle);
}

// Removes every occurrence. A cycle that never attached changes nothing.
void ControlReplies::detach(ControlCycle *cycle)
{
    std::erase(m_cycles, cycle);
}

// Sends an unblock request for a grant that no window wants any more. It does nothing if a release
// is already pending. If the request cannot be queued, it is only logged, and the device stays
// marked as held.
void ControlReplies::releaseUnwanted(EquipObject &device, int32_t grantId)
{
    const DeviceKey key{device.Station, device.TypeEQ, device.Number};
    if (m_blocks[key].releaseId != 0)
        return;
    Control request = makeBlockRequest(UNBLOCK_EQ, m_state.nextRequestId(), m_state.SessionID.load(),
                                       m_state.userName(), m_state.password(), device);
    const EquipObjectPtr sttn = device.sttnPT.lock();
    const QString line =
        msgFormat(msgText(MsgId::sPrmUnBlockg),
                  {QString::number(UNBLOCK_EQ), QString::number(request.id()), QString::number(device.Station),
                   sttn ? sttn->Name : QString(), QString::number(device.Number), QString::number(device.TypeEQ)});
    m_log.line(LOG_ERROR, QStringLiteral("TMainFrm::ReceiveBlockEqMsg: блокировка ИД:%1 объекта %2 #%3 уже не "
                                         "нужна ни одному окну и снимается")
                              .arg(grantId)
                              .arg(device.Name)
                              .arg(device.Number));
    if (!QueueRequest(m_state, request, link)) {
        m_log.line(LOG_ERROR, QStringLiteral("TMainFrm::ReceiveBlockEqMsg: запрос разблокировки объекта %1 #%2 не "
                                             "отправлен: нет соединения с сервером")
                                  .arg(device.Name)
                                  .arg(device.Number));
        return;
    }
    releaseSent(device.Station, device.TypeEQ, device.Number, request.id());
    // Set after releaseSent, because releaseSent clears the flag.
    m_blocks[key].releaseUnwanted = true;
    if (windows.showStatus)
        windows.showStatus(line);
    // The command log line is skipped while closing. The status line is shown either way when a
    // status callback exists.
    if (!m_state.flClosing.load())
        m_log.line(LOG_COMMAND, line);
}

namespace {
// Gives "Name #Number (ЗС station)", using the station's name while its object is alive and its
// number otherwise.
QString deviceName(const EquipObject &o)
{
    const EquipObjectPtr sttn = o.sttnPT.lock();
    return QStringLiteral("%1 #%2 (ЗС %3)")
        .arg(o.Name)
        .arg(o.Number)
        .arg(sttn ? sttn->Name : QString::number(o.Station));
}
} // namespace

// Builds the unblock requests to send with the logout, together with a device label at the same
// index as each request. It returns nothing without a session. Queued releases come first, in
// queue order, then one new release for each device this session still holds with no release
// pending.
ControlReplies::CloseReleases ControlReplies::closeReleases()
{
    CloseReleases out;
    const int32_t session = m_state.SessionID.load();
    if (session == 0)
        return out;
    // A release the client thread has not written yet would stay behind the logout, which goes to
    // the front of the queue and ends the thread: it goes with the logout, first, as it was asked first.
    std::vector<Control> waiting;
    {
        // The lock is held only while taking requests out of the queue. Lookups and labels are
        // done after it is released.
        std::lock_guard<std::mutex> guard(m_state.csToWrite);
        auto &q = m_state.ToWriteQueue;
        for (auto it = q.begin(); it != q.end();) {
            if (it->code() == UNBLOCK_EQ) {
                waiting.push_back(*it);
                it = q.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Control &r : waiting) {
        // The device is read from the request's own fields at kBlockObjectAt, because the request
        // may name a device that is no longer in the model.
        const int station = r.i32At(kBlockObjectAt);
        const int type = r.i32At(kBlockObjectAt + 4);
        const int number = r.i32At(kBlockObjectAt + 8);
        bool typeFound = false;
        const EquipObjectPtr o = findDevice(station, type, number, &typeFound);
        out.requests.push_back(r);
        out.devices << (o ? deviceName(*o)
                          : QStringLiteral("ЗС:%1 Тип:%2 Номер:%3").arg(station).arg(type).arg(number));
    }
    for (const ObjectTypePtr &type : m_model.ObjectTypeList) {
        if (!type->Objects)
            continue;
        for (const EquipObjectPtr &o : *type->Objects) {
            // A device with a pending release is skipped, so no device gets a second release.
            if (!o || o->Block.SessionID != session || releaseRequested(o->Station, o->TypeEQ, o->Number))
                continue;
            out.requests.push_back(makeBlockRequest(UNBLOCK_EQ, m_state.nextRequestId(), session, m_state.userName(),
                                                    m_state.password(), *o));
            out.devices << deviceName(*o);
            // The device is marked free as soon as its request is built, without waiting for an
            // answer.
            o->Block.SessionID = 0;
        }
    }
    return out;
}

// On a lost connection, collects the block requests and control commands still awaiting an answer.
// It then drops all bookkeeping and pending senders, clears the holder on every held device, tells
// each cycle and redraws the freed devices. A single box reports all of this, and nothing is shown
// when nothing was pending or held.
void ControlReplies::connectionLost()
{
    QStringList lost;
    const auto name = [](const EquipObject &o) { return deviceName(o); };
    // Requests that were out: their outcome is unknown.
    for (const auto &[key, b] : m_blocks) {
        // Only live block requests are listed, and only for devices still found in the model.
        if (b.liveId == 0)
            continue;
        bool typeFound = false;
        if (const EquipObjectPtr o = findDevice(std::get<0>(key), std::get<1>(key), std::get<2>(key), &typeFound))
            lost << msgText(MsgId::sPrmCntrl) + msgText(MsgId::sPrmCntrlBlk) + QLatin1Char(' ') + name(*o);
    }
    for (ControlCycle *cycle : m_cycles) {
        const EquipObjectPtr o = cycle->object();
        if (!o)
            continue;
        if (cycle->awaitsControlAnswer())
            lost << QStringLiteral("Команда управления объектом ") + name(*o);
    }
    // Cleared after listing, because the server forgets the session and no deadline or stale id
    // means anything afterwards.
    m_blocks.clear();
    m_senders.clear();
    // The server forgets the session's blocks with the session.
    std::vector<EquipObjectPtr> freed;
    for (const ObjectTypePtr &type : m_model.ObjectTypeList) {
        if (!type->Objects)
            continue;
        for (const EquipObjectPtr &o : *type->Objects) {
            // Only this workstation's grants ever set a holder (the session may already read 0).
            if (o && o->Block.SessionID != 0) {
                o->Block.SessionID = 0;
                freed.push_back(o);
            }
        }
    }
    // Cycles are told after the bookkeeping is gone, so any query they make sees nothing pending.
    for (ControlCycle *cycle : m_cycles)
        cycle->connectionLost();
    for (const EquipObjectPtr &o : freed)
        redrawDiagrams("TMainFrm::ReceiveSocketError", *o);
    if (lost.isEmpty() && freed.empty())
        return;
    if (windows.hideWaiting)
        windows.hideWaiting();
    // Sections and entries are separated by \r. The log copy below turns them into spaces.
    QString text = QStringLiteral("Соединение с сервером потеряно.");
    if (!lost.isEmpty())
        text += QStringLiteral("\rРезультат запросов неизвестен:\r") + lost.join(QLatin1Char('\r'));
    if (!freed.empty()) {
        QStringList held;
        for (const EquipObjectPtr &o : freed)
            held << name(*o);
        text += QStringLiteral("\rБлокировка объектов снята вместе с сеансом:\r") + held.join(QLatin1Char('\r'));
    }
    m_log.line(LOG_ERROR, QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    MsgRequest box;
    box.text = text;
    box.caption = msgText(MsgId::sAtten);
    box.icon = MsgIcon::Warning;
    box.topMost = true;
    MessageBoxSeam::show(box);
}

// Searches the type's object list linearly. Through typeFound it separates "type unknown or
// without objects" (false, null) from "device unknown" (true, null). typeFound must point to a
// valid bool.
EquipObjectPtr ControlReplies::findDevice(int station, int type, int number, bool *typeFound) const
{
    const ObjectTypePtr t = m_model.FindType(type);
    *typeFound = t && t->Objects;
    if (!*typeFound)
        return nullptr;
    for (const EquipObjectPtr &o : *t->Objects)
        if (o && o->Number == number && o->TypeEQ == type && o->Station == station)
            return o;
    return nullptr;
}

// Compares the device in the reply (station, type and number at bytes 12, 16 and 20) with the
// device in the pending request at objectAt. A null pending request never matches. A mismatch is
// logged with both devices.
bool ControlReplies::matchesPending(const char *handler, const Reply &reply, const Control *pending, int objectAt)
{
    const int station = reply.i32(12), type = reply.i32(16), number = reply.i32(20);
    if (pending && pending->i32At(objectAt) == station && pending->i32At(objectAt + 4) == type &&
        pending->i32At(objectAt + 8) == number)
        return true;
    QString text =
        QString::fromLatin1(handler) + QStringLiteral(": ответ ИД:%1 не соответствует запросу, ЗС:%2 Тип:%3 Номер:%4")
                                           .arg(reply.head.id)
                                           .arg(station)
                                           .arg(type)
                                           .arg(number);
    if (pending)
        text += QStringLiteral(" (запрос ЗС:%1 Тип:%2 Номер:%3)")
                    .arg(pending->i32At(objectAt))
                    .arg(pending->i32At(objectAt + 4))
                    .arg(pending->i32At(objectAt + 8));
    m_log.line(LOG_ERROR, text);
    return false;
}

// Returns false for a null or destroyed target. A failed post is logged unless the program is
// closing, and the last error is reset so it does not leak into later checks.
bool ControlReplies::post(const char *poster, const QPointer<QObject> &target, int msg, qintptr wParam, qintptr lParam)
{
    if (!target)
        return false;
    if (PostMessage(target, msg, wParam, lParam))
        return true;
    if (!m_state.flClosing.load())
        m_log.line(LOG_ERROR, QString::fromLatin1(poster) + QStringLiteral(" >> PostMessage ") +
                                  windowMessageName(msg) + QStringLiteral(", LastError: ") +
                                  QString::number(GetLastError()));
    SetLastError(0);
    return false;
}

// Parameter windows currently showing the device, or an empty list when no callback is set.
QList<QPointer<QObject>> ControlReplies::paramWindows(int station, int type, int number) const
{
    return windows.paramWindows ? windows.paramWindows(station, type, number) : QList<QPointer<QObject>>();
}

// For example, result -104 gives "…PERMISSION_DENIED[-104]". Control answers add the id, the
// number from byte 20 and the type from byte 16.
void ControlReplies::answerLine(const QString &requestName, const Reply &reply, bool control)
{
    const int result = reply.head.result;
    QString text = msgText(MsgId::sAnswer) + requestName + msgText(MsgId::sRetCode) + resultWord(result, control) +
                   QLatin1Char('[') + QString::number(result) + QLatin1Char(']');
    if (control)
        text += QStringLiteral(" ID:%1]  Eq#%2 Type:%3").arg(reply.head.id).arg(reply.i32(20)).arg(reply.i32(16));
    m_log.line(LOG_ANSWER, text);
}

// Handles a block answer in four steps. It checks the answer against the pending request and
// settles releaseUnknown on a grant or a held-elsewhere refusal. An answer nobody awaits gets the
// short path. Otherwise it ends the live request, records a grant and tells the windows, and
// reports failures to the main window.
void ControlReplies::ReceiveBlockEqMsg(Reply &reply, const Control *pending)
{
    constexpr const char *poster = "TMainFrm::ReceiveBlockEqMsg";
    if (!m_state.flClosing.load())
        m_log.fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::ReceiveBlockEqMsg GO INTO..."));
    try {
        if (!matchesPending(poster, reply, pending, kBlockObjectAt)) {
            // The right answer may still come: the request stays pending.
            reply.endTick = true;
            return;
        }
        const int result = reply.head.result;
        const int id = reply.head.id;
        const int station = reply.i32(12), type = reply.i32(16), number = reply.i32(20);
        const DeviceKey key{station, type, number};
        // operator[] may create the entry. tidy on every exit path removes it again if it stays
        // empty.
        DeviceBlocks &blocks = m_blocks[key];
        // A grant, or a refusal because another client holds the device, tells where the block is.
        if (result == 0 || result == INVALID_BLOCKING)
            blocks.releaseUnknown = false;
        bool typeFound = false;
        const EquipObjectPtr device = findDevice(station, type, number, &typeFound);

        // If the id is in absorbed, the short-circuit erases it there and skips the check of
        // abandoned. Otherwise, an id in abandoned is erased on the next line.
        if (blocks.absorbed.erase(id) || blocks.abandoned.count(id)) {
            // Nobody waits for this answer any more.
            const bool abandoned = blocks.abandoned.erase(id) != 0;
            m_log.line(LOG_ANSWER, QStringLiteral("TMainFrm::ReceiveBlockEqMsg: ответ ИД:%1 на запрос блокировки, "
                                                  "который уже не ожидается, ЗС:%2 Тип:%3 Номер:%4 результат %5")
                                       .arg(id)
                                       .arg(station)
                                       .arg(type)
                                       .arg(number)
                                       .arg(result));
            // A grant for a given-up request still places the block with this session. It is
            // recorded, then either passed to the newer request or released.
            if (abandoned && result == 0 && device && device->Block.SessionID != m_state.SessionID.load()) {
                device->Block.SessionID = m_state.SessionID.load();
                if (blocks.liveId != 0) {
                    // A newer request of the same session waits: this grant serves it, its own
                    // answer will change nothing.
                    blocks.absorbed.insert(blocks.liveId);
                    blocks.liveId = 0;
                    for (const QPointer<QObject> &w : paramWindows(station, type, number))
                        post(poster, w, WM_BLOCK_RECEIVE, 4, 0);
                } else {
                    // No request waits, so nobody wants the block, and it is released at once.
                    releaseUnwanted(*device, id);
                }
            }
            tidy(key);
            answerLine(QStringLiteral("БЛОКИРОВКА оборудования "), reply, false);
            return;
        }
        // Only an answer to the live request ends it. An answer with another id is still
        // processed, for example one arriving after connectionLost cleared the entry.
        if (blocks.liveId == id)
            blocks.liveId = 0;
        if (!typeFound) {
            m_log.line(LOG_ANSWER, msgText(MsgId::sTypeNoFound) +
                                       QStringLiteral(" Sttn:%1 Type:%2 #%3").arg(station).arg(type).arg(number));
        } else if (!device) {
            m_log.line(LOG_ANSWER, msgText(MsgId::sEqNoFound) +
                                       QStringLiteral(" ЗС:%1 Тип:%2 Номер:%3").arg(station).arg(type).arg(number));
        } else {
            const QList<QPointer<QObject>> shown = paramWindows(station, type, number);
            // On a grant, the builder window and the station's frame are told only while the
            // station object is alive. A grant that no window shows is released at once.
            if (result == 0) {
                device->Block.SessionID = m_state.SessionID.load();
                const EquipObjectPtr sttn = device->sttnPT.lock();
                if (sttn && windows.builderWindow)
                    post(poster, windows.builderWindow(), WM_BLOCK_RECEIVE, device->TypeEQ,
                         objectParam(station, number));
                if (sttn && sttn->clientFrm)
                    post(poster, sttn->clientFrm, WM_BLOCK_RECEIVE, device->TypeEQ, objectParam(station, number));
                // No window shows the device any more: nothing would ever release the block.
                if (shown.isEmpty())
                    releaseUnwanted(*device, id);
            }
            // Every window showing the device gets 4 and the result, whether the block was granted
            // or refused.
            for (const QPointer<QObject> &w : shown)
                post(poster, w, WM_BLOCK_RECEIVE, 4, result);
        }
        tidy(key);
        answerLine(QStringLiteral("БЛОКИРОВКА оборудования "), reply, false);
        // A credential or session error asks the main window to register again. Any other failure
        // goes to it as WM_CNTRLEQ_RECEIVE with the result.
        if (result == INVALID_NAME_PASSWORD || result == INVALID_SESSION)
            post(poster, m_mainWindow, WM_USER_REGISTERTN, 0, 0);
        else if (result != 0)
            post(poster, m_mainWindow, WM_CNTRLEQ_RECEIVE, 0, result);
    } catch (const std::exception &e) {
        m_log.line(LOG_ANSWER,
                   QStringLiteral("TMainFrm::ReceiveBlockEqMsg Error: ") + QString::fromLocal8Bit(e.what()));
    }
}

// Handles an unblock answer. A stale answer (one with a block requested after it) is only logged.
// Otherwise it clears the pending release, settles releaseUnknown on success, frees the device and
// redraws it, and tells the windows 5 with the result.
void ControlReplies::ReceiveUnBlockEqMsg(Reply &reply, const Control *pending)
{
    constexpr const char *poster = "TMainFrm::ReceiveUnBlockEqMsg";
    if (!m_state.flClosing.load())
        m_log.fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::ReceiveUnBlockEqMsg GO INTO..."));
    try {
        if (!matchesPending(poster, reply, pending, kBlockObjectAt)) {
            reply.endTick = true;
            return;
        }
        const int result = reply.head.result;
        const int station = reply.i32(12), type = reply.i32(16), number = reply.i32(20);
        // Uses find, so an answer for a device without bookkeeping creates no entry.
        if (const auto it = m_blocks.find({station, type, number}); it != m_blocks.end()) {
            DeviceBlocks &b = it->second;
            const int32_t id = reply.head.id;
            if (b.staleReleases.erase(id)) {
                // A block was asked for after this release: what holds the device now is that
                // request's business.
                tidy(it->first);
                m_log.line(LOG_ANSWER, QStringLiteral("TMainFrm::ReceiveUnBlockEqMsg: ответ ИД:%1 на запрос "
                                                      "разблокировки, ожидание которого уже закончено, ЗС:%2 Тип:%3 "
                                                      "Номер:%4 результат %5; после него запрошена новая блокировка, "
                                                      "ответ ничего не меняет")
                                           .arg(id)
                                           .arg(station)
                                           .arg(type)
                                           .arg(number)
                                           .arg(result));
                answerLine(QStringLiteral("UNBLOCK_EQ"), reply, false);
                return;
            }
            // An answer after its wait ended still tells the outcome while no block was asked for since.
            b.lateReleases.erase(id);
            // Release fields are cleared only when the answer belongs to the current release, not
            // to an earlier late one.
            if (b.releaseId == id) {
                b.releaseId = 0;
                b.releaseDue = 0;
                b.releaseUnwanted = false;
            }
            // Only a success settles the outcome. A refusal leaves releaseUnknown as it was.
            if (result == 0)
                b.releaseUnknown = false;
            tidy(it->first);
        }
        bool typeFound = false;
        const EquipObjectPtr device = findDevice(station, type, number, &typeFound);
        if (!typeFound) {
            m_log.line(LOG_ANSWER, msgText(MsgId::sTypeNoFound) +
                                       QStringLiteral(" Sttn:%1 Type:%2 #%3").arg(station).arg(type).arg(number));
        } else if (!device) {
            m_log.line(LOG_ANSWER, msgText(MsgId::sEqNoFound) +
                                       QStringLiteral(" Sttn:%1 Type:%2 #%3").arg(station).arg(type).arg(number));
        } else if (result == 0) {
            device->Block.SessionID = 0;
            redrawDiagrams(poster, *device);
            for (const QPointer<QObject> &w : paramWindows(station, type, number))
                post(poster, w, WM_BLOCK_RECEIVE, 5, 0);
        } else {
            // The block stays; the windows stop waiting and show that it is still held.
            for (const QPointer<QObject> &w : paramWindows(station, type, number))
                post(poster, w, WM_BLOCK_RECEIVE, 5, result);
        }
        answerLine(QStringLiteral("UNBLOCK_EQ"), reply, false);
        // Unlike the block handler, a session or credential error here posts both messages to the
        // main window.
        if (result == INVALID_NAME_PASSWORD || result == INVALID_SESSION)
            post(poster, m_mainWindow, WM_USER_REGISTERTN, 0, 0);
        if (result != 0)
            post(poster, m_mainWindow, WM_CNTRLEQ_RECEIVE, 0, result);
    } catch (const std::exception &e) {
        m_log.line(LOG_ANSWER,
                   QStringLiteral("TMainFrm::ReceiveUnBlockEqMsg Error: ") + QString::fromLocal8Bit(e.what()));
    }
}

// Handles a control answer. The pending request comes from the reply itself. The answer goes to
// the window noted for its id (the note is removed once used), otherwise to the device's client
// frame, and failures also go to the main window.
void ControlReplies::ReceiveControlEqMsg(Reply &reply)
{
    constexpr const char *poster = "TMainFrm::ReceiveControlEqMsg";
    const bool trace = !m_state.flClosing.load();
    if (trace)
        m_log.fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::ReceiveControlEqMsg GO INTO..."));
    try {
        const Control *pending = reply.pendingRecord();
        if (!matchesPending(poster, reply, pending, kControlObjectAt)) {
            reply.endTick = true;
            if (trace)
                m_log.fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::ReceiveControlEqMsg GO OUT..."));
            return;
        }
        QPointer<QObject> sender;
        if (const auto it = m_senders.find(reply.head.id); it != m_senders.end()) {
            sender = it->second;
            m_senders.erase(it);
        }
        const int result = reply.head.result;
        const int id = reply.head.id;
        const int station = reply.i32(12), type = reply.i32(16), number = reply.i32(20);
        bool typeFound = false;
        const EquipObjectPtr device = findDevice(station, type, number, &typeFound);
        // With neither a noted sender nor a known device, the target is null and post does
        // nothing.
        const QPointer<QObject> target = sender ? sender : device ? device->clientFrm : QPointer<QObject>();
        if (!typeFound) {
            m_log.line(LOG_ANSWER, QStringLiteral("ИД:%1 Типовое оборудование не найдено ЗС:%2 Тип:%3 Номер:%4")
                                       .arg(id)
                                       .arg(station)
                                       .arg(type)
                                       .arg(number));
            // The window that sent it still waits for this answer.
            post(poster, target, WM_CNTRLEQ_RECEIVE, result, id);
        } else if (!device) {
            // An unknown device reaches the main window only on failure, with the type and the
            // result.
            if (result != 0)
                post(poster, m_mainWindow, WM_CNTRLEQ_RECEIVE, type, result);
            post(poster, target, WM_CNTRLEQ_RECEIVE, result, id);
            m_log.line(LOG_ANSWER, QStringLiteral("ИД:%1 Оборудование не найдено ЗС:%2 Тип:%3 Номер:%4")
                                       .arg(id)
                                       .arg(station)
                                       .arg(type)
                                       .arg(number));
        } else if (result == 0) {
            // Success goes only to the target, with result 0 and the id.
            post(poster, target, WM_CNTRLEQ_RECEIVE, 0, id);
        } else {
            // Failure goes to the main window as type and result, and to the target as result and
            // id.
            post(poster, m_mainWindow, WM_CNTRLEQ_RECEIVE, type, result);
            post(poster, target, WM_CNTRLEQ_RECEIVE, result, id);
        }
        answerLine(QStringLiteral("УПРАВЛЕНИЕ ОБЪЕКТОМ "), reply, true);
        if (result == INVALID_NAME_PASSWORD || result == INVALID_SESSION)
            post(poster, m_mainWindow, WM_USER_REGISTERTN, 0, 0);
    } catch (const std::exception &e) {
        m_log.line(LOG_ANSWER,
                   QStringLiteral("TMainFrm::ReceiveControlEqMsg Error: ") + QString::fromLocal8Bit(e.what()));
    }
    // "GO OUT" is logged on this path even after an exception. The early return above logs its
    // own.
    if (trace)
        m_log.fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::ReceiveControlEqMsg GO OUT..."));
}

} // namespace duve
