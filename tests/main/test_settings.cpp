/*
 * Tests how the main window's settings are loaded and saved, against a settings store rooted in a
 * temporary folder. SetUp points SettingsStore at that folder and TearDown clears the root and
 * restores the C locale, so stored values and parsing rules do not leak between tests. loadIniData
 * fills a MainSettings and a TLogData from the profile named by MainWin.RegistryRoot, guided by a
 * SettingsLoadContext that carries the work folder, the maximized size, flags and callbacks.
 * saveIniData writes them back and takes window geometry from a SettingsSaveContext.
 * RegistryIniFile opens the same profile directly so tests can plant raw values or inspect them.
 */
#include "main/settings.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// The part before the last backslash is the maker key that the profile-choice test reads.
const QString kProfile = QStringLiteral("SOFTWARE\\KESTREL\\ОРБИЛОН-М");

class Settings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Every store read and write in a test lands under the temporary folder.
        SettingsStore::setRootFolder(m_dir.path());
        m_settings.MainWin.RegistryRoot = kProfile;
        // workFolder yields the default log path work/log.txt, and maximizedSize yields the
        // default W and H of 1600 by 900.
        m_ctx.workFolder = m_dir.filePath("work");
        m_ctx.maximizedSize = QSize(1600, 900);
    }
    void TearDown() override
    {
        SettingsStore::setRootFolder(QString());
        // Some tests change the default locale; restoring C keeps number parsing in later tests
        // independent of them.
        QLocale::setDefault(QLocale::c());
    }

    // Reads the stored profile into fresh settings with a throwaway log, so the result reflects
    // only what was stored and nothing left in m_settings.
    MainSettings loadFresh(int mode = 0)
    {
        MainSettings s;
        s.MainWin.RegistryRoot = kProfile;
        TLogData log;
        loadIniData(s, log, mode, m_ctx);
        return s;
    }

    QTemporaryDir m_dir;
    MainSettings m_settings;
    TLogData m_log;
    // Shared by SetUp and the tests; individual tests toggle its flags and callbacks before
    // loading.
    SettingsLoadContext m_ctx;
};

} // namespace

