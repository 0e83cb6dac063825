/*
 * Answers the server's file commands and builds file uploads. A GET_FILE answer is paired with its
 * pending request record: the record's name field, requester kind and datum decide where the
 * unpacked file is stored and whom to tell. The file is checked against a size limit, unpacked and
 * written through a temporary file into the Equipment folder before the requester callback runs.
 * PUT_FILE answers only report a result to a diagram saver, and GET_BASE_FROM_ZS answers go to the
 * main window. QueueFileUpload works the other way, putting the request record in AwaitList and
 * the packed frame in ToWriteBulkQueue. The installed routes capture this object, so it must
 * outlive the dispatcher's use of them.
 */
#include "main/filereplies.h"

#include "main/names.h"
#include "main/register.h"
#include "platform/cp1251.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/lzw.h"
#include "transport/messages.h"
#include "transport/records.h"
#include "transport/state.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <exception>

namespace duve {

namespace {

constexpr int GET_FILE = 30;
constexpr int PUT_FILE = 33;
constexpr int GET_BASE_FROM_ZS = 34;
constexpr int kNameField = Control::kRequesterKind - Control::kParams; // 80 bytes at offset 12

// The name is read from the pending record, not from the answer, so the stored name is the one
// this client asked for.
QString requestedName(const Control &request)
{
    return request.text(Control::kParams, kNameField);
}

} // namespace

QString plainFileName(const QString &requested)
{
    const QString name = requested.trimmed();
    // Any name that could reach outside the folder is refused. "a..b" is refused too, because ".."
    // is looked for anywhere, and "C:x" falls to the colon test. "Types.ini" passes with only
    // trimming. An empty result means refusal.
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")) ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')) ||
        QDir::isAbsolutePath(name))
        return QString();
    return name;
}

bool isTextFileName(const QString &name)
{
    // QFileInfo takes the text after the last dot and it is lowercased, so "Sub.Types.INI" counts
    // as text and a name without a dot does not.
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("ini") || suffix == QLatin1String("equipment") || suffix == QLatin1String("conf");
}

