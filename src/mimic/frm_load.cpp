/*
 * Loads a station diagram: it asks the server for the diagram file and then for each picture the
 * file names, one request at a time, and then hands the file's objects to the window in batches.
 * Execute marks the window busy and, when no file name was given, runs chooseFile and transfer,
 * then readFile. It always ends in FinishLoad, which posts WM_FORM_LOADED with the token. Answers
 * reach the thread through fileAnswer on the window's thread as NextStep or AnswerError, which
 * transfer's loop takes with exchange. The text read to find the pictures is reused by readFile
 * while the file's stamp stays the same.
 */
#include "mimic/frm_load.h"

#include "platform/clock.h"
#include "platform/heaproom.h"
#include "platform/winmsg.h"
#include "transport/log.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <algorithm>
#include <climits>
#include <deque>

namespace duve {

namespace {

int64_t loadNowMs()
{
    return Clock::current()->ticksMs();
}

// Modification time in milliseconds and size; empty when the file is missing. Two equal stamps are
// taken to mean an unchanged file.
QString fileStamp(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    return QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|') + QString::number(info.size());
}

template <class T>
T takeFirst(std::deque<T> &queue)
{
    T first = std::move(queue.front());
    queue.pop_front();
    return first;
}

QString loadQuestionTail()
{
    return QStringLiteral("\rЗапросить повторно?\rДа\t - повторить запрос\rНет\t - запросить следующий\r"
                          "Отменить\t - прекратить запросы файлов.");
}

} // namespace

// Request code 30. The name fills the parameter area up to the requester-kind field, followed by
// the requester kind and the station as its datum.
Control makeDiagramFileRequest(TransportState &state, const QString &name, int32_t station)
{
    Control c = Control::make(30, state.nextRequestId(), state.SessionID.load());
    c.setText(Control::kParams, Control::kRequesterKind - Control::kParams, name);
    c.setI32At(Control::kRequesterKind, TFormLoad::kRequesterKind);
    c.setI32At(Control::kRequesterDatum, station);
    return c;
}

TFormLoad::TFormLoad(MimicState &state, DiagramTarget &window, int32_t station, const QString &fileName)
    : DiagramWorker(state, window.windowObject()), m_target(window), Station(station), FileName(fileName)
{}

TFormLoad::~TFormLoad()
{
    stop();
    join();
}

// A failure with result 0 is stored as -1, because AnswerError 0 means no error.
void TFormLoad::fileAnswer(bool received, int32_t result, bool sharedEditor)
{
    if (received || sharedEditor)
        setNextStep(1);
    else
        setError(result == 0 ? -1 : result);
}

void TFormLoad::Execute()
{
    // FinishLoad runs even when the window is gone or the thread has stopped before anything
    // began.
    if (!Synchronize([&] {
            m_target.setFileBusy(true);
            m_state.MaxImg = 0;
        })) {
        FinishLoad();
        return;
    }
    // With NextStep 1, transfer's first pass moves m_step from -1 to 0, the request for the
    // diagram file itself.
    NextStep = 1;
    AnswerError = 0;
    // A given file name skips the requests and reads that local file directly.
    if (FileName.isEmpty()) {
        if (Station <= 0) {
            ask(QStringLiteral("ЗС неопределена%1").arg(Station), MB_OK, MsgIcon::Warning);
            FinishLoad();
            return;
        }
        if (!chooseFile() || !transfer()) {
            FinishLoad();
            return;
        }
    }
    readFile();
    FinishLoad();
}

bool TFormLoad::chooseFile()
{
    QString user;
    bool editor = false;
    if (!Synchronize([&] {
            editor = m_target.isSharedEditor();
            user = m_target.chosenUser();
        }))
        return false;
    // When flUserDiagram is set, the state's user name is used. Otherwise only a shared editor
    // keeps the chosen user, and everyone else asks for the station's common file.
    if (m_state.flUserDiagram.load() != 0)
        user = m_state.userName ? m_state.userName() : QString();
    else if (!editor)
        user = QString();
    RequestName = diagramFileName(Station, user);
    if (RequestName.isEmpty()) {
        // The user's name comes from the server's list and becomes a file name here.
        logLine(LOG_ERROR,
                QStringLiteral("TFormLoad::Execute refused diagram name for user [") + user + QStringLiteral("]"));
        ask(QStringLiteral("Недопустимое имя файла схемы ЗС для пользователя '") + user +
                QStringLiteral("'.\rЗагрузка отменена."),
            MB_OK, MsgIcon::Warning);
        return false;
    }
    FileName = QDir(m_state.equipmentFolder()).filePath(RequestName);
    return true;
}

void TFormLoad::sendRequest()
{
    TransportState &state = *m_state.transport;
    const Control request = makeDiagramFileRequest(state, m_current, Station);
    // The wait counts from before the request can go out.
    m_sentAt = loadNowMs();
    {
        std::lock_guard<std::mutex> guard(state.csToWrite);
        state.ToWriteQueue.push_back(request);
        state.AwaitList.push_back(request);
    }
    state.requestQueued();
    SendPending = false;
    logLine(LOG_COMMAND, QStringLiteral("TFormLoad::Execute GET_FILE ") + m_current);
    QString caption;
    // The diagram file resets the counter, so the pictures are captioned 1, 2, … after it.
    if (m_current.contains(QLatin1String(".ini"), Qt::CaseInsensitive)) {
        m_pictureCounter = 0;
        caption = QStringLiteral("Запрос файла описания ЗС");
    } else {
        caption = QStringLiteral("Запрос файла описания объекта %1").arg(++m_pictureCounter);
    }
    Synchronize([&] { m_target.showProgress(caption, kAnswerTimeoutS); });
}

bool TFormLoad::transfer()
{
    // Step 0 is the diagram file, and step k ≥ 1 is NeededFiles[k-1]. With two pictures, steps 0,
    // 1 and 2 are requested; step 3 finds no name and returns true.
    m_step = -1;
    for (;;) {
        // Only a positive value moves to the next file; -2 (cancel after a timeout) is checked
        // further down.
        if (NextStep.exchange(0) > 0) {
            ++m_step;
            SendPending = false;
            m_outstanding = false;
        }
        if (const int32_t error = AnswerError.exchange(0); error != 0 && !stopping())
            AskOnLoadError();
        if (stopping())
            return false;
        if (!m_outstanding) {
            QString name;
            if (m_step == 0) {
                name = RequestName;
            } else {
                // The file is scanned once, on the first step after it has arrived, so the
                // pictures it names are known.
                if (!m_scanned) {
                    m_scannedStamp = fileStamp(FileName);
                    if (m_scannedStamp.isEmpty() || !m_scannedText.load(FileName)) {
                        ask(QStringLiteral("Для запрашиваемой ЗС не найден файл конфигурации:\r") + FileName, MB_OK,
                            MsgIcon::Warning);
                        return false;
                    }
                    // Refused before any of its pictures is asked for.
                    if (refuseTooBig(m_scannedText.objectSections(m_scannedText.base().Count).size()))
                        return false;
                    NeededFiles = m_scannedText.neededPictures(&m_maxImg, &m_stop);
                    for (const QString &f : std::as_const(NeededFiles))
                        logLine(LOG_ERROR, QStringLiteral("TFormLoad::Execute NEED FILE ") + f);
                    m_scanned = true;
                }
                if (m_step >= 1 && NeededFiles.size() >= m_step)
                    name = NeededFiles.at(m_step - 1);
            }
            if (name.isEmpty())
                return true;
            m_current = name;
            SendPending = true;
            m_outstanding = true;
            // A closed socket still gets the whole wait before the question.
            m_sentAt = loadNowMs();
            m_lastStep = m_sentAt;
        }
        if (SendPending && !stopping() && connected())
            sendRequest();
        if (loadNowMs() - m_sentAt > int64_t(kAnswerTimeoutS) * 1000) {
            // An answer that came in meanwhile is taken on the next pass instead of asking about a
            // timeout.
            if (NextStep.load() != 0 || AnswerError.load() != 0)
                continue; // the answer came meanwhile
            AskOnTimeout();
            // Cancel after a timeout ends the requests but still lets readFile read what is there.
            if (NextStep.load() == -2)
                return true;
            continue;
        }
        waitAnswer();
        // The progress bar steps about once a second.
        if (loadNowMs() - m_lastStep >= 1000) {
            m_lastStep = loadNowMs();
            Synchronize([&] { m_target.stepProgress(); });
        }
    }
}

void TFormLoad::AskOnTimeout()
{
    if (stopping())
        return;
    const int answer =
        ask(QStringLiteral("Таймаут загрузки файла '") + m_current + QStringLiteral("'") + loadQuestionTail(),
            MB_YESNOCANCEL, MsgIcon::Question);
    // Yes resends the same file with a fresh wait. No moves to the next file. Cancel sets -2,
    // which transfer treats as done.
    if (answer == IDYES) {
        SendPending = true;
        m_sentAt = loadNowMs();
    } else if (answer == IDNO) {
        setNextStep(1);
    } else {
        setNextStep(-2);
    }
}

void TFormLoad::AskOnLoadError()
{
    const int answer =
        ask(QStringLiteral("Ошибка загрузки файла '") + m_current + QStringLiteral("'") + loadQuestionTail(),
            MB_YESNOCANCEL, MsgIcon::Question);
    if (answer == IDYES) {
        SendPending = true;
        m_sentAt = loadNowMs();
    } else if (answer == IDNO) {
        setNextStep(1);
    } else {
        // Cancel after an error stops the whole thread, so transfer returns false and nothing is
        // read.
        stop();
    }
}

void TFormLoad::readFile()
{
    if (!QFileInfo::exists(FileName)) {
        ask(QStringLiteral("Для запрашиваемой ЗС не найден файл конфигурации:\r") + FileName, MB_OK, MsgIcon::Warning);
        return;
    }
    // The old controls go before the file is read; a window that is gone or a stopped thread ends
    // the read here.
    if (!Synchronize([&] { m_target.DeleteControls(); }))
        return;
    DiagramText ini;
    int32_t maxImg = 0;
    // Reused only when the scan's stamp matches now. Otherwise the file is read again and its
    // pictures are counted afresh for maxImg.
    if (m_scanned && !m_scannedStamp.isEmpty() && fileStamp(FileName) == m_scannedStamp) {
        // Read once already for its pictures, and unchanged since.
        ini = std::move(m_scannedText);
        maxImg = m_maxImg;
    } else {
        if (!ini.load(FileName)) {
            ask(QStringLiteral("Ошибка открытия файла конфигурации запрашиваемой ЗС\r") + FileName, MB_OK,
                MsgIcon::Warning);
            return;
        }
        ini.neededPictures(&maxImg, &m_stop);
    }
    m_scannedText = DiagramText();
    const DiagramBase base = ini.base();
    int32_t width = base.Width;
    int32_t height = base.Height;
    const QList<int32_t> sections = ini.objectSections(base.Count);
    // Checked again, because a file read again may differ from the one scanned.
    if (refuseTooBig(sections.size()))
        return;
    // Made on the window's thread, where the objects are made; let go of when this ends, after
    // the last batch.
    HeapRoom room;
    if (!Synchronize([&] {
            if (base.hasColor)
                m_target.applyBaseColour(base.Color);
            m_target.showProgress(QStringLiteral("Загрузка объектов"), int(sections.size()));
            m_target.holdObjectPaint(true);
            room = HeapRoom(std::size_t(sections.size()) * kObjectBytes);
        }))
        return;

    // The window makes one batch's objects while the next waits in its queue and this thread
    // reads the one after: the window goes from batch to batch without waiting for this thread.
    std::vector<DiagramSection> batch;
    std::deque<std::shared_ptr<DiagramSyncCall>> pending;
    int32_t zOrder = 0;
    // The objects with a control by kind and bounds: a twin is looked for among those alone, not
    // in the whole list for every object (a diagram of thousands of objects). Kept from batch to
    // batch while the list holds what this load put in it.
    const auto place = [](const EQUIP_CONTROL &o) {
        return qHashMulti(0, o.Type, o.props.X, o.props.Y, o.props.W, o.props.H);
    };
    QMultiHash<size_t, const EQUIP_CONTROL *> placed;
    std::size_t indexed = 0;
    auto flush = [&] {
        // At most two batches are outstanding, one being made and one queued. The oldest is waited
        // for before another is queued.
        while (pending.size() >= 2)
            if (!finishWindowCall(takeFirst(pending)))
                return false;
        // The batch moves into a shared vector the closure owns; clear leaves the moved-from
        // vector empty for the next batch.
        auto making = std::make_shared<std::vector<DiagramSection>>(std::move(batch));
        batch.clear();
        // Captures locals by reference; this holds only because waitMaking and the final loop wait
        // for every started call before readFile returns.
        auto call = startWindowCall([&, making] {
            // A batch still queued when the load is stopped makes nothing.
            if (stopping())
                return;
            ControlList &objects = m_target.objects();
            m_target.makingObjects(true);
            int steps = 0;
            // The index is rebuilt when the list's size differs from what this load last left in
            // it.
            if (indexed != objects.size()) {
                placed.clear();
                for (const EQUIP_CONTROL &o : objects)
                    if (o.ObjControl)
                        placed.insert(place(o), &o);
            }
            for (DiagramSection &d : *making) {
                if (m_state.model)
                    resolveBindings(d, *m_state.model, Station);
                const EQUIP_CONTROL *twin = nullptr;
                // Looks only among records with the same kind-and-bounds hash; a duplicate is
                // logged against its twin with the lowest ZOrder and skipped.
                for (auto it = placed.constFind(place(d.item)); it != placed.cend() && it.key() == place(d.item); ++it)
                    if (sameObject(**it, d.item) && (!twin || (*it)->ZOrder < twin->ZOrder))
                        twin = *it;
                if (twin) {
                    logLine(LOG_ERROR, QStringLiteral("TfrmPT::LoadFromFile double[%1] of objetc[%2]")
                                           .arg(d.item.ZOrder)
                                           .arg(twin->ZOrder));
                    continue;
                }
                // The diagram grows to the right and bottom edges of each created control. The sum
                // is taken in 64 bits and clamped: X = INT32_MAX - 5 with W = 10 gives INT32_MAX,
                // and a negative edge gives 0.
                if (hasControlKind(d.item.Type) && m_target.createControl(d.item)) {
                    const ControlProps &p = d.item.props;
                    width = int32_t(std::clamp<int64_t>(std::max<int64_t>(width, int64_t(p.X) + p.W), 0, INT32_MAX));
                    height = int32_t(std::clamp<int64_t>(std::max<int64_t>(height, int64_t(p.Y) + p.H), 0, INT32_MAX));
                }
                // A record without a control is kept in the list but is not indexed for twins.
                objects.push_back(std::move(d.item));
                if (objects.back().ObjControl)
                    placed.insert(place(objects.back()), &objects.back());
                ++steps;
            }
            indexed = objects.size();
            m_target.makingObjects(false);
            m_target.stepProgress(steps);
        });
        if (!call)
            return false;
        pending.push_back(std::move(call));
        return true;
    };
    // Whatever way this ends, the batches the window may be making are waited for first.
    const auto waitMaking = qScopeGuard([&] {
        for (const auto &call : pending)
            finishWindowCall(call);
    });
    for (int32_t i : sections) {
        if (stopping())
            return;
        // zOrder is the position among the sections that exist, from 0, not the section number.
        batch.push_back(ini.section(i, zOrder++));
        if (int(batch.size()) >= kBatch && !flush())
            return;
    }
    if (!batch.empty() && !flush())
        return;
    // Let go of the file's text while the window makes the last batch.
    ini = DiagramText();
    // Waited for oldest first; a call dropped because the load stopped ends the read without the
    // final step.
    while (!pending.empty())
        if (!finishWindowCall(takeFirst(pending)))
            return;
    Synchronize([&] {
        // std::list::sort is stable, so records with equal ZOrder keep their order.
        m_target.objects().sort([](const EQUIP_CONTROL &a, const EQUIP_CONTROL &b) { return a.ZOrder < b.ZOrder; });
        m_target.holdObjectPaint(false);
        m_target.ApplyDiagramSize(width, height);
        // Takes the highest of the current value, this read's count and the scan's count.
        m_state.MaxImg = std::max({m_state.MaxImg, maxImg, m_maxImg});
        m_target.diagramLoaded(Station, true);
    });
}

bool TFormLoad::refuseTooBig(qsizetype count)
{
    // Exactly kMaxObjects objects are still loaded.
    if (count <= kMaxObjects)
        return false;
    // What the window held before is not this station's diagram any more.
    Synchronize([&] {
        if (!m_target.objects().empty())
            m_target.DeleteControls();
        m_target.diagramLoaded(Station, false);
    });
    logLine(LOG_ERROR, QStringLiteral("TFormLoad::Execute refused diagram %1: %2 objects, at most %3")
                           .arg(FileName)
                           .arg(count)
                           .arg(kMaxObjects));
    ask(tooManyObjects(count) + QStringLiteral("\rСхема не загружена:\r") + FileName, MB_OK, MsgIcon::Warning);
    return true;
}

QString TFormLoad::tooManyObjects(qsizetype count)
{
    return QStringLiteral("В схеме ЗС слишком много объектов: %1 (допустимо не более %2).").arg(count).arg(kMaxObjects);
}

void TFormLoad::FinishLoad()
{
    // Runs on every path out of Execute; it does nothing when the window is gone or the thread has
    // stopped.
    Synchronize([&] {
        m_target.holdObjectPaint(false);
        m_target.hideProgress();
        m_target.setFileBusy(false);
    });
    // The window forgets this thread on the message; a window gone meanwhile needs nothing.
    PostMessage(m_window, WM_FORM_LOADED, 0, token());
}

} // namespace duve
