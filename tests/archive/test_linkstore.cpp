// The satellite-link window's store read back from the profile's settings file: the links and
// members the file holds, whatever its counts say, and the counts that disagree reported.

#include "archive/linkstore.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace duve;

namespace {

constexpr const char *kProfile = "SOFTWARE\\KESTREL\\store-test";

struct Expected
{
    int number;
    QString name;
    StoredLinkObject master;
    std::vector<StoredLinkObject> members;
};

TEST(LinkStore, ReadsTheLinksAndMembersPresentWhateverTheCountsSay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SettingsStore::setRootFolder(dir.path());
    struct Case
    {
        const char *what;
        const char *file;
        std::vector<Expected> links;
        int disagreements;
    };
    const Case cases[] = {
        {"as the program writes it, a link without members left out",
         "[satchannels]\nchannelscount=3\n"
         "[satchannels_channel_01]\nname=A\neq_count=2\nmaster_sttn=1\nmaster_typeeq=7\nmaster_numeq=2\n"
         "01_sttn=1\n01_typeeq=7\n01_numeq=1\n02_sttn=2\n02_typeeq=7\n02_numeq=1\n"
         "[satchannels_channel_02]\nmaster_sttn=1\nmaster_typeeq=0\nmaster_numeq=1\n"
         "[satchannels_channel_03]\nname=C\neq_count=1\n01_sttn=2\n01_typeeq=8\n01_numeq=2\n",
         {{1, "A", {1, 7, 2}, {{1, 7, 1}, {2, 7, 1}}}, {3, "C", {}, {{2, 8, 2}}}},
         0},
        {"huge counts",
         "[satchannels]\nchannelscount=2000000000\n"
         "[satchannels_channel_01]\nname=A\neq_count=2000000000\n01_sttn=1\n01_typeeq=7\n01_numeq=1\n",
         {{1, "A", {}, {{1, 7, 1}}}},
         1},
        {"negative counts",
         "[satchannels]\nchannelscount=-1\n"
         "[satchannels_channel_01]\nname=A\neq_count=-5\n01_sttn=1\n01_typeeq=7\n01_numeq=1\n",
         {{1, "A", {}, {{1, 7, 1}}}},
         2},
        {"counts too small, gaps in the numbers",
         "[satchannels]\nchannelscount=1\n"
         "[satchannels_channel_01]\nname=A\neq_count=1\n01_sttn=1\n01_typeeq=7\n01_numeq=1\n"
         "[satchannels_channel_04]\nname=D\neq_count=1\n05_sttn=2\n05_typeeq=7\n05_numeq=5\n"
         "01_sttn=2\n01_typeeq=7\n01_numeq=1\n02_typeeq=7\n02_numeq=2\n"
         "[satchannels_channel_100]\neq_count=1\n100_sttn=3\n100_typeeq=7\n100_numeq=100\n",
         {{1, "A", {}, {{1, 7, 1}}}, {4, "D", {}, {{2, 7, 1}, {2, 7, 5}}}, {100, "Channel #100", {}, {{3, 7, 100}}}},
         2},
        {"no count, or 0, with members: kept; no members and no count: left out",
         "[satchannels_channel_01]\n01_sttn=1\n01_typeeq=7\n01_numeq=1\n"
         "[satchannels_channel_02]\neq_count=0\n01_sttn=2\n01_typeeq=7\n01_numeq=2\n"
         "[satchannels_channel_03]\nname=C\n",
         {{1, "Channel #1", {}, {{1, 7, 1}}}, {2, "Channel #2", {}, {{2, 7, 2}}}},
         3},
        {"a count above 0 keeps a link whose members are gone",
         "[satchannels]\nchannelscount=1\n[satchannels_channel_01]\nname=A\neq_count=2\n",
         {{1, "A", {}, {}}},
         1},
        {"names spelled otherwise are not the store's; case does not matter",
         "[satchannels]\nchannelscount=5\n"
         "[satchannels_channel_1]\neq_count=1\n01_sttn=1\n01_typeeq=7\n01_numeq=1\n"
         "[satchannels_channel_+2]\neq_count=1\n01_sttn=1\n01_typeeq=7\n01_numeq=1\n"
         "[satchannels_channel_-3]\neq_count=1\n01_sttn=1\n01_typeeq=7\n01_numeq=1\n"
         "[satchannels_channel_00]\neq_count=1\n01_sttn=1\n01_typeeq=7\n01_numeq=1\n"
         "[other_channel_04]\neq_count=1\n01_sttn=1\n01_typeeq=7\n01_numeq=1\n"
         "[SatChannels_Channel_05]\nName=E\nEQ_Count=1\n1_sttn=1\n+2_sttn=1\n00_sttn=1\nx01_sttn=1\n"
         "03_STTN=2\n03_TypeEQ=7\n03_NumEQ=3\n",
         {{5, "E", {}, {{2, 7, 3}}}},
         0},
        {"a device listed again in one link is read once, at its first number",
         "[satchannels]\nchannelscount=1\n"
         "[satchannels_channel_01]\nname=A\neq_count=4\n"
         "01_sttn=1\n01_typeeq=7\n01_numeq=1\n02_sttn=1\n02_typeeq=7\n02_numeq=2\n"
         "03_sttn=1\n03_typeeq=7\n03_numeq=1\n04_sttn=1\n04_typeeq=7\n04_numeq=2\n",
         {{1, "A", {}, {{1, 7, 1}, {1, 7, 2}}}},
         0},
        {"no store", "[other]\nchannelscount=3\n", {}, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A file of its own for each case: the settings layer caches what it read of a file.
        const QString profile = QString::fromLatin1(kProfile) + QString::number(++n);
        const QString path = SettingsStore::filePathFor(profile);
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.file);
        }
        RegistryIniFile reg(profile);
        const LinkStore store = readLinkStore(reg);
        ASSERT_EQ(store.links.size(), c.links.size());
        for (std::size_t i = 0; i < c.links.size(); ++i) {
            const StoredLink &got = store.links[i];
            const Expected &want = c.links[i];
            EXPECT_EQ(got.number, want.number);
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.master, want.master) << got.number;
            EXPECT_EQ(got.members, want.members) << got.number;
        }
        EXPECT_EQ(store.disagreements.size(), c.disagreements) << store.disagreements.join(u'\n').toStdString();
    }
    SettingsStore::setRootFolder(QString());
}