TEST_F(Settings, EmptyStoreGivesEveryDefault)
{
    // On an empty store the result is false, matching log.on of 0.
    const bool logOn = loadIniData(m_settings, m_log, 0, m_ctx);
    const TMainWin &mw = m_settings.MainWin;
    const TIniData &ini = m_settings.IniData;
    EXPECT_FALSE(logOn);
    EXPECT_EQ(m_log.on, 0);
    EXPECT_EQ(m_log.fileName, m_dir.filePath("work/log.txt"));
    EXPECT_EQ(m_log.categories, 0);
    EXPECT_EQ(m_log.sizeLimit, 2000000);
    EXPECT_EQ(ini.RequestTimeout, 60);

    EXPECT_EQ(mw.MapCacheType, 5);
    EXPECT_EQ(mw.CurrentZ, 4);
    EXPECT_EQ(mw.minZ, 3);
    EXPECT_EQ(mw.maxZ, 5);
    EXPECT_FALSE(mw.MnemonicScale);
    // The map centre defaults are also the fall-back used when a stored coordinate is not a
    // number.
    EXPECT_DOUBLE_EQ(mw.CenterLon, 37.61556);
    EXPECT_DOUBLE_EQ(mw.CenterLat, 55.75222);
    EXPECT_EQ(m_settings.NetworkName, QStringLiteral("Сеть удаленных объектов"));
    EXPECT_FALSE(m_settings.ShowGetBase);
    EXPECT_TRUE(m_settings.ShowNumbers);
    EXPECT_TRUE(m_settings.OwnerDraw);
    EXPECT_EQ(m_settings.OwnerDrColor, 0x515151u);
    EXPECT_EQ(m_settings.OwnerDrTextColor, 0xFFFFFFu);
    EXPECT_EQ(m_settings.StatusColors, kDefaultStatusColors);
    EXPECT_EQ(m_settings.StatusTextColors, kDefaultStatusTextColors);
    EXPECT_TRUE(m_settings.AlarmMaskList.empty());
    EXPECT_EQ(m_settings.AlarmTypeMask, 0);
    EXPECT_EQ(mw.MainFont, QStringLiteral("Arial"));
    EXPECT_EQ(mw.MainFontSize, 10);
    EXPECT_EQ(mw.MainFontBold, 1);
    EXPECT_EQ(mw.MainFontCharSet, 204);

    EXPECT_TRUE(ini.GmtTime);
    EXPECT_EQ(ini.Season, 0);
    EXPECT_EQ(mw.X, 0);
    EXPECT_EQ(mw.Y, 0);
    // W and H come from the context's maximized size, 1600 by 900, with Maximize on.
    EXPECT_EQ(mw.W, 1600);
    EXPECT_EQ(mw.H, 900);
    EXPECT_TRUE(mw.Maximize);
    EXPECT_EQ(mw.TreeWidth, 200);
    EXPECT_EQ(mw.TreeHeight, 200);
    EXPECT_FALSE(m_settings.GrEqPrmAl);
    EXPECT_FALSE(m_settings.ShowRedunCh);

    EXPECT_FALSE(ini.chnnImit);
    EXPECT_EQ(ini.User, QStringLiteral("opuser"));
    EXPECT_EQ(ini.ServerIP, kDefaultServerIP);
    EXPECT_EQ(ini.ServerPort, 3002);
    EXPECT_FALSE(ini.SaveIni);
    EXPECT_EQ(ini.AutoPzs, 0);
    EXPECT_EQ(ini.TmiTimeout, 350);
    EXPECT_EQ(ini.AlarmTimeout, 10);
    EXPECT_EQ(ini.TTicketLevel, 888);
    EXPECT_EQ(ini.TmiRecCount, 1000);
    EXPECT_EQ(ini.SoundPlay, 0);
    EXPECT_EQ(ini.SoundFile, QStringLiteral("alarmsnd.wav"));
    EXPECT_EQ(ini.MsgBeep, QStringLiteral("alarmsnd.wav"));
    EXPECT_EQ(ini.ServiceBeep, QStringLiteral("alarmsnd.wav"));
    EXPECT_EQ(ini.DbUser, QStringLiteral("tmiusr"));
    EXPECT_EQ(ini.DbPassword, QStringLiteral("kvntpz"));

    EXPECT_EQ(mw.ChildInClient, 1);
    EXPECT_EQ(mw.ChildMsgInClient, 1);
    EXPECT_EQ(mw.PropertyVisible, 1);
    EXPECT_DOUBLE_EQ(mw.OpenScale, 1.0);
    EXPECT_TRUE(mw.MapFile.isEmpty());
    EXPECT_EQ(mw.PropWidth, 300);
    EXPECT_EQ(mw.PropHeight, 400);
    EXPECT_EQ(mw.PropNameW, 100);
    EXPECT_EQ(mw.MsgHeight, 240);
    EXPECT_EQ(mw.MsgTop, 540);
    EXPECT_EQ(mw.MsgLeft, 140);
    EXPECT_EQ(mw.MsgWidth, 400);
    EXPECT_EQ(mw.MsgVisible, 1);
}

