/*
 * Encodes the transport's byte formats: the fixed 108-byte request record and its builders, the
 * frame that wraps any payload, the 12-byte message head, and the buffer of a queued message. The
 * record's fields sit at fixed offsets: code at 0, id at 4, session at 8, and text fields from 12.
 */
#include "transport/records.h"

#include "platform/cp1251.h"

namespace duve {

void Control::setText(int offset, int fieldSize, const QString &text)
{
    // There is no bounds check here, so offset plus fieldSize must stay within the 108 bytes.
    putFixedField(&bytes[offset], static_cast<std::size_t>(fieldSize), text);
}

QString Control::text(int offset, int fieldSize) const
{
    return getFixedField(&bytes[offset], static_cast<std::size_t>(fieldSize));
}

Control Control::make(int32_t code, int32_t id, int32_t sessionId)
{
    // bytes starts zeroed, so every field a builder does not set reads as 0 or as empty text.
    Control c;
    c.setCode(code);
    c.setId(id);
    c.setSessionId(sessionId);
    return c;
}

Control makeRegistration(const QString &user, const QString &password, int32_t id, bool lowerCase)
{
    // Registration always goes out with session 0. The user name fills bytes 12..27 and the
    // password bytes 28..43.
    Control c = Control::make(2, id, 0);
    c.setText(12, 16, lowerCase ? user.toLower() : user);
    c.setText(28, 16, password);
    return c;
}

Control makeKeepalive(int32_t id, int32_t sessionId)
{
    Control c = Control::make(1, id, sessionId);
    c.setText(12, 16, QStringLiteral("Kalmor"));
    return c;
}

Control makeLogout(int32_t id, int32_t sessionId, const QString &user, const QString &password)
{
    Control c = Control::make(3, id, sessionId);
    c.setText(12, 16, user);
    c.setText(28, 16, password);
    return c;
}

QByteArray framePayload(const QByteArray &payload)
{
    // Layout: the 4-byte start mark, the payload length as a little-endian u32, the payload, then
    // the 4-byte end mark. A 108-byte record becomes 120 bytes with the end mark at offset 116; an
    // empty payload gives 12 bytes.
    QByteArray out(static_cast<qsizetype>(payload.size() + kFrameOverhead), '\0');
    auto *p = reinterpret_cast<uint8_t *>(out.data());
    std::memcpy(p, kFrameStart.data(), 4);
    putU32(p + 4, static_cast<uint32_t>(payload.size()));
    if (!payload.isEmpty())
        std::memcpy(p + 8, payload.constData(), static_cast<std::size_t>(payload.size()));
    std::memcpy(p + 8 + payload.size(), kFrameEnd.data(), 4);
    return out;
}

QByteArray frameRequest(const Control &c)
{
    return framePayload(QByteArray(reinterpret_cast<const char *>(c.bytes.data()), Control::kSize));
}

bool NetMessageHeader::decode(const uint8_t *data, std::size_t size, NetMessageHeader &out)
{
    if (!data || size < static_cast<std::size_t>(kSize))
        return false;
    out.code = getU16(data);
    out.frame = getU16(data + 2);
    out.id = getI32(data + 4);
    out.result = getI32(data + 8);
    return true;
}

void NetMessageHeader::encode(uint8_t *out) const
{
    putU16(out, code);
    putU16(out + 2, frame);
    putI32(out + 4, id);
    putI32(out + 8, result);
}

FROM_NET FROM_NET::fromBytes(const QByteArray &bytes)
{
    // The buffer holds one spare byte past the data, value-initialised to zero; size records only
    // the data length.
    auto buf = std::make_unique<uint8_t[]>(static_cast<std::size_t>(bytes.size()) + 1);
    if (!bytes.isEmpty())
        std::memcpy(buf.get(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return FROM_NET(static_cast<int32_t>(bytes.size()), std::move(buf));
}

QByteArray FROM_NET::toByteArray() const
{
    // A null buffer or a non-positive size yields an empty array.
    if (!buffer || size <= 0)
        return {};
    return QByteArray(reinterpret_cast<const char *>(buffer.get()), size);
}

} // namespace duve
