#pragma once
// The device's own connection tool: the type's connection command with the device's IPv4 address
// in place of its "$". A web address opens in a browser window of its own; any other command is a
// program with its arguments. Nothing goes through a shell: the command comes from a type file the
// server supplies, and the address from the device's telemetry.

#include "model/objtypes.h"

#include <QString>

namespace duve {

enum class ConnectOutcome {
    Undefined,  // no type, address key, parameter list or value list: the operator was told
    NoAddress,  // no usable address value yet
    NotInteger, // the address parameter is not a 4-byte integer: nothing changes
    Declined,   // the operator chose not to start anything
    Started,
    Failed, // the start failed: the operator was told
};

// "a.b.c.d" of the value's four bytes in memory order, first byte first.
QString connectAddressText(int32_t value);
// The command with its first "$" replaced by the address; nothing else changes.
QString fillConnectAddress(QString command, const QString &address);
// Browsers that open a page as an application window, tried on PATH in this order.
const QStringList &appBrowsers();

// Explorer_BtnClick: opens the tool for the device (null: none shown).
ConnectOutcome OpenConnectTool(const EquipObject *object);

} // namespace duve
