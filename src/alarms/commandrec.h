#pragma once
// COMMND_ARH, one entry of the control command journal as the command archive reader loads it.

#include "model/objtypes.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace duve {

// COMMND_ARH: one journal entry.
struct COMMND_ARH
{
    int32_t time = 0; // seconds of the day, UTC
    int32_t word1 = 0;
    int32_t word2 = 0;
    int32_t day = 0;
    int32_t month = 0;
    int32_t year = 0;
    int32_t station = 0;
    int32_t typeeq = 0;
    int32_t numeq = 0;
    int32_t command = 0; // kTextOnlyCommand: the journal gave the command only as a text
    int32_t result = 0;
    QString commandText;
    QString typeName;
    QString value;
    QString user;
    QString host;
    std::optional<QStringList> Row; // the texts of its row while the list shows it
    std::weak_ptr<EquipObject> sttnPT;
    int32_t word3 = 0;
    std::weak_ptr<EquipObject> equipPT;
};

} // namespace duve
