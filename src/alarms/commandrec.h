#pragma once
// COMMND_ARH, one entry of the control command journal as the command archive reader loads it.

#include "model/objtypes.h"
#include "model/params.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace duve {

// The command code of a journal row that gave its command only as a text no parameter took.
constexpr int32_t kTextOnlyCommand = 86400;

// COMMND_ARH: one journal entry.
struct COMMND_ARH
{
    int32_t time = 0;                // seconds of the day, UTC
    std::weak_ptr<TParameter> prmPT; // the parameter the command was matched to
    int32_t flags = 0;               // 1 and 8: the equipment object was found; 4: its station too
    int32_t day = 0;                 // the journal day: 1..31
    int32_t month = 0;               // 1..12
    int32_t year = 0;                // four digits
    int32_t numzs = 0;               // station
    int32_t typeeq = 0;
    int32_t numeq = 0;
    int32_t commnd = 0; // kTextOnlyCommand: the journal gave the command only as a text
    int32_t result = 0;
    QString cmdText;
    QString typeName;
    QString value;
    QString user;
    QString host;
    std::optional<QStringList> Row; // the texts of its row while the list shows it
    std::weak_ptr<EquipObject> sttnPT;
    std::weak_ptr<EquipObject> equipPT;
};

} // namespace duve
