#pragma once
// The workstation's settings: the main window layout (TMainWin), the connection and data settings
// (TIniData), the log settings and a few flags and colours, read from the profile key at start and
// written back when the main window closes. Windows apply the layout; this file only reads and writes.

#include "transport/log.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace duve {

class RegistryIniFile;

// An alarm filter, mask or archive selection entry; -1 means any.
struct ALARM_FILTR
{
    int32_t station = -1;
    int32_t objectType = -1;
    int32_t objectNumber = -1;
    int32_t event = -1;
    bool operator==(const ALARM_FILTR &) const = default;
};

// The main window layout.
struct TMainWin
{
    bool MnemonicScale = false;
    bool Maximize = false;
    double CenterLon = 0;
    double CenterLat = 0;
    double OpenScale = 0;
    int32_t ChildInClient = 0;
    int32_t MapCacheType = 0;
    int32_t CurrentZ = 0;
    int32_t minZ = 0;
    int32_t maxZ = 0;
    int32_t StationLabelVisible = 0;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t W = 0;
    int32_t H = 0;
    int32_t MaxImg = 0;
    int32_t MapPosX = 0;
    int32_t MapPosY = 0;
    int32_t PropertyVisible = 0;
    int32_t PropNameW = 0;
    int32_t PropWidth = 0;
    int32_t PropHeight = 0;
    int32_t ChildMsgInClient = 0;
    int32_t MsgTop = 0;
    int32_t MsgLeft = 0;
    int32_t MsgHeight = 0;
    int32_t MsgWidth = 0;
    int32_t MsgVisible = 0;
    int32_t MainFontSize = 0;
    int32_t MainFontBold = 0;
    int32_t MainFontCharSet = 0;
    int32_t TreeVisible = 0;
    int32_t TreeWidth = 0;
    int32_t TreeHeight = 0;
    QString MainFont;
    QString MapFile;
    QString RegistryRoot;
    QString LayoutSection = QStringLiteral("MainWin");
};

// Connection and data settings. The session values (request counter, session number, role) live in
// the transport's state, the operator's password only in the login and never here.
constexpr int64_t kDefaultMaxFileSize = 16 * 1024 * 1024;

struct TIniData
{
    bool chnnImit = false;
    bool GrantsFromDb = false;
    bool GmtTime = false;
    bool SaveIni = false;
    QString SoundFile;
    QString MsgBeep;
    QString ServiceBeep;
    QString ServerIP;
    QString User;
    int32_t TTicketLevel = 0;
    int32_t ServerPort = 0;
    int32_t SoundPlay = 0;
    int32_t Season = 0;
    int32_t TmiRecCount = 0;
    int32_t AlarmTimeout = 0;
    int32_t TmiTimeout = 0;
    int32_t RequestTimeout = 0;
    // Largest unpacked size a received file may announce ("Data"/"MaxFileSize", bytes).
    int64_t MaxFileSize = kDefaultMaxFileSize;
    int32_t AutoPzs = 0;
    int32_t StationCount = 0;
    // The database login used until the operator's own login replaces it.
    QString DbUser;
    QString DbPassword;
};

// Status indices of StatusColors and StatusTextColors.
enum StatusIndex {
    ST_NORMAL = 0,
    ST_WARNING = 1,
    ST_MINOR = 2,
    ST_MAJOR = 3,
    ST_CRITICAL = 4,
    ST_ABSENT = 5,
    ST_BLOCKED = 6
};

// Platform colour values 0x00BBGGRR.
constexpr std::array<uint32_t, 7> kDefaultStatusColors = {0xFFFFFF, 0xFF0000, 0x00FFFF, 0xFF00FF,
                                                          0x0000FF, 0xC0C0C0, 0x808000};
constexpr std::array<uint32_t, 7> kDefaultStatusTextColors = {0, 0xFFFFFF, 0, 0xFFFFFF, 0xFFFFFF, 0, 0xFFFFFF};

inline const QString kRegistryMaker = QStringLiteral("SOFTWARE\\KESTREL");
inline const QString kDefaultServerIP = QStringLiteral("127.0.0.1");
inline const QString kDefaultNetworkName = QStringLiteral("Сеть удаленных объектов");

struct MainSettings
{
    TMainWin MainWin;
    TIniData IniData;
    bool ShowNumbers = false;
    bool OwnerDraw = true;
    bool GrEqPrmAl = false;
    bool ShowRedunCh = false;
    uint32_t OwnerDrColor = 0x515151;
    uint32_t OwnerDrTextColor = 0xFFFFFF;
    std::array<uint32_t, 7> StatusColors = kDefaultStatusColors;
    std::array<uint32_t, 7> StatusTextColors = kDefaultStatusTextColors;
    int32_t AlarmTypeMask = 0; // 1 Warning, 2 Minor, 4 Magor, 8 Critic
    std::vector<ALARM_FILTR> AlarmMaskList;

    // Left by the last load for the windows to apply.
    bool ShowGetBase = false;
    QString NetworkName;
    QString CommonMapFile; // the map file of the common layout
};

struct SettingsLoadContext
{
    bool flLoaded = false;
    bool paramWindowExists = true; // the masks are read only once the unbound parameter window exists
    QSize maximizedSize{1280, 1024};
    QString workFolder;
    // Recolours the alarm icons of one class when a stored status colour differs (the data module).
    std::function<void(int cls, uint32_t oldColor, uint32_t newColor)> recolorAlarmImages;
};

// TMainFrm::LoadIniData without the windows: mode 0 or less is a first load, above 0 a station's own
// layout. Returns true when file logging was switched on (the caller starts the log writer).
bool loadIniData(MainSettings &s, TLogData &log, int mode, const SettingsLoadContext &ctx);

struct SettingsSaveContext
{
    QString profileText; // the profile chosen in the login window, empty when none
    QRect geometry;      // the main window's current left, top, width, height
    bool maximized = false;
    QSize treeSize;
    int32_t msgHeight = 0;
    bool msgVisible = false;
    std::optional<QPoint> mapPos;
    std::function<void(RegistryIniFile &)> saveStations;   // station names and coordinates
    std::function<void(RegistryIniFile &)> saveTypeParams; // chart settings of the equipment types
};

// TMainFrm::SaveIniData without the windows; writes only once the start-up has finished.
void saveIniData(MainSettings &s, const TLogData &log, bool flLoaded, const SettingsSaveContext &ctx);

// The chart limits and colour of one telemetry parameter (section "SUB_TYPE_" + sub-type name).
struct ParamViewSettings
{
    double lower = -50;
    double upper = 50;
    uint32_t color = 0;
};
ParamViewSettings loadParamViewSettings(const QString &registryRoot, const QString &subTypeName, const QString &key,
                                        QChar valueType, uint32_t defaultColor);
void saveParamViewSettings(RegistryIniFile &ini, const QString &subTypeName, const QString &key, QChar valueType,
                           double lower, double upper, uint32_t color);

// Whether the operator muted the sound of an event of a type: a non-zero value "%03d_%03d" of the
// type and event in the section "Alarm_Sound".
bool alarmSoundMuted(const QString &registryRoot, int32_t type, int32_t event);

// An "AlarmMasks" value "%d_%d_%d_%d"; parts that are no number stay -1.
ALARM_FILTR parseAlarmMask(const QString &text);

} // namespace duve