// A count that disagrees names the count and what the store holds.
TEST(LinkStore, TheDisagreementNamesTheCountAndWhatIsThere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SettingsStore::setRootFolder(dir.path());
    {
        RegistryIniFile reg(QString::fromLatin1(kProfile));
        reg.writeInteger(QStringLiteral("SatChannels"), QStringLiteral("ChannelsCount"), 1);
        reg.writeInteger(linkStoreSection(2), QStringLiteral("EQ_count"), 2000000000);
        reg.writeInteger(linkStoreSection(2), linkStoreMemberIdent(1, "Sttn"), 1);
    }
    RegistryIniFile reg(QString::fromLatin1(kProfile));
    const LinkStore store = readLinkStore(reg);
    ASSERT_EQ(store.links.size(), 1u);
    EXPECT_EQ(
        store.disagreements,
        (QStringList{QStringLiteral("ChannelsCount=1, а наибольший номер тракта в хранилище 2 "
                                    "(разделов трактов: 1): прочитаны имеющиеся"),
                     QStringLiteral("Channel_02: EQ_count=2000000000, а объектов в разделе 1: прочитаны имеющиеся")}));
    SettingsStore::setRootFolder(QString());
}

// The link count is reported only when the store cannot be the writer's: a section beyond it, or a
// count that is negative or no number. The writer counts links saved without members or master,
// which get no section, so a count above the highest section is the store as written.
TEST(LinkStore, TheLinkCountIsReportedOnlyWhenTheStoreDisagreesWithIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SettingsStore::setRootFolder(dir.path());
    const char *one = "[satchannels_channel_01]\nname=A\neq_count=1\n01_sttn=1\n01_typeeq=7\n01_numeq=1\n";
    const char *two = "[satchannels_channel_02]\nname=B\neq_count=1\n01_sttn=2\n01_typeeq=7\n01_numeq=1\n";
    struct Case
    {
        const char *count; // the "ChannelsCount" line, or null for none
        std::vector<const char *> sections;
        const char *reported; // the count as the line names it, or null for no line
    };
    const Case cases[] = {
        {"2", {one}, nullptr},        // the last link saved without members
        {"5", {one, two}, nullptr},   // several such links
        {"2", {one, two}, nullptr},   // as many sections as links
        {"0", {}, nullptr},           // every link without members
        {nullptr, {}, nullptr},       // no store at all
        {"1", {one, two}, "1"},       // a section beyond the count
        {"0", {one}, "0"},            // a section and a count of none
        {nullptr, {one}, "0"},        // a section and no count
        {"-1", {one}, "-1"},          // negative
        {"-3", {}, "-3"},             // negative, no sections
        {"4294967295", {one}, "-1"},  // a double word read as -1
        {"zwei", {one, two}, "zwei"}, // no number
        {"", {}, ""},                 // empty
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString profile = QString::fromLatin1(kProfile) + QStringLiteral("-count") + QString::number(++n);
        SCOPED_TRACE(n);
        const QString path = SettingsStore::filePathFor(profile);
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (c.count)
                f.write(QByteArray("[satchannels]\nchannelscount=") + c.count + "\n");
            for (const char *section : c.sections)
                f.write(section);
        }
        RegistryIniFile reg(profile);
        const LinkStore store = readLinkStore(reg);
        EXPECT_EQ(store.links.size(), c.sections.size());
        QStringList expected;
        if (c.reported)
            expected << QStringLiteral("ChannelsCount=%1, а наибольший номер тракта в хранилище %2 "
                                       "(разделов трактов: %3): прочитаны имеющиеся")
                            .arg(QLatin1String(c.reported))
                            .arg(c.sections.size())
                            .arg(c.sections.size());
        EXPECT_EQ(store.disagreements, expected);
    }
    SettingsStore::setRootFolder(QString());
}

} // namespace
