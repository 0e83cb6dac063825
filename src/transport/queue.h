#pragma once
// Submitting requests: the one way in which a window or worker hands a request to the client
// thread, and what the socket's connect event does to the queues.

#include "platform/sockstream.h"
#include "transport/state.h"

#include <QPointer>
#include <functional>
#include <memory>

class QObject;

namespace duve {

class Log;
class TClientTCPThread;

// What QueueRequest needs of the main window.
struct QueueLink
{
    // The client socket is active, its connection established and a client thread exists.
    // Unset: flConnected stands for all three.
    std::function<bool()> connected;
    // TMainFrm::ReconnectToServer: false when the reconnect failed.
    std::function<bool()> reconnect;
    // ToWritePnl: the send queue's length after the append.
    std::function<void(int length)> showQueueLength;
};

// A zeroed request record with its code, the next request number and the current session.
Control newRequest(TransportState &state, int32_t code);

// Queues a filled request and a copy of it for its answer. When the connection is down the
// reconnect runs first; when that fails the request is dropped without a message and false is
// returned. needsSession: the builder also counts an unregistered session as not connected.
bool QueueRequest(TransportState &state, Control request, const QueueLink &link, bool needsSession = false);

// TMainFrm::ClientSocketConnect: the socket has just connected. Resets the request counter, replaces
// whatever was queued by the registration (id 0, user name lower-cased), starts a new client thread
// and sets flConnected. Returns the started thread; null while closing or after a failure (logged).
// The caller keeps the thread and adds the returned line to the alarm window's LoginList.
std::unique_ptr<TClientTCPThread> clientSocketConnect(TransportState &state, Log &log, ClientSocket &socket,
                                                      QPointer<QObject> mainWindow);

// The log line of a successful connect, for the alarm window's LoginList as well.
QString clientConnectedText();

} // namespace duve
