#include "platform/cp1251.h"

#include <QTextCodec>
#include <array>
#include <cstring>

namespace duve {

namespace {
QTextCodec *codec()
{
    static QTextCodec *c = QTextCodec::codecForName("windows-1251");
    return c;
}

// The code page is one byte per character: every byte is decoded once, by the codec itself, into
// this table. The codec opens a converter on every call, which costs more than a short field.
struct DecodeTable
{
    std::array<char16_t, 256> chars{};
    bool usable = false;
    // What the codec gives for no bytes, which differs between its two calls.
    bool emptyIsNull = false;
    bool emptyArrayIsNull = false;

    DecodeTable()
    {
        QTextCodec *c = codec();
        if (!c)
            return;
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString one = c->toUnicode(&byte, 1);
            if (one.size() != 1)
                return; // not one character per byte: the codec decodes every text
            chars[std::size_t(b)] = one.front().unicode();
        }
        emptyIsNull = c->toUnicode("", 0).isNull();
        emptyArrayIsNull = c->toUnicode(QByteArray()).isNull();
        usable = true;
    }
};

const DecodeTable &decodeTable()
{
    static const DecodeTable table;
    return table;
}

QString empty(bool null)
{
    return null ? QString() : QString(0, Qt::Uninitialized);
}

QString decode(const DecodeTable &table, const char *data, qsizetype size)
{
    QString text(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < size; ++i)
        out[i] = table.chars[uint8_t(data[i])];
    return text;
}
} // namespace

QByteArray toCp1251(const QString &text)
{
    return codec()->fromUnicode(text);
}

QString fromCp1251(const QByteArray &bytes)
{
    const DecodeTable &table = decodeTable();
    if (!table.usable)
        return codec()->toUnicode(bytes);
    if (bytes.isEmpty())
        return empty(table.emptyArrayIsNull);
    return decode(table, bytes.constData(), bytes.size());
}

QString fromCp1251(const char *data, qsizetype size)
{
    const DecodeTable &table = decodeTable();
    if (!table.usable)
        return codec()->toUnicode(data, static_cast<int>(size));
    if (size <= 0)
        return empty(table.emptyIsNull);
    return decode(table, data, size);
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
