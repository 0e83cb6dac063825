#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace duve;

namespace {
class SettingsStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { SettingsStore::setRootFolder(m_dir.path()); }
    void TearDown() override { SettingsStore::setRootFolder(QString()); }
    QTemporaryDir m_dir;
};
} // namespace

TEST_F(SettingsStoreTest, SettingsPathMapsToOneFilePerKey)
{
    EXPECT_EQ(SettingsStore::filePathFor("SOFTWARE\\KESTREL\\ОРБИЛОН-М"), m_dir.filePath("KESTREL/ОРБИЛОН-М.ini"));
    EXPECT_EQ(SettingsStore::filePathFor("SOFTWARE\\KESTREL"), m_dir.filePath("KESTREL.ini"));
    // A key name cannot lead out of the root.
    EXPECT_EQ(SettingsStore::filePathFor("SOFTWARE\\..\\a/b"), m_dir.filePath("_/a_b.ini"));
}

TEST_F(SettingsStoreTest, SettingsNamesIgnoreCase)
{
    {
        RegistryIniFile reg("SOFTWARE\\KESTREL\\P");
        reg.writeInteger("MAINWIN", "MapCacheTYPE", 7);
        reg.writeString("Станция", "Имя", "Узел");
        reg.writeString(QString(), "Name", "Сеть");
    }
    RegistryIniFile reg("SOFTWARE\\KESTREL\\P");
    EXPECT_EQ(reg.readInteger("MainWin", "mapcachetype", 0), 7);
    EXPECT_TRUE(reg.sectionExists("mainWIN"));
    EXPECT_TRUE(reg.valueExists("СТАНЦИЯ", "имя"));
    EXPECT_EQ(reg.readString("станция", "ИМЯ", QString()), QStringLiteral("Узел"));
    EXPECT_EQ(reg.readString(QString(), "NAME", QString()), QStringLiteral("Сеть"));
    EXPECT_FALSE(reg.sectionExists("Log"));
}

TEST_F(SettingsStoreTest, SettingsValueKinds)
{
    RegistryIniFile reg("SOFTWARE\\KESTREL\\P");
    reg.writeInteger("S", "neg", -5);
    reg.writeInteger("S", "colour", int32_t(0xFFFFFFFFu));
    reg.writeFloat("S", "scale", 0.1);
    reg.writeString("S", "list", "a,b, c");
    reg.writeString("S", "text", "12abc");
    reg.sync();
    RegistryIniFile back("SOFTWARE\\KESTREL\\P");
    EXPECT_EQ(back.readInteger("S", "neg", 0), -5);
    EXPECT_EQ(uint32_t(back.readInteger("S", "colour", 0)), 0xFFFFFFFFu);
    EXPECT_DOUBLE_EQ(back.readFloat("S", "scale", 0), 0.1);
    EXPECT_EQ(back.readString("S", "list", QString()), QStringLiteral("a,b, c"));
    // A value of another kind reads as the default.
    EXPECT_EQ(back.readInteger("S", "text", 42), 42);
    EXPECT_EQ(back.readInteger("S", "missing", 43), 43);
    EXPECT_EQ(back.readSection("S").size(), 5);
}

// A profile written by hand or by a script keeps its own spelling: a value is found under any case
// of its section and ident, a write goes to that same spelling, and a save leaves one copy of it.
TEST_F(SettingsStoreTest, SettingsFindMixedCaseNamesOfTheFile)
{
    const QString file = SettingsStore::filePathFor("SOFTWARE\\KESTREL\\P");
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Data]\nTTicketLevel=3\nserverport=3100\n");
    }
    {
        RegistryIniFile reg("SOFTWARE\\KESTREL\\P");
        for (const char *ident : {"TTicketLevel", "tticketlevel", "TTICKETLEVEL", "tTicketLEVEL"})
            EXPECT_EQ(reg.readInteger("data", ident, 888), 3) << ident;
        EXPECT_TRUE(reg.sectionExists("DATA"));
        EXPECT_TRUE(reg.valueExists("dAtA", "ServerPort"));
        EXPECT_EQ(reg.readSection("data"), QStringList({"TTicketLevel", "serverport"}));
        reg.writeInteger("Data", "ServerPort", 3200);
        reg.writeString("Data", "User", "operator");
    }
    RegistryIniFile back("SOFTWARE\\KESTREL\\P");
    EXPECT_EQ(back.readInteger("Data", "TTicketLevel", 888), 3);
    EXPECT_EQ(back.readInteger("Data", "ServerPort", 0), 3200);
    EXPECT_EQ(back.readString("DATA", "USER", QString()), QStringLiteral("operator"));
    EXPECT_EQ(back.readSection("Data").size(), 3);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("[Data]")) << text.constData();
    EXPECT_TRUE(text.contains("TTicketLevel=3")) << text.constData();
    EXPECT_TRUE(text.contains("serverport=3200")) << text.constData();
    EXPECT_FALSE(text.contains("[data]")) << text.constData();
}

