/*
 * Builds and queues the two requests a parameter window sends: the object's state and the release
 * of its block. Both pass through queue, which appends the request to the send queue and the await
 * list under csToWrite, signals the transport and reports the queue length. Both then pass through
 * tell, which shows the request text and logs it. The ParamSendLink hooks answer for the main
 * window's client thread, socket and reconnection, and a hook left unset counts as a failure.
 */
#include "control/paramreq.h"

#include "platform/cp1251.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <cstring>

namespace duve {

namespace {

QString stationName(const EquipObject &o)
{
    const EquipObjectPtr s = o.sttnPT.lock();
    return s ? s->Name : QString();
}

QString typeName(const EquipObject &o)
{
    const ObjectTypePtr t = o.myType.lock();
    return t ? t->Name : QString();
}

// Appends the request to the send queue and the awaited list; the queue's length is shown.
void queue(ParamSendLink &link, const Control &request)
{
    // link.transport must be non-null here; both senders check it before calling.
    TransportState &state = *link.transport;
    int length = 0;
    {
        std::lock_guard<std::mutex> guard(state.csToWrite);
        state.ToWriteQueue.push_back(request);
        state.AwaitList.push_back(request);
        length = int(state.ToWriteQueue.size());
    }
    // The transport is signalled only after the lock is released.
    state.requestQueued();
    if (link.showQueueLength)
        link.showQueueLength(length);
}

void tell(ParamSendLink &link, const QString &text)
{
    if (link.showMsgName)
        link.showMsgName(text);
    // Once the transport is closing the text is still shown but no longer logged.
    if (link.log && !link.transport->flClosing.load())
        link.log->line(LOG_COMMAND, text);
}

} // namespace

bool typeHasFrame(const ObjectType &type, int32_t frame)
{
    // A type without a frame list has no frames.
    if (!type.Kadrs)
        return false;
    for (const KadrTMI &k : *type.Kadrs)
        if (k.number == frame)
            return true;
    return false;
}

Control makeStateRequest(int32_t session, const EquipObject &object, int32_t frame)
{
    // Station, type, number and frame go as 32-bit fields at byte offsets 12, 16, 20 and 24.
    Control c = Control::make(kStateRequestCode, 0, session);
    c.setI32At(12, object.Station);
    c.setI32At(16, object.TypeEQ);
    c.setI32At(20, object.Number);
    c.setI32At(24, frame);
    return c;
}

SendResult sendStateRequest(ParamSendLink &link, const EquipObject &object, int32_t frame, bool waiting)
{
    if (!link.transport)
        return SendResult::Nothing;
    TransportState &state = *link.transport;
    // The request is built before the type check. A missing type or frame returns before an id is
    // taken.
    Control request = makeStateRequest(state.SessionID.load(), object, frame);
    const ObjectTypePtr type = object.myType.lock();
    if (!type || !typeHasFrame(*type, frame))
        return SendResult::Nothing;
    // The id is assigned here, ahead of the thread and registration checks.
    request.setId(state.nextRequestId());
    if (!link.clientThreadExists || !link.clientThreadExists())
        return SendResult::NoClientThread;
    // When unregistered, the request is sent only after a successful reconnect. The session is
    // read again because the request still carries the one read before.
    if (!state.flRegistered.load()) {
        if (!link.reconnect || !link.reconnect())
            return SendResult::ReconnectFailed;
        request.setSessionId(state.SessionID.load());
    }
    queue(link, request);
    const QString what = msgText(MsgId::sPrmCntrl);
    tell(link, what + QStringLiteral("[%1 ID:%2] ").arg(request.code()).arg(request.id()) + msgText(MsgId::sPrmState) +
                   QStringLiteral(" Sttn %1 #%2 type[%3:%4] #%5 %6 frame:%7")
                       .arg(stationName(object))
                       .arg(object.Station)
                       .arg(object.TypeEQ)
                       .arg(typeName(object))
                       .arg(object.Number)
                       .arg(object.Name)
                       .arg(frame));
    // The waiting window appears only when the caller asked for it.
    if (waiting && link.showWaiting)
        link.showWaiting(request, what + msgText(MsgId::sPrmState));
    return SendResult::Sent;
}

SendResult sendUnblockRequest(ParamSendLink &link, const EquipObject &object)
{
    // Without a transport this returns NoClientThread, not Nothing as sendStateRequest does.
    if (!link.transport)
        return SendResult::NoClientThread;
    TransportState &state = *link.transport;
    // The socket is checked and reconnected before the thread check, the reverse of
    // sendStateRequest's order.
    if (!link.socketActive || !link.socketActive()) {
        if (!link.reconnect || !link.reconnect())
            return SendResult::ReconnectFailed;
    }
    if (!link.clientThreadExists || !link.clientThreadExists())
        return SendResult::NoClientThread;
    // The id is taken only once every check has passed. The user name and password come from the
    // transport state.
    const Control request = makeBlockRequest(UNBLOCK_EQ, state.nextRequestId(), state.SessionID.load(),
                                             state.userName(), state.password(), object);
    queue(link, request);
    const QString what = msgText(MsgId::sPrmCntrl);
    tell(link, what + QStringLiteral("[%1] ID[%2] ").arg(request.code()).arg(request.id()) +
                   msgText(MsgId::sPrmCntrlUBlk) +
                   QStringLiteral("#%1 type[%2 : %3] Sttn[%4 : %5]")
                       .arg(object.Number)
                       .arg(object.TypeEQ)
                       .arg(typeName(object))
                       .arg(object.Station)
                       .arg(stationName(object)));
    // The waiting window is shown whenever the hook is set.
    if (link.showWaiting)
        link.showWaiting(request, what + msgText(MsgId::sPrmCntrlUBlk));
    return SendResult::Sent;
}

} // namespace duve
