#pragma once
// The controls of an equipment type: for each parameter that has a control section "C_" + m, the
// section's number, its caption and the parameters that the command sets together.

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace duve {

class IniFile;

struct ParamControl
{
    int32_t section = 0; // m of the section "C_" + m
    QString name;        // the section's "Name"
    // Keys of the parameters the command sets, in the section's order (a bit of a packed value as
    // its bit parameter's key); empty for a command of one value.
    QStringList members;
};

struct TypeControls
{
    // By the key of the parameter whose "Control_n" names the section.
    QHash<QString, ParamControl> byKey;

    const ParamControl *find(const QString &key) const;
};

// A section names at most this many members; a count beyond it comes straight from the file.
constexpr int32_t kMaxControlMembers = 256;

// Reads the control sections that the BASE parameters name.
TypeControls readTypeControls(const IniFile &ini);
// The same from the type's description file "T%03d.equipment" in the folder (a missing file has no
// controls). The file is small and read when a command is about to be taken, so the answer always
// follows the description the loader read last.
std::shared_ptr<const TypeControls> loadTypeControls(const QString &equipmentDir, int32_t typeNum);

} // namespace duve
