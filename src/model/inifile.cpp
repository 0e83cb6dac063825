/*
 * Parses CP1251 text in INI form into sections whose names and keys are found regardless of case,
 * and reads strings, integers and decimals from it with defaults. Sections keep file order in
 * m_sections, and m_index maps each lowered name to its position; a section holds its raw lines,
 * its values under lowered keys with the first value winning, and its keys in written spelling and
 * order, which numberedKeys walks. Loading clears both containers first, so a failed load leaves
 * an empty file. parseIntText and parseDecimalText serve the typed reads and callers directly.
 */
#include "model/inifile.h"

#include "platform/cp1251.h"

#include <QFile>
#include <algorithm>

namespace duve {

namespace {

// Sections and keys are found whatever their case. Their names are nearly always plain ASCII,
// lowered here without the Unicode case tables (the same result for ASCII, and a file of thousands
// of sections is read several times faster); other names go through the full lowering.
QString lowerName(const QString &s)
{
    // A name without capitals is returned as it is; Client_View becomes client_view, and any
    // character at or above 0x80 sends the whole name through toLower.
    bool upper = false;
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return s.toLower();
        upper = upper || (c >= u'A' && c <= u'Z');
    }
    if (!upper)
        return s;
    QString out = s;
    for (QChar &c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return out;
}

// "123" -> 123; "0123", "+1" or "" are not canonical numbers and name no key of a numbered series.
std::optional<int32_t> canonicalNumber(QStringView s)
{
    // More than ten digits cannot fit in int32; ten-digit values above INT32_MAX are refused
    // below. Param_07 names no number, Param_0 names 0.
    if (s.isEmpty() || s.size() > 10)
        return std::nullopt;
    if (s.size() > 1 && s.front() == u'0')
        return std::nullopt;
    int64_t v = 0;
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
    }
    if (v > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(v);
}

QString stripQuotes(const QString &v)
{
    // Only a matching pair is removed: "a" gives a, 'a" is kept whole and "" gives an empty value.
    if (v.size() >= 2) {
        const QChar f = v.front();
        if ((f == u'"' || f == u'\'') && v.back() == f)
            return v.mid(1, v.size() - 2);
    }
    return v;
}

} // namespace

std::optional<int32_t> parseIntText(QStringView text)
{
    // Leading spaces, one sign and a $ or 0x prefix are accepted; any other character, trailing
    // spaces included, fails the whole text, e.g. "-$10" gives -16 but "12 " gives none.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // A text holding only a sign or a prefix, such as "-" or "0x", has no digits and fails.
    if (i >= text.size())
        return std::nullopt;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        if (d < 0)
            return std::nullopt;
        v = v * base + d;
        // Up to INT32_MAX + 1 is allowed so that -2147483648 fits; the unsigned form $FFFFFFFF is
        // refused rather than read as -1.
        if (v > int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX || v < INT32_MIN)
        return std::nullopt;
    return static_cast<int32_t>(v);
}

std::optional<double> parseDecimalText(QStringView text)
{
    QString s = text.trimmed().toString();
    if (s.isEmpty())
        return std::nullopt;
    // A decimal comma is read as a point, so "1,5" gives 1.5.
    s.replace(u',', u'.');
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

IniFile IniFile::fromBytes(const QByteArray &cp1251)
{
    IniFile ini;
    ini.parse(fromCp1251(cp1251));
    return ini;
}

bool IniFile::load(const QString &path)
{
    // Clearing before opening makes a missing file read as one with no sections; parse itself
    // never clears, so text parsed twice is merged.
    m_sections.clear();
    m_index.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    parse(fromCp1251(f.readAll()));
    return true;
}

void IniFile::parse(const QString &text)
{
    Section *current = nullptr;
    const auto lines = QStringView(text).split(u'\n');
    for (QStringView raw : lines) {
        const QStringView line = raw.trimmed();
        // Only a semicolon at the start of a trimmed line comments it out; trimming also removes
        // the \r of CRLF lines.
        if (line.isEmpty() || line.front() == u';')
            continue;
        if (line.front() == u'[') {
            qsizetype close = line.indexOf(u']');
            // Without a closing bracket the rest of the line is the name; lines before the first
            // header belong to no section and are ignored.
            const QString name = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed().toString();
            const QString lower = lowerName(name);
            auto it = m_index.constFind(lower);
            if (it == m_index.constEnd()) {
                m_index.insert(lower, int(m_sections.size()));
                m_sections.push_back(Section{name, {}, {}, {}});
                // current is reset at every header, so a later push_back that moves the sections
                // never leaves it pointing at old storage.
                current = &m_sections.back();
            } else {
                // A repeated section adds to the first; its keys lose against those already read.
                current = &m_sections[size_t(*it)];
            }
            continue;
        }
        if (!current)
            continue;
        // Every line of a section is kept in its raw lines, those without an equals sign too.
        current->lines.append(line.toString());
        const qsizetype eq = line.indexOf(u'=');
        // A line with no equals sign, or one that starts with it, holds no value.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        if (key.isEmpty())
            continue;
        const QString lower = lowerName(key);
        // The first value of a key wins, across repeats of its section too.
        if (current->values.contains(lower))
            continue;
        current->values.insert(lower, stripQuotes(line.mid(eq + 1).trimmed().toString()));
        current->keys.append(key);
    }
}

const IniFile::Section *IniFile::find(const QString &section) const
{
    auto it = m_index.constFind(lowerName(section));
    return it == m_index.constEnd() ? nullptr : &m_sections[size_t(*it)];
}

bool IniFile::sectionExists(const QString &section) const
{
    return find(section) != nullptr;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    const Section *s = find(section);
    return s && s->values.contains(lowerName(key));
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Section *s = find(section);
    if (!s)
        return def;
    auto it = s->values.constFind(lowerName(key));
    return it == s->values.constEnd() ? def : *it;
}

int32_t IniFile::readInteger(const QString &section, const QString &key, int32_t def) const
{
    const Section *s = find(section);
    if (!s)
        return def;
    auto it = s->values.constFind(lowerName(key));
    if (it == s->values.constEnd())
        return def;
    // A value that does not parse as an integer gives the default, as a missing one does.
    return parseIntText(*it).value_or(def);
}

double IniFile::readFloat(const QString &section, const QString &key, double def) const
{
    const Section *s = find(section);
    if (!s)
        return def;
    auto it = s->values.constFind(lowerName(key));
    if (it == s->values.constEnd())
        return def;
    return parseDecimalText(*it).value_or(def);
}

QList<int32_t> IniFile::numberedKeys(const QString &section, const QString &prefix) const
{
    QList<int32_t> out;
    const Section *s = find(section);
    if (!s)
        return out;
    for (const QString &key : s->keys) {
        // The prefix matches in any case, and numbers are returned sorted without repeats, e.g.
        // Param_3, param_1 and Param_01 give 1 and 3.
        if (!key.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        if (auto n = canonicalNumber(QStringView(key).mid(prefix.size())))
            out.append(*n);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QList<int32_t> IniFile::numberedSections(const QString &prefix) const
{
    QList<int32_t> out;
    // Works like numberedKeys but on section names, e.g. TM_KADR_2 and TM_KADR_1 with prefix
    // TM_KADR_ give 1 and 2.
    for (const Section &s : m_sections) {
        if (!s.name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        if (auto n = canonicalNumber(QStringView(s.name).mid(prefix.size())))
            out.append(*n);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QStringList IniFile::sectionNames() const
{
    QStringList out;
    out.reserve(qsizetype(m_sections.size()));
    for (const Section &s : m_sections)
        out << s.name;
    return out;
}

QStringList IniFile::rawLines(const QString &section) const
{
    const Section *s = find(section);
    // The lines are trimmed, without blank or comment lines, and a repeated section's lines follow
    // those of its first appearance.
    return s ? s->lines : QStringList();
}

} // namespace duve
