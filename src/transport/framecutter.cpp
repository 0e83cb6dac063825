/*
 * Cuts frames out of a byte stream that arrives in reads of at most kReadSize bytes. A frame is a
 * four-byte start mark, a four-byte payload length, the payload and a four-byte end mark. parse
 * records how many bytes arrived and calls MakeNetMessage until the data runs out; that finds a
 * header with FindHeader, fills the payload across reads, checks the end mark with CheckTail and
 * hands the frame to the message hook. The offsets, the partial message and the restart flag carry
 * a cut from one read to the next.
 */
#include "transport/framecutter.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace duve {

void FrameCutter::reset()
{
    m_message.reset();
    m_restart = false;
    m_total = m_pos = m_off = m_bytes = 0;
}

void FrameCutter::received(int n)
{
    // The new bytes follow the m_off bytes that keepUnread kept, and parsing then restarts at 0:
    // with 5 kept and 100 read, m_bytes becomes 105 and m_off becomes 0.
    n = std::clamp(n, 0, kReadSize);
    m_bytes = m_off + static_cast<uint32_t>(n);
    if (m_restart) {
        m_restart = false;
        m_off = 0;
    }
}

int FrameCutter::parse(int n)
{
    received(n);
    int steps = 0;
    for (;;) {
        const int r = MakeNetMessage();
        // It counts the OK_DATA and NO_TAIL results, meaning frames delivered or dropped.
        if (r == TOO_FEW || r == NO_HEADER)
            return steps;
        ++steps;
    }
}

void FrameCutter::feed(const uint8_t *data, std::size_t size)
{
    while (size > 0) {
        const std::size_t chunk = std::min<std::size_t>(size, kReadSize);
        std::memcpy(readPointer(), data, chunk);
        parse(static_cast<int>(chunk));
        data += chunk;
        size -= chunk;
    }
}

// The unread bytes (at most seven) go to the start of the buffer; the next read appends to them
// and parsing starts again at offset 0.
void FrameCutter::keepUnread()
{
    const uint32_t left = m_off < m_bytes ? m_bytes - m_off : 0;
    if (left > 0)
        std::memmove(m_buffer.data(), m_buffer.data() + m_off, left);
    m_off = left;
    m_bytes = left;
    m_restart = true;
}

int FrameCutter::MakeNetMessage()
{
    if (m_hooks.trace)
        trace(QStringLiteral("TClientTCPThread::MakeNetMessage bytes=%1 total=%2 pos=%3 off=%4GO INTO...")
                  .arg(m_bytes)
                  .arg(m_total)
                  .arg(m_pos)
                  .arg(m_off));
    try {
        // A message in progress skips the search, because its payload or its end mark is still
        // missing.
        if (!m_message && FindHeader() == NO_HEADER)
            return NO_HEADER;

        if (m_pos < m_total && m_off < m_bytes) {
            const uint32_t n = std::min(m_total - m_pos, m_bytes - m_off);
            if (m_hooks.trace)
                trace(QStringLiteral("TClientTCPThread::MakeNetMessage WANT COPY TO BUFFER pos=%1 off=%2 len=%3")
                          .arg(m_pos)
                          .arg(m_off)
                          .arg(n));
            std::memcpy(m_message.get() + m_pos, m_buffer.data() + m_off, n);
            m_off += n;
            m_pos += n;
            if (m_hooks.trace)
                trace(QStringLiteral("TClientTCPThread::MakeNetMessage COPY TO BUFFER len=%1").arg(n));
        }
        // Every buffered byte went into the payload, so nothing is kept and no restart is set.
        if (m_pos < m_total) {
            // Everything read is in the message; the next read continues it at the buffer's start.
            m_off = 0;
            m_bytes = 0;
            trace(QStringLiteral("TClientTCPThread::MakeNetMessage TOO_FEW GO OUT..."));
            return TOO_FEW;
        }

        switch (CheckTail()) {
        case NO_TAIL:
            m_message.reset();
            m_total = 0;
            m_pos = 0;
            trace(QStringLiteral("TClientTCPThread::MakeNetMessage NO_TAIL GO OUT..."));
            return NO_TAIL;
        // The end mark is split across reads and CheckTail has kept its bytes; with m_pos equal to
        // m_total, the next call goes straight back to CheckTail.
        case TOO_FEW:
            trace(QStringLiteral("TClientTCPThread::MakeNetMessage TOO_FEW GO OUT..."));
            return TOO_FEW;
        default:
            break;
        }
        FROM_NET msg(static_cast<int32_t>(m_total), std::move(m_message));
        m_message.reset();
        if (m_hooks.message)
            m_hooks.message(std::move(msg));
        trace(QStringLiteral("TClientTCPThread::MakeNetMessage OK_DATA GO OUT..."));
        return OK_DATA;
    } catch (...) {
        m_message.reset();
        trace(QStringLiteral("TClientTCPThread::MakeNetMessage Error..."));
        return OK_DATA;
    }
}

