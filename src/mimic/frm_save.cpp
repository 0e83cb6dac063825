/*
 * Saves the window's diagram on a worker thread and, when asked, uploads it to the server. Execute
 * checks that the name is bare. writeFile reads every record from its control and builds the text
 * on the window's thread, refuses a diagram over TFormLoad::kMaxObjects, keeps the old file as
 * name + "~" and writes the new one through QSaveFile. upload then sends the diagram and each
 * picture it names one at a time. For each file it polls for the answer that uploadAnswer records,
 * and asks the operator on an error or a time-out. FinishSave always runs last: it hides the
 * progress window and posts WM_FORM_SAVED with this worker's token.
 */
#include "mimic/frm_save.h"

#include "main/filereplies.h"
#include "mimic/frm_load.h"
#include "model/inifile.h"
#include "platform/clock.h"
#include "platform/winmsg.h"
#include "transport/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace duve {

namespace {

// Every wait and time-out below is measured on Clock::current(), not the system clock.
int64_t saveNowMs()
{
    return Clock::current()->ticksMs();
}

// Button legend added to both upload questions: Yes repeats the request, No goes to the next file,
// Cancel stops the file requests.
QString saveButtonsText()
{
    return QStringLiteral("\rДа\t - повторить запрос\rНет\t - запросить следующий\r"
                          "Отменить\t - прекратить запросы файлов.");
}

} // namespace

// The bare name gets the room between kParams and kRequesterKind; each call takes a fresh request
// id.
Control makeDiagramUploadRequest(TransportState &state, const QString &name, int32_t station)
{
    Control c = Control::make(33, state.nextRequestId(), state.SessionID.load());
    c.setText(Control::kParams, Control::kRequesterKind - Control::kParams, name);
    c.setI32At(Control::kRequesterKind, TFormLoad::kRequesterKind);
    c.setI32At(Control::kRequesterDatum, station);
    return c;
}

TFormSave::TFormSave(MimicState &state, DiagramTarget &window, int32_t station, const QString &name, bool upload)
    : DiagramWorker(state, window.windowObject()), m_target(window), Station(station), RequestName(name),
      m_upload(upload)
{}

TFormSave::~TFormSave()
{
    stop();
    join();
}

// Only a result of 0 means the server took the file; any other value becomes an error, which the
// upload loop turns into the operator's question.
void TFormSave::uploadAnswer(int32_t result)
{
    if (result == 0)
        setNextStep(1);
    else
        setError(result);
}

// upload checks m_giveUp on each pass of its wait and returns at once, so m_uploaded stays false
// and saved() reports the save as not done.
void TFormSave::giveUpUpload()
{
    m_giveUp = true;
    // Wakes a wait for an answer; a step below 0 counts no file as taken.
    setNextStep(-1);
}

void TFormSave::Execute()
{
    // An empty name, or one with a folder part (plainFileName changes it), is refused before
    // anything is written; FinishSave still runs so the window is told.
    if (RequestName.isEmpty() || plainFileName(RequestName) != RequestName) {
        logLine(LOG_ERROR,
                QStringLiteral("TFormSave::Execute refused diagram name [") + RequestName + QStringLiteral("]"));
        ask(QStringLiteral("Недопустимое имя файла схемы ЗС '") + RequestName +
                QStringLiteral("'.\rConfiguration is not saved."),
            MB_OK, MsgIcon::Warning);
        FinishSave();
        return;
    }
    FileName = QDir(m_state.equipmentFolder()).filePath(RequestName);
    // Upload only after a complete write, only when asked, only for a real station (above 0), and
    // not after giveUpUpload.
    if (writeFile()) {
        m_written = true;
        if (m_upload && Station > 0 && !m_giveUp)
            upload();
    }
    FinishSave();
}

