#pragma once
// The requests a parameter window sends by itself: the object's state (TMI_OBJECT, 100) and the
// release of the object's control block (UNBLOCK_EQ, 5), with what the window needs of the main
// window to send them.

#include "control/controlreq.h"
#include "model/objtypes.h"
#include "transport/records.h"

#include <QString>
#include <functional>

namespace duve {

class Log;
struct TransportState;

constexpr int32_t kStateRequestCode = 100; // TMI_OBJECT

// What a parameter window needs of the main window to send. TMainFrm sets every hook.
struct ParamSendLink
{
    TransportState *transport = nullptr;
    Log *log = nullptr;
    // The main window's client thread exists.
    std::function<bool()> clientThreadExists;
    // The main window's client socket is active.
    std::function<bool()> socketActive;
    // TMainFrm::ReconnectToServer.
    std::function<bool()> reconnect;
    std::function<void(int length)> showQueueLength;      // ToWritePnl
    std::function<void(const QString &text)> showMsgName; // MsgNamePnl
    // The waiting window takes a copy of the request (its answer hides it) and the label.
    std::function<void(const Control &request, const QString &label)> showWaiting;
};

// True when the type has a telemetry frame with that number.
bool typeHasFrame(const ObjectType &type, int32_t frame);

// A zeroed request for the object's state; the request number is left 0.
Control makeStateRequest(int32_t session, const EquipObject &object, int32_t frame);
enum class SendResult { Sent, Nothing, NoClientThread, ReconnectFailed };

// SendObjectControl's sending steps: nothing when the type has no such frame; the request number
// is taken even when nothing is sent.
SendResult sendStateRequest(ParamSendLink &link, const EquipObject &object, int32_t frame, bool waiting);

// The release of this session's block: an UNBLOCK_EQ is queued. NoClientThread and
// ReconnectFailed: nothing was sent.
SendResult sendUnblockRequest(ParamSendLink &link, const EquipObject &object);

} // namespace duve
