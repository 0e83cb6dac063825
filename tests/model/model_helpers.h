#pragma once

#include "model/inifile.h"
#include "model/objtypes.h"
#include "platform/cp1251.h"

#include <QString>

namespace duve::test {

// Type file text as the server stores it: cp1251 bytes with CRLF line ends.
inline QByteArray cp1251File(const char *utf8)
{
    QString text = QString::fromUtf8(utf8);
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return toCp1251(text);
}

inline IniFile iniOf(const char *utf8)
{
    return IniFile::fromBytes(cp1251File(utf8));
}

// A type placed in the type tree under the node of parentNode (-1 for the top).
inline ObjectTypePtr addPlacedType(NetworkModel &m, int32_t number, int parentNode, int32_t parentType = -1)
{
    ObjectType t;
    t.TypeNum = number;
    t.Name = QString::asprintf("T%03d", number);
    ObjectTypePtr type = m.addType(t);
    const int node = m.typeTree.add(parentNode, type->Name, number);
    type->Parents->push_back(ParentType{0, parentType, node});
    return type;
}

inline int nodeOf(const ObjectTypePtr &t, size_t place = 0)
{
    return (*t->Parents)[place].node;
}

} // namespace duve::test