bool TFormSave::writeFile()
{
    // The records are read from their controls on the window's thread, and the text made there.
    // A diagram the loader would refuse is not written: neither this copy nor the server's would
    // load again.
    qsizetype sections = 0;
    if (!Synchronize([&] {
            ControlList &objects = m_target.objects();
            // Counted before any control is read: an oversized diagram leaves the records
            // untouched and setSaved is never called.
            sections = writtenSections(objects);
            if (sections > TFormLoad::kMaxObjects)
                return;
            m_target.showProgress(QStringLiteral("Сохранение данных..."), int(objects.size()));
            for (EQUIP_CONTROL &o : objects) {
                if (o.ObjControl)
                    m_target.readControl(o);
                m_target.stepProgress();
            }
            m_text = writeDiagram(m_target.diagramBase(), objects);
            // The edits count as saved once the text is taken; a failed write below reverses this
            // with setSaved(false).
            m_target.setSaved(true);
        }))
        return false;
    if (sections > TFormLoad::kMaxObjects) {
        logLine(LOG_ERROR, QStringLiteral("TFormSave::Execute refused diagram %1: %2 objects, at most %3")
                               .arg(FileName)
                               .arg(sections)
                               .arg(TFormLoad::kMaxObjects));
        ask(TFormLoad::tooManyObjects(sections) + QStringLiteral("\rСхема не сохранена:\r") + FileName, MB_OK,
            MsgIcon::Warning);
        return false;
    }

    // The previous version stays as name + "~"; the new file replaces the old one only whole.
    if (QFileInfo::exists(FileName)) {
        const QString backup = FileName + QLatin1Char('~');
        QFile::remove(backup);
        if (!QFile::copy(FileName, backup))
            logLine(LOG_ERROR, QStringLiteral("TFormSave::Execute backup failed ") + backup);
    }
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    // QSaveFile replaces the file only on commit, so a failed open, a short write or a failed
    // commit leaves the previous file whole.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_text) != m_text.size() || !file.commit()) {
        logLine(LOG_ERROR,
                QStringLiteral("TFormSave::Execute ") + FileName + QStringLiteral(": ") + file.errorString());
        Synchronize([&] { m_target.setSaved(false); });
        ask(QStringLiteral("Error of INI-file \r") + FileName + QStringLiteral("\rConfiguration is not saved."), MB_OK,
            MsgIcon::Warning);
        return false;
    }
    return true;
}

bool TFormSave::PutFile(const QString &path, const QString &name)
{
    QString text = QStringLiteral("TFormSave::PutFile ") + path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logLine(LOG_ERROR, text + QStringLiteral(" bad file handle: ") + file.errorString());
        return false;
    }
    QByteArray data = file.readAll();
    // An empty file is never sent; the caller asks the operator as for a refused upload.
    if (data.isEmpty()) {
        logLine(LOG_ERROR, text + QStringLiteral(" bad file size=0"));
        return false;
    }
    // Diagram files travel with LF line ends, as the server keeps them; pictures byte for byte.
    if (QFileInfo(name).suffix().contains(QLatin1String("ini"), Qt::CaseInsensitive))
        data.replace("\r\n", "\n");
    TransportState &state = *m_state.transport;
    const Control request = makeDiagramUploadRequest(state, name, Station);
    {
        // Cleared before queueing, so an answer left over from the previous file cannot count for
        // this one.
        std::lock_guard<std::mutex> guard(m_waitLock);
        NextStep = 0;
        AnswerError = 0;
    }
    int32_t packedLength = 0;
    if (!QueueFileUpload(state, request, data, &packedLength)) {
        logLine(LOG_ERROR, text + QStringLiteral(" pack->pack return NULL"));
        return false;
    }
    state.requestQueued();
    logLine(LOG_COMMAND, QStringLiteral("TFormSave::Execute PUT_FILE ") + name);
    logLine(LOG_COMMAND, QStringLiteral("TFormSave::PutFile[%1] toNet.size:%2 F_Lenght:%3")
                             .arg(path)
                             .arg(packedLength + 120)
                             .arg(packedLength));
    return true;
}

