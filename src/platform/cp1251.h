#pragma once
// cp1251 at the edges: wire fields, type and diagram files, database text columns.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace duve {

QByteArray toCp1251(const QString &text);
QString fromCp1251(const QByteArray &bytes);
QString fromCp1251(const char *data, qsizetype size);

// Writes text into a fixed zero-terminated field of fieldSize bytes: the encoded bytes are cut
// so that the terminating zero still fits, and the rest of the field is zeroed.
void putFixedField(uint8_t *field, std::size_t fieldSize, const QString &text);

// Reads a zero-terminated text from a fixed field; stops at the first zero or the field's end.
QString getFixedField(const uint8_t *field, std::size_t fieldSize);

} // namespace duve
