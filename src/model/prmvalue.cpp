#include "model/prmvalue.h"

#include "model/typefile.h"
#include "transport/log.h"

#include <new>

namespace duve {

namespace {

const char *letterText(char letter)
{
    switch (letter) {
    case 'C':
        return "CHAR:%1]";
    case 'D':
        return "DOUBLE:%1]";
    case 'F':
        return "FLOAT:%1]";
    case 'I':
        return "INT:%1]";
    case 'J':
        return "SHORT:%1]";
    case 'K':
        return "LONG:%1]";
    case 'S':
        return "STRING:%1]";
    default:
        return nullptr;
    }
}

PrmValue makeCell(NetworkModel &model, const ObjectType &type, const ParameterPtr &p)
{
    PrmValue cell;
    cell.param = p;
    cell.groupOpen = uint8_t(p->groupFlag);
    const char *text = letterText(p->valueType);
    if (!text)
        return cell;
    try {
        cell.current = std::make_unique<PrmBuffer>(p->valueType);
        cell.edited = std::make_unique<PrmBuffer>(p->valueType);
    } catch (const std::bad_alloc &) {
        model.log(LOG_ERROR, QStringLiteral("ТИП[%1] ошибка выделения памяти [").arg(type.TypeNum) +
                                 QString::fromLatin1(text).arg(p->displayName));
    }
    return cell;
}

} // namespace

void CreateParamValues(NetworkModel &model, EquipObject &object, const ObjectType &type)
{
    if (!type.Params)
        return;
    if (!object.PrmValues)
        object.PrmValues.emplace();
    object.PrmValues->clear();
    object.PrmValues->reserve(type.Params->size());
    for (const ParameterPtr &p : *type.Params)
        object.PrmValues->push_back(makeCell(model, type, p));

    if (!type.PrmTables || type.PrmTables->empty())
        return;
    if (!object.TblValues)
        object.TblValues.emplace();
    object.TblValues->clear();
    std::size_t columns = 0;
    for (const ParamTablePtr &t : *type.PrmTables)
        columns += t->columns.size();
    object.TblValues->reserve(columns);
    for (const ParamTablePtr &t : *type.PrmTables) {
        for (const ParameterPtr &c : t->columns) {
            PrmValue cell = makeCell(model, type, c);
            cell.table = t;
            cell.rowNumber = 255;
            cell.stale = 1;
            object.TblValues->push_back(std::move(cell));
        }
    }
}

} // namespace duve