int TFormSave::AskOnTimeout()
{
    return ask(QStringLiteral("Таймаут выполнения запроса  '") + m_current + QStringLiteral("'\rЗапросить повторно?") +
                   saveButtonsText(),
               MB_YESNOCANCEL, MsgIcon::Question);
}

int TFormSave::AskOnUploadError(const QString &)
{
    return ask(QStringLiteral("Отрицательный результат выполнения запроса.\r") + m_current + saveButtonsText(),
               MB_YESNOCANCEL, MsgIcon::Question);
}

void TFormSave::upload()
{
    QStringList files;
    files << RequestName;
    int32_t ignored = 0;
    // The pictures come from the text just written, not from the file on disk; m_stop lets the
    // scan end early.
    for (const QString &picture : neededPictures(IniFile::fromBytes(m_text), &ignored, &m_stop)) {
        logLine(LOG_ERROR, QStringLiteral("TFormSave::Execute NEED FILE ") + picture);
        files << picture;
    }
    const QDir folder(m_state.equipmentFolder());
    int taken = 0;
    // Each file is left only through its answer, the operator's No, or stopping.
    for (int i = 0; i < files.size() && !stopping(); ++i) {
        m_current = files.at(i);
        const QString path = folder.filePath(m_current);
        int64_t sentAt = saveNowMs();
        int64_t lastStep = sentAt;
        bool pending = true;
        bool next = false;
        while (!next && !stopping()) {
            if (m_giveUp)
                return;
            // While disconnected nothing is sent, but the time-out still runs from sentAt.
            if (pending && connected()) {
                pending = false;
                // The waiting window names the file before its upload can go out: whenever the
                // server has the request, the operator reads which file is being saved.
                Synchronize(
                    [&] { m_target.showProgress(QStringLiteral("Сохранение данных: ") + m_current, kAnswerTimeoutS); });
                // The wait counts from before the request can go out: a quick answer or a test's
                // clock must not find it unset.
                sentAt = saveNowMs();
                if (!PutFile(path, m_current)) {
                    // Nothing was queued: the operator decides as for a refused upload.
                    const int answer = AskOnUploadError(QString());
                    if (answer == IDYES)
                        pending = true;
                    else if (answer == IDNO)
                        next = true;
                    else
                        stop();
                    continue;
                }
            }
            // exchange(0) consumes the answer; the -1 from giveUpUpload is consumed without
            // counting a file as taken.
            if (NextStep.exchange(0) > 0) {
                ++taken;
                next = true;
                break;
            }
            if (const int32_t error = AnswerError.exchange(0); error != 0) {
                const int answer = AskOnUploadError(QString());
                if (answer == IDYES) {
                    pending = true;
                    sentAt = saveNowMs();
                } else if (answer == IDNO) {
                    next = true;
                } else {
                    stop();
                }
                continue;
            }
            // Example: a request sent at 1000 ms is first asked about once the clock passes 61000
            // ms (kAnswerTimeoutS is 60).
            if (saveNowMs() - sentAt > int64_t(kAnswerTimeoutS) * 1000) {
                const int answer = AskOnTimeout();
                if (answer == IDYES) {
                    pending = true;
                    sentAt = saveNowMs();
                } else if (answer == IDNO) {
                    next = true;
                } else {
                    // Cancel on a time-out returns at once, leaving m_uploaded false.
                    return;
                }
                continue;
            }
            waitAnswer();
            // About one progress step a second; the bar's maximum is kAnswerTimeoutS, so it fills
            // over one full wait.
            if (saveNowMs() - lastStep >= 1000) {
                lastStep = saveNowMs();
                Synchronize([&] { m_target.stepProgress(); });
            }
        }
    }
    // Skipped files count against this. Example: a diagram and two pictures with one picture
    // skipped gives taken 2 of 3, so the upload counts as failed.
    m_uploaded = taken == files.size() && !stopping();
}

void TFormSave::FinishSave()
{
    Synchronize([&] { m_target.hideProgress(); });
    // The token lets the window tell which saver finished.
    PostMessage(m_window, WM_FORM_SAVED, 0, token());
}

} // namespace duve
