#pragma once
// The main window's core without widgets: the program-wide state that the main window sets up for
// every subsystem, the working folder, and the close and destruction steps that touch the queues.

#include "main/settings.h"
#include "transport/state.h"

#include <QDate>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace duve {

inline const QString kAppTitle = QStringLiteral("АРМ оператора DUvE");
inline const QString kAtten = QStringLiteral("Внимание");                        // sAtten
inline const QString kAppClose = QStringLiteral("Завершить работу приложения?"); // sAppClose
inline const QString kAppClosed = QStringLiteral("Приложение будет закрыто.");
// Logged when the program ends without a connection to write its logout on.
inline const QString kLogoutNotSent =
    QStringLiteral("Завершение сеанса не передано серверу: нет соединения с сервером.");
// Logged, followed by the devices, when the releases of the blocks held at the close had no
// connection to go out on.
inline const QString kReleasesNotSent =
    QStringLiteral("Запросы разблокировки не переданы серверу: нет соединения с сервером; блокировка "
                   "снимается сервером с окончанием сеанса: ");
inline const QString kAppCancel = QStringLiteral("Приложение будет завершено.");          // sApp_Cancel
inline const QString kDirEquipErr = QStringLiteral("Ошибка создания рабочего каталога "); // sDirEquip_Err
inline const QString kAppLoading = QStringLiteral("Загрузка задачи...");                  // sAppLoading
inline const QString kAppConnect = QStringLiteral("Подключение к серверу...");            // sAppConnect
inline const QString kMakerFolder = QStringLiteral("KESTREL");
inline const QString kAppFolder = QStringLiteral("АРМ клиента ОРБИЛОН");
inline const QString kEquipmentFolder = QStringLiteral("Equipment");
inline const QString kStationTypeFile = QStringLiteral("T000.equipment");
inline const QString kAlarmSoundFile = QStringLiteral("alarmsnd.wav");

// The state the main window creates for the whole run, beside the transport's (which holds the
// queues and their locks csToWrite, csToRead and csToWriteBulk) and the network model.
struct ShellState
{
    QString StartFolder;
    QString WorkFolder;
    QDate CurrentDate;
    std::tm CurrentTm{};

    std::mutex csMsgList;  // held by the settings dialog around its message-list append
    std::mutex csTmiTable; // the alarm window's received-packet list

    std::atomic<int32_t> LoadState{0};
    std::array<std::atomic<int32_t>, 5> AlarmCounters{};
    std::atomic<bool> flSoundBlock{false};
    std::atomic<bool> flSoundAlarm{false};
    // "Активная подсказка": the charts', diagrams' and map's mouse-move hints and the status
    // bar's immediate hints show only while it is set.
    bool flActiveHint = true;

    MainSettings settings;
    QStringList UserList;
    std::vector<ALARM_FILTR> AlarmFiltrList;
    std::vector<ALARM_FILTR> ToArhFiltrList;
    std::vector<ALARM_FILTR> ArhFiltrList;

    // Zeroes the flags and counters of a fresh start.
    void resetForStart(TransportState &transport);
};

struct WorkFolderResult
{
    QString workFolder;
    bool fellBack = false;    // a level could be neither found nor created: the start folder is used
    bool equipmentOk = false; // workFolder + "/Equipment" exists
    QStringList copied;       // start files copied into the working folder
};

// The working folder "KESTREL/АРМ клиента ОРБИЛОН" with its "Equipment" under the user's local data
// folder (empty: none), falling back to the start folder; copies "T000.equipment" and "alarmsnd.wav"
// from the start folder when they are missing. Does not change the current folder.
WorkFolderResult prepareWorkFolder(const QString &startFolder, const QString &localDataFolder);

// The fatal text when the "Equipment" folder cannot be made.
QString equipmentFolderErrorText(const QString &path);

// One running program per connection profile: a lock file in the working folder, named after the
// profile key (hex-coded, so no profile name reaches the path). Null when another process holds it.
std::unique_ptr<QLockFile> lockProfile(const QString &workFolder, const QString &profileKey);
// "АРМ оператора уже запущен с профилем <name>." and the end notice.
QString profileInUseText(const QString &profileKey);

// The logout (code 3) at the front of the send queue; not awaited. The client thread writes it
// on its next pass or as its last act when stopped, with the releases (UNBLOCK_EQ) right before it
// in the same write.
void queueLogout(TransportState &state, std::vector<Control> releases = {});
// The releases handed over with the logout that no client thread wrote, or whose write failed
// (emptied); how many.
int takeUnwrittenReleases(TransportState &state);

// Frees every received message still waiting; returns how many there were.
int drainReceived(TransportState &state);

} // namespace duve
