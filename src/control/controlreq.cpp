/*
 * Builds the fixed-layout Control records for the block, unblock and control requests, and the
 * status-line text naming a device's type and station. User texts are written as CP1251 bytes and
 * device coordinates as 32-bit fields at fixed offsets, starting from what Control::make gives.
 */
#include "control/controlreq.h"

#include "platform/cp1251.h"

#include <cstring>

namespace duve {

namespace {

// A text that does not fit its 16-byte field is not sent cut short: the field stays empty.
void putWhole(Control &c, int offset, const QString &text)
{
    // A text that needs more than 16 CP1251 bytes is skipped, so the field keeps what
    // Control::make put there.
    const QByteArray bytes = toCp1251(text);
    if (bytes.size() <= 16)
        std::memcpy(c.bytes.data() + offset, bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

Control makeBlockRequest(int32_t code, int32_t id, int32_t session, const QString &user, const QString &password,
                         const EquipObject &device)
{
    Control c = Control::make(code, id, session);
    putWhole(c, 12, user);
    putWhole(c, 28, password);
    c.setI32At(44, device.Station);
    c.setI32At(48, device.TypeEQ);
    c.setI32At(52, device.Number);
    return c;
}

Control makeControlRequest(int32_t id, int32_t session, const EquipObject &device, int32_t controlId)
{
    Control c = Control::make(7, id, session);
    c.setI32At(12, device.Station);
    c.setI32At(16, device.TypeEQ);
    c.setI32At(20, device.Number);
    c.setI32At(24, controlId);
    c.setI32At(60, 1);
    c.setI32At(64, 0);
    return c;
}

QString deviceWhereText(const EquipObject &device)
{
    // When the type or the station has expired, its name is replaced by a BadReadPtr mark and the
    // status line can still be built.
    const ObjectTypePtr type = device.myType.lock();
    const EquipObjectPtr sttn = device.sttnPT.lock();
    return QStringLiteral(" type[%1 : %2] Sttn[%3 : %4]")
        .arg(device.TypeEQ)
        .arg(type ? type->Name : QStringLiteral("BadReadPtr myType"))
        .arg(device.Station)
        .arg(sttn ? sttn->Name : QStringLiteral("BadReadPtr sttnPT"));
}

} // namespace duve
