// The station diagrams in the main window: the shared state of the diagram windows, the answers to
// their file requests, the station list's effect on them, the builder button and the close.

#include "app/main_frm.h"
#include "main/filereplies.h"
#include "main/netreplies.h"
#include "main/users.h"
#include "mimic/ui/frm_builder.h"
#include "model/ui/tree.h"
#include "model/ui/treemenu.h"
#include "transport/queue.h"
#include "transport/ui/session.h"

#include <QAction>
#include <QToolBar>

namespace duve {

namespace {

TSttnBuilderFrm *mimicWindowOf(const QPointer<QObject> &w)
{
    return dynamic_cast<TSttnBuilderFrm *>(w.data());
}

} // namespace

TSttnBuilderFrm *TMainFrm::builderWindow() const
{
    return mimic ? mimicWindowOf(mimic->SttnBuilderFrm) : nullptr;
}

// The window whose load or save a file answer of the station belongs to: the editor when it shows
// the station, else the station's own window.
TSttnBuilderFrm *TMainFrm::diagramWindowOf(int32_t station, bool saving) const
{
    if (TSttnBuilderFrm *editor = builderWindow()) {
        const EquipObjectPtr shown = editor->sttnPT.lock();
        const bool busy = saving ? editor->FormSavePT != nullptr : editor->FormLoadPT != nullptr;
        if (shown && shown->Number == station && busy)
            return editor;
    }
    if (saving)
        return nullptr;
    if (const ObjectTypePtr stations = model.FindType(0); stations && stations->Objects)
        for (const EquipObjectPtr &s : stations->Objects->withNumber(station))
            if (TSttnBuilderFrm *w = mimicWindowOf(s->clientFrm))
                return w;
    return nullptr;
}

void TMainFrm::createMimic()
{
    mimic = std::make_unique<MimicState>();
    MimicState &m = *mimic;
    m.transport = &m_transport;
    m.model = &model;
    m.settings = &shell.settings;
    m.workFolder = shell.WorkFolder;
    m.log = [this](int category, const QString &text) { m_log->line(category, text); };
    m.connected = [this] { return Session && Session->connectedTest && Session->connectedTest(); };
    m.userName = [this] { return m_transport.userName(); };
    m.userList = [this] { return shell.UserList; };
    m.requestUserList = [this] {
        Control request = newRequest(m_transport, 14);
        m_log->line(LOG_COMMAND, QStringLiteral("Запрос списка пользователей [ID:%1]").arg(request.id()));
        if (!QueueRequest(m_transport, request, queueLink()))
            m_log->line(LOG_ERROR, QStringLiteral("Error USER_TABLE: data not inserted toWrite::queue. "));
    };
    m.hideBuilderButton = [this] {
        if (ToolBtn_Builder)
            ToolBtn_Builder->setVisible(false);
    };

    fileReplies->requesters.diagramLoader = [this](int32_t station, bool received, int32_t result) {
        if (TSttnBuilderFrm *w = diagramWindowOf(station, false))
            w->loaderAnswer(received, result);
    };
    fileReplies->requesters.diagramSaver = [this](int32_t station, int32_t result) {
        TSttnBuilderFrm *w = diagramWindowOf(station, true);
        return w && w->saverAnswer(result);
    };
    userReplies->fillUserListMenu = [this] {
        if (TSttnBuilderFrm *editor = builderWindow())
            editor->FillUserListMenu();
    };
    NetworkHooks &nh = networkReplies->hooks;
    // A station listed again: the map (when it exists, it sets its own half) and the diagram.
    const auto previous = nh.stationRefreshed;
    nh.stationRefreshed = [this, previous](EquipObject &station) {
        if (previous)
            previous(station);
        else
            refreshStationDiagram(station);
    };
    const auto removing = nh.stationRemoving;
    nh.stationRemoving = [this, removing](EquipObject &station) {
        if (TSttnBuilderFrm *w = mimicWindowOf(station.clientFrm)) {
            if (TreeFrm && TreeFrm->currentFrm == w)
                TreeFrm->currentFrm = nullptr;
            w->stopThreads();
            delete w;
            station.clientFrm = nullptr;
        }
        if (removing)
            removing(station);
    };
}

// A station listed again: its diagram window stops its threads and forgets the diagram and station.
void TMainFrm::refreshStationDiagram(EquipObject &station)
{
    if (TSttnBuilderFrm *w = mimicWindowOf(station.clientFrm)) {
        w->stopThreads();
        w->DeleteControls();
        w->sttnPT.reset();
    }
}

void TMainFrm::ToolBtn_BuilderClick()
{
    if (mimic)
        TreeMenu::ToolBtn_BuilderClick(*mimic);
}

void TMainFrm::closeDiagramWindows()
{
    if (!mimic)
        return;
    // The editor closes first: unsaved changes are asked for and a save ends before anything
    // stops, with its upload while the session is registered and connected and its answers are
    // still read, else only written here (and the operator told so at once: nothing can reach a
    // server that is gone, nor one that took the connection back but never answered the
    // registration). Then every window's threads stop and end.
    if (QPointer<TSttnBuilderFrm> editor = builderWindow()) {
        const bool uploads = ReadTimer.isActive() && !m_transport.flClosing.load() && m_transport.flRegistered.load() &&
                             mimic->connected && mimic->connected();
        editor->closeForExit(uploads);
        if (editor)
            editor->stopThreads();
    }
    if (const ObjectTypePtr stations = model.FindType(0); stations && stations->Objects)
        for (const EquipObjectPtr &s : *stations->Objects)
            if (TSttnBuilderFrm *w = mimicWindowOf(s->clientFrm))
                w->stopThreads();
}

void TMainFrm::destroyDiagramEditor()
{
    delete builderWindow();
    // The editor's palette has no owner: it goes with the program's diagrams.
    if (mimic)
        delete mimic->SttnBuilderToolsFrm.data();
}

} // namespace duve
