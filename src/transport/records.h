#pragma once
// The bytes that cross the server connection: frames, the 108-byte request record and the
// 12-byte head of every received message. Encoded and decoded field by field, little-endian.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace duve {

constexpr std::array<uint8_t, 4> kFrameStart = {0xFC, 0xFD, 0xFE, 0xFF};
constexpr std::array<uint8_t, 4> kFrameEnd = {0xFF, 0xFE, 0xFD, 0xFC};
constexpr uint32_t kFrameOverhead = 12;
constexpr uint32_t kMaxPayload = 999999; // accepted payload length 1 .. 999,999

// Little-endian helpers over raw buffers; callers check the length first.
inline void putI32(uint8_t *p, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}
inline void putU32(uint8_t *p, uint32_t u)
{
    putI32(p, static_cast<int32_t>(u));
}
inline uint32_t getU32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t getI32(const uint8_t *p)
{
    return static_cast<int32_t>(getU32(p));
}
inline uint16_t getU16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline void putU16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The request record. Held as its 108 bytes; accessors read and write the fields at their offsets.
struct Control
{
    static constexpr int kSize = 108;
    static constexpr int kParams = 12;         // first parameter byte
    static constexpr int kRequesterKind = 92;  // file requests: who asked (1 type loader, 2 settings, 6 diagrams)
    static constexpr int kRequesterDatum = 96; // file requests: a station number

    std::array<uint8_t, kSize> bytes{};

    int32_t code() const { return getI32(&bytes[0]); }
    void setCode(int32_t v) { putI32(&bytes[0], v); }
    int32_t id() const { return getI32(&bytes[4]); }
    void setId(int32_t v) { putI32(&bytes[4], v); }
    int32_t sessionId() const { return getI32(&bytes[8]); }
    void setSessionId(int32_t v) { putI32(&bytes[8], v); }

    int32_t i32At(int offset) const { return getI32(&bytes[offset]); }
    void setI32At(int offset, int32_t v) { putI32(&bytes[offset], v); }
    // Zero-terminated cp1251 text in a fixed field, cut so the zero fits.
    void setText(int offset, int fieldSize, const QString &text);
    QString text(int offset, int fieldSize) const;

    static Control make(int32_t code, int32_t id, int32_t sessionId);
};

// Builders of the records the transport writes itself.
Control makeRegistration(const QString &user, const QString &password, int32_t id = 0, bool lowerCase = true);
Control makeKeepalive(int32_t id, int32_t sessionId);
Control makeLogout(int32_t id, int32_t sessionId, const QString &user, const QString &password);

// A request frame: start mark, 108, the record, end mark (120 bytes).
QByteArray frameRequest(const Control &c);
// Any payload in a frame (the simulator's answers use it too).
QByteArray framePayload(const QByteArray &payload);

// The head of every received message.
struct NetMessageHeader
{
    static constexpr int kSize = 12;
    uint16_t code = 0;
    uint16_t frame = 0;
    int32_t id = 0;
    int32_t result = 0;

    // Reads the head; false when fewer than 12 bytes are given.
    static bool decode(const uint8_t *data, std::size_t size, NetMessageHeader &out);
    void encode(uint8_t *out) const;
    // The first word as the accept and drop rules read it: code + 65536 * frame number.
    int32_t word() const { return static_cast<int32_t>(uint32_t(code) | (uint32_t(frame) << 16)); }
};

// One queued message: a received payload (starting with its head) or an upload frame image.
struct FROM_NET
{
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> buffer;

    FROM_NET() = default;
    FROM_NET(int32_t s, std::unique_ptr<uint8_t[]> b) : size(s), buffer(std::move(b)) {}
    static FROM_NET fromBytes(const QByteArray &bytes);
    QByteArray toByteArray() const;
};

} // namespace duve
