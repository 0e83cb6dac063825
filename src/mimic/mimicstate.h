#pragma once
// What the diagram windows and their threads share with the rest of the program: the transport,
// the model, the working folder, the log, the diagram settings and the one editor window. The main
// window creates it once and fills it; tests make their own.

#include "main/settings.h"
#include "model/objtypes.h"
#include "transport/queue.h"
#include "transport/state.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>

namespace duve {

class AlarmDataList;

// What a live diagram window asks of the main window, the tree and the alarm window; TMainFrm sets
// every one.
struct MimicLiveHooks
{
    // The device's node in the network tree: exists, is the selected one, select it.
    std::function<bool(const EquipObject &)> hasTreeNode;
    std::function<bool(const EquipObject &)> treeSelected;
    std::function<void(const EquipObject &)> selectInTree;
    // TTreeFrm::NetworkTreeChange for the tree's selected node.
    std::function<void()> treeChange;
    // The absolute index of the device's telemetry-chart node, 0 when none; select by index.
    std::function<int(const EquipObject &)> chartNodeIndex;
    std::function<void(int)> selectTreeIndex;
    // Selects the topmost ancestor of the tree's selection.
    std::function<void()> selectTreeRoot;
    // The alarm window takes one filter entry (station, type, number; -1 any).
    std::function<void(int32_t, int32_t, int32_t)> filterAlarms;
    // The main window's builder button is visible.
    std::function<bool()> builderButtonVisible;
    // flActiveHint of the main window (ShowNumbers comes with the settings).
    std::function<bool()> activeHint;
    // The main window's alarm time text.
    std::function<bool(int64_t, QString &)> makeTimeText;
    // An image of the alarm image list.
    std::function<QImage(int)> alarmImage;
};

struct MimicState
{
    TransportState *transport = nullptr;
    NetworkModel *model = nullptr;
    const MainSettings *settings = nullptr; // OwnerDraw, OwnerDrColor; may be null
    QString workFolder;
    // Log line: category bit, text.
    std::function<void(int, const QString &)> log;
    // The client socket is open (requests are queued only then).
    std::function<bool()> connected;
    // The operator's login name.
    std::function<QString()> userName;
    // The server's user list (answer 14), for the editor's user menu.
    std::function<QStringList()> userList;
    // Asks the server for the user list (request 14); the editor of an administrator calls it.
    std::function<void()> requestUserList;
    // The main window's builder button, hidden when the editor goes.
    std::function<void()> hideBuilderButton;

    // The highest picture number of the diagrams; the loader restarts and raises it (window thread).
    int32_t MaxImg = 0;
    // Set by the rights page when the user has rights of his own: the loader then reads the
    // operator's own diagram.
    std::atomic<int32_t> flUserDiagram{0};
    // The shared editor window ("Конструктор"), null while there is none.
    QPointer<QObject> SttnBuilderFrm;
    // The editor's properties palette, null until the editor first shows a station for editing.
    QPointer<QObject> SttnBuilderToolsFrm;
    // Wait between two looks at a file answer; answers wake the threads at once.
    int pollMs = 1000;

    // The live view: the current alarms, the request path of the state requests, MsgNamePnl, and
    // the main window's automatic-fitting setting (read from settings, written here).
    AlarmDataList *alarms = nullptr;
    QueueLink queue;
    std::function<void(const QString &)> showMsgName;
    std::function<void(bool)> setMnemonicScale;
    MimicLiveHooks live;

    QString equipmentFolder() const;
    void logLine(int category, const QString &text) const;
};

} // namespace duve
