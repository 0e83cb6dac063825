#include "archive/linkstore.h"

#include "platform/settings.h"

#include <algorithm>
#include <set>

namespace duve {

namespace {

const QString kLinkStoreKey = QStringLiteral("SatChannels");

// The number a stored name carries after its fixed part, when the name is spelled as the store
// writes it (two digits at least, no sign, no blanks); 0 otherwise.
template <class Spell> int storedNumberIn(const QString &name, qsizetype from, qsizetype to, Spell spell)
{
    bool ok = false;
    const int n = name.mid(from, to - from).toInt(&ok, 10);
    if (!ok || n < 1 || name.compare(SettingsStore::normalizedName(spell(n)), Qt::CaseInsensitive) != 0)
        return 0;
    return n;
}

} // namespace

QString linkStoreSection(int number)
{
    return kLinkStoreKey + QStringLiteral("\\Channel_%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString linkStoreMemberIdent(int k, const char *what)
{
    return QStringLiteral("%1_").arg(k, 2, 10, QLatin1Char('0')) + QLatin1String(what);
}

LinkStore readLinkStore(RegistryIniFile &reg)
{
    LinkStore out;
    // One listing of the file's sections serves every look-up below.
    reg.keepSectionList();

    const QString linkPrefix = SettingsStore::normalizedName(kLinkStoreKey + QStringLiteral("\\Channel_"));
    std::set<int> present;
    for (const QString &group : reg.readSections()) {
        if (!group.startsWith(linkPrefix, Qt::CaseInsensitive))
            continue;
        if (const int n = storedNumberIn(group, linkPrefix.size(), group.size(), linkStoreSection))
            present.insert(n);
    }
    const int highest = present.empty() ? 0 : *present.rbegin();
    // The writer counts a link saved without members or master but writes no section for it, so
    // a count above the highest section is the store as written; only a section beyond the count,
    // or a count that is negative or no number, says the store was changed by other hands.
    const QString countIdent = QStringLiteral("ChannelsCount");
    const int32_t linkCount = reg.readInteger(kLinkStoreKey, countIdent, 0);
    const bool unreadable =
        reg.valueExists(kLinkStoreKey, countIdent) && reg.readInteger(kLinkStoreKey, countIdent, -1) != linkCount;
    if (unreadable || linkCount < 0 || highest > linkCount)
        out.disagreements << QStringLiteral("ChannelsCount=%1, а наибольший номер тракта в хранилище %2 "
                                            "(разделов трактов: %3): прочитаны имеющиеся")
                                 .arg(unreadable ? reg.readString(kLinkStoreKey, countIdent, QString())
                                                 : QString::number(linkCount))
                                 .arg(highest)
                                 .arg(present.size());

    const QString sttn = QStringLiteral("_sttn");
    for (const int n : present) {
        const QString section = linkStoreSection(n);
        const RegistryIniFile::SectionKeys keys = reg.sectionKeys(section);
        std::set<int> numbers;
        for (const QString &key : keys.keys) {
            if (!key.endsWith(sttn, Qt::CaseInsensitive))
                continue;
            const auto spell = [](int k) { return linkStoreMemberIdent(k, "Sttn"); };
            if (const int k = storedNumberIn(key, 0, key.size() - sttn.size(), spell))
                numbers.insert(k);
        }
        const int32_t memberCount = reg.readInteger(keys, QStringLiteral("EQ_count"), 0);
        if (memberCount != int64_t(numbers.size()))
            out.disagreements << QStringLiteral("Channel_%1: EQ_count=%2, а объектов в разделе %3: прочитаны имеющиеся")
                                     .arg(n, 2, 10, QLatin1Char('0'))
                                     .arg(memberCount)
                                     .arg(numbers.size());
        if (numbers.empty() && memberCount <= 0)
            continue;

        StoredLink link;
        link.number = n;
        link.name = reg.readString(keys, QStringLiteral("name"), QStringLiteral("Channel #") + QString::number(n));
        link.master = {reg.readInteger(keys, QStringLiteral("Master_Sttn"), 0),
                       reg.readInteger(keys, QStringLiteral("Master_TypeEQ"), 0),
                       reg.readInteger(keys, QStringLiteral("Master_NumEQ"), 0)};
        for (const int k : numbers) {
            const StoredLinkObject member{reg.readInteger(keys, linkStoreMemberIdent(k, "Sttn"), 0),
                                          reg.readInteger(keys, linkStoreMemberIdent(k, "TypeEQ"), 0),
                                          reg.readInteger(keys, linkStoreMemberIdent(k, "NumEQ"), 0)};
            // A device is a link's member once; earlier stores could list it again.
            if (std::find(link.members.begin(), link.members.end(), member) == link.members.end())
                link.members.push_back(member);
        }
        out.links.push_back(std::move(link));
    }
    return out;
}

} // namespace duve
