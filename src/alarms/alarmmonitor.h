#pragma once
// The main window's alarm list handling: the alarm table request and its merge, the added and
// removed events, the move of cleared alarms, the current alarm filter and the alarm status of
// equipment, groups and stations. Runs on the GUI thread only (the dispatcher, the poll and the
// window handlers); the lists are never touched from a worker.
//
// The alarm window, the parameter, mimic, chart and map windows are reached through the hooks
// below; the network tree's images are set here directly.

#include "alarms/alarmlist.h"
#include "main/settings.h"
#include "model/objtypes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <unordered_set>
#include <vector>

namespace duve {

class Log;
class NetworkTreeModel;
class TmiPacketList;
struct CHANNEL;
class ChannelList;
struct TransportState;

struct AlarmHooks
{
    // The alarm window: whether it exists and the target of the ticket messages.
    std::function<QPointer<QObject>()> alarmWindow;
    // The rows of the current or the cleared list changed (the window's models refresh).
    std::function<void()> currentRowsChanged;
    std::function<void()> clearedRowsChanged;
    // CriticalLbl, MagorLbl, MinorLbl, WarningLbl and the alarm window's own four.
    std::function<void(const AlarmSevCount &)> showCounters;
    // The alarm window: its eight value labels hidden when no current row is selected; MaskLbl;
    // AlrmToArhLabel.
    std::function<void()> hideValueLabels;
    std::function<void(int count)> showMaskCount;
    std::function<void(const QString &)> showClearedTitle;

    // Windows told of a status change with WM_ALARM_STATUS: the station diagram editor when it
    // may update, and the parameter windows showing an object (Paramtr_Frm first, then the first
    // of ParamtrFrmList that shows it).
    std::function<QPointer<QObject>()> mimicWindow;
    std::function<QList<QPointer<QObject>>(int station, int type, int number)> paramWindows;
    // Recolouring of an object's live chart titles, of a station's map marker and of a satellite
    // link's panel, each to the status colours of a level.
    std::function<void(const EquipObject &object, int level)> chartStatus;
    std::function<void(const EquipObject &station, int level)> mapMarker;
    std::function<void(const CHANNEL &link, int level)> linkPanel;

    // The request's path: the socket open and a client thread running; the reconnect.
    std::function<bool()> connectionUp;
    std::function<bool()> reconnect;
    // The server's present time (the session number plus the local seconds since registration).
    std::function<int64_t()> serverNow;
    // MakeTimeText of a server time; false when it cannot be rendered.
    std::function<bool(int64_t time, QString &text)> makeTimeText;
};

class AlarmMonitor
{
public:
    AlarmMonitor(TransportState &state, Log &log, NetworkModel &model, MainSettings &settings, AlarmLists &lists);
    AlarmMonitor(const AlarmMonitor &) = delete;
    AlarmMonitor &operator=(const AlarmMonitor &) = delete;

    AlarmHooks hooks;
    // The network tree whose images show the levels; the satellite links; the received-packet list.
    NetworkTreeModel *tree = nullptr;
    ChannelList *ChannelListPT = nullptr;
    TmiPacketList *packets = nullptr;
    // The shell's filters, counters and sound flag; until set, this object's own.
    std::vector<ALARM_FILTR> *AlarmFiltrList = &m_filter;
    std::vector<ALARM_FILTR> *ToArhFiltrList = &m_clearedFilter;
    std::atomic<bool> *flSoundAlarm = &m_soundAlarm;
    std::array<std::atomic<int32_t>, 5> *AlarmCounters = nullptr;

    AlarmLists &lists() { return m_lists; }
    AlarmDataList &AlarmData() { return m_lists.AlarmData; }

