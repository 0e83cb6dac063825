/*
 * Runs one background thread that owns the socket to a local server. On each pass it drains
 * ToWriteQueue as framed requests, then ToWriteBulkQueue, framing each upload in its own buffer,
 * then waits for input or the wake signal and feeds what arrives to a FrameCutter whose messages
 * go through acceptMessage into the shared TransportState. open starts the thread only after
 * connecting; stop raises the wake signal, joins, closes the socket and clears flConnected.
 */
#include "sim/sim_wire.h"

#include "transport/tcpthread.h"

#include <vector>

namespace duve::sim {

ClientWire::ClientWire(TransportState &state, Log &log) : m_state(state), m_log(log)
{}

ClientWire::~ClientWire()
{
    stop();
}

bool ClientWire::open(quint16 port, QString *error)
{
    if (!m_socket.open(QStringLiteral("127.0.0.1"), port, 3000, error))
        return false;
    // Set before the thread starts, so the loop's first check already sees it.
    m_run = true;
    m_state.flConnected = true;
    m_thread = std::thread([this] { loop(); });
    return true;
}

void ClientWire::stop()
{
    m_run = false;
    // Lets a pending wait in the loop return early instead of running to its timeout.
    m_wake.raise();
    if (m_thread.joinable())
        m_thread.join();
    m_socket.close();
    m_state.flConnected = false;
}

void ClientWire::loop()
{
    FrameCutter::Hooks hooks;
    hooks.message = [this](FROM_NET &&m) { acceptMessage(m_state, &m_log, std::move(m)); };
    FrameCutter cutter(std::move(hooks));
    try {
        SocketStream stream(m_socket, 3000);
        while (m_run) {
            std::vector<Control> requests;
            {
                std::lock_guard<std::mutex> guard(m_state.csToWrite);
                // Copy and clear under the lock, then write outside it, so the application can
                // keep queueing during slow writes.
                requests.assign(m_state.ToWriteQueue.begin(), m_state.ToWriteQueue.end());
                m_state.ToWriteQueue.clear();
            }
            for (const Control &c : requests) {
                const QByteArray frame = frameRequest(c);
                stream.write(frame.constData(), int(frame.size()));
            }
            for (;;) {
                FROM_NET item;
                {
                    std::lock_guard<std::mutex> guard(m_state.csToWriteBulk);
                    if (m_state.ToWriteBulkQueue.empty())
                        break;
                    item = std::move(m_state.ToWriteBulkQueue.front());
                    m_state.ToWriteBulkQueue.pop_front();
                }
                // An entry without a buffer, or without a byte between the 8-byte head and the
                // 4-byte end mark, is dropped.
                if (!item.buffer || item.size <= 12)
                    continue;
                uint8_t *p = item.buffer.get();
                // The buffer reserves 8 leading and 4 trailing bytes; the start mark, the payload
                // length and the end mark are written over them, so a 112-byte buffer carries
                // length 100.
                std::copy(kFrameStart.begin(), kFrameStart.end(), p);
                putU32(p + 4, uint32_t(item.size - 12));
                std::copy(kFrameEnd.begin(), kFrameEnd.end(), p + item.size - 4);
                stream.write(p, item.size);
            }
            if (!stream.waitForData(2, &m_wake))
                continue;
            // Zero or less means the server closed or the read failed; the loop ends and
            // flConnected is cleared below.
            const int n = stream.read(cutter.readPointer(), FrameCutter::kReadSize);
            if (n <= 0)
                break;
            cutter.parse(n);
        }
    } catch (const SocketError &) {
    }
    // Reached on stop, on a closed or failed read and on a socket error, so flConnected also falls
    // when the server drops the link.
    m_state.flConnected = false;
}

} // namespace duve::sim
