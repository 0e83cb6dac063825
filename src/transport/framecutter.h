#pragma once
// Cuts the received byte stream into message payloads. The client thread reads at most 1024 bytes
// at a time into the cutter's buffer and lets it run; the simulator does the same on its side, and
// tests feed bytes without a socket.

#include "transport/records.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

namespace duve {

class FrameCutter
{
public:
    static constexpr int kReadSize = 1024;
    static constexpr int kBufferSize = 2048;

    enum { NO_HEADER = -2, NO_TAIL = -1, TOO_FEW = 0, OK_DATA = 1 };

    struct Hooks
    {
        // A payload whose end mark was found: size L, the bytes without marks or length.
        std::function<void(FROM_NET &&)> message;
        // A length of 0 or of 1,000,000 and more: the frame is skipped.
        std::function<void(uint32_t length)> badLength;
        // The payload buffer could not be allocated: the frame is skipped.
        std::function<void(uint32_t length, const QString &error)> allocFailed;
        // Step traces; formatted only when set.
        std::function<void(const QString &)> trace;
    };

    FrameCutter() = default;
    explicit FrameCutter(Hooks hooks) : m_hooks(std::move(hooks)) {}
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // Where the next read goes (behind the bytes kept from the previous one), and how much it may read.
    uint8_t *readPointer() { return m_buffer.data() + m_off; }
    static constexpr int readCapacity() { return kReadSize; }
    // Takes n freshly read bytes; the caller then runs MakeNetMessage until it returns 0 or -2.
    void received(int n);
    // received(n) followed by the MakeNetMessage loop; returns the number of completed steps.
    int parse(int n);
    // Copies bytes in reads of at most kReadSize and parses each (tests, simulator, fuzzing).
    void feed(const uint8_t *data, std::size_t size);
    void feed(const QByteArray &bytes) { feed(reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size()); }

    // 1 a message was completed or dropped after an error, -1 dropped for a missing end mark,
    // 0 more bytes needed for the message, -2 more bytes needed for a start mark.
    int MakeNetMessage();
    // 1 a start mark and length were taken, -2 none.
    int FindHeader();
    // 1 end mark found, -1 missing, 0 too few bytes to tell.
    int CheckTail();

    // Drops a message being assembled and every kept byte (a new connection).
    void reset();
    bool assembling() const { return m_message != nullptr; }

private:
    void trace(const QString &text) const
    {
        if (m_hooks.trace)
            m_hooks.trace(text);
    }
    void keepUnread();

    Hooks m_hooks;
    bool m_restart = false;
    uint32_t m_total = 0;
    uint32_t m_pos = 0;
    uint32_t m_off = 0;
    uint32_t m_bytes = 0;
    std::array<uint8_t, kBufferSize> m_buffer{};
    std::unique_ptr<uint8_t[]> m_message;
};

} // namespace duve
