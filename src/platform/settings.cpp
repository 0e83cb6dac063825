/*
 * Maps registry-style keys onto INI files under one root folder, read and written through
 * QSettings. filePathFor() turns a backslash path into a file path; before each read or write
 * RegistryIniFile resolves the section and ident case-insensitively to the spelling already in the
 * file (groupOf, keyIn), or to normalizedName() for a new one. Writes and syncs drop the optional
 * cached section map so the next groupOf() lists groups afresh. Integers are stored as decimal
 * text and read back with 32-bit wrap-around.
 */
#include "platform/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace duve {

namespace {
QMutex g_rootLock;
QString g_root;

// Top-level values of an INI file live in QSettings' "General" group; the key's own values go there.
constexpr auto kOwnSection = "General";

// Two names compare equal without regard to case (QString::compare, Qt::CaseInsensitive) exactly
// when their folded forms are equal: each character folded on its own, as that comparison does.
QString foldedName(const QString &name)
{
    QString folded;
    folded.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // A surrogate pair is folded as one code point, so letters outside the BMP fold too; a
        // lone surrogate goes to the else branch and is folded as a single unit.
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, name.at(i + 1)));
            folded.append(QChar::highSurrogate(f));
            folded.append(QChar::lowSurrogate(f));
            ++i;
        } else {
            folded.append(c.toCaseFolded());
        }
    }
    return folded;
}
} // namespace

QString SettingsStore::rootFolder()
{
    QMutexLocker guard(&g_rootLock);
    if (!g_root.isEmpty())
        return g_root;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

void SettingsStore::setRootFolder(const QString &folder)
{
    QMutexLocker guard(&g_rootLock);
    g_root = folder;
}

QString SettingsStore::filePathFor(const QString &registryPath)
{
    // Example: "\SOFTWARE\KESTREL\a/b" gives parts KESTREL and a_b, hence <root>/KESTREL/a_b.ini;
    // an empty path, or "SOFTWARE" alone, yields <root>/SOFTWARE.ini.
    QStringList parts = registryPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.first().compare(QLatin1String("SOFTWARE"), Qt::CaseInsensitive) == 0)
        parts.removeFirst();
    for (QString &p : parts) {
        // A key name never holds a path separator; keep the file inside the root whatever it says.
        p.replace(QLatin1Char('/'), QLatin1Char('_'));
        if (p == QLatin1String("..") || p == QLatin1String("."))
            p = QStringLiteral("_");
    }
    if (parts.isEmpty())
        parts << QStringLiteral("SOFTWARE");
    return rootFolder() + QLatin1Char('/') + parts.join(QLatin1Char('/')) + QStringLiteral(".ini");
}

QString SettingsStore::normalizedName(const QString &name)
{
    QString n = name.toLower();
    // QSettings reads '/' and '\' as group separators.
    n.replace(QLatin1Char('/'), QLatin1Char('_'));
    n.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return n;
}

RegistryIniFile::RegistryIniFile(const QString &registryPath) : m_path(registryPath)
{
    const QString file = SettingsStore::filePathFor(registryPath);
    // The folder is created up front so QSettings has somewhere to write the file at the first
    // sync.
    QDir().mkpath(QFileInfo(file).absolutePath());
    m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
}

RegistryIniFile::~RegistryIniFile()
{
    if (m_settings)
        m_settings->sync();
}

bool RegistryIniFile::writable() const
{
    return m_settings->isWritable();
}

