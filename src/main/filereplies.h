#pragma once
// The file answers: GET_FILE (30) unpacked into the "Equipment" folder under the name the request
// carried and its requester told by kind; PUT_FILE (33) confirming an upload; GET_BASE_FROM_ZS
// (34). Also the upload side: a PUT_FILE item for ToWriteBulkQueue.

#include "main/dispatch.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace duve {

struct TransportState;

// Requester kinds of file requests (record offset 92).
enum FileRequester : int32_t { RequesterTypeLoader = 1, RequesterSettings = 2, RequesterDiagram = 6 };

// Result handed to a requester whose file could not be stored (bad name, write failure).
constexpr int32_t kFileNotStored = -1;

// The name a received file may be stored under: a plain file name. Empty for anything that could
// leave the folder (a path separator, "..", a drive) or that is no name at all.
QString plainFileName(const QString &requested);

// Text files get their line feeds written as CR LF; the extension decides.
bool isTextFileName(const QString &name);

// Writes data into folder/name through a temporary file that replaces the old one only when
// complete. Text files get CR LF. False with a reason when the file could not be written.
bool writeReceivedFile(const QString &folder, const QString &name, const QByteArray &data, QString *error);

// Queues an upload: the request record, with the packed length at offset 100, goes to AwaitList,
// the packed file as one frame image to ToWriteBulkQueue (payload = the record's first 104 bytes,
// the packed stream, 4 zero bytes). False, nothing queued, when the file cannot be packed.
constexpr int kPackedLengthOffset = 100;
bool QueueFileUpload(TransportState &state, const Control &request, const QByteArray &file,
                     int32_t *packedLength = nullptr);

// The requesters the answers tell; each may be left empty.
struct FileRequesters
{
    // Kind 1: the type loader's file state (1 arrived, -1 failed); nothing when no loader runs.
    std::function<void(int32_t state)> typeLoader;
    // Kind 6, GET_FILE: the station's diagram loader; received or a failure result.
    std::function<void(int32_t station, bool received, int32_t result)> diagramLoader;
    // Kind 6, PUT_FILE: the station's diagram saver in the mimic window; false when none was found.
    std::function<bool(int32_t station, int32_t result)> diagramSaver;
    // Kind 2: the 1-based index of the first script of the station whose name occurs in the path;
    // 0 when none or when the settings dialog or the script list is missing.
    std::function<int(int32_t station, const QString &path)> scriptIndex;
    // The settings dialog, for WM_UPDATE_SCR_NOTE.
    std::function<QPointer<QObject>()> settingsDialog;
    // The start-up progress row of the file (EndLoadingStep with 0).
    std::function<void()> endLoadingStep;
};

// What a packed file may announce as its unpacked size, from the settings.
constexpr int64_t kDefaultFileSizeLimit = 16 * 1024 * 1024;

class FileReplies
{
public:
    FileReplies(ReplyDispatcher &dispatcher, QPointer<QObject> mainWindow, QString workFolder);

    // Fills the dispatcher's routes of codes 30, 33 and 34.
    void install();

    void ReceiveGetFile(Reply &reply);
    void ReceivePutFile(Reply &reply);
    void ReceiveBaseFromZs(Reply &reply);

    FileRequesters requesters;
    // The settings' limit of a file's announced size; a larger file is refused before unpacking.
    std::function<int64_t()> maxFileSize;
    QString equipmentFolder() const;

private:
    void logLine(int category, const QString &text);
    bool post(const char *what, int msg, qintptr wParam, qintptr lParam);
    void failRequester(int32_t kind, int32_t datum, int32_t result);

    ReplyDispatcher &m_dispatcher;
    QPointer<QObject> m_mainWindow;
    QString m_workFolder;
};

} // namespace duve
