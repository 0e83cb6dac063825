#pragma once
// A reader for the Windows-style INI text of the description files (cp1251). It behaves as the
// profile functions the files were written for: section and key names match without case, the
// first of two equal keys wins, values are trimmed and lose one pair of enclosing quotes, and a
// missing file reads as an empty one. QSettings does not fit: it wants UTF-8 and treats some
// characters specially.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace duve {

// A whole-text integer as the files write them: leading blanks, an optional sign, decimal digits
// or a "$"/"0x" hexadecimal number; nothing may follow. Empty, garbage or out of 32-bit range: none.
std::optional<int32_t> parseIntText(QStringView text);

// A decimal number written with "." or "," as separator. Empty or garbage: none.
std::optional<double> parseDecimalText(QStringView text);

class IniFile
{
public:
    IniFile() = default;

    static IniFile fromBytes(const QByteArray &cp1251);
    // False when the file cannot be read; the reader is then empty.
    bool load(const QString &path);

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;

    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    // A value that is missing or not an integer gives the default.
    int32_t readInteger(const QString &section, const QString &key, int32_t def) const;
    double readFloat(const QString &section, const QString &key, double def) const;

    // The numbers n (0 or above, written without leading zeros) of the keys prefix + n in the section,
    // ascending. Series in the files may have gaps and huge bounds: walking the keys that exist
    // instead of every number up to the bound keeps reading proportional to the file.
    QList<int32_t> numberedKeys(const QString &section, const QString &prefix) const;
    // The same for section names prefix + n.
    QList<int32_t> numberedSections(const QString &prefix) const;

    // The names of the sections in file order, as written.
    QStringList sectionNames() const;

    // The section's lines as written, trimmed, without empty lines and comments.
    QStringList rawLines(const QString &section) const;

private:
    struct Section
    {
        QString name;
        QHash<QString, QString> values; // lower-case key -> value
        QStringList keys;               // keys in file order, as written
        QStringList lines;
    };
    const Section *find(const QString &section) const;
    void parse(const QString &text);

    std::vector<Section> m_sections;
    QHash<QString, int> m_index; // lower-case name -> m_sections index
};

} // namespace duve
