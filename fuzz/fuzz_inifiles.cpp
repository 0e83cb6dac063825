// The ini files read at start from arbitrary bytes: the profile's settings with the operators'
// object names, sort indexes and station coordinates, and the user's ODBC ini with its driver list.
//
// Input: a 16-bit little-endian length L, then L bytes of the profile file; the rest is the ODBC ini,
// also read as the driver list.

#include "main/settings.h"
#include "model/objnames.h"
#include "model/objtypes.h"
#include "platform/settings.h"
#include "transport/identify_dsn.h"
#include "transport/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>

using namespace duve;

namespace {

const QString &folder()
{
    static int argc = 1;
    static char name[] = "fuzz_inifiles";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    (void)app;
    // Files in memory where the system has a tmpfs: the parser, not the disk, sets the pace.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/fuzz_inifiles-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/fuzz_inifiles-XXXXXX"));
    if (!dir.isValid())
        std::abort();
    static const QString path = dir.path();
    static const bool rooted = [] {
        SettingsStore::setRootFolder(QDir(path).filePath(QStringLiteral("config")));
        return true;
    }();
    (void)rooted;
    return path;
}

void writeFile(const QString &path, const uint8_t *data, std::size_t size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(reinterpret_cast<const char *>(data), qint64(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString &work = folder();
    if (size < 2)
        return 0;
    const std::size_t profileSize = std::min<std::size_t>(std::size_t(data[0]) | (std::size_t(data[1]) << 8), size - 2);
    const uint8_t *profileBytes = data + 2;
    const uint8_t *odbcBytes = profileBytes + profileSize;
    const std::size_t odbcSize = size - 2 - profileSize;

    // A new profile each run: the settings reader may keep what it read of a file it saw before.
    static int run = 0;
    const QString profileKey = kRegistryMaker + QStringLiteral("\\F%1").arg(++run);
    const QString profileFile = SettingsStore::filePathFor(profileKey);
    writeFile(profileFile, profileBytes, profileSize);

    MainSettings settings;
    settings.MainWin.RegistryRoot = profileKey;
    TLogData log;
    SettingsLoadContext ctx;
    ctx.workFolder = work;
    for (int mode : {0, 1, 2}) {
        try {
            loadIniData(settings, log, mode, ctx);
        } catch (const std::exception &) {
            // A settings file that cannot be read is logged by the main window and the start goes on.
        }
    }

    NetworkModel model;
    ObjectType stationType;
    stationType.TypeNum = 0;
    const ObjectTypePtr st = model.addType(stationType);
    ObjectType equipment;
    equipment.TypeNum = 5;
    equipment.SubType = QStringLiteral("MDM");
    const ObjectTypePtr t = model.addType(equipment);
    NameStore store;
    store.profileKey = profileKey;
    store.closing = [] { return false; };
    store.logList = [](const QString &) {};
    QString section = QStringLiteral("MainWin");
    StationCoordLink link;
    link.settingsSection = &section;
    link.loadOwnLayout = [&](int32_t station) { loadIniData(settings, log, station, ctx); };
    for (int32_t n : {1, 2, 3}) {
        EquipObject s;
        s.Station = n;
        s.Number = n;
        const EquipObjectPtr station = model.addObject(*st, std::move(s));
        LoadStationCoord(store, station.get(), n == 1 ? 1 : 3, link);
        EquipObject o;
        o.Station = n;
        o.TypeEQ = 5;
        o.Number = n;
        const EquipObjectPtr object = model.addObject(*t, std::move(o));
        ReadObjectRegName(store, object.get(), *t);
        ReadObjectRegName(store, station.get(), *st);
    }
    QFile::remove(profileFile);

    const QString odbcIni = QDir(work).filePath(QStringLiteral("odbc.ini"));
    const QString driverIni = QDir(work).filePath(QStringLiteral("odbcinst.ini"));
    writeFile(odbcIni, odbcBytes, odbcSize);
    writeFile(driverIni, odbcBytes, odbcSize);
    SetupOdbcDataSource(QStringLiteral("127.0.0.1"), odbcIni, {driverIni});
    return 0;
}
