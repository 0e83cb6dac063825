#include "platform/settings.h"

#include <QFile>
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
