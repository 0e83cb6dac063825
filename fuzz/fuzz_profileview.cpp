// The per-parameter chart settings and the muted alarm sounds as the type loader reads them from
// the operator's profile: any text in the values, any other lines around them.
//
// Input: byte 0 chooses the parameter's value type; the rest is cut at 0xFF bytes into the texts
// of "<key>_min", "<key>_max", "<key>_color" (section "SUB_TYPE_MDM") and the "Alarm_Sound" value
// "005_001"; a fifth piece, when there is one, is written as it stands after them.

#include "main/settings.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>

using namespace duve;

namespace {

void setUp()
{
    static int argc = 1;
    static char name[] = "fuzz_profileview";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    (void)app;
    // Files in memory where the system has a tmpfs: the reader, not the disk, sets the pace.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/fuzz_profileview-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/fuzz_profileview-XXXXXX"));
    if (!dir.isValid())
        std::abort();
    static const bool rooted = [] {
        SettingsStore::setRootFolder(QDir(dir.path()).filePath(QStringLiteral("config")));
        return true;
    }();
    (void)rooted;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUp();
    if (size < 1)
        return 0;
    static const char types[] = "CDFIJKS";
    const QChar valueType = QChar::fromLatin1(types[data[0] % 7]);
    const QList<QByteArray> pieces =
        QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)).split(char(0xFF));
    const auto piece = [&](int i) { return i < pieces.size() ? pieces[i] : QByteArray(); };

    QByteArray file = "[SUB_TYPE_MDM]\nLevel_min=" + piece(0) + "\nLevel_max=" + piece(1) +
                      "\nLevel_color=" + piece(2) + "\n[Alarm_Sound]\n005_001=" + piece(3) + "\n";
    for (int i = 4; i < pieces.size(); ++i)
        file += pieces[i];

    // A new profile each run: the settings reader may keep what it read of a file it saw before.
    static int run = 0;
    const QString profileKey = kRegistryMaker + QStringLiteral("\\P%1").arg(++run);
    const QString path = SettingsStore::filePathFor(profileKey);
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(file);
    }

    const ParamViewSettings v =
        loadParamViewSettings(profileKey, QStringLiteral("MDM"), QStringLiteral("Level"), valueType, 0x00FF00);
    // The chart's axis takes these as they are: they are numbers, whole ones for a whole-number type.
    if (!std::isfinite(v.lower) || !std::isfinite(v.upper))
        std::abort();
    if (valueType != QLatin1Char('D') && valueType != QLatin1Char('F') &&
        (v.lower != std::trunc(v.lower) || v.upper != std::trunc(v.upper)))
        std::abort();
    loadParamViewSettings(profileKey, QStringLiteral("MDM"), QStringLiteral("Other"), valueType, 0x123456);
    alarmSoundMuted(profileKey, 5, 1);
    alarmSoundMuted(profileKey, 5, 2);
    QFile::remove(path);
    return 0;
}