TEST_F(Settings, WrittenValuesReadBackEqual)
{
    // Loading first gives every field its default before the selected ones are changed.
    loadIniData(m_settings, m_log, 0, m_ctx);
    TMainWin &mw = m_settings.MainWin;
    TIniData &ini = m_settings.IniData;
    m_log.fileName = QStringLiteral("/tmp/журнал.txt");
    m_log.on = 1;
    // Categories 0x2FF and size limit 123456 are chosen to differ from the defaults 0 and 2000000,
    // so the read-back proves they were stored.
    m_log.categories = 0x2FF;
    m_log.sizeLimit = 123456;
    ini.SaveIni = true;
    ini.User = QStringLiteral("Оператор");
    ini.ServerIP = QStringLiteral("10.1.2.3");
    ini.TmiTimeout = 77;
    ini.TmiRecCount = 250;
    ini.SoundPlay = 1;
    // A name with a comma and a space checks that such text survives the store format unchanged.
    ini.SoundFile = QStringLiteral("звонок, громкий.wav");
    ini.MsgBeep = QStringLiteral("a.wav");
    ini.ServiceBeep = QStringLiteral("b.wav");
    mw.MapFile = QStringLiteral("map.bmp");
    mw.MaxImg = 3;
    m_settings.OwnerDraw = false;
    m_settings.OwnerDrColor = 0x123456;
    m_settings.OwnerDrTextColor = 0xFEDCBA;
    mw.StationLabelVisible = 1;
    mw.MapCacheType = 2;
    mw.CurrentZ = 7;
    mw.minZ = 2;
    mw.maxZ = 9;
    mw.MnemonicScale = true;
    mw.CenterLon = 30.31413;
    // A negative latitude checks that the sign survives the decimal formatting.
    mw.CenterLat = -59.93863;
    mw.ChildInClient = 0;
    mw.ChildMsgInClient = 0;
    mw.MsgTop = 11;
    mw.MsgLeft = 12;
    mw.MsgWidth = 13;
    mw.PropertyVisible = 0;
    mw.OpenScale = 2.5;
    // Bits 2 and 8 are stored under separate alarm type names and read back as the same OR, 10.
    m_settings.AlarmTypeMask = 2 | 8;

    // Position, size, tree size, message height, message visibility and map position are taken
    // from this context, as the read-back X 10, Y 20, W 800, H 600 shows.
    SettingsSaveContext save;
    save.geometry = QRect(10, 20, 800, 600);
    save.maximized = false;
    save.treeSize = QSize(222, 333);
    save.msgHeight = 180;
    save.msgVisible = false;
    save.mapPos = QPoint(40, 50);
    // true marks start-up as ended; with false nothing is written, as
    // NothingIsSavedBeforeStartUpEnds checks.
    saveIniData(m_settings, m_log, true, save);

    MainSettings back;
    back.MainWin.RegistryRoot = kProfile;
    TLogData log;
    loadIniData(back, log, 0, m_ctx);
    EXPECT_EQ(log.fileName, m_log.fileName);
    EXPECT_EQ(log.on, 1);
    EXPECT_EQ(log.categories, 0x2FF);
    EXPECT_EQ(log.sizeLimit, 123456);
    EXPECT_EQ(back.IniData.User, ini.User);
    EXPECT_EQ(back.IniData.ServerIP, ini.ServerIP);
    EXPECT_TRUE(back.IniData.SaveIni);
    EXPECT_EQ(back.IniData.TmiTimeout, 77);
    EXPECT_EQ(back.IniData.TmiRecCount, 250);
    EXPECT_EQ(back.IniData.SoundPlay, 1);
    EXPECT_EQ(back.IniData.SoundFile, ini.SoundFile);
    EXPECT_EQ(back.IniData.MsgBeep, ini.MsgBeep);
    EXPECT_EQ(back.IniData.ServiceBeep, ini.ServiceBeep);
    EXPECT_EQ(back.MainWin.MapFile, QStringLiteral("map.bmp"));
    EXPECT_EQ(back.MainWin.MaxImg, 3);
    EXPECT_FALSE(back.OwnerDraw);
    EXPECT_EQ(back.OwnerDrColor, 0x123456u);
    EXPECT_EQ(back.OwnerDrTextColor, 0xFEDCBAu);
    EXPECT_EQ(back.MainWin.StationLabelVisible, 1);
    EXPECT_EQ(back.MainWin.MapCacheType, 2);
    EXPECT_EQ(back.MainWin.CurrentZ, 7);
    EXPECT_EQ(back.MainWin.minZ, 2);
    EXPECT_EQ(back.MainWin.maxZ, 9);
    EXPECT_TRUE(back.MainWin.MnemonicScale);
    EXPECT_DOUBLE_EQ(back.MainWin.CenterLon, 30.31413);
    EXPECT_DOUBLE_EQ(back.MainWin.CenterLat, -59.93863);
    EXPECT_EQ(back.MainWin.X, 10);
    EXPECT_EQ(back.MainWin.Y, 20);
    EXPECT_EQ(back.MainWin.W, 800);
    EXPECT_EQ(back.MainWin.H, 600);
    EXPECT_FALSE(back.MainWin.Maximize);
    EXPECT_EQ(back.MainWin.TreeWidth, 222);
    EXPECT_EQ(back.MainWin.TreeHeight, 333);
    EXPECT_EQ(back.MainWin.ChildInClient, 0);
    EXPECT_EQ(back.MainWin.ChildMsgInClient, 0);
    EXPECT_EQ(back.MainWin.MsgTop, 11);
    EXPECT_EQ(back.MainWin.MsgLeft, 12);
    EXPECT_EQ(back.MainWin.MsgWidth, 13);
    // 180 comes from save.msgHeight and replaces the 240 default held in MainWin.
    EXPECT_EQ(back.MainWin.MsgHeight, 180);
    EXPECT_EQ(back.MainWin.MsgVisible, 0);
    EXPECT_EQ(back.MainWin.PropertyVisible, 0);
    EXPECT_DOUBLE_EQ(back.MainWin.OpenScale, 2.5);
    EXPECT_EQ(back.MainWin.MapPosX, 40);
    EXPECT_EQ(back.MainWin.MapPosY, 50);
    EXPECT_EQ(back.AlarmTypeMask, 2 | 8);

    // The stored mask values are the bits themselves.
    RegistryIniFile reg(kProfile);
    // Bit 2 is stored under Minor and bit 8 under Critic, while names whose bit is unset store 0.
    EXPECT_EQ(reg.readInteger("AlarmTypeMasks", "Minor", -1), 2);
    EXPECT_EQ(reg.readInteger("AlarmTypeMasks", "Warning", -1), 0);
    EXPECT_EQ(reg.readInteger("AlarmTypeMasks", "Critic", -1), 8);
    EXPECT_EQ(reg.readInteger("AlarmTypeMasks", "Magor", -1), 0);
    // The database login is never written back.
    EXPECT_FALSE(reg.valueExists("Data", "DbPassword"));
}