int FrameCutter::FindHeader()
{
    if (m_hooks.trace)
        trace(QStringLiteral("TClientTCPThread::FindHeader while off=%1 <= bytes - sizeof(int)=%2 GO INTO...")
                  .arg(m_off)
                  .arg(static_cast<int64_t>(m_bytes) - 4));
    try {
        while (m_off + 4 <= m_bytes) {
            if (std::memcmp(m_buffer.data() + m_off, kFrameStart.data(), 4) != 0) {
                ++m_off;
                continue;
            }
            // m_off stays on the start mark, so keepUnread keeps the whole partial header: with
            // m_bytes 10 and the mark at 4, 4 + 8 > 10, and six bytes move to the front.
            if (m_off + 8 > m_bytes)
                break; // the length field is still on its way
            const uint32_t length = getU32(m_buffer.data() + m_off + 4);
            m_off += 8;
            m_total = length;
            m_pos = 0;
            // Zero and over-long lengths are refused. After a refusal or a failed allocation, the
            // eight header bytes stay consumed and the search resumes right after them.
            if (length >= 1 && length <= kMaxPayload) {
                m_message.reset(new (std::nothrow) uint8_t[length]);
                if (m_message) {
                    if (m_hooks.trace)
                        trace(QStringLiteral("TClientTCPThread::FindHeader off=%1 total=%2 pos=%3 OK_DATA GO OUT...")
                                  .arg(m_off)
                                  .arg(m_total)
                                  .arg(m_pos));
                    return OK_DATA;
                }
                m_total = 0;
                if (m_hooks.allocFailed)
                    m_hooks.allocFailed(length, QString());
                continue;
            }
            // Not a frame we accept: its bytes are searched like any others.
            m_total = 0;
            if (m_hooks.badLength)
                m_hooks.badLength(length);
        }
        keepUnread();
        trace(QStringLiteral("TClientTCPThread::FindHeader NO_HEADER GO OUT..."));
        return NO_HEADER;
    } catch (...) {
        m_message.reset();
        keepUnread();
        trace(QStringLiteral("TClientTCPThread::FindHeader Error... NO_HEADER GO OUT..."));
        return NO_HEADER;
    }
}

int FrameCutter::CheckTail()
{
    trace(QStringLiteral("TClientTCPThread::CheckTail GO INTO..."));
    if (m_off + 4 > m_bytes) {
        keepUnread();
        if (m_hooks.trace)
            trace(QStringLiteral("TClientTCPThread::CheckTail off=%1 bytes=%2 GO OUT TOO_FEW...")
                      .arg(m_off)
                      .arg(m_bytes));
        return TOO_FEW;
    }
    // The four bytes are consumed whether or not they match.
    const bool ok = std::memcmp(m_buffer.data() + m_off, kFrameEnd.data(), 4) == 0;
    m_off += 4;
    if (m_hooks.trace)
        trace(QStringLiteral("TClientTCPThread::CheckTail off=%1 bytes=%2 GO OUT %3...")
                  .arg(m_off)
                  .arg(m_bytes)
                  .arg(ok ? QStringLiteral("OK_DATA") : QStringLiteral("NO_TAIL")));
    return ok ? OK_DATA : NO_TAIL;
}

} // namespace duve
