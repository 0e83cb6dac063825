/*
 * Builds outgoing request records, queues them, and resets the queues when the client socket
 * connects. Every request goes into two lists under csToWrite: ToWriteQueue for sending and
 * AwaitList for matching its answer. clientSocketConnect seeds both lists with the registration
 * record before it starts the client thread.
 */
#include "transport/queue.h"

#include "transport/log.h"
#include "transport/tcpthread.h"

namespace duve {

Control newRequest(TransportState &state, int32_t code)
{
    return Control::make(code, state.nextRequestId(), state.SessionID);
}

bool QueueRequest(TransportState &state, Control request, const QueueLink &link, bool needsSession)
{
    // A connected hook takes precedence over flConnected. With needsSession, an unregistered
    // session is then treated as down as well, so that case goes through the reconnect too.
    bool up = link.connected ? link.connected() : state.flConnected.load();
    if (needsSession && !state.flRegistered)
        up = false;
    if (!up) {
        // A missing reconnect hook counts as a failed reconnect, so the request is dropped.
        if (!link.reconnect || !link.reconnect())
            return false;
        // The reconnect may have brought a new session.
        request.setSessionId(state.SessionID);
    }
    int length = 0;
    {
        std::lock_guard<std::mutex> guard(state.csToWrite);
        state.ToWriteQueue.push_back(request);
        state.AwaitList.push_back(request);
        // The length is read inside the lock, so it counts this append and no later one.
        length = static_cast<int>(state.ToWriteQueue.size());
    }
    state.requestQueued();
    if (link.showQueueLength)
        link.showQueueLength(length);
    return true;
}

QString clientConnectedText()
{
    return QStringLiteral("Клиентское соединение установлено! Запрос регистрации отправлен...");
}

std::unique_ptr<TClientTCPThread> clientSocketConnect(TransportState &state, Log &log, ClientSocket &socket,
                                                      QPointer<QObject> mainWindow)
{
    if (state.flClosing)
        return nullptr;
    try {
        state.RequestCounter = 0;
        const Control registration = makeRegistration(state.userName(), state.password(), 0, true);
        {
            std::lock_guard<std::mutex> guard(state.csToWrite);
            state.ToWriteQueue.clear();
            state.AwaitList.clear();
            // Whatever was pending is discarded, which leaves the registration as the only entry
            // in both lists.
            state.ToWriteQueue.push_back(registration);
            state.AwaitList.push_back(registration);
        }
        auto thread = std::make_unique<TClientTCPThread>(state, log, socket, std::move(mainWindow));
        thread->setStreamTimeoutMs(state.streamTimeoutMs);
        thread->start();
        // flConnected is set only once the thread has started. An exception before this point
        // leaves it unchanged, and null is returned.
        state.flConnected = true;
        if (!state.flClosing)
            log.line(LOG_ERROR, clientConnectedText());
        return thread;
    } catch (const std::exception &e) {
        log.line(LOG_ERROR, QStringLiteral("ClientSocketConnect event error: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        log.line(LOG_ERROR, QStringLiteral("ClientSocketConnect event error..."));
    }
    return nullptr;
}

} // namespace duve
