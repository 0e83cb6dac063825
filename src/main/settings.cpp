/*
 * Reads and writes the workstation settings as values in RegistryIniFile sections under a registry
 * root. loadIniData always reads the common layout values from the "MainWin" section first. A mode
 * above 0 then reads one station's own layout section. A first load instead resets the data record
 * and reads the log, data and main-window values. saveIniData writes the record back only once
 * start-up has finished, and lets the saveStations and saveTypeParams hooks add their own values
 * before the final sync. The chart-limit, alarm-sound and alarm-mask helpers each read or write
 * single values.
 */
#include "main/settings.h"

#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <cmath>

namespace duve {

namespace {

// Section names shared by load and save, so a value that is read comes back from the same section
// it was written to.
const QString kMainWin = QStringLiteral("MainWin");
const QString kLog = QStringLiteral("Log");
const QString kData = QStringLiteral("Data");
const QString kAlarmMasks = QStringLiteral("AlarmMasks");
const QString kAlarmTypeMasks = QStringLiteral("AlarmTypeMasks");

// The built-in database login of the shared connection, kept as a setting.
const QString kDefaultDbUser = QStringLiteral("tmiusr");
const QString kDefaultDbPassword = QStringLiteral("kvntpz");

// Reads a coordinate stored as locale text. A text that parseLocaleDecimal rejects, such as "abc",
// yields the numeric fallback, so def and fallback should name the same number.
double readCoordinate(const RegistryIniFile &ini, const QString &section, const QString &ident, const char *def,
                      double fallback)
{
    // saveIniData writes this text with QLocale's current locale and five decimals, which is the
    // format read back here.
    const QString text = ini.readString(section, ident, QString::fromLatin1(def));
    return parseLocaleDecimal(text).value_or(fallback);
}

// Example: sub-type "PUMP" gives the section "SUB_TYPE_PUMP"; both loadParamViewSettings and
// saveParamViewSettings build the name here, so they meet in one section.
QString subTypeSection(const QString &subTypeName)
{
    return QStringLiteral("SUB_TYPE_") + subTypeName;
}

// Value types 'D' and 'F' take floating-point limits; every other letter is read and written as an
// integer.
bool isFloatType(QChar valueType)
{
    return valueType == QLatin1Char('D') || valueType == QLatin1Char('F');
}

} // namespace

// Example: "3_12_x_5" gives station 3, objectType 12, objectNumber -1, event 5. "7_" gives station
// 7 and -1 elsewhere, since the empty second part fails toInt. Parts after the fourth are ignored,
// and a text with no '_' at all returns the all -1 mask.
ALARM_FILTR parseAlarmMask(const QString &text)
{
    ALARM_FILTR mask;
    if (!text.contains(QLatin1Char('_')))
        return mask;
    // The pointers let the loop index pick the field, in the order station, type, number, event.
    int32_t *fields[4] = {&mask.station, &mask.objectType, &mask.objectNumber, &mask.event};
    const QStringList parts = text.split(QLatin1Char('_'));
    for (qsizetype i = 0; i < parts.size() && i < 4; ++i) {
        bool ok = false;
        const int v = parts[i].trimmed().toInt(&ok);
        if (ok)
            *fields[i] = v;
    }
    return mask;
}

// LayoutSection is reset to "MainWin" on every call, so the common values come from there even
// after an earlier station load switched the section. The record must already hold RegistryRoot,
// which opens the store below.
bool loadIniData(MainSettings &s, TLogData &log, int mode, const SettingsLoadContext &ctx)
{
    TMainWin &mw = s.MainWin;
    TIniData &ini = s.IniData;
    mw.LayoutSection = kMainWin;
    ini.RequestTimeout = 60;
    RegistryIniFile reg(mw.RegistryRoot);
    const QString &L = mw.LayoutSection;

    mw.MapCacheType = reg.readInteger(L, QStringLiteral("MapCacheType"), 5);
    mw.CurrentZ = reg.readInteger(L, QStringLiteral("CurrentZ"), 4);
    mw.minZ = reg.readInteger(L, QStringLiteral("minZ"), 3);
    mw.maxZ = reg.readInteger(L, QStringLiteral("maxZ"), 5);
    mw.MnemonicScale = reg.readBool(L, QStringLiteral("MnemonicScale"), false);
    mw.CenterLon = readCoordinate(reg, L, QStringLiteral("CenterLon"), "37.61556", 37.61556);
    mw.CenterLat = readCoordinate(reg, L, QStringLiteral("CenterLat"), "55.75222", 55.75222);

    // An empty section reads a value at the root of the key rather than in a section.
    s.NetworkName = reg.readString(QString(), QStringLiteral("Name"), kDefaultNetworkName);

    s.ShowGetBase = reg.readInteger(L, QStringLiteral("ShowGetBase"), 0) != 0;
    s.ShowNumbers = reg.readBool(L, QStringLiteral("ShowNumbers"), true);
    mw.MaxImg = reg.readInteger(L, QStringLiteral("MaxImg"), 0);
    s.OwnerDraw = reg.readBool(L, QStringLiteral("OwnerDraw"), true);
    // Colours are stored as signed integers and cast back to uint32_t, so values above 0x7FFFFFFF
    // round-trip. The current value is the default, so a missing key leaves the colour unchanged.
    s.OwnerDrColor = uint32_t(reg.readInteger(L, QStringLiteral("OwnerDrColor"), int32_t(s.OwnerDrColor)));
    s.OwnerDrTextColor = uint32_t(reg.readInteger(L, QStringLiteral("OwnerDrTextColor"), int32_t(s.OwnerDrTextColor)));
    mw.StationLabelVisible = reg.readInteger(L, QStringLiteral("StationLabelVisible"), 0);

    // Every stored text colour is taken, also one whose background colour was never changed.
    for (int i = 0; i < 7; ++i) {
        // A text colour is taken whenever its key exists, before and apart from the background
        // check below.
        const QString fnt = QStringLiteral("FNT_%1").arg(i);
        if (reg.valueExists(L, fnt))
            s.StatusTextColors[i] = uint32_t(reg.readInteger(L, fnt, int32_t(s.StatusTextColors[i])));
        const QString clr = QStringLiteral("CLR_%1").arg(i);
        // A missing background key leaves both the colour and the alarm icons as they are.
        if (!reg.valueExists(L, clr))
            continue;
        const uint32_t c = uint32_t(reg.readInteger(L, clr, int32_t(s.StatusColors[i])));
        // An unchanged colour skips the recolouring, which would otherwise redraw icons for
        // nothing.
        if (c == s.StatusColors[i])
            continue;
        // The callback gets the old colour before StatusColors is updated. Example: CLR_3 stored
        // as 0x00FF00 while StatusColors[3] holds 0xFF00FF calls recolorAlarmImages(3, 0xFF00FF,
        // 0x00FF00).
        if (ctx.recolorAlarmImages)
            ctx.recolorAlarmImages(i, s.StatusColors[i], c);
        s.StatusColors[i] = c;
    }

    // Masks are appended only to an empty list, so a second load cannot duplicate them. Entries
    // keep the order readSection returns.
    if (s.AlarmMaskList.empty() && ctx.paramWindowExists && reg.sectionExists(kAlarmMasks)) {
        for (const QString &name : reg.readSection(kAlarmMasks))
            s.AlarmMaskList.push_back(parseAlarmMask(reg.readString(kAlarmMasks, name, QString())));
    }

    // Bits are only ever set by a load.
    static const struct
    {
        const char *ident;
        int32_t bit;
    } typeMasks[] = {{"Warning", 1}, {"Minor", 2}, {"Magor", 4}, {"Critic", 8}};
    // Any non-zero stored value sets the bit. saveIniData writes the masked value itself, for
    // example 8 for "Critic", and that reads back as set.
    for (const auto &m : typeMasks) {
        if (reg.readInteger(kAlarmTypeMasks, QString::fromLatin1(m.ident), 0) != 0)
            s.AlarmTypeMask |= m.bit;
    }

    s.CommonMapFile = reg.readString(L, QStringLiteral("MapFile"), QString());
    mw.MainFont = reg.readString(L, QStringLiteral("MainFont"), QStringLiteral("Arial"));
    mw.MainFontSize = reg.readInteger(L, QStringLiteral("MainFontSize"), 10);
    mw.MainFontBold = reg.readInteger(L, QStringLiteral("MainFontBold"), 1);
    mw.MainFontCharSet = reg.readInteger(L, QStringLiteral("MainFontCharSet"), 204);

    // The maximised size is the default width and height when no W or H is stored.
    const int maxW = ctx.maximizedSize.width();
    const int maxH = ctx.maximizedSize.height();
    bool logStarted = false;

    // A station's own layout reads only window geometry and panel values, and returns false with
    // the log and TIniData untouched. LayoutSection stays on the station section, so a later
    // saveIniData writes the layout there.
    if (mode > 0) {
        // Example: mode 7 gives the section "Station_007_Alone".
        mw.LayoutSection = QStringLiteral("Station_%1_Alone").arg(mode, 3, 10, QLatin1Char('0'));
        const QString &S = mw.LayoutSection;
        mw.ChildInClient = reg.readInteger(S, QStringLiteral("ChildInClient"), 1);
        mw.ChildMsgInClient = reg.readInteger(S, QStringLiteral("ChildMsgInClient"), 1);
        // With a single station the child window is always kept in the client area, whatever is
        // stored.
        if (ini.StationCount == 1)
            mw.ChildInClient = 1;
        mw.PropertyVisible = reg.readInteger(S, QStringLiteral("PropertyVisible"), 1);
        mw.OpenScale = reg.readFloat(S, QStringLiteral("OpenScale"), 1.0);
        mw.X = reg.readInteger(S, QStringLiteral("X"), 0);
        mw.Y = reg.readInteger(S, QStringLiteral("Y"), 0);
        mw.W = reg.readInteger(S, QStringLiteral("W"), maxW);
        mw.H = reg.readInteger(S, QStringLiteral("H"), maxH);
        mw.MapFile = reg.readString(S, QStringLiteral("MapFile"), QString());
        // A station map that is unset or no longer on disk falls back to the common map, but only
        // if that file exists.
        if ((mw.MapFile.isEmpty() || !QFile::exists(mw.MapFile)) && QFile::exists(s.CommonMapFile))
            mw.MapFile = s.CommonMapFile;
        mw.MapPosX = reg.readInteger(S, QStringLiteral("MapPosX"), 0);
        mw.MapPosY = reg.readInteger(S, QStringLiteral("MapPosY"), 0);
        mw.PropWidth = reg.readInteger(S, QStringLiteral("PropWidth"), 300);
        mw.PropHeight = reg.readInteger(S, QStringLiteral("PropHeight"), 400);
        mw.PropNameW = reg.readInteger(S, QStringLiteral("PropNameW"), 100);
        mw.MsgHeight = reg.readInteger(S, QStringLiteral("MsgHeight"), 240);
        mw.MsgTop = reg.readInteger(S, QStringLiteral("MsgTop"), 540);
        mw.MsgLeft = reg.readInteger(S, QStringLiteral("MsgLeft"), 140);
        mw.MsgWidth = reg.readInteger(S, QStringLiteral("MsgWidth"), 400);
        // The message panel is always shown in a station layout; its stored visibility is not read
        // here.
        mw.MsgVisible = 1;
        mw.Maximize = reg.readBool(S, QStringLiteral("Maximize"), true);
        mw.TreeWidth = reg.readInteger(S, QStringLiteral("TreeWidth"), 200);
        mw.TreeHeight = reg.readInteger(S, QStringLiteral("TreeHeight"), 200);
        return false;
    }

    // First load: the whole record starts empty; the stored values come in only before the start-up ends.
    const int32_t stationCount = ini.StationCount;
    ini = TIniData();
    ini.StationCount = stationCount;

    log.fileName = reg.readString(kLog, QStringLiteral("FileName"), QDir(ctx.workFolder).filePath("log.txt"));
    log.on = 0;
    const int32_t on = reg.readInteger(kLog, QStringLiteral("ON"), 0);
    log.categories = reg.readInteger(kLog, QStringLiteral("Type"), 0);
    // The size is read as int32 and reinterpreted as unsigned, so a stored -1 becomes 4294967295
    // bytes; saveIniData applies the reverse cast.
    log.sizeLimit = int64_t(uint32_t(reg.readInteger(kLog, QStringLiteral("Size"), 2000000)));
    ini.RequestTimeout = reg.readInteger(kLog, QStringLiteral("RequestTimeout"), 60);
    const int32_t maxFile = reg.readInteger(kData, QStringLiteral("MaxFileSize"), int32_t(kDefaultMaxFileSize));
    // Zero or negative sizes fall back to kDefaultMaxFileSize (16 MiB).
    ini.MaxFileSize = maxFile > 0 ? maxFile : kDefaultMaxFileSize;
    // log.on is only switched on here, and the true result tells the caller to start the log
    // writer.
    if (on != 0) {
        log.on = 1;
        logStarted = true;
    }

    // GMT time and season are fixed here rather than read, though saveIniData still writes both.
    ini.GmtTime = true;
    ini.Season = 0;

    mw.X = reg.readInteger(L, QStringLiteral("X"), 0);
    mw.Y = reg.readInteger(L, QStringLiteral("Y"), 0);
    mw.W = reg.readInteger(L, QStringLiteral("W"), maxW);
    mw.H = reg.readInteger(L, QStringLiteral("H"), maxH);
    mw.MapPosX = reg.readInteger(L, QStringLiteral("MapPosX"), 0);
    mw.MapPosY = reg.readInteger(L, QStringLiteral("MapPosY"), 0);
    mw.Maximize = reg.readBool(L, QStringLiteral("Maximize"), true);
    mw.TreeWidth = reg.readInteger(L, QStringLiteral("TreeWidth"), 200);
    mw.TreeHeight = reg.readInteger(L, QStringLiteral("TreeHeight"), 200);
    s.GrEqPrmAl = reg.readBool(L, QStringLiteral("GrEqPrmAl"), false);
    s.ShowRedunCh = reg.readBool(L, QStringLiteral("ShowRedunCh"), false);

    if (!ctx.flLoaded) {
        ini.chnnImit = reg.readBool(kData, QStringLiteral("chnnImit"), false);
        ini.User = reg.readString(kData, QStringLiteral("User"), QStringLiteral("opuser"));
        ini.ServerIP = reg.readString(kData, QStringLiteral("ServerIP"), kDefaultServerIP);
        ini.ServerPort = reg.readInteger(kData, QStringLiteral("ServerPort"), 3002);
        ini.SaveIni = reg.readBool(kData, QStringLiteral("SaveIni"), false);
        ini.AutoPzs = reg.readInteger(kData, QStringLiteral("AutoPzs"), 0);
        ini.TmiTimeout = reg.readInteger(kData, QStringLiteral("TmiTimeout"), 350);
        ini.AlarmTimeout = reg.readInteger(kData, QStringLiteral("AlarmTimeout"), 10);
        ini.TTicketLevel = reg.readInteger(kData, QStringLiteral("TTicketLevel"), 888);
        // Pages of 1,000 rows: at 100 a full day of one-second rows spends a third of its load on
        // the per-page round trips. A stored value still wins.
        ini.TmiRecCount = reg.readInteger(kData, QStringLiteral("TmiRecCount"), 1000);
        ini.SoundPlay = reg.readInteger(kData, QStringLiteral("SoundPlay"), 0);
        ini.SoundFile = reg.readString(kData, QStringLiteral("SoundFile"), QStringLiteral("alarmsnd.wav"));
        // Both beeps default to the sound file just read, so a store that holds only SoundFile
        // uses it for all three sounds.
        ini.MsgBeep = reg.readString(kData, QStringLiteral("MsgBeep"), ini.SoundFile);
        ini.ServiceBeep = reg.readString(kData, QStringLiteral("ServiceBeep"), ini.SoundFile);
        ini.DbUser = reg.readString(kData, QStringLiteral("DbUser"), kDefaultDbUser);
        ini.DbPassword = reg.readString(kData, QStringLiteral("DbPassword"), kDefaultDbPassword);

        mw.ChildInClient = reg.readInteger(L, QStringLiteral("ChildInClient"), 1);
        mw.ChildMsgInClient = reg.readInteger(L, QStringLiteral("ChildMsgInClient"), 1);
        mw.PropertyVisible = reg.readInteger(L, QStringLiteral("PropertyVisible"), 1);
        mw.OpenScale = reg.readFloat(L, QStringLiteral("OpenScale"), 1.0);
        mw.MapFile = reg.readString(L, QStringLiteral("MapFile"), QString());
        mw.PropWidth = reg.readInteger(L, QStringLiteral("PropWidth"), 300);
        mw.PropHeight = reg.readInteger(L, QStringLiteral("PropHeight"), 400);
        mw.PropNameW = reg.readInteger(L, QStringLiteral("PropNameW"), 100);
        mw.ChildMsgInClient = reg.readInteger(L, QStringLiteral("MsgInMain"), 1);
        mw.MsgHeight = reg.readInteger(L, QStringLiteral("MsgHeight"), 240);
        mw.MsgTop = reg.readInteger(L, QStringLiteral("MsgTop"), 540);
        mw.MsgLeft = reg.readInteger(L, QStringLiteral("MsgLeft"), 140);
        mw.MsgWidth = reg.readInteger(L, QStringLiteral("MsgWidth"), 400);
        mw.MsgVisible = reg.readInteger(L, QStringLiteral("MsgVisible"), 1);
    }
    // This repeats the single-station rule after a first load, for the case where the stored value
    // was 0.
    if (mw.ChildInClient == 0 && ini.StationCount == 1)
        mw.ChildInClient = 1;
    return logStarted;
}

// A station layout saves to the section the last load left in LayoutSection.
void saveIniData(MainSettings &s, const TLogData &log, bool flLoaded, const SettingsSaveContext &ctx)
{
    // Before start-up has finished nothing is written, so a half-filled record cannot replace the
    // stored values.
    if (!flLoaded)
        return;
    TMainWin &mw = s.MainWin;
    TIniData &ini = s.IniData;

    QString path = mw.RegistryRoot;
    // When the root holds "\" + profile, the part before that tail gets CurrentProject and the
    // settings go under the rebuilt path. Example: root "A\B\Site1" with profile "Site1" writes
    // CurrentProject under "A\B" and the settings under "A\B\Site1".
    const QString profileTail = QLatin1Char('\\') + ctx.profileText;
    if (!ctx.profileText.isEmpty() && path.contains(profileTail)) {
        path.truncate(path.indexOf(profileTail));
        RegistryIniFile maker(path);
        maker.writeString(QString(), QStringLiteral("CurrentProject"), ctx.profileText);
        path += profileTail;
    }
    RegistryIniFile reg(path);

    reg.writeString(kLog, QStringLiteral("FileName"), log.fileName);
    reg.writeInteger(kLog, QStringLiteral("ON"), log.on);
    reg.writeInteger(kLog, QStringLiteral("Type"), log.categories);
    // The reverse of the load's cast, so sizes above 2^31-1 are stored as negative int32 values.
    reg.writeInteger(kLog, QStringLiteral("Size"), int32_t(uint32_t(log.sizeLimit)));

    reg.writeBool(kData, QStringLiteral("GmtTime"), ini.GmtTime);
    reg.writeInteger(kData, QStringLiteral("Season"), ini.Season);
    // Without SaveIni the user and server address are written as empty strings rather than left
    // out.
    reg.writeString(kData, QStringLiteral("User"), ini.SaveIni ? ini.User : QString());
    reg.writeString(kData, QStringLiteral("ServerIP"), ini.SaveIni ? ini.ServerIP : QString());
    reg.writeInteger(kData, QStringLiteral("TmiTimeout"), ini.TmiTimeout);
    reg.writeInteger(kData, QStringLiteral("TmiRecCount"), ini.TmiRecCount);
    reg.writeInteger(kData, QStringLiteral("SoundPlay"), ini.SoundPlay);
    reg.writeString(kData, QStringLiteral("SoundFile"), ini.SoundFile);
    reg.writeString(kData, QStringLiteral("MsgBeep"), ini.MsgBeep);
    reg.writeString(kData, QStringLiteral("ServiceBeep"), ini.ServiceBeep);
    reg.writeBool(kData, QStringLiteral("SaveIni"), ini.SaveIni);

    const QString &L = mw.LayoutSection;
    // The default QLocale matches the locale readCoordinate's parser meets on the next load.
    const QLocale locale;
    reg.writeString(L, QStringLiteral("MapFile"), mw.MapFile);
    reg.writeInteger(L, QStringLiteral("MaxImg"), mw.MaxImg);
    reg.writeBool(L, QStringLiteral("OwnerDraw"), s.OwnerDraw);
    reg.writeInteger(L, QStringLiteral("OwnerDrColor"), int32_t(s.OwnerDrColor));
    reg.writeInteger(L, QStringLiteral("OwnerDrTextColor"), int32_t(s.OwnerDrTextColor));
    reg.writeInteger(L, QStringLiteral("StationLabelVisible"), mw.StationLabelVisible);
    reg.writeInteger(L, QStringLiteral("MapCacheType"), mw.MapCacheType);
    reg.writeInteger(L, QStringLiteral("CurrentZ"), mw.CurrentZ);
    reg.writeInteger(L, QStringLiteral("minZ"), mw.minZ);
    reg.writeInteger(L, QStringLiteral("maxZ"), mw.maxZ);
    reg.writeBool(L, QStringLiteral("MnemonicScale"), mw.MnemonicScale);
    reg.writeString(L, QStringLiteral("CenterLon"), locale.toString(mw.CenterLon, 'f', 5));
    reg.writeString(L, QStringLiteral("CenterLat"), locale.toString(mw.CenterLat, 'f', 5));
    // Geometry comes from the live window in the context, not from mw.X through mw.H, which hold
    // only the loaded values.
    reg.writeInteger(L, QStringLiteral("X"), ctx.geometry.x());
    reg.writeInteger(L, QStringLiteral("Y"), ctx.geometry.y());
    reg.writeInteger(L, QStringLiteral("W"), ctx.geometry.width());
    reg.writeInteger(L, QStringLiteral("H"), ctx.geometry.height());
    reg.writeInteger(L, QStringLiteral("ChildInClient"), mw.ChildInClient);
    reg.writeInteger(L, QStringLiteral("ChildMsgInClient"), mw.ChildMsgInClient);
    reg.writeInteger(L, QStringLiteral("MsgTop"), mw.MsgTop);
    reg.writeInteger(L, QStringLiteral("MsgLeft"), mw.MsgLeft);
    reg.writeInteger(L, QStringLiteral("MsgWidth"), mw.MsgWidth);
    reg.writeInteger(L, QStringLiteral("PropertyVisible"), mw.PropertyVisible);
    // mw.Maximize is updated as well as stored, so the record matches what was saved.
    mw.Maximize = ctx.maximized;
    reg.writeBool(L, QStringLiteral("Maximize"), mw.Maximize);
    reg.writeInteger(L, QStringLiteral("TreeWidth"), ctx.treeSize.width());
    reg.writeInteger(L, QStringLiteral("TreeHeight"), ctx.treeSize.height());
    // The load reads "MsgInMain" into ChildMsgInClient after "ChildMsgInClient", so the same value
    // is written under both names.
    reg.writeInteger(L, QStringLiteral("MsgInMain"), mw.ChildMsgInClient);
    reg.writeInteger(L, QStringLiteral("MsgHeight"), ctx.msgHeight);
    reg.writeInteger(L, QStringLiteral("MsgVisible"), ctx.msgVisible ? 1 : 0);
    reg.writeFloat(L, QStringLiteral("OpenScale"), mw.OpenScale);
    // With no map position in the context, the stored MapPosX and MapPosY keep their earlier
    // values.
    if (ctx.mapPos) {
        reg.writeInteger(L, QStringLiteral("MapPosX"), ctx.mapPos->x());
        reg.writeInteger(L, QStringLiteral("MapPosY"), ctx.mapPos->y());
    }

    if (ctx.saveStations)
        ctx.saveStations(reg);

    // Each flag is written as its masked value, 0 or the bit itself; the load treats any non-zero
    // value as set.
    reg.writeInteger(kAlarmTypeMasks, QStringLiteral("Warning"), s.AlarmTypeMask & 1);
    reg.writeInteger(kAlarmTypeMasks, QStringLiteral("Minor"), s.AlarmTypeMask & 2);
    reg.writeInteger(kAlarmTypeMasks, QStringLiteral("Magor"), s.AlarmTypeMask & 4);
    reg.writeInteger(kAlarmTypeMasks, QStringLiteral("Critic"), s.AlarmTypeMask & 8);

    if (ctx.saveTypeParams)
        ctx.saveTypeParams(reg);
    // The sync comes after both hooks, so their writes are flushed with the rest.
    reg.sync();
}

// Limits are stored as text under key+"_min" and key+"_max", and the colour as an integer under
// key+"_color". A missing colour key keeps defaultColor.
ParamViewSettings loadParamViewSettings(const QString &registryRoot, const QString &subTypeName, const QString &key,
                                        QChar valueType, uint32_t defaultColor)
{
    ParamViewSettings p;
    p.color = defaultColor;
    RegistryIniFile reg(registryRoot);
    const QString section = subTypeSection(subTypeName);
    const QString lo = reg.readString(section, key + QStringLiteral("_min"), QStringLiteral("-50"));
    const QString hi = reg.readString(section, key + QStringLiteral("_max"), QStringLiteral("50"));
    bool ok = false;
    if (isFloatType(valueType)) {
        // "inf" and "nan" read as numbers, but no chart axis can take them.
        const double l = lo.trimmed().toDouble(&ok);
        p.lower = ok && std::isfinite(l) ? l : -50.0;
        const double h = hi.trimmed().toDouble(&ok);
        p.upper = ok && std::isfinite(h) ? h : 50.0;
    } else {
        // Example: an integer type with "12.5" stored fails toInt, so the limit becomes -50 or 50.
        const int l = lo.trimmed().toInt(&ok);
        p.lower = ok ? l : -50;
        const int h = hi.trimmed().toInt(&ok);
        p.upper = ok ? h : 50;
    }
    p.color = uint32_t(reg.readInteger(section, key + QStringLiteral("_color"), int32_t(defaultColor)));
    return p;
}

// Example: type 5 and event 12 look up the value "005_012".
bool alarmSoundMuted(const QString &registryRoot, int32_t type, int32_t event)
{
    const RegistryIniFile reg(registryRoot);
    const QString ident =
        QStringLiteral("%1_%2").arg(type, 3, 10, QLatin1Char('0')).arg(event, 3, 10, QLatin1Char('0'));
    return reg.readInteger(QStringLiteral("Alarm_Sound"), ident, 0) != 0;
}

// The colour is written before the limits, into the caller's open store; nothing is synced here.
void saveParamViewSettings(RegistryIniFile &ini, const QString &subTypeName, const QString &key, QChar valueType,
                           double lower, double upper, uint32_t color)
{
    const QString section = subTypeSection(subTypeName);
    ini.writeInteger(section, key + QStringLiteral("_color"), int32_t(color));
    const auto text = [valueType](double v) {
        return isFloatType(valueType) ? QString::number(v, 'g', 15) : QString::number(qint64(v));
    };
    const QString lo = text(lower);
    const QString hi = text(upper);
    if (!lo.isEmpty())
        ini.writeString(section, key + QStringLiteral("_min"), lo);
    if (!hi.isEmpty())
        ini.writeString(section, key + QStringLiteral("_max"), hi);
}

} // namespace duve
