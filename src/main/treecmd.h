#pragma once
// The network tree's commands without widgets: renaming, what the popup menu offers for a node,
// moving and sorting nodes, the dial-up channel, the station phone, the server restart and the
// station configuration transfers. The tree window's menu (model/ui/treemenu) calls these.

#include "main/getname.h"
#include "main/links.h"
#include "main/settings.h"
#include "main/smallreplies.h"
#include "model/nettree.h"
#include "model/objnames.h"
#include "model/objtypes.h"
#include "transport/queue.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace duve {

class Log;

constexpr int32_t PUT_EQU_FILES_TO_ZS = 31;
constexpr int32_t PUT_BASE_TO_ZS = 32;
constexpr int32_t GET_BASE_FROM_ZS = 34;
constexpr int32_t SERVER_RESTART = 41;
constexpr int32_t REDUND_CREATE = 50;
constexpr int32_t REDUND_CLOSE = 51;
constexpr int32_t PUT_PHONE = 52;

// Wire fields: the name of PUT_NAME at 24 (39 bytes and the zero), the phone of PUT_PHONE at 16.
constexpr int kPutNameOffset = 24;
constexpr int kPutNameField = kObjectNameBytes + 1;
constexpr int kPhoneOffset = 16;
constexpr int kPhoneField = Control::kSize - kPhoneOffset;

// Request builders; each makes a fresh record with the next request number and the session.
Control makePutName(TransportState &state, const EquipObject &object);
Control makeStationRequest(TransportState &state, int32_t code, int32_t station);
Control makePutPhone(TransportState &state, int32_t station, const QString &phone);
// The phone text as PUT_PHONE carries it: cut to what its field holds with the zero.
QString boundPhone(const QString &phone);

// The tree images of satellite link nodes: a master station (76) and its links (79 to 85).
bool isLinkImage(int32_t image);

// What the commands need of the program. Every part may be left unset.
struct TreeCmdHost
{
    TransportState *state = nullptr;
    Log *log = nullptr;
    NetworkModel *model = nullptr;
    NetworkTreeModel *tree = nullptr;
    const MainSettings *settings = nullptr;
    NameStore store;
    QueueLink queue;
    ChannelList *channels = nullptr; // ChannelListPT
    // The TCP client thread exists.
    std::function<bool()> clientThreadExists;
    // MsgNamePnl: the last request's text.
    std::function<void(const QString &)> showMsgName;
    // An input box: caption, prompt, default; empty on Cancel.
    std::function<std::optional<QString>(const QString &, const QString &, const QString &)> inputQuery;
    // The other windows that show an object's name take the new one.
    std::function<void(EquipObject &object)> objectRenamed;
    // The satellite link window rebuilds its link list and panels after a move.
    std::function<void()> channelsReordered;
    // The waiting window takes a copy of the request and its label.
    std::function<void(const Control &request, const QString &label)> showWaiting;
    // ToolBtn_BaseUpload is visible (the "ShowGetBase" setting).
    std::function<bool()> baseUploadVisible;
    // The logged-in user, and the rights request for that user.
    std::function<QString()> userName;
    std::function<void()> requestRights;
};

// What a right press prepares in the popup menu. Node tags hold node ids, -1 for none; station
// tags hold station numbers.
struct PopupState
{
    bool open = false;
    bool propertyEnabled = false;
    int propertyTag = -1;
    bool upEnabled = false;
    bool downEnabled = false;
    int moveTag = -1;
    bool toolUpEnabled = false; // the main window's ToolBtn_Up and ToolBtn_Dn
    bool toolDnEnabled = false;
    bool nameVisible = false;
    int nameTag = -1;
    QString nameCurrent;
    bool sortVisible = false;
    int sortTag = -1;
    bool baseVisible = false;
    bool baseEnabled = false;
    bool eqFilesEnabled = false;
    std::optional<int32_t> syncTag; // administrators only
    QString loadFromCaption;        // BaseDownload, EqFilesDownload
    QString loadToCaption;          // BaseUpload, EqFilesUpload
    bool redundVisible = false;
    std::optional<int32_t> redundTag;
    QString phoneCaption;
    bool redundCreateEnabled = false;
    bool redundCloseEnabled = false;
    bool redundSetEnabled = false;
    bool redundUpdateEnabled = false;
    std::optional<int32_t> scriptsTag;
};

enum class SyncItem { BaseDownload, BaseUpload, EqFilesDownload, EqFilesUpload };

class TreeCommands
{
public:
    explicit TreeCommands(TreeCmdHost host);

    TreeCmdHost host;

    // "По имени" checked; otherwise "По индексу".
    bool sortByName = false;
    // RedundChnMenu's tag: the station whose dial-up channel menu was prepared last.
    int32_t RedundChnTag = 0;

    bool isAdministrator() const;
    bool closing() const;

    // Renaming.
    bool NetworkTreeEditing(int node) const;
    // Operator renames (fromOperator) are told to the server; returns the node's new text.
    QString NetworkTreeEdited(int node, const QString &text, bool fromOperator);
    void NameSetMenuClick(int node);

    // The popup menu for the node under a right press.
    PopupState preparePopup(int node);

    // Expanding a node: false refuses. A station without rights asks whether to request them.
    bool NetworkTreeExpanding(int node);

    // Moving and sorting among siblings.
    bool ToUpMenuClick(int node);
    bool ToDownMenuClick(int node);
    // Strict "less than" of two sibling nodes for the checked order.
    bool NetworkTreeCompare(int a, int b) const;
    void SortNameClick(int sortTag);
    void SortIndexClick(int sortTag);
    void sortSiblings(int sortTag);

    // Dial-up channel, phone and server restart; the station is RedundChnTag.
    void RedundCreateMenuClick();
    void RedundCloseMenuClick();
    void RedundUpdateMenuClick();
    void RedundSetMenuClick();
    void RedundChnMenuClick();
    bool GetStationPhoneNumber(int32_t station);
    void ServerRestartMenuClick();

    // Station configuration transfers.
    bool GetBaseFromZs(EquipObject *station);
    bool PutBaseToZs(EquipObject *station);
    bool PutEquFilesToZs(EquipObject *station);
    bool GetEquFilesFromZs(EquipObject *station);
    void BaseDownloadClick(SyncItem item, int32_t station);
    // The station a tool button acts on: the level-1 ancestor of the selected node, when a station.
    EquipObjectPtr toolButtonStation(int selectedNode) const;

private:
    EquipObjectPtr findStation(int32_t number) const;
    EquipObjectPtr lookUpStation(const char *notFound);
    bool ask(const QString &question, int defaultButton = 0) const;
    bool send(Control &request, bool needsSession = false);
    void logLine(int category, const QString &text) const;
    void logFile(int category, const QString &text) const;
    CHANNEL *linkOfNode(int node) const;
    void moveLink(int node, bool up);
    bool transfer(EquipObject *station, int32_t code, const QString &question, const QString &waitText,
                  const char *name);
};

} // namespace duve