bool writeReceivedFile(const QString &folder, const QString &name, const QByteArray &data, QString *error)
{
    QByteArray bytes = data;
    if (isTextFileName(name)) {
        // Line feeds become CR LF, as the type and diagram readers expect.
        QByteArray converted;
        // Each '\n' gains one '\r' before it, so the size grows by the number of line feeds:
        // "a\nb" (3 bytes) becomes "a\r\nb" (4 bytes).
        converted.reserve(bytes.size() + bytes.count('\n'));
        for (char c : std::as_const(bytes)) {
            if (c == '\n')
                converted.append('\r');
            converted.append(c);
        }
        bytes = std::move(converted);
    }
    // QSaveFile writes to a temporary file and renames it over the target only on commit, so a
    // failed write leaves the earlier file untouched.
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // A short write and a failed commit both keep the error text before cancelWriting discards the
    // temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool QueueFileUpload(TransportState &state, const Control &plain, const QByteArray &file, int32_t *packedLength)
{
    QByteArray packed;
    // Packing comes first, so a failure returns with nothing added to either queue.
    if (!lzwPack(file, packed))
        return false;
    // The server reads the packed length from the record; the pending copy carries it too.
    Control request = plain;
    // The copy carries the packed length, not the caller's record, and that same copy is both sent
    // and kept in AwaitList.
    request.setI32At(kPackedLengthOffset, int32_t(packed.size()));
    if (packedLength)
        *packedLength = int32_t(packed.size());
    constexpr int kRecordPart = Control::kSize - 4; // the packed length takes the record's last word
    const int payload = int(packed.size()) + Control::kSize;
    const int size = payload + int(kFrameOverhead);
    // The array is value-initialised, so bytes 0 to 7 and everything after the packed stream stay
    // zero. Example: with a 500-byte stream, the record's first 104 bytes lie at 8 to 111 and the
    // stream at 112 to 611.
    auto buffer = std::make_unique<uint8_t[]>(std::size_t(size)); // zero-filled
    std::memcpy(buffer.get() + 8, request.bytes.data(), kRecordPart);
    std::memcpy(buffer.get() + 8 + kRecordPart, packed.constData(), std::size_t(packed.size()));
    {
        // Each lock is released before the next is taken, so the two mutexes are never held
        // together; the awaited record is listed before its frame is queued.
        std::lock_guard<std::mutex> guard(state.csToWrite);
        state.AwaitList.push_back(request);
    }
    std::lock_guard<std::mutex> guard(state.csToWriteBulk);
    state.ToWriteBulkQueue.emplace_back(size, std::move(buffer));
    return true;
}

FileReplies::FileReplies(ReplyDispatcher &dispatcher, QPointer<QObject> mainWindow, QString workFolder)
    : m_dispatcher(dispatcher), m_mainWindow(std::move(mainWindow)), m_workFolder(std::move(workFolder))
{}

void FileReplies::install()
{
    using Route = ReplyDispatcher::Route;
    // Each route captures this and needs at least a message header; the three routes differ only
    // in code, handler and name.
    m_dispatcher.setRoute(GET_FILE, Route{[this](Reply &r) { ReceiveGetFile(r); }, NetMessageHeader::kSize, true,
                                          QStringLiteral("GET_FILE")});
    m_dispatcher.setRoute(PUT_FILE, Route{[this](Reply &r) { ReceivePutFile(r); }, NetMessageHeader::kSize, true,
                                          QStringLiteral("PUT_FILE")});
    m_dispatcher.setRoute(GET_BASE_FROM_ZS, Route{[this](Reply &r) { ReceiveBaseFromZs(r); }, NetMessageHeader::kSize,
                                                  true, QStringLiteral("GET_BASE_FROM_ZS")});
}

QString FileReplies::equipmentFolder() const
{
    return QDir(m_workFolder).filePath(QStringLiteral("Equipment"));
}

// Nothing is logged once the transport is closing.
void FileReplies::logLine(int category, const QString &text)
{
    if (!m_dispatcher.state().flClosing.load())
        m_dispatcher.log().line(category, text);
}

bool FileReplies::post(const char *what, int msg, qintptr wParam, qintptr lParam)
{
    if (PostMessage(m_mainWindow, msg, wParam, lParam))
        return true;
    logLine(LOG_ERROR, QString::fromLatin1(what) + QStringLiteral("PostMessage ") + windowMessageName(msg) +
                           QStringLiteral(", LastError: ") + QString::number(GetLastError()));
    // The last error is cleared after logging, so a later GetLastError check does not report this
    // failure again.
    SetLastError(0);
    return false;
}

void FileReplies::failRequester(int32_t kind, int32_t datum, int32_t result)
{
    // Only the type loader and the diagram loader hear of failures. The type loader gets -1
    // whatever the result, and the settings kind or any other kind is told nothing.
    if (kind == RequesterTypeLoader && requesters.typeLoader)
        requesters.typeLoader(-1);
    else if (kind == RequesterDiagram && requesters.diagramLoader)
        requesters.diagramLoader(datum, false, result);
}

void FileReplies::ReceiveGetFile(Reply &reply)
{
    // Without a pending record a default-built Control is used, so name, kind and datum come from
    // that record.
    const Control pending = reply.pending.value_or(Control{});
    const QString name = requestedName(pending);
    // Every GET_FILE answer is logged under LOG_ERROR with its result and the requested name
    // before anything else is decided.
    logLine(LOG_ERROR, msgText(MsgId::sPacketRecv) + MakeCommandName(GET_FILE) + MakeResultText(reply.head.result, -1) +
                           QStringLiteral(" Файл: ") + name);
    const int32_t kind = pending.i32At(Control::kRequesterKind);
    const int32_t datum = pending.i32At(Control::kRequesterDatum);

    if (reply.head.result != 0) {
        // An expired session asks the main window to register again and gives the type loader -1,
        // but it leaves the pending record in place, unlike the other failures below.
        if (reply.head.result == INVALID_SESSION) {
            post("TMainFrm::ReadTimerTimer >> ", WM_USER_REGISTERTN, 0, 0);
            if (requesters.typeLoader)
                requesters.typeLoader(-1);
            return;
        }
        // Other failures tell the main window the result with wParam -1, drop the pending record
        // and then tell the requester.
        post("TMainFrm::ReadTimerTimer >> ", WM_CNTRLEQ_RECEIVE, -1, reply.head.result);
        reply.eraseMatch();
        reply.pending.reset();
        failRequester(kind, datum, reply.head.result);
        return;
    }

    QString text;
    try {
        // The answer's own name is read within the message; it never decides where the file goes.
        int nameEnd = NetMessageHeader::kSize;
        // The answer's name runs from the header to the first zero byte, or to the end of the
        // message if there is none. Example: a 5-byte name and its zero put the packed data 6
        // bytes past the header; with no zero the packed data is empty.
        while (nameEnd < reply.size && reply.data[nameEnd] != 0)
            ++nameEnd;
        const QString answerName = fromCp1251(reinterpret_cast<const char *>(reply.data) + NetMessageHeader::kSize,
                                              qsizetype(std::min(nameEnd - NetMessageHeader::kSize, kServerTextBytes)));
        const int packedAt = std::min(nameEnd + 1, int(reply.size));
        const QByteArray packed(reinterpret_cast<const char *>(reply.data) + packedAt, reply.size - packedAt);
        text = QStringLiteral("TMainFrm::ReadTimerTimer >> ПОЛУЧИТЬ ФАЙЛ [") + answerName + QStringLiteral("] :");

        // The pending record is dropped here, before any check, so every later return leaves no
        // awaited entry behind.
        reply.eraseMatch();
        reply.pending.reset();

        const QString plain = plainFileName(name);
        const QString folder = equipmentFolder();
        if (plain.isEmpty()) {
            logLine(LOG_ERROR, text + QStringLiteral(" refused file name [") + name + QStringLiteral("]"));
            failRequester(kind, datum, kFileNotStored);
            return;
        }
        const QString path = QDir(folder).filePath(plain);

        QByteArray data;
        // An answer of exactly one header carries neither name nor data and counts as empty.
        const bool empty = reply.size == NetMessageHeader::kSize;
        if (!empty) {
            // The size comes from the server: a small answer may announce any size.
            const int64_t limit = maxFileSize ? maxFileSize() : kDefaultFileSizeLimit;
            // The first four packed bytes announce the unpacked size, and only that announcement
            // is checked. A stream shorter than four bytes skips the check. Example: with no
            // maxFileSize set the limit is 16 MiB, so an announced 20000000 is refused.
            if (packed.size() >= 4 && int64_t(getU32(reinterpret_cast<const uint8_t *>(packed.constData()))) > limit) {
                logLine(LOG_PACKET, text +
                                        QStringLiteral(" размер %1 больше допустимого %2, файл не сохранен ")
                                            .arg(getU32(reinterpret_cast<const uint8_t *>(packed.constData())))
                                            .arg(limit) +
                                        path);
                failRequester(kind, datum, kFileNotStored);
                return;
            }
            QString error;
            if (!lzwUnpack(packed, data, &error)) {
                logLine(LOG_PACKET, text + QStringLiteral(" error unpack ") + error);
                failRequester(kind, datum, kFileNotStored);
                return;
            }
        }
        // An empty answer, or packed data announcing no bytes, leaves a file of that name as it is.
        QString error;
        // Only non-empty unpacked data is written. Data that unpacks to nothing leaves any
        // existing file as it is, yet the requester below is still told the file arrived.
        if (!data.isEmpty() && !writeReceivedFile(folder, plain, data, &error)) {
            logLine(LOG_ERROR, text + QStringLiteral(" error writing ") + path + QStringLiteral(": ") + error);
            failRequester(kind, datum, kFileNotStored);
            return;
        }
        if (empty) {
            logLine(LOG_PACKET, QStringLiteral("ПОЛУЧИТЬ ФАЙЛ [0] ПУСТО ") + path);
        } else {
            if (requesters.endLoadingStep) {
                // Errors of the progress step are swallowed so that the requester below is still
                // told.
                try {
                    requesters.endLoadingStep();
                } catch (...) {
                }
            }
            if (data.isEmpty())
                logLine(LOG_PACKET, QStringLiteral("ПОЛУЧИТЬ ФАЙЛ [0] нулевой размер, файл не записан ") + path +
                                        (QFileInfo::exists(path) ? QStringLiteral(" (оставлен прежний)") : QString()));
            else
                logLine(LOG_PACKET, QStringLiteral("ПОЛУЧИТЬ ФАЙЛ [%1] сохранен ").arg(data.size()) + path);
        }

        // The type loader and the diagram loader hear success even for an empty answer; the
        // settings kind is told only when the answer was not empty.
        if (kind == RequesterTypeLoader) {
            if (requesters.typeLoader)
                requesters.typeLoader(1);
        } else if (kind == RequesterDiagram) {
            if (requesters.diagramLoader)
                requesters.diagramLoader(datum, true, 0);
        } else if (kind == RequesterSettings && !empty) {
            const QPointer<QObject> dialog = requesters.settingsDialog ? requesters.settingsDialog() : nullptr;
            // scriptIndex is asked only while the dialog exists; an index of 0 means no script
            // matched, and nothing is posted.
            const int index = dialog && requesters.scriptIndex ? requesters.scriptIndex(datum, path) : 0;
            if (index != 0 && !PostMessage(dialog, WM_UPDATE_SCR_NOTE, datum, index)) {
                logLine(LOG_ERROR, QStringLiteral("TMainFrm::ReadTimerTimer >> PostMessage WM_UPDATE_SCR_NOTE, "
                                                  "LastError: ") +
                                       QString::number(GetLastError()));
                SetLastError(0);
            }
        }
    } catch (const std::exception &e) {
        // Any exception gives the type loader -1 whatever the requester kind; text is still empty
        // if the exception came before it was built.
        logLine(LOG_ERROR, text + QString::fromLocal8Bit(e.what()));
        if (requesters.typeLoader)
            requesters.typeLoader(-1);
    } catch (...) {
        logLine(LOG_ERROR, text + QStringLiteral("catch(...)"));
        if (requesters.typeLoader)
            requesters.typeLoader(-1);
    }
}

void FileReplies::ReceivePutFile(Reply &reply)
{
    const Control pending = reply.pending.value_or(Control{});
    const QString text = QStringLiteral(" : ") + requestedName(pending);
    const int32_t kind = pending.i32At(Control::kRequesterKind);
    const int32_t datum = pending.i32At(Control::kRequesterDatum);
    const int32_t result = reply.head.result;
    if (result == INVALID_SESSION)
        post("TMainFrm::ReadTimerTimer >> ", WM_USER_REGISTERTN, 0, 0);
    // Unlike GET_FILE, an expired session here still drops the pending record and reports the
    // result to the diagram saver.
    reply.eraseMatch();
    reply.pending.reset();
    if (kind != RequesterDiagram || !requesters.diagramSaver)
        return;
    // OK is logged only when a saver took the result and the result is success.
    if (requesters.diagramSaver(datum, result) && result == 0)
        logLine(LOG_PACKET, text + QStringLiteral("OK"));
}

void FileReplies::ReceiveBaseFromZs(Reply &reply)
{
    // The pending record is neither read nor dropped; the main window receives the result alone.
    post("TMainFrm::ReadTimerTimer >> GET_BASE_FROM_ZS ", WM_CNTRLEQ_RECEIVE, -1, reply.head.result);
}

} // namespace duve