TEST_F(Settings, RememberOffStoresEmptyUserAndServer)
{
    loadIniData(m_settings, m_log, 0, m_ctx);
    m_settings.IniData.User = QStringLiteral("admin");
    m_settings.IniData.ServerIP = QStringLiteral("10.0.0.1");
    // With SaveIni false, user and server are stored as empty values, so a fresh load gets empty
    // strings instead of the defaults from the first test.
    m_settings.IniData.SaveIni = false;
    saveIniData(m_settings, m_log, true, {});
    const MainSettings back = loadFresh();
    EXPECT_TRUE(back.IniData.User.isEmpty());
    EXPECT_TRUE(back.IniData.ServerIP.isEmpty());
}

TEST_F(Settings, NothingIsSavedBeforeStartUpEnds)
{
    loadIniData(m_settings, m_log, 0, m_ctx);
    m_settings.MainWin.CurrentZ = 9;
    saveIniData(m_settings, m_log, false, {});
    // The store file being absent, or present without CurrentZ, both count as nothing saved.
    EXPECT_FALSE(QFile::exists(SettingsStore::filePathFor(kProfile)) &&
                 RegistryIniFile(kProfile).valueExists("MainWin", "CurrentZ"));
}

TEST_F(Settings, ProfileChoiceIsRememberedInMakerKey)
{
    loadIniData(m_settings, m_log, 0, m_ctx);
    SettingsSaveContext save;
    // The profile text is written as CurrentProject in the default section of the maker key.
    save.profileText = QStringLiteral("ОРБИЛОН-М");
    saveIniData(m_settings, m_log, true, save);
    RegistryIniFile maker(QStringLiteral("SOFTWARE\\KESTREL"));
    EXPECT_EQ(maker.readString(QString(), "CurrentProject", QString()), save.profileText);
    // The profile itself is still saved alongside the choice.
    EXPECT_TRUE(RegistryIniFile(kProfile).valueExists("Data", "TmiTimeout"));
}