    // TMainFrm::GetAlarmTable: queues request 103 when registered.
    void GetAlarmTable();
    // TMainFrm::ReceiveAlarmTable: the whole message.
    void ReceiveAlarmTable(const uint8_t *data, int32_t size);
    // Hands the table's merge to the dispatcher's ticks in shares (units of work left in the
    // tick; true once done). Unset: the whole table is merged at once.
    std::function<void(std::function<bool(int &budget)> work)> continueLater;
    // TMainFrm::AddAlarm and TMainFrm::DelAlarm: the message from its offset 4 on.
    void AddAlarm(const uint8_t *record, int32_t size);
    void DelAlarm(const uint8_t *record, int32_t size);
    // TMainFrm::MoveCurrntAlarm: ends the alarm and appends a copy to AlarmToArhiv.
    void MoveCurrntAlarm(AlarmDataList::iterator it);
    // TMainFrm::FilterAlarmList: re-applies the mask word, the mask list and the view filter.
    void FilterAlarmList();
    // TMainFrm::StatusByAddAlarm and TMainFrm::StatusByDelAlarm. The table's merge raises with
    // its own variant (groups by severity, charts by the object's type, no diagram editor post).
    void StatusByAddAlarm(const ALARM_DATA &alarm, bool fromTable = false);
    void StatusByDelAlarm(const ALARM_DATA &alarm);
    // The severity counters to the shared counters and the labels.
    void publishCounters();

    // A station's or an object's new name goes into the current rows that show it.
    void renameInRows(const EquipObject &object);

    // A refresh of the current view: the rest of a table still being merged is dropped, so that
    // the list shows no rows and the counters 0 until the table asked for next arrives.
    void dropTableMerge() { ++m_tableGeneration; }

    // Empties the current list (a registration while unregistered): counters to 0, the levels the
    // alarms raised brought down.
    void clearCurrent();

    // Ticket messages carry a key into this store, never the address of a list record, which may
    // be gone before the message is handled. The alarm window takes its copy with the key.
    std::optional<ALARM_DATA> takeTicketAlarm(qintptr key);
    std::size_t ticketAlarmsWaiting() const { return m_tickets.size(); }

    // The row builders (current list, cleared list).
    AlarmRow currentRow(const ALARM_DATA &alarm, bool tableRefresh) const;
    AlarmRow clearedRow(const ALARM_DATA &copy, int32_t image) const;
    // The caption of a begin time in the cleared list.
    QString clearedBeginCaption(int64_t time) const;

private:
    // An alarm table being merged over several ticks.
    struct AlarmTablePass
    {
        std::vector<AlarmWireEntry> entries;
        std::size_t next = 0;
        int32_t mask = 0;
        int32_t ticketLevel = 0;
        ObjectTypePtr stationType;
        uint64_t generation = 0; // m_tableGeneration when the table arrived
    };
    bool alarmTableSlice(AlarmTablePass &pass, int &budget);
    void alarmTableEntry(const AlarmTablePass &pass, const AlarmWireEntry &entry);
    void traceFile(const QString &text);
    bool closing() const;
    QString timeText(int64_t time) const;
    QString equipmentText(const ALARM_DATA &alarm, bool tableRefresh) const;
    QString stationText(const ALARM_DATA &alarm) const;
    QString messageText(const ALARM_DATA &alarm) const;
    bool filterLists(const ALARM_DATA &alarm, const std::vector<ALARM_FILTR> &filter) const;
    void postTicket(int msg, const ALARM_DATA &alarm, const char *poster);
    void postStatus(const QPointer<QObject> &target, const ALARM_DATA &alarm, const QString &failure);
    void postParamWindows(const ALARM_DATA &alarm, bool raising);
    void setNodeImage(const EquipObject &object, int32_t offset);
    void paintLink(const EquipObject &object);
    int32_t notWorkingOffset(const EquipObject &object) const;
    void changed();
    EquipObjectPtr stationObject(int32_t station) const;
    // Logs an added event's unknown object the first time it is seen.
    void noteUnknownObject(const AlarmKey &key);

    TransportState &m_state;
    Log &m_log;
    NetworkModel &m_model;
    MainSettings &m_settings;
    AlarmLists &m_lists;
    std::vector<ALARM_FILTR> m_filter;
    std::vector<ALARM_FILTR> m_clearedFilter;
    std::atomic<bool> m_soundAlarm{false};
    std::map<qintptr, ALARM_DATA> m_tickets;
    qintptr m_nextTicket = 1;
    uint64_t m_tableGeneration = 0;
    // Objects whose events were refused as unknown (event 0 in the key), each logged once.
    std::unordered_set<AlarmKey, AlarmKeyHash> m_unknownObjects;
};

// Unknown objects logged one by one; past this many a single line says that logging stopped.
constexpr std::size_t kUnknownObjectsLogged = 10000;

} // namespace duve
