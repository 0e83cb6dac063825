#pragma once
// The settings store: the registry view the program keeps its settings in. A registry path such as
// "SOFTWARE\KESTREL\<profile>" is one INI file under the user's config folder ("KESTREL/<profile>.ini");
// a section is an INI group, an ident a key in it, and the section "" holds the key's own values.
// The registry ignores the case of names and an INI file does not: a section or ident is looked up
// in the file whatever its case, and a new one is written as normalizedName() spells it. An existing
// value keeps the spelling it has in the file, so a name never appears twice.

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

class QSettings;

namespace duve {

class SettingsStore
{
public:
    // The folder the INI files live in: the user's config folder unless a test chose another.
    static QString rootFolder();
    static void setRootFolder(const QString &folder); // empty restores the default

    // "SOFTWARE\KESTREL\ОРБИЛОН-М" -> <root>/KESTREL/ОРБИЛОН-М.ini (the leading "SOFTWARE" is dropped).
    static QString filePathFor(const QString &registryPath);

    // The one spelling of a section or ident in the file: lower case, no path separators.
    static QString normalizedName(const QString &name);
};

// TRegistryIniFile: one registry key seen as sections of named values.
class RegistryIniFile
{
public:
    explicit RegistryIniFile(const QString &registryPath);
    ~RegistryIniFile();
    RegistryIniFile(const RegistryIniFile &) = delete;
    RegistryIniFile &operator=(const RegistryIniFile &) = delete;

    QString registryPath() const { return m_path; }
    // False when the file cannot be written (the key opens read-only; reads still work).
    bool writable() const;

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &ident) const;
    // The idents of a section, in the file's order of names.
    QStringList readSection(const QString &section) const;
    // The sections the file holds, as it spells them (a key's subkeys are sections named
    // normalizedName(key + "\\" + subkey)).
    QStringList readSections() const;

    // A missing value, or one of another kind, gives the default.
    int32_t readInteger(const QString &section, const QString &ident, int32_t def) const;
    bool readBool(const QString &section, const QString &ident, bool def) const;
    double readFloat(const QString &section, const QString &ident, double def) const;
    QString readString(const QString &section, const QString &ident, const QString &def) const;

    void writeInteger(const QString &section, const QString &ident, int32_t value);
    void writeBool(const QString &section, const QString &ident, bool value);
    void writeFloat(const QString &section, const QString &ident, double value);
    void writeString(const QString &section, const QString &ident, const QString &value);
    void deleteKey(const QString &section, const QString &ident);
    // Removes the section with every value in it.
    void eraseSection(const QString &section);

    // A section's name and keys as the file spells them, to read several values of one section
    // with one look-up of its keys. Good until the file is next written.
    struct SectionKeys
    {
        QString group;
        QStringList keys;
    };
    SectionKeys sectionKeys(const QString &section) const;
    bool valueExists(const SectionKeys &section, const QString &ident) const;
    int32_t readInteger(const SectionKeys &section, const QString &ident, int32_t def) const;
    QString readString(const SectionKeys &section, const QString &ident, const QString &def) const;

    // For a reader kept open for many reads (the stored names of every object at the start):
    // the file's sections are listed at the first read and kept, instead of listed for every
    // read. Writes through this object, sync() and flush() list them afresh; a section another
    // object adds meanwhile is found under the name normalizedName() gives it, as writers spell
    // a new section.
    void keepSectionList();

    // Writes pending changes to the file; the destructor does it too.
    void sync();
    // sync(), then whether the file took the changes (false: read-only, or the write failed).
    bool flush();

private:
    // The group and key as the file spells them, or as normalizedName() does for a new one.
    QString groupOf(const QString &section) const;
    QString keyOf(const QString &section, const QString &ident) const;
    static QString keyIn(const QString &group, const QStringList &keys, const QString &ident);

    QString m_path;
    std::unique_ptr<QSettings> m_settings;
    bool m_keepSections = false;
    // The sections by their case-folded names, the first of each spelling as the file lists them.
    mutable std::optional<QHash<QString, QString>> m_sections;
};

// A stored decimal text in either spelling (37,61556 or 37.61556) under the current locale.
std::optional<double> parseLocaleDecimal(const QString &text);

} // namespace duve