TEST_F(Settings, CoordinatesAcceptEitherDecimalSeparator)
{
    struct Case
    {
        QLocale locale;
        QString stored;
        double expected;
    };
    // Both separators are accepted under either locale, and a text that is no number gives the
    // default longitude.
    const Case cases[] = {
        {QLocale::c(), "37,61556", 37.61556},
        {QLocale::c(), "30.5", 30.5},
        {QLocale(QLocale::German), "37.61556", 37.61556},
        {QLocale(QLocale::German), "37,61556", 37.61556},
        {QLocale::c(), "север", 37.61556}, // not a number: the fall-back
    };
    for (const Case &c : cases) {
        QLocale::setDefault(c.locale);
        {
            // The writer is scoped so it ends before loadFresh reads the store.
            RegistryIniFile reg(kProfile);
            reg.writeString("MainWin", "CenterLon", c.stored);
        }
        const MainSettings s = loadFresh();
        EXPECT_DOUBLE_EQ(s.MainWin.CenterLon, c.expected) << c.stored.toStdString();
    }
    // Saved with five decimals and the locale's separator.
    QLocale::setDefault(QLocale(QLocale::German));
    loadIniData(m_settings, m_log, 0, m_ctx);
    m_settings.MainWin.CenterLon = 12.5;
    saveIniData(m_settings, m_log, true, {});
    // 12.5 under the German locale is written as 12,50000: five decimals with a comma.
    EXPECT_EQ(RegistryIniFile(kProfile).readString("MainWin", "CenterLon", QString()), QStringLiteral("12,50000"));
}

