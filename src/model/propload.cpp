/*
 * Loads the equipment type descriptions on a worker thread and hands every access to the model and
 * the UI to the GUI thread through Synchronize. Execute chooses by the shared LoadState. Below 1,
 * firstRun creates the network root and station types in the type tree. Otherwise secondRun
 * requests the description files from the station and advances the state to 3, then reads every
 * type file, rebuilds the objects' value cells and advances it to 7. A stage is skipped when
 * LoadState shows it already done, so a run restarted after a lost connection goes on from there.
 * Answers arrive through setAnswerState, which wakes the wait in requestFiles, and the end is
 * posted to the main window as WM_PROPLOAD_END.
 */
#include "model/propload.h"

#include "model/objtypes.h"
#include "model/typefile.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "transport/messages.h"

#include <QCoreApplication>
#include <QThread>
#include <exception>
#include <memory>
#include <vector>

namespace duve {

namespace {

// what() is decoded with the local 8-bit encoding.
QString errorText(const std::exception &e)
{
    return QString::fromLocal8Bit(e.what());
}

// One queued call on the GUI thread. The waiting worker may give it up (stop); once the GUI thread
// has begun running it, the worker waits for its end so the captured references stay valid.
struct SyncCall
{
    // Guards all three flags. running and finished are set by the GUI thread, and cancelled by the
    // worker only while running is false, so the call either runs fully or not at all.
    std::mutex lock;
    std::condition_variable done;
    bool running = false;
    bool finished = false;
    bool cancelled = false;
};

} // namespace

// Command 30 with a fresh request id and the current session. The file name fills the bytes from
// kParams up to kRequesterKind, and this loader's requester kind is written after them.
Control makeTypeFileRequest(TransportState &state, int32_t typeNum)
{
    Control c = Control::make(30, state.nextRequestId(), state.SessionID.load());
    c.setText(Control::kParams, Control::kRequesterKind - Control::kParams, typeFileName(typeNum));
    c.setI32At(Control::kRequesterKind, TPropertyLoadThread::kRequesterKind);
    return c;
}

TPropertyLoadThread::TPropertyLoadThread(Link link, bool suspended) : m_link(std::move(link))
{
    // A suspended loader starts its thread only when Resume is called.
    if (!suspended)
        Resume();
}

TPropertyLoadThread::~TPropertyLoadThread()
{
    // Stop first, so the worker leaves its waits; join is skipped when the destructor runs on the
    // worker itself.
    stop();
    join();
}

void TPropertyLoadThread::Resume()
{
    // exchange lets only the first Resume start a thread.
    if (m_started.exchange(true))
        return;
    m_thread = std::thread([this] { Execute(); });
}

void TPropertyLoadThread::stop()
{
    {
        // The flag is set under the wait lock, so a waiter between its check and its wait cannot
        // miss the notification.
        std::lock_guard<std::mutex> guard(m_waitLock);
        m_stop = true;
    }
    m_wake.notify_all();
}

void TPropertyLoadThread::join()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void TPropertyLoadThread::setAnswerState(int32_t value)
{
    {
        // Set under the same lock the wait in requestFiles holds when it reads the state, then
        // every waiter is woken.
        std::lock_guard<std::mutex> guard(m_waitLock);
        AnswerState = value;
    }
    m_wake.notify_all();
}

bool TPropertyLoadThread::connected() const
{
    return m_link.state && m_link.state->flConnected.load();
}

bool TPropertyLoadThread::Synchronize(const std::function<void()> &fn)
{
    // Gives false without running fn when there is no GUI object or a stop is requested. On the
    // GUI thread itself fn runs inline.
    QObject *gui = m_link.gui.data();
    if (!gui || stopping())
        return false;
    if (QThread::currentThread() == gui->thread()) {
        fn();
        return true;
    }
    // Shared ownership lets the queued lambda outlive this wait when the worker gives up.
    auto call = std::make_shared<SyncCall>();
    QMetaObject::invokeMethod(
        gui,
        [call, &fn] {
            {
                std::lock_guard<std::mutex> guard(call->lock);
                if (call->cancelled)
                    return;
                call->running = true;
            }
            try {
                fn();
            } catch (...) {
                // Reported by fn itself where it matters; the worker must not wait for ever.
            }
            {
                std::lock_guard<std::mutex> guard(call->lock);
                call->finished = true;
            }
            call->done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(call->lock);
    for (;;) {
        // The 20 ms wait lets a stop request be noticed while the GUI thread has not yet taken the
        // call.
        if (call->done.wait_for(lock, std::chrono::milliseconds(20), [&] { return call->finished; }))
            return true;
        // The call is dropped only before it starts; once running, fn and the caller's captured
        // references are in use, so the worker keeps waiting until it ends.
        if (stopping() && !call->running) {
            call->cancelled = true;
            return false;
        }
    }
}

int TPropertyLoadThread::ShowLoadError(const QString &text, int buttons)
{
    // IDCANCEL is also the answer when the box could not be shown.
    int answer = IDCANCEL;
    MsgRequest r;
    r.text = text;
    r.caption = msgText(MsgId::sAtten);
    r.buttons = buttons;
    // The question icon is used only for the three-button retry prompt.
    r.icon = buttons == MB_YESNOCANCEL ? MsgIcon::Question : MsgIcon::Warning;
    r.topMost = true;
    if (!Synchronize([&] { answer = MessageBoxSeam::show(r); }))
        return IDCANCEL;
    return answer;
}

void TPropertyLoadThread::addStep(const QString &text, int total)
{
    if (!m_link.steps)
        return;
    Synchronize([&] {
        m_link.steps->showIfHidden();
        m_link.steps->AddLoadingStep(text, total);
    });
}

void TPropertyLoadThread::endStep(int result)
{
    if (m_link.steps)
        Synchronize([&] { m_link.steps->EndLoadingStep(result); });
}

void TPropertyLoadThread::postEnd(int error)
{
    // wParam carries the error, 1 or 0, and lParam the current ResumeFlag.
    PostMessage(m_link.mainWindow, WM_PROPLOAD_END, error, ResumeFlag.load());
}

void TPropertyLoadThread::Execute()
{
    // Any exception escaping a run is reported to the main window as error 1.
    try {
        if (m_link.LoadState->load() < 1) {
            firstRun();
        } else if (!secondRun()) {
            // Ended early (connection lost or stopped): no message; the disconnect handling
            // releases the loader.
        }
    } catch (const std::exception &) {
        postEnd(1);
    } catch (...) {
        postEnd(1);
    }
    m_finished = true;
}

void TPropertyLoadThread::firstRun()
{
    addStep(QStringLiteral("Загрузка списка типов..."));
    QString failure;
    const bool ran = Synchronize([&] {
        try {
            NetworkModel &model = *m_link.model;
            // Puts the type under every tree node of its parent type, storing the last node in its
            // first Parents entry. With no placed parent node it goes to the top level, -1. Both
            // types made here have exactly one Parents entry.
            auto place = [&](const ObjectTypePtr &type) {
                ParentType &own = type->Parents->front();
                const QString text = QStringLiteral("%1 [%2]").arg(type->Name).arg(type->TypeNum);
                const ObjectTypePtr parent = model.FindType(own.parentType);
                bool placed = false;
                if (parent && parent->Parents) {
                    for (const ParentType &p : *parent->Parents) {
                        if (p.node < 0)
                            continue;
                        own.node = model.typeTree.add(p.node, text, type->TypeNum);
                        placed = true;
                    }
                }
                if (!placed)
                    own.node = model.typeTree.add(-1, text, type->TypeNum);
                if (TypeTreeNode *n = model.typeTree.node(own.node))
                    n->imageIndex = type->ImageIndex;
            };
            // A restart after a lost first run finds them made already.
            if (!model.FindType(TYPE_NETWORK)) {
                ObjectType root;
                root.TypeNum = TYPE_NETWORK;
                root.TypeLevel = 0;
                root.ImageIndex = 0;
                root.Name = m_link.treeCaption.isEmpty() ? QStringLiteral("Сеть ЗС") : m_link.treeCaption;
                root.Parents = ParentList{ParentType{0, -1, -1}};
                ObjectTypePtr t = model.addType(std::move(root));
                place(t);
                // Group objects are created only if the new root type has none yet.
                if (!t->hasObjects())
                    model.CreateGroupObjects(*t);
            }
            if (!model.FindType(0)) {
                ObjectType station;
                station.TypeNum = 0;
                station.TypeLevel = 1;
                station.ImageIndex = 7;
                station.Name = QStringLiteral("Земная станция");
                station.Parents = ParentList{ParentType{0, TYPE_NETWORK, -1}};
                // The station type carries one alarm, event 99 with sound 0.
                TypeAlarm silent;
                silent.sound = 0;
                silent.typeNum = 0;
                silent.event = 99;
                silent.name = QStringLiteral("ЗС не отвечает на запросы");
                station.Alarms = AlarmList{silent};
                place(model.addType(std::move(station)));
            }
        } catch (const std::exception &e) {
            failure = errorText(e);
        }
    });
    // If the call never ran, the step stays open and LoadState unchanged, so the next run repeats
    // this stage.
    if (!ran)
        return;
    if (!failure.isNull()) {
        endStep(-1);
        ShowLoadError(QStringLiteral("Ошибка загрузки списка типов объектов: ") + failure, MB_OK);
        // After this error the application is closed through the GUI thread, when a closer is
        // given.
        if (m_link.closeApplication)
            Synchronize(m_link.closeApplication);
        return;
    }
    endStep(0);
    m_link.LoadState->store(7);
    // The end is reported only while connected.
    if (connected())
        postEnd(0);
}

bool TPropertyLoadThread::secondRun()
{
    // False when the connection is gone, a stop was requested or a stage failed; LoadState never
    // moves past a failed stage.
    if (!connected())
        return false;
    if (m_link.steps)
        Synchronize([&] { m_link.steps->showIfHidden(); });
    if (m_link.LoadState->load() < 3) {
        if (!requestFiles())
            return false;
        m_link.LoadState->store(3);
    }
    if (m_link.LoadState->load() < 7) {
        if (!connected())
            return false;
        if (!readFiles())
            return false;
        m_link.LoadState->store(7);
    }
    if (m_link.steps)
        Synchronize([&] { m_link.steps->showIfHidden(); });
    if (stopping())
        return false;
    if (connected())
        postEnd(0);
    return true;
}

void TPropertyLoadThread::sendFileRequest(int32_t typeNum)
{
    TransportState &state = *m_link.state;
    // The request's row comes first: its answer ends the last row, which must be this one and not
    // the row before it, however quickly the answer comes.
    LoadText = QStringLiteral("Запрос файла ") + typeFileName(typeNum);
    addStep(LoadText);
    const Control request = makeTypeFileRequest(state, typeNum);
    // Reset before the request can go out: a quick answer must not be overwritten and lost.
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        AnswerState = 0;
        m_sentAt = Clock::current()->ticksMs();
    }
    {
        // The request enters the write queue and the await list under one lock, and requestQueued
        // is called after the lock is released.
        std::lock_guard<std::mutex> guard(state.csToWrite);
        state.ToWriteQueue.push_back(request);
        state.AwaitList.push_back(request);
    }
    state.requestQueued();
}

bool TPropertyLoadThread::requestFiles()
{
    struct Wanted
    {
        int32_t number;
        QString name;
    };
    std::vector<Wanted> wanted;
    // Types with a number between 0 and TYPE_NETWORK, both excluded, and with objects. Their
    // number and name are copied, so the loop below needs no GUI access.
    if (!Synchronize([&] {
            for (const ObjectTypePtr &t : m_link.model->ObjectTypeList)
                if (t->TypeNum > 0 && t->TypeNum < TYPE_NETWORK && t->hasObjects())
                    wanted.push_back({t->TypeNum, t->Name});
        }))
        return false;

    for (const Wanted &type : wanted) {
        // Once RunFlag drops to 0 through Cancel, the remaining files are skipped and the stage
        // still counts as done.
        if (RunFlag.load() <= 0)
            break;
        if (!connected() || stopping())
            return false;
        try {
            const QString file = typeFileName(type.number);
            sendFileRequest(type.number);
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(m_waitLock);
                    if (m_stop || !connected())
                        return false;
                    const int32_t answer = AnswerState.load();
                    // A positive state means the file was answered.
                    if (answer > 0)
                        break;
                    // A pending request is waited for at most pollMs at a time, so the timeout and
                    // the connection are checked even without a notification.
                    if (answer == 0 && Clock::current()->ticksMs() - m_sentAt <= kFileTimeoutMs) {
                        m_wake.wait_for(lock, std::chrono::milliseconds(m_link.pollMs));
                        continue;
                    }
                }
                if (!connected())
                    return false;
                // A state of 0 or more here means the time ran out; a negative one means the
                // station answered with an error.
                LoadText = (AnswerState.load() >= 0 ? QStringLiteral("Таймаут выполнения запроса ")
                                                    : QStringLiteral("Ошибка выполнения запроса")) +
                           QStringLiteral(" файла описания ") + file +
                           QStringLiteral("\r\rПовторить запрос файла?\rДа - повторяем запрос\r"
                                          "Нет - запрашиваем следующий\rОтмена - пропускаем удаленную загрузку файлов");
                const int answer = ShowLoadError(LoadText, MB_YESNOCANCEL);
                if (stopping())
                    return false;
                // Yes sets -1, which resends the request; No sets 1 and moves on to the next type;
                // Cancel also sets RunFlag to 0, ending the loop after this type.
                if (answer == IDYES) {
                    setAnswerState(-1);
                } else if (answer == IDNO) {
                    setAnswerState(1);
                } else {
                    setAnswerState(1);
                    RunFlag = 0;
                }
                const int32_t state = AnswerState.load();
                if (state == 0) {
                    std::lock_guard<std::mutex> guard(m_waitLock);
                    m_sentAt = Clock::current()->ticksMs();
                }
                if (state > 0)
                    break;
                // The resend resets AnswerState to 0 and restarts the timer.
                if (state < 0)
                    sendFileRequest(type.number);
            }
        } catch (const std::exception &e) {
            const QString text = QStringLiteral("Ошибка загрузки типа [%1:%2]\r").arg(type.number).arg(type.name) +
                                 errorText(e) + QStringLiteral("\rПродолжить загрузку данных?");
            // No closes the application and fails the stage; Yes goes on to the next type.
            if (ShowLoadError(text, MB_YESNO) == IDNO) {
                if (m_link.closeApplication)
                    Synchronize(m_link.closeApplication);
                return false;
            }
        }
    }
    return true;
}

