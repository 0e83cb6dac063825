/*
 * Start-up and shut-down helpers for the main window. They reset the shared flags before a start
 * and prepare the per-user work folder, copying default files into it. They hold a lock file per
 * profile and queue or discard transport work at close. The queue helpers take the transport's
 * mutexes themselves.
 */
#include "main/main_frm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace duve {

// flClosing is cleared as well, so logging suppressed by an earlier close works again.
// flActiveHint is the one flag set to true.
void ShellState::resetForStart(TransportState &transport)
{
    transport.flAlarmTable = false;
    transport.flRegistered = false;
    transport.flLoaded = false;
    transport.flConnected = false;
    transport.flClosing = false;
    transport.ServerCheckTime = 0;
    transport.StatusBlink = 0;
    transport.TmiCheckTime = 0;
    LoadState = 0;
    for (auto &c : AlarmCounters)
        c = 0;
    flSoundBlock = false;
    flSoundAlarm = false;
    flActiveHint = true;
}

namespace {
// Finds or creates one folder level.
bool ensureFolder(const QString &path)
{
    QFileInfo info(path);
    if (info.isDir())
        return true;
    return QDir().mkdir(path);
}
} // namespace

// An empty data folder means the start folder is used, with fellBack set. Otherwise the maker,
// application and equipment levels are created in turn. A failure at any level falls back to the
// start folder and skips copying. Files are copied only when missing from the target and present
// in the start folder, so existing copies are never overwritten. The equipment folder is checked
// again for whichever folder was chosen.
WorkFolderResult prepareWorkFolder(const QString &startFolder, const QString &localDataFolder)
{
    WorkFolderResult r;
    bool copy = true;
    if (localDataFolder.isEmpty()) {
        r.workFolder = startFolder;
        r.fellBack = true;
    } else {
        // A fresh account may not have its XDG data folder yet.
        QString folder = QDir(localDataFolder).filePath(kMakerFolder);
        bool ok = QDir().mkpath(localDataFolder) && ensureFolder(folder);
        if (ok) {
            folder = QDir(folder).filePath(kAppFolder);
            ok = ensureFolder(folder);
        }
        if (ok)
            ok = ensureFolder(QDir(folder).filePath(kEquipmentFolder));
        if (ok) {
            r.workFolder = folder;
        } else {
            r.workFolder = startFolder;
            r.fellBack = true;
            copy = false;
        }
    }
    if (copy && r.workFolder != startFolder) {
        const QString files[] = {kEquipmentFolder + QLatin1Char('/') + kStationTypeFile, kAlarmSoundFile};
        for (const QString &name : files) {
            const QString to = QDir(r.workFolder).filePath(name);
            const QString from = QDir(startFolder).filePath(name);
            if (!QFile::exists(to) && QFile::exists(from) && QFile::copy(from, to))
                r.copied << name;
        }
    }
    const QString equipment = QDir(r.workFolder).filePath(kEquipmentFolder);
    r.equipmentOk = ensureFolder(equipment);
    return r;
}

QString equipmentFolderErrorText(const QString &path)
{
    return kDirEquipErr + QStringLiteral("\r") + path + QStringLiteral("\r") + kAppCancel;
}

// The logout goes to the front of the queue, so it is written before any request already waiting.
// The releases are stored under the same lock.
void queueLogout(TransportState &state, std::vector<Control> releases)
{
    const Control logout = makeLogout(state.nextRequestId(), state.SessionID, state.userName(), state.password());
    std::lock_guard<std::mutex> guard(state.csToWrite);
    state.ToWriteQueue.push_front(logout);
    state.ClosingReleases = std::move(releases);
}

// Returns how many releases were never written and drops them.
int takeUnwrittenReleases(TransportState &state)
{
    std::lock_guard<std::mutex> guard(state.csToWrite);
    const int n = int(state.ClosingReleases.size());
    state.ClosingReleases.clear();
    return n;
}

namespace {
// Text after the last backslash: "A\B\Ops" gives "Ops".
QString profileName(const QString &profileKey)
{
    const qsizetype cut = profileKey.lastIndexOf(QLatin1Char('\\'));
    return cut >= 0 ? profileKey.mid(cut + 1) : profileKey;
}
} // namespace

// The file name is the hex of the key's UTF-8, so any key makes a valid name: "ab" gives
// "profile-6162.lock". tryLock(0) does not wait, and null means another running holder has the
// profile.
std::unique_ptr<QLockFile> lockProfile(const QString &workFolder, const QString &profileKey)
{
    const QString name =
        QStringLiteral("profile-") + QString::fromLatin1(profileKey.toUtf8().toHex()) + QStringLiteral(".lock");
    auto lock = std::make_unique<QLockFile>(QDir(workFolder).filePath(name));
    // Held for the whole run, however long: only a holder that no longer runs is stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

QString profileInUseText(const QString &profileKey)
{
    return QStringLiteral("АРМ оператора уже запущен с профилем %1.").arg(profileName(profileKey)) + QLatin1Char('\r') +
           kAppCancel;
}

// Discards every received message still queued and returns how many there were.
int drainReceived(TransportState &state)
{
    std::lock_guard<std::mutex> guard(state.csToRead);
    const int n = int(state.ToReadQueue.size());
    state.ToReadQueue.clear();
    return n;
}

} // namespace duve