TEST_F(Settings, AlarmMaskStrings)
{
    struct Case
    {
        QString text;
        ALARM_FILTR mask;
    };
    // Text is split on underscores into up to four numbers; missing or non-numeric parts become -1
    // and a fifth part is dropped, so 5_x_3 gives 5, -1, 3, -1, while 5 with no underscore at all
    // gives all -1.
    const Case cases[] = {
        {"5_-1_-1_-1", {5, -1, -1, -1}}, {"5", {-1, -1, -1, -1}}, {"5_x_3", {5, -1, 3, -1}},
        {"1_2_3_4_5", {1, 2, 3, 4}},     {"7_", {7, -1, -1, -1}}, {"_8", {-1, 8, -1, -1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseAlarmMask(c.text), c.mask) << c.text.toStdString();

    {
        RegistryIniFile reg(kProfile);
        reg.writeString("AlarmMasks", "001", "5_-1_-1_-1");
        reg.writeString("AlarmMasks", "002", "2_100_1_7");
    }
    MainSettings s = loadFresh();
    ASSERT_EQ(s.AlarmMaskList.size(), 2u);
    // The second entry, index 1, is the text stored under 002.
    EXPECT_EQ(s.AlarmMaskList[1], (ALARM_FILTR{2, 100, 1, 7}));

    // Read only into an empty list and only once the parameter window exists.
    TLogData log;
    // Loading again into a list that already holds entries leaves it at two, not four.
    loadIniData(s, log, 0, m_ctx);
    EXPECT_EQ(s.AlarmMaskList.size(), 2u);
    s.AlarmMaskList.clear();
    // With the parameter window absent, nothing is read even into an empty list.
    m_ctx.paramWindowExists = false;
    loadIniData(s, log, 0, m_ctx);
    EXPECT_TRUE(s.AlarmMaskList.empty());
}

// A text colour changed alone on the palette page comes back after a restart too.
TEST_F(Settings, StoredStatusTextColoursAreTakenWhateverTheirBackground)
{
    {
        RegistryIniFile reg(kProfile);
        // CLR_2 equals its default, so class 2 changes only its text colour, while class 4 changes
        // both colours.
        reg.writeInteger("MainWin", "CLR_2", int32_t(kDefaultStatusColors[2])); // unchanged
        reg.writeInteger("MainWin", "FNT_2", 0x00FF00);
        reg.writeInteger("MainWin", "CLR_4", 0x000080);
        reg.writeInteger("MainWin", "FNT_4", 0x00FF00);
    }
    std::vector<std::tuple<int, uint32_t, uint32_t>> recoloured;
    // The callback gets class, old and new background; only class 4, whose background goes from
    // 0x0000FF to 0x000080, is reported.
    m_ctx.recolorAlarmImages = [&](int cls, uint32_t o, uint32_t n) { recoloured.emplace_back(cls, o, n); };
    loadIniData(m_settings, m_log, 0, m_ctx);
    EXPECT_EQ(m_settings.StatusTextColors[2], 0x00FF00u);
    EXPECT_EQ(m_settings.StatusColors[2], kDefaultStatusColors[2]);
    EXPECT_EQ(m_settings.StatusColors[4], 0x000080u);
    EXPECT_EQ(m_settings.StatusTextColors[4], 0x00FF00u);
    ASSERT_EQ(recoloured.size(), 1u);
    EXPECT_EQ(recoloured[0], std::make_tuple(4, uint32_t(0x0000FF), uint32_t(0x000080)));
}

TEST_F(Settings, TypeMasksAreOnlySetByLoad)
{
    {
        RegistryIniFile reg(kProfile);
        reg.writeInteger("AlarmTypeMasks", "Minor", 2);
    }
    // Load ORs the stored Minor bit 2 into the existing 8 instead of replacing the mask, giving
    // 10.
    m_settings.AlarmTypeMask = 8;
    loadIniData(m_settings, m_log, 0, m_ctx);
    EXPECT_EQ(m_settings.AlarmTypeMask, 2 | 8);
}

TEST_F(Settings, DataSectionIsReadOnlyBeforeStartUpEnds)
{
    {
        RegistryIniFile reg(kProfile);
        reg.writeInteger("Data", "TmiTimeout", 99);
        reg.writeInteger("MainWin", "CurrentZ", 6);
    }
    // With flLoaded true, Data is skipped: TmiTimeout stays at the fresh 0 rather than 99 or the
    // default 350, while MainWin values such as CurrentZ 6 are still read.
    m_ctx.flLoaded = true;
    loadIniData(m_settings, m_log, 0, m_ctx);
    EXPECT_EQ(m_settings.IniData.TmiTimeout, 0);
    EXPECT_TRUE(m_settings.IniData.User.isEmpty());
    EXPECT_EQ(m_settings.MainWin.CurrentZ, 6);
}

TEST_F(Settings, StationLayoutFallsBackToCommonMapFile)
{
    // An empty file is created at the common map path, and the station layout takes that path as
    // its MapFile.
    const QString common = m_dir.filePath("common.bmp");
    QFile f(common);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    {
        RegistryIniFile reg(kProfile);
        reg.writeString("MainWin", "MapFile", common);
        reg.writeInteger("Station_003_Alone", "Maximize", 0);
        reg.writeInteger("Station_003_Alone", "X", 33);
    }
    m_settings.IniData.StationCount = 1;
    // Mode 3 with one station selects section Station_003_Alone; its stored keys win, and keys it
    // lacks keep defaults such as ChildInClient 1 and W 1600.
    loadIniData(m_settings, m_log, 3, m_ctx);
    EXPECT_EQ(m_settings.MainWin.LayoutSection, QStringLiteral("Station_003_Alone"));
    EXPECT_EQ(m_settings.MainWin.MapFile, common);
    EXPECT_FALSE(m_settings.MainWin.Maximize);
    EXPECT_EQ(m_settings.MainWin.X, 33);
    EXPECT_EQ(m_settings.MainWin.ChildInClient, 1);
    EXPECT_EQ(m_settings.MainWin.W, 1600);
}

TEST_F(Settings, ParameterChartLimits)
{
    {
        RegistryIniFile reg(kProfile);
        // Limits are stored as text and the colour as an integer, in a section named SUB_TYPE_
        // followed by the sub type, with keys prefixed by the parameter name.
        reg.writeString("SUB_TYPE_Modem", "lvl_min", "-12.5");
        reg.writeString("SUB_TYPE_Modem", "lvl_max", "шум");
        reg.writeInteger("SUB_TYPE_Modem", "lvl_color", 0x00FF00);
    }
    // Kind D accepts -12.5, the unreadable max falls back to 50, and the colour is read as stored.
    ParamViewSettings p = loadParamViewSettings(kProfile, "Modem", "lvl", QLatin1Char('D'), 0xFF);
    EXPECT_DOUBLE_EQ(p.lower, -12.5);
    EXPECT_DOUBLE_EQ(p.upper, 50.0);
    EXPECT_EQ(p.color, 0x00FF00u);
    p = loadParamViewSettings(kProfile, "Modem", "lvl", QLatin1Char('I'), 0xFF);
    EXPECT_DOUBLE_EQ(p.lower, -50); // 12.5 is no integer
    // A parameter with nothing stored gets -50, 50 and the given default colour 0xAB.
    p = loadParamViewSettings(kProfile, "Modem", "other", QLatin1Char('I'), 0xAB);
    EXPECT_DOUBLE_EQ(p.lower, -50);
    EXPECT_DOUBLE_EQ(p.upper, 50);
    EXPECT_EQ(p.color, 0xABu);

    {
        RegistryIniFile reg(kProfile);
        // Saved limits read back exactly: 0.25 and 30 for kind F, -5 and 500 for kind I.
        saveParamViewSettings(reg, "Modem", "snr", QLatin1Char('F'), 0.25, 30, 0x102030);
        saveParamViewSettings(reg, "Modem", "cnt", QLatin1Char('I'), -5, 500, 0x1);
    }
    p = loadParamViewSettings(kProfile, "Modem", "snr", QLatin1Char('F'), 0);
    EXPECT_DOUBLE_EQ(p.lower, 0.25);
    EXPECT_DOUBLE_EQ(p.upper, 30);
    EXPECT_EQ(p.color, 0x102030u);
    p = loadParamViewSettings(kProfile, "Modem", "cnt", QLatin1Char('I'), 0);
    EXPECT_DOUBLE_EQ(p.lower, -5);
    EXPECT_DOUBLE_EQ(p.upper, 500);

    // Texts that read as numbers but are none an axis can take fall back like any other.
    {
        RegistryIniFile reg(kProfile);
        reg.writeString("SUB_TYPE_Modem", "snr_min", "-inf");
        reg.writeString("SUB_TYPE_Modem", "snr_max", "nan");
    }
    // Both -inf and nan fall back to -50 and 50.
    p = loadParamViewSettings(kProfile, "Modem", "snr", QLatin1Char('F'), 0);
    EXPECT_DOUBLE_EQ(p.lower, -50);
    EXPECT_DOUBLE_EQ(p.upper, 50);
}

// A profile written by a script in its own spelling: "TTicketLevel" under "[Data]" is the ticket
// level whatever the case, and the workstation's save leaves it there, read the same way.
TEST_F(Settings, MixedCaseProfileValuesAreReadAndSurviveASave)
{
    const QString file = SettingsStore::filePathFor(kProfile);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Written by hand with one section, so the whole profile holds just these two keys.
        f.write("[Data]\nTTicketLevel=3\nServerIP=10.1.2.3\n");
    }
    m_settings = loadFresh();
    EXPECT_EQ(m_settings.IniData.TTicketLevel, 3);
    EXPECT_EQ(m_settings.IniData.ServerIP, QStringLiteral("10.1.2.3"));
    m_settings.IniData.SaveIni = true;
    // Only the server changes, so the save has to update the existing mixed-case key in place.
    m_settings.IniData.ServerIP = QStringLiteral("10.1.2.4");
    saveIniData(m_settings, m_log, true, {});
    const MainSettings back = loadFresh();
    EXPECT_EQ(back.IniData.TTicketLevel, 3);
    EXPECT_EQ(back.IniData.ServerIP, QStringLiteral("10.1.2.4"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // One Data header, no lower-case copy of it, and one serverip key in any case show that the
    // save merged into the existing entries.
    EXPECT_EQ(text.count("[Data]"), 1) << text.constData();
    EXPECT_FALSE(text.contains("[data]")) << text.constData();
    EXPECT_EQ(text.toLower().count("serverip="), 1) << text.constData();
}