QString RegistryIniFile::groupOf(const QString &section) const
{
    if (section.isEmpty())
        return QString::fromLatin1(kOwnSection);
    const QString wanted = SettingsStore::normalizedName(section);
    // A file written by hand or by another tool may spell the section in any case: keep its spelling.
    if (m_keepSections) {
        if (!m_sections) {
            m_sections.emplace();
            for (const QString &g : m_settings->childGroups()) {
                const QString folded = foldedName(g);
                if (!m_sections->contains(folded))
                    m_sections->insert(folded, g);
            }
        }
        const auto it = m_sections->constFind(foldedName(wanted));
        return it != m_sections->constEnd() ? *it : wanted;
    }
    // Example: a file with group "Colors" and section "COLORS": wanted is "colors", which matches
    // "Colors", so the existing group is used and no second one is created.
    const QStringList groups = m_settings->childGroups();
    for (const QString &g : groups)
        if (g.compare(wanted, Qt::CaseInsensitive) == 0)
            return g;
    return wanted;
}

QString RegistryIniFile::keyOf(const QString &section, const QString &ident) const
{
    const SectionKeys keys = sectionKeys(section);
    return keyIn(keys.group, keys.keys, ident);
}

QString RegistryIniFile::keyIn(const QString &group, const QStringList &keys, const QString &ident)
{
    // Example: keys {"Width"} and ident "WIDTH" give "<group>/Width"; an absent "Height" gives
    // "<group>/height".
    const QString wanted = SettingsStore::normalizedName(ident);
    for (const QString &k : keys)
        if (k.compare(wanted, Qt::CaseInsensitive) == 0)
            return group + QLatin1Char('/') + k;
    return group + QLatin1Char('/') + wanted;
}

RegistryIniFile::SectionKeys RegistryIniFile::sectionKeys(const QString &section) const
{
    SectionKeys result;
    result.group = groupOf(section);
    // beginGroup/endGroup switch the shared QSettings' current group, so the key listing stays
    // relative to this section only between the two calls.
    m_settings->beginGroup(result.group);
    result.keys = m_settings->childKeys();
    m_settings->endGroup();
    return result;
}

bool RegistryIniFile::sectionExists(const QString &section) const
{
    // An empty section is the key's own values, which always count as present; unlike groupOf this
    // lists the groups afresh on every call, even with a kept section list.
    if (section.isEmpty())
        return true;
    const QString wanted = SettingsStore::normalizedName(section);
    const QStringList groups = m_settings->childGroups();
    return std::any_of(groups.begin(), groups.end(),
                       [&wanted](const QString &g) { return g.compare(wanted, Qt::CaseInsensitive) == 0; });
}

bool RegistryIniFile::valueExists(const QString &section, const QString &ident) const
{
    return m_settings->contains(keyOf(section, ident));
}

QStringList RegistryIniFile::readSection(const QString &section) const
{
    m_settings->beginGroup(groupOf(section));
    QStringList keys = m_settings->childKeys();
    m_settings->endGroup();
    return keys;
}

QStringList RegistryIniFile::readSections() const
{
    return m_settings->childGroups();
}

bool RegistryIniFile::valueExists(const SectionKeys &section, const QString &ident) const
{
    return m_settings->contains(keyIn(section.group, section.keys, ident));
}