// A reader that keeps the file's section list reads what a plain reader reads, under any case of
// a section's name, with the file's spelling of a section listed twice; it finds sections written
// later, by itself or by another object, and a file changed behind it once it syncs.
TEST_F(SettingsStoreTest, SettingsReaderKeepingTheSectionListReadsWhatAPlainReaderReads)
{
    const QString file = SettingsStore::filePathFor("SOFTWARE\\KESTREL\\P");
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Station_001]\nObj_5_3=30\n[STATION_002]\nObj_5_3_Name=Antenna\n[station_002]\nObj_5_3_Name=Other\n"
                "[\xd0\xa1\xd1\x82\xd0\xb0\xd0\xbd\xd1\x86\xd0\xb8\xd1\x8f]\nx=1\n");
    }
    RegistryIniFile plain("SOFTWARE\\KESTREL\\P");
    RegistryIniFile kept("SOFTWARE\\KESTREL\\P");
    kept.keepSectionList();
    const auto same = [&](const char *what) {
        for (const QString &section : {QStringLiteral("station_001"), QStringLiteral("STATION_001"),
                                       QStringLiteral("Station_002"), QStringLiteral("station_003"),
                                       QStringLiteral("СТАНЦИЯ"), QStringLiteral("станция")}) {
            for (const QString &ident : {QStringLiteral("obj_5_3"), QStringLiteral("OBJ_5_3_NAME"), QStringLiteral("x")}) {
                EXPECT_EQ(kept.readString(section, ident, QStringLiteral("-")),
                          plain.readString(section, ident, QStringLiteral("-")))
                    << what << " " << qPrintable(section) << " " << qPrintable(ident);
                const RegistryIniFile::SectionKeys k = kept.sectionKeys(section), p = plain.sectionKeys(section);
                EXPECT_EQ(k.group, p.group) << what << " " << qPrintable(section);
                EXPECT_EQ(k.keys, p.keys) << what << " " << qPrintable(section);
            }
        }
    };
    same("as the file was");
    EXPECT_EQ(kept.readString("station_002", "obj_5_3_name", QString()), plain.readString("STATION_002", "Obj_5_3_Name", QString()));
    EXPECT_EQ(kept.readInteger("STATION_001", "OBJ_5_3", 0), 30);
    EXPECT_EQ(kept.readString("станция", "X", QString()), QStringLiteral("1"));

    // Written after the list was made: by another object, then by the reader itself.
    plain.writeString("Station_003", "Obj_5_3_Name", "Feed");
    EXPECT_EQ(kept.readString("STATION_003", "obj_5_3_name", QString()), QStringLiteral("Feed"));
    kept.writeInteger("station_004", "Obj_1_1", 4);
    EXPECT_EQ(plain.readInteger("Station_004", "obj_1_1", 0), 4);
    same("after the writes");

    // Changed on disk by another program: read once the reader syncs.
    plain.sync();
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("[Station_005]\nObj_2_2=7\n");
    }
    kept.sync();
    plain.sync();
    EXPECT_EQ(kept.readInteger("station_005", "obj_2_2", 0), 7);
    same("after the file changed");
}

// Every test program runs in a temporary home of its own: the settings a test writes without a
// root folder of its own, and whatever Qt keeps in the standard folders, never reach the user's.
TEST(TestProgramHome, SettingsAndStandardFoldersLieInTheProgramsOwnTemporaryHome)
{
    const QString home = qEnvironmentVariable("HOME");
    ASSERT_FALSE(home.isEmpty());
    const QString root = QFileInfo(home).absolutePath();
    EXPECT_TRUE(QFileInfo(root).fileName().startsWith(QStringLiteral("duve-home."))) << qPrintable(root);
    for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        SCOPED_TRACE(variable);
        const QFileInfo dir(qEnvironmentVariable(variable));
        EXPECT_TRUE(dir.isDir());
        EXPECT_EQ(dir.absolutePath(), root);
        EXPECT_EQ(dir.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                       QFile::WriteOther | QFile::ExeOther),
                  QFile::Permissions());
    }
    for (QStandardPaths::StandardLocation where :
         {QStandardPaths::HomeLocation, QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation,
          QStandardPaths::GenericCacheLocation, QStandardPaths::RuntimeLocation}) {
        SCOPED_TRACE(int(where));
        EXPECT_TRUE(QStandardPaths::writableLocation(where).startsWith(root)) << qPrintable(QStandardPaths::writableLocation(where));
    }
    // A window without a profile key writes its settings under the bare root key.
    SettingsStore::setRootFolder(QString());
    EXPECT_TRUE(SettingsStore::filePathFor(QString()).startsWith(root + QLatin1Char('/')));
}
