#pragma once
// Satellite links and control scripts from the server: the link table answer (27) merged into the
// link list, the answers of link creation and removal (28, 29), the station script lists (35) and
// script runs (36).
//
// A link names its two modems by station, type and number and resolves them in the network model
// when it needs them, so a modem removed by a later configuration leaves nothing dangling. Windows
// and lists that refer to a link keep its key, not its address.

#include "main/dispatch.h"
#include "model/objtypes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace duve {

constexpr int32_t GET_LINES_TABLE = 27;
constexpr int32_t ADD_LINE = 28;
constexpr int32_t DEL_LINE = 29;
constexpr int32_t GET_SCRIPTS_LIST = 35;
constexpr int32_t RUN_SCRIPT = 36;

constexpr int kChannelWireSize = 88;
constexpr int kChannelNoteBytes = 64;
constexpr int kScriptWireSize = 36;
constexpr int kScriptNameBytes = 32;

// A modem: station, equipment type, object number.
struct ModemKey
{
    int32_t station = 0;
    int32_t type = 0;
    int32_t number = 0;
    bool operator==(const ModemKey &) const = default;
};

// A link is identified by its two modems.
struct ChannelKey
{
    ModemKey master;
    ModemKey slave;
    bool operator==(const ChannelKey &) const = default;
};

// One entry of the link table answer.
struct ChannelWireEntry
{
    int32_t masterNumber = 0;
    int32_t slaveNumber = 0;
    int32_t masterType = 0;
    int32_t slaveType = 0;
    int32_t masterStation = 0;
    int32_t slaveStation = 0;
    QString note;

    // Reads the 88 bytes at p.
    static ChannelWireEntry decode(const uint8_t *p);
    // The 88 bytes (the simulator and tests build answers with it).
    QByteArray encode() const;
};

struct CHANNEL
{
    int32_t MasterSttn = 0;
    int32_t MasterTypeEQ = 0;
    int32_t MasterNumEQ = 0;
    int32_t SlaveSttn = 0;
    int32_t SlaveTypeEQ = 0;
    int32_t SlaveNumEQ = 0;
    int32_t MasterLevel = 0; // the window link's master: 0 a station (or none), 1 equipment
    int32_t Number = 0;      // order key: station node index * 100 + link node index
    int32_t Id = 0;          // the link's identity for its strips; given by ChannelList::add, never reused
    int32_t FromServer = 0;  // 1 for a link of the server's link table
    // A link defined in the satellite-link window: its chosen master (a station is {0, 0, its
    // number}); all zeros when it has none. The server's links name their master modem above.
    ModemKey ChosenMaster;
    // The device a server link was resolved by (its master modem); zeros for window links.
    ModemKey KeyDevice;
    int32_t ChartsMade = 0; // 1 once the chart form built the link's strips
    int32_t Confirmed = 0;  // 1 when the answer being merged confirmed or added the link
    int32_t ChartCount = 0; // chart entries of the link
    // The presentation, owned by the satellite-link window; empty until it builds them.
    QPointer<QObject> GroupPnl;
    QPointer<QObject> HeaderPnl;
    QPointer<QObject> AuxCtl;
    int LinkNode = -1; // network tree node ids
    int SttnNode = -1;
    QString Note;

    ModemKey masterKey() const { return {MasterSttn, MasterTypeEQ, MasterNumEQ}; }
    ModemKey slaveKey() const { return {SlaveSttn, SlaveTypeEQ, SlaveNumEQ}; }
    ChannelKey key() const { return {masterKey(), slaveKey()}; }
    bool uses(const ModemKey &modem) const { return masterKey() == modem || slaveKey() == modem; }
    bool hasChosenMaster() const { return ChosenMaster.number != 0; }
    // The master object: a server link's master modem, else the window link's chosen master.
    ModemKey masterObjectKey() const { return FromServer ? masterKey() : ChosenMaster; }

    // MasterMdm and SlaveMdm: the modem objects, null when the model has no such object now.
    EquipObjectPtr MasterMdm(const NetworkModel &model) const;
    EquipObjectPtr SlaveMdm(const NetworkModel &model) const;
};