namespace {

int32_t integerOf(const QVariant &v, int32_t def)
{
    if (!v.isValid())
        return def;
    bool ok = false;
    const QString text = v.toString().trimmed();
    // Decimal only and trimmed: " 7 " gives 7, while "0x10", "12abc" and "" give def. "4294967295"
    // is in range and comes back as -1; "4294967296" and "-2147483649" give def.
    const qlonglong n = text.toLongLong(&ok, 10);
    // A double word: values above 2^31 come back as the same 32 bits.
    if (!ok || n < INT32_MIN || n > UINT32_MAX)
        return def;
    return static_cast<int32_t>(static_cast<uint32_t>(n));
}

QString stringOf(const QVariant &v, const QString &def)
{
    if (!v.isValid())
        return def;
    // QSettings splits an unquoted text with commas into a list; join it back.
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

} // namespace

int32_t RegistryIniFile::readInteger(const SectionKeys &section, const QString &ident, int32_t def) const
{
    return integerOf(m_settings->value(keyIn(section.group, section.keys, ident)), def);
}

QString RegistryIniFile::readString(const SectionKeys &section, const QString &ident, const QString &def) const
{
    return stringOf(m_settings->value(keyIn(section.group, section.keys, ident)), def);
}

int32_t RegistryIniFile::readInteger(const QString &section, const QString &ident, int32_t def) const
{
    return integerOf(m_settings->value(keyOf(section, ident)), def);
}

bool RegistryIniFile::readBool(const QString &section, const QString &ident, bool def) const
{
    // Any nonzero stored integer is true; a missing or non-numeric value falls back through
    // readInteger's default, 1 for true and 0 for false.
    return readInteger(section, ident, def ? 1 : 0) != 0;
}

double RegistryIniFile::readFloat(const QString &section, const QString &ident, double def) const
{
    const QVariant v = m_settings->value(keyOf(section, ident));
    if (!v.isValid())
        return def;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : def;
}

QString RegistryIniFile::readString(const QString &section, const QString &ident, const QString &def) const
{
    return stringOf(m_settings->value(keyOf(section, ident)), def);
}

void RegistryIniFile::keepSectionList()
{
    // Only sets the flag; groupOf builds the map lazily at its next look-up.
    m_keepSections = true;
}

void RegistryIniFile::writeInteger(const QString &section, const QString &ident, int32_t value)
{
    m_settings->setValue(keyOf(section, ident), QString::number(value));
    // The write may have created a new group that a kept map would not know, so the map is dropped
    // and rebuilt at the next look-up.
    m_sections.reset();
}

void RegistryIniFile::writeBool(const QString &section, const QString &ident, bool value)
{
    writeInteger(section, ident, value ? 1 : 0);
}

void RegistryIniFile::writeFloat(const QString &section, const QString &ident, double value)
{
    // Seventeen significant digits read back as the same double; 0.1 is stored as
    // "0.10000000000000001".
    m_settings->setValue(keyOf(section, ident), QString::number(value, 'g', 17));
    m_sections.reset();
}

void RegistryIniFile::writeString(const QString &section, const QString &ident, const QString &value)
{
    m_settings->setValue(keyOf(section, ident), value);
    m_sections.reset();
}

void RegistryIniFile::deleteKey(const QString &section, const QString &ident)
{
    m_settings->remove(keyOf(section, ident));
    m_sections.reset();
}

void RegistryIniFile::eraseSection(const QString &section)
{
    // The group is removed under the file's own spelling, so a section written in another case is
    // erased as well.
    m_settings->remove(groupOf(section));
    m_sections.reset();
}

void RegistryIniFile::sync()
{
    m_settings->sync();
    m_sections.reset();
}

bool RegistryIniFile::flush()
{
    // A read-only file reports false without attempting a write; status() after the sync tells
    // whether the write itself succeeded.
    if (!m_settings->isWritable())
        return false;
    m_settings->sync();
    m_sections.reset();
    return m_settings->status() == QSettings::NoError;
}

std::optional<double> parseLocaleDecimal(const QString &input)
{
    const QLocale locale;
    const QString sep = locale.decimalPoint();
    QString text = input.trimmed();
    // Only when the locale's separator is absent is the first occurrence of the other one swapped
    // in. Under a comma locale "37.61556" becomes "37,61556" and parses to 37.61556; a locale
    // whose separator is neither '.' nor ',' gets no swap.
    if (!text.contains(sep)) {
        if (sep == QLatin1String(".")) {
            const qsizetype i = text.indexOf(QLatin1Char(','));
            if (i >= 0)
                text[i] = QLatin1Char('.');
        } else if (sep == QLatin1String(",")) {
            const qsizetype i = text.indexOf(QLatin1Char('.'));
            if (i >= 0)
                text[i] = QLatin1Char(',');
        }
    }
    bool ok = false;
    const double v = locale.toDouble(text, &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

} // namespace duve