bool TPropertyLoadThread::readFiles()
{
    std::vector<int32_t> numbers;
    // Only the type numbers are copied. Each type is then read in its own GUI call, so a stop is
    // checked between types and the GUI thread stays free in between.
    if (!Synchronize([&] {
            for (const ObjectTypePtr &t : m_link.model->ObjectTypeList)
                if (t->TypeNum >= 0)
                    numbers.push_back(t->TypeNum);
        }))
        return false;
    for (int32_t number : numbers) {
        if (stopping())
            return false;
        QString failure;
        QString name;
        const bool ran = Synchronize([&] {
            NetworkModel &model = *m_link.model;
            const ObjectTypePtr type = model.FindType(number);
            // A type removed in the meantime is skipped without error.
            if (!type)
                return;
            name = type->Name;
            try {
                if (m_link.steps)
                    m_link.steps->AddLoadingStep(
                        QStringLiteral("Типовое описание [%1:%2]...").arg(number).arg(type->Name), 0);
                ReadTypeFile(model, *type);
                // Cells are rebuilt for every object only after the file has filled the type's
                // parameter list.
                if (type->Params && type->hasObjects()) {
                    for (const EquipObjectPtr &o : *type->Objects)
                        CreateParamValues(model, *o, *type);
                }
                if (m_link.steps) {
                    m_link.steps->EndLoadingStep(0);
                    m_link.steps->showIfHidden();
                }
                // The network type gets its group objects here if its file left it with none.
                if (number == TYPE_NETWORK && !type->hasObjects())
                    model.CreateGroupObjects(*type);
            } catch (const std::exception &e) {
                failure = errorText(e);
            }
        });
        if (!ran)
            return false;
        if (!failure.isNull()) {
            const QString text = QStringLiteral("Ошибка чтения типа [%1:%2]\r").arg(number).arg(name) + failure +
                                 QStringLiteral("\rПродолжить загрузку данных?");
            if (ShowLoadError(text, MB_YESNO) == IDNO) {
                if (m_link.closeApplication)
                    Synchronize(m_link.closeApplication);
                return false;
            }
        }
    }
    return true;
}

} // namespace duve
