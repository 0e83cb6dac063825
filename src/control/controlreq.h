#pragma once
// The requests that change a device: block (4), unblock (5) and control (7).

#include "model/objtypes.h"
#include "transport/records.h"

namespace duve {

constexpr int32_t BLOCK_EQ = 4;
constexpr int32_t UNBLOCK_EQ = 5;
constexpr int32_t CONTROL_EQ = 7;

// Block or unblock: user and password at 12 and 28 (16 bytes each, left empty when a text does not
// fit), then station, type and number at 44.
Control makeBlockRequest(int32_t code, int32_t id, int32_t session, const QString &user, const QString &password,
                         const EquipObject &device);

// Control of one parameter: station, type and number at 12, the control identifier at 24, the value
// at 28 (written by FillRequestValue), table 1 (the parameter list) at 60 and row 0 at 64.
Control makeControlRequest(int32_t id, int32_t session, const EquipObject &device, int32_t controlId);

// " type[2 : name] Sttn[1 : name]" of the status lines, with the marks of a missing type or station.
QString deviceWhereText(const EquipObject &device);

} // namespace duve
