/*
 * Reads which BASE parameters of an equipment type carry a control command and, for each, the
 * command section's number, caption and member parameters. Members in a section refer by number to
 * the BASE Param_ list, optionally with a bit, and baseKey and memberKey turn those numbers into
 * parameter keys.
 */
#include "model/typecontrols.h"

#include "model/inifile.h"
#include "model/params.h"
#include "model/typefile.h"

#include <QDir>

#include <algorithm>
#include <climits>

namespace duve {

namespace {

QString baseKey(const IniFile &ini, int32_t n)
{
    // The leading '&' is dropped, so "&Mode" and "Mode" give the same key.
    QString key = ini.readString(kTypeBaseSection, QStringLiteral("Param_%1").arg(n)).trimmed();
    if (key.startsWith(u'&'))
        key.remove(0, 1);
    return key;
}

// "i" or "i.b": BASE parameter i, or bit b of it. Empty when unreadable.
QString memberKey(const IniFile &ini, const QString &ref)
{
    // Example: "3.5" with BASE Param_3 = "&Mode" gives "Mode_5"; a number below 1, a negative or
    // unreadable bit, or an empty BASE entry gives an empty key.
    const qsizetype dot = ref.indexOf(u'.');
    const auto i = parseIntText((dot < 0 ? ref : ref.left(dot)).trimmed());
    if (!i || *i < 1)
        return QString();
    QString key = baseKey(ini, *i);
    if (key.isEmpty() || dot < 0)
        return key;
    const auto b = parseIntText(ref.mid(dot + 1).trimmed());
    if (!b || *b < 0)
        return QString();
    return key + u'_' + QString::number(*b);
}

QStringList readMembers(const IniFile &ini, const QString &section)
{
    QStringList members;
    // A "Struct" bounds the numbered lines; without one they run until the first gap.
    int32_t count = INT32_MAX;
    const QString structText = ini.readString(section, QStringLiteral("Struct"));
    const bool counted = !structText.trimmed().isEmpty();
    if (counted) {
        StructCounts counts;
        ParseDottedNumbers(structText, counts);
        count = counts.total;
    }
    int32_t expected = 1;
    for (int32_t p : ini.numberedKeys(section, QStringLiteral("Param_"))) {
        // The first number out of range, or reaching 256 members, ends the list; an unreadable
        // reference is skipped but still moves the expected number on.
        if (p < 1 || p > count || members.size() >= kMaxControlMembers)
            break;
        if (!counted && p != expected)
            break;
        expected = p + 1;
        const QString key = memberKey(ini, ini.readString(section, QStringLiteral("Param_%1").arg(p)));
        if (!key.isEmpty())
            members.append(key);
    }
    return members;
}

} // namespace

const ParamControl *TypeControls::find(const QString &key) const
{
    const auto it = byKey.constFind(key);
    // The pointer stays valid only while byKey is left unchanged.
    return it == byKey.constEnd() ? nullptr : &it.value();
}

TypeControls readTypeControls(const IniFile &ini)
{
    TypeControls controls;
    if (!ini.sectionExists(kTypeBaseSection))
        return controls;
    StructCounts counts;
    ParseDottedNumbers(ini.readString(kTypeBaseSection, QStringLiteral("Struct")), counts);
    // Only Control_n with n inside the BASE Struct total, a positive section number, a non-empty
    // BASE key and an existing C_m section become controls; a second control for the same key
    // replaces the first.
    for (int32_t n : ini.numberedKeys(kTypeBaseSection, QStringLiteral("Control_"))) {
        if (n < 1 || n > counts.total)
            continue;
        const int32_t m = ini.readInteger(kTypeBaseSection, QStringLiteral("Control_%1").arg(n), 0);
        if (m <= 0)
            continue;
        const QString section = QStringLiteral("C_%1").arg(m);
        const QString key = baseKey(ini, n);
        if (key.isEmpty() || !ini.sectionExists(section))
            continue;
        ParamControl control;
        control.section = m;
        control.name = ini.readString(section, QStringLiteral("Name"), QStringLiteral("Изменить значение параметра"));
        control.members = readMembers(ini, section);
        controls.byKey.insert(key, control);
    }
    return controls;
}

std::shared_ptr<const TypeControls> loadTypeControls(const QString &equipmentDir, int32_t typeNum)
{
    IniFile ini;
    ini.load(QDir(equipmentDir).filePath(typeFileName(typeNum)));
    return std::make_shared<const TypeControls>(readTypeControls(ini));
}

} // namespace duve
