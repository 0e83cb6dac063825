#include "platform/cp1251.h"

#include <QTextCodec>
#include <cstring>

namespace duve {

namespace {
QTextCodec *codec()
{
    static QTextCodec *c = QTextCodec::codecForName("windows-1251");
    return c;
}
} // namespace

QByteArray toCp1251(const QString &text)
{
    return codec()->fromUnicode(text);
}

QString fromCp1251(const QByteArray &bytes)
{
    return codec()->toUnicode(bytes);
}

QString fromCp1251(const char *data, qsizetype size)
{
    return codec()->toUnicode(data, static_cast<int>(size));
}

void putFixedField(uint8_t *field, std::size_t fieldSize, const QString &text)
{
    if (fieldSize == 0)
        return;
    std::memset(field, 0, fieldSize);
    const QByteArray bytes = toCp1251(text);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), fieldSize - 1);
    std::memcpy(field, bytes.constData(), n);
}

QString getFixedField(const uint8_t *field, std::size_t fieldSize)
{
    std::size_t n = 0;
    while (n < fieldSize && field[n] != 0)
        ++n;
    return fromCp1251(reinterpret_cast<const char *>(field), static_cast<qsizetype>(n));
}

} // namespace duve