// The modem object of a key: the first of its type with that station and number, or null.
EquipObjectPtr findModem(const NetworkModel &model, const ModemKey &key);

// ChannelList: the links in list order. Records stay where they are while listed.
class ChannelList
{
public:
    std::list<CHANNEL> items;

    CHANNEL *find(const ChannelKey &key);
    CHANNEL *byId(int32_t id);
    // Appends the link under a new identity and returns the listed record.
    CHANNEL &add(CHANNEL link);
    // The first link whose master or slave modem is this one.
    CHANNEL *findUsing(const ModemKey &modem);
    std::size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }

private:
    int32_t m_lastId = 0;
};

// SameChannelModem: other has a key device, and link's master object (or, without one, its
// slave modem) is that device.
bool SameChannelModem(const CHANNEL &link, const CHANNEL &other);

// _SCRIPT: one control script of a station.
struct _SCRIPT
{
    int32_t station = 0;
    int32_t index = 0; // 1-based position in the station's last answer
    int32_t value = 0;
    QString name;
    QString note;                          // filled by the settings dialog from the script's description file
    std::shared_ptr<ParameterList> params; // likewise
};
using ScriptList = std::vector<_SCRIPT>;

// A script name the server sends is later used as a file name: only a plain name is taken.
bool isPlainScriptName(const QString &name);

// What the answers tell other windows. Every hook may be left unset.
struct LinkHooks
{
    // TMainFrm::DeleteChannelView: the link's charts, tree nodes and panels are freed.
    std::function<void(CHANNEL &link)> DeleteChannelView;
    // TMainFrm::UpdateChannelsView: every link gets its nodes, panels and charts.
    std::function<void()> UpdateChannelsView;
    // TConfigFrm::FillLinkCombos; unset while there is no settings dialog.
    std::function<void()> FillLinkCombos;
    // TIdentifyFrm::EndLoadingStep(1); unset while there is no login window.
    std::function<void()> endLoadingStep;
    // The start-up timer goes to its final phase with its wait count at 0.
    std::function<void()> enterFinalPhase;
    // TConfigFrm::OnLinkCreateAnswer and OnLinkDeleteAnswer (result, time-out flag, the request the
    // answer matched); unset while there is no settings dialog.
    std::function<void(int32_t result, int32_t timedOut, const Control *request)> OnLinkCreateAnswer;
    std::function<void(int32_t result, int32_t timedOut, const Control *request)> OnLinkDeleteAnswer;
    // The settings dialog, for WM_UPDATE_SCRPTS; null while there is none.
    std::function<QPointer<QObject>()> settingsDialog;
};

class LinkReplies
{
public:
    LinkReplies(ReplyDispatcher &dispatcher, NetworkModel &model, QPointer<QObject> mainWindow);
    LinkReplies(const LinkReplies &) = delete;
    LinkReplies &operator=(const LinkReplies &) = delete;

    // Fills the routes of codes 27, 28, 29, 35 and 36.
    void install();

    LinkHooks hooks;
    // The start-up state the link table answer completes; null: not kept.
    std::atomic<int32_t> *LoadState = nullptr;

    // ChannelListPT: the one link list of the program.
    ChannelList ChannelListPT;
    // ScriptListPT: absent until the first script list that holds a script.
    std::optional<ScriptList> ScriptListPT;

    // TMainFrm::ReceiveLinesTable.
    void ReceiveLinesTable(const Reply &reply);
    // TMainFrm::VerifyChannelList: logs every link whose modems are missing from the model.
    void VerifyChannelList();

    // The scripts of one station in their order.
    std::vector<const _SCRIPT *> stationScripts(int32_t station) const;

private:
    void mergeEntries(const Reply &reply, int32_t count);
    void receiveScripts(Reply &reply);
    void runScript(Reply &reply);
    void linkAnswer(const Reply &reply, bool create);
    void answerLog(const QString &text);
    bool post(const QPointer<QObject> &target, int msg, qintptr wParam, qintptr lParam, const QString &failure,
              int category);

    ReplyDispatcher &m_dispatcher;
    NetworkModel &m_model;
    QPointer<QObject> m_mainWindow;
};

} // namespace duve
