/*
 * Turns the server's alarm data into alarm records, display rows, severity counters and alarm
 * levels on network objects. GetAlarmTable queues a table request. ReceiveAlarmTable decodes the
 * reply and hands its entries to alarmTableSlice and alarmTableEntry, which merge them into
 * m_lists.AlarmData in budgeted shares; AddAlarm and DelAlarm apply single events between tables.
 * Active alarms that end pass through MoveCurrntAlarm into the cleared list AlarmToArhiv, and
 * FilterAlarmList applies the masks and the view filter to every record again. StatusByAddAlarm
 * only raises object levels, while StatusByDelAlarm recomputes them from the records that remain.
 * AF_SEEN marks the records a table pass reached, m_tableGeneration drops stale passes, and
 * m_tickets holds the alarm copies behind posted window messages.
 */
#include "alarms/alarmmonitor.h"

#include "alarms/alarmnote.h"
#include "alarms/alarmwire.h"
#include "main/links.h"
#include "model/nettree.h"
#include "platform/clock.h"
#include "platform/rowtext.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <exception>
#include <limits>

namespace duve {

namespace {

// Fills %1 to %4 of the UTF-8 format in this order: station, object type, object number, event.
// Every log line about a key uses this order.
QString keyText(const char *format, const AlarmKey &k)
{
    return QString::fromUtf8(format).arg(k.station).arg(k.type).arg(k.number).arg(k.event);
}

// The exception text is decoded with the local 8-bit codec, not as UTF-8.
QString whatOf(const std::exception &e)
{
    return QString::fromLocal8Bit(e.what());
}

// Put before a row caption to mark an ended alarm. DelAlarm checks for it with startsWith, so a
// row never gets it twice.
constexpr const char *kEndedPrefix = "*Снято* ";

// Points the alarm at its device and the device's network, subsystem and group, and at its station:
// the device's own station when the alarm names it, the device itself when it is a station.
void linkAlarmObject(ALARM_DATA &r, const EquipObjectPtr &object, const AlarmWireEntry &a)
{
    r.equipPT = object;
    r.netPT = object->netPT;
    r.subsPT = object->parentPT;
    r.systPT = object->grpPT;
    r.Flags |= AF_EQUIP;
    const EquipObjectPtr own = object->sttnPT.lock();
    // The device's own station is used only when its Number equals the alarm's station number. If
    // neither case holds, sttnPT and AF_STATION stay unset, and the callers look the station up by
    // number later.
    if (own && own->Number == a.numzs) {
        r.sttnPT = own;
        r.Flags |= AF_STATION;
    } else if (a.typeeq == 0) {
        r.sttnPT = object;
        r.Flags |= AF_STATION;
    }
}

// name + " #" + number, and spaces after it: built in one piece, a table of thousands of rows
// spends most of its time on these texts otherwise.
QString nameAndNumber(const QString &name, int64_t number, int spaces)
{
    // 24 UTF-16 units hold any int64 in decimal with its sign. decimalDigits fills the buffer up
    // to its end and returns the first digit, so the digits are [d, end).
    char16_t digits[24];
    const char16_t *const end = std::end(digits);
    const char16_t *const d = decimalDigits(number, digits);
    // The length is exact, so every unit gets written and the uninitialized buffer needs no zero
    // fill. Example: name "Modem", number 12, spaces 1 gives 5 + 2 + 2 + 1 = 10 units, "Modem #12
    // ".
    QString text(name.size() + 2 + (end - d) + spaces, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(text.data());
    o = std::copy_n(reinterpret_cast<const char16_t *>(name.constData()), name.size(), o);
    *o++ = u' ';
    *o++ = u'#';
    o = std::copy(d, end, o);
    std::fill_n(o, spaces, u' ');
    return text;
}

} // namespace

// Stores references only, so the state, log, model, settings and lists must outlive the monitor.
AlarmMonitor::AlarmMonitor(TransportState &state, Log &log, NetworkModel &model, MainSettings &settings,
                           AlarmLists &lists)
    : m_state(state), m_log(log), m_model(model), m_settings(settings), m_lists(lists)
{}

bool AlarmMonitor::closing() const
{
    // An atomic read. While it is set, most log writes and status posts below are skipped.
    return m_state.flClosing.load();
}

void AlarmMonitor::traceFile(const QString &text)
{
    if (!closing())
        m_log.fileOnly(LOG_STACK, text);
}

// A makeTimeText hook takes precedence, and when it fails the result is the date-error message.
// Without a hook the time is formatted in UTC, so 0 gives "01.01.1970 00:00:00".
QString AlarmMonitor::timeText(int64_t time) const
{
    QString text;
    if (hooks.makeTimeText) {
        if (hooks.makeTimeText(time, text))
            return text;
        return msgText(MsgId::sDateErr);
    }
    return QDateTime::fromSecsSinceEpoch(time, Qt::UTC).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

EquipObjectPtr AlarmMonitor::stationObject(int32_t station) const
{
    // Stations are the objects of type 0 and are looked up with station key 0 and their own
    // number.
    const ObjectTypePtr stations = m_model.FindType(0);
    return stations ? stations->findObject(0, station) : nullptr;
}

void AlarmMonitor::publishCounters()
{
    // Copies by index from SevCount, so AlarmCounters must have at least as many entries as
    // SevCount.
    if (AlarmCounters) {
        for (std::size_t i = 0; i < m_lists.SevCount.size(); ++i)
            (*AlarmCounters)[i] = m_lists.SevCount[i];
    }
    if (hooks.showCounters)
        hooks.showCounters(m_lists.SevCount);
}

void AlarmMonitor::changed()
{
    if (hooks.currentRowsChanged)
        hooks.currentRowsChanged();
}

// ---- request ----

void AlarmMonitor::GetAlarmTable()
{
    traceFile(QStringLiteral("TMainFrm::GetAlarmTable GO INTO..."));
    // Nothing is requested before registration.
    if (!m_state.flRegistered.load())
        return;
    // Built with the session id current at this moment. A reconnect can change that id, so it is
    // set again after one.
    Control request = Control::make(ALARM_TABLE, m_state.nextRequestId(), m_state.SessionID.load());
    const bool up = hooks.connectionUp ? hooks.connectionUp() : m_state.flConnected.load();
    // The connectionUp hook takes precedence over the flConnected flag. Without a reconnect hook,
    // or when the reconnect fails, the request is dropped.
    if (!up) {
        if (!hooks.reconnect || !hooks.reconnect())
            return;
        request.setSessionId(m_state.SessionID.load());
        // The reconnect starts the client thread; without one the request is not queued.
        if (hooks.connectionUp && !hooks.connectionUp())
            return;
    }
    {
        // The request goes onto both the outgoing queue and AwaitList, each push under csToWrite.
        std::lock_guard<std::mutex> lock(m_state.csToWrite);
        m_state.ToWriteQueue.push_back(request);
    }
    {
        std::lock_guard<std::mutex> lock(m_state.csToWrite);
        m_state.AwaitList.push_back(request);
    }
    // Called only after both pushes, so the queued request is already in both lists when it is
    // signalled.
    m_state.requestQueued();
    if (!closing())
        m_log.line(LOG_COMMAND,
                   msgText(MsgId::sGetAlrmTbl) + QStringLiteral(" [%1 : %2].").arg(request.id()).arg(request.code()));
    traceFile(QStringLiteral("TMainFrm::GetAlarmTable GO OUT..."));
}

// ---- rows ----

QString AlarmMonitor::stationText(const ALARM_DATA &alarm) const
{
    // An expired station pointer falls back to an "unknown station #number" text built from the
    // alarm's station number.
    if (const EquipObjectPtr station = alarm.sttnPT.lock())
        return station->Name;
    return msgText(MsgId::sStation) + msgText(MsgId::sSttnUnknown) + QStringLiteral(" #") +
           QString::number(alarm.Alarm.numzs);
}

QString AlarmMonitor::messageText(const ALARM_DATA &alarm) const
{
    // The event's own name is used only when both its type and its event were resolved. Otherwise
    // the row shows the raw event number in brackets.
    if ((alarm.Flags & AF_TYPE) && (alarm.Flags & AF_EVENT)) {
        if (const TypeAlarm *event = alarm.eventPT())
            return event->name;
    }
    return msgText(MsgId::sAlert) + msgText(MsgId::sSttnUnknown) + QStringLiteral(" [") +
           QString::number(alarm.Alarm.type) + u']';
}

QString AlarmMonitor::equipmentText(const ALARM_DATA &alarm, bool tableRefresh) const
{
    const ObjectTypePtr type = alarm.typePT.lock();
    // The unknown-equipment text has two label forms, chosen by tableRefresh, and both carry the
    // raw object type and number.
    if (!type) {
        return msgText(MsgId::sEquip) + msgText(MsgId::sEqUnknown) +
               (tableRefresh ? QStringLiteral(" [Tип=%1:Номер=%2]") : QStringLiteral(" [ТипОб=%1:НомерОб=%2]"))
                   .arg(alarm.Alarm.typeeq)
                   .arg(alarm.Alarm.numeq);
    }
    const EquipObjectPtr equip = alarm.equipPT.lock();
    // The usual row first: a device whose name holds its type's name shows its name and number.
    if (equip && equip->TypeEQ != 0 && equip->Name.contains(type->Name))
        return nameAndNumber(equip->Name, equip->Number, 0);
    // The type's name as it stands: a "%2" in it is text, not a place for the number.
    QString text = nameAndNumber(type->Name, alarm.Alarm.numeq, 1);
    // Without a device the row ends with the unknown-number text. A device of TypeEQ 0 adds
    // nothing after the type's name and number.
    if (!equip)
        text += u' ' + msgText(MsgId::sNumber) + msgText(MsgId::sNumUnknown);
    else if (equip->TypeEQ != 0)
        text += u' ' + equip->Name;
    return text;
}

// Builds a full current-alarm row. The image is left for the caller, and errors while building the
// description go to the error log.
AlarmRow AlarmMonitor::currentRow(const ALARM_DATA &alarm, bool tableRefresh) const
{
    AlarmRow row;
    row.caption = timeText(alarm.Alarm.b_utime);
    row.station = stationText(alarm);
    row.equipment = equipmentText(alarm, tableRefresh);
    row.message = messageText(alarm);
    row.number = QString::number(alarm.Alarm.type);
    row.description = alarmDescriptionText(alarm, [this](const QString &t) { m_log.line(LOG_ERROR, t); });
    const ALARM_DATA &sel = m_lists.SelectedAlarm;
    // Marked selected only when a selected alarm exists (station number above 0) and AlarmDiffers
    // holds for it and this alarm.
    row.selected = sel.Alarm.numzs > 0 && AlarmDiffers(sel, alarm);
    return row;
}

// Gives the begin time of a cleared row. It is in UTC when the settings ask for GMT, otherwise in
// system local time with the offset written out.
QString AlarmMonitor::clearedBeginCaption(int64_t time) const
{
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(time, Qt::UTC);
    if (!utc.isValid())
        return QStringLiteral("Время ");
    if (m_settings.IniData.GmtTime)
        return utc.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + QStringLiteral(" (UTC)");
    const QDateTime local = utc.toTimeZone(QTimeZone::systemTimeZone());
    const int offset = local.offsetFromUtc();
    // Example: an offset of -16200 s gives 270 minutes, so "(UTC-4:30)". An offset of +10800 s
    // gives "(UTC+3:00)".
    const int minutes = std::abs(offset) / 60;
    const QString zone = QStringLiteral("(UTC%1%2:%3)")
                             .arg(offset >= 0 ? u'+' : u'-')
                             .arg(minutes / 60)
                             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return local.toString(QStringLiteral("dd:MM:yyyy hh:mm:ss ")) + zone;
}

// Builds the row of an ended alarm for the cleared list. The caller chooses the image, and the end
// column shows e_utime.
AlarmRow AlarmMonitor::clearedRow(const ALARM_DATA &copy, int32_t image) const
{
    AlarmRow row;
    row.caption = clearedBeginCaption(copy.Alarm.b_utime);
    row.image = image;
    row.end = timeText(copy.e_utime);
    row.station = stationText(copy);
    const ObjectTypePtr type = copy.typePT.lock();
    // A copy whose type has expired shows the short T/N form of the unknown-equipment text.
    if (!type) {
        row.equipment = msgText(MsgId::sEquip) + msgText(MsgId::sEqUnknown) +
                        QStringLiteral(" [T=%1:N=%2]").arg(copy.Alarm.typeeq).arg(copy.Alarm.numeq);
    } else {
        row.equipment = equipmentText(copy, false);
    }
    row.message = messageText(copy);
    row.number = QString::number(copy.Alarm.type);
    const TypeAlarm *event = copy.eventPT();
    QString note;
    // A generated note is used only when the event asks for one, has no fixed note, and
    // MakeAlarmNote succeeds. In every other case the server's own description text is shown.
    if (event && event->noteFlag != 0 && event->note.isEmpty() &&
        MakeAlarmNote(&copy, note, [this](const QString &t) { m_log.line(LOG_ERROR, t); }))
        row.description = note;
    else
        row.description = copy.Alarm.alarmdesc;
    return row;
}

// ---- view filter ----

// The station filter of a view: an entry of the alarm's station lists it when it takes any object
// (-1) or the alarm's type with any number or the alarm's; other entries of the station pass over.
bool AlarmMonitor::filterLists(const ALARM_DATA &alarm, const std::vector<ALARM_FILTR> &filter) const
{
    // An empty filter lists every alarm.
    if (filter.empty())
        return true;
    // The key is built in the order station, object type, object number, event.
    const ALARM_FILTR key{alarm.Alarm.numzs, alarm.Alarm.typeeq, alarm.Alarm.numeq, alarm.Alarm.type};
    for (const ALARM_FILTR &entry : filter) {
        // Entries for which FilterDiffers is false are skipped. When no entry matches, the alarm
        // is not listed.
        if (!FilterDiffers(entry, key))
            continue;
        if (entry.objectType == -1)
            return true;
        if (entry.objectType == key.objectType && (entry.objectNumber == -1 || entry.objectNumber == key.objectNumber))
            return true;
    }
    return false;
}

// ---- ticket messages ----

void AlarmMonitor::postTicket(int msg, const ALARM_DATA &alarm, const char *poster)
{
    const QPointer<QObject> window = hooks.alarmWindow ? hooks.alarmWindow() : QPointer<QObject>();
    // Keys come from a counter that only grows, so a key is never reused while its copy waits. The
    // key travels as the message's lParam.
    const qintptr key = m_nextTicket++;
    // Every copy stays until the window takes it: each waits behind its own posted message, so the
    // store holds no more than the messages still queued.
    m_tickets.emplace(key, alarm);
    if (PostMessage(window, msg, 0, key))
        return;
    // When the post fails, nothing will ever take the copy, so it is dropped here. The last error
    // is logged and then reset.
    m_tickets.erase(key);
    if (!closing())
        m_log.line(LOG_ERROR, QString::fromUtf8(poster) + QStringLiteral(" >> PostMessage ") + windowMessageName(msg) +
                                  QStringLiteral(", LastError: ") + QString::number(GetLastError()));
    SetLastError(0);
}

// Moves the copy out and erases it, so each ticket can be taken once. An unknown or already-taken
// key gives nullopt.
std::optional<ALARM_DATA> AlarmMonitor::takeTicketAlarm(qintptr key)
{
    const auto it = m_tickets.find(key);
    if (it == m_tickets.end())
        return std::nullopt;
    ALARM_DATA copy = std::move(it->second);
    m_tickets.erase(it);
    return copy;
}

// ---- alarm table ----

void AlarmMonitor::ReceiveAlarmTable(const uint8_t *data, int32_t size)
{
    traceFile(QStringLiteral("TMainFrm::ReceiveAlarmTable GO INTO..."));
    if (!data) {
        m_log.line(LOG_ALARM, QStringLiteral("TMainFrm::ReceiveAlarmTable pAlarmTable is NULL"));
        return;
    }
    // A negative size is passed on as 0 bytes.
    std::optional<AlarmTableMessage> table = decodeAlarmTable(data, size < 0 ? 0 : std::size_t(size));
    if (!table) {
        m_log.line(LOG_ALARM, QStringLiteral("TMainFrm::ReceiveAlarmTable Bad Read Ptr pAlarmTable"));
        return;
    }
    try {
        // The count is logged against the number of records held before the merge.
        const QString head =
            table->count < 1
                ? QStringLiteral("Получен пустой список алармов.")
                : QStringLiteral("Получен список алармов %1 (было %2)").arg(table->count).arg(m_lists.AlarmData.size());
        m_log.line(LOG_ALARM, head);
        if (packets)
            packets->PutTmiInTable(head);
        // When the window hook exists but yields no window, the table is dropped before any record
        // is touched.
        if (hooks.alarmWindow && !hooks.alarmWindow()) {
            m_log.line(LOG_ALARM, QStringLiteral("ReceiveAlarmTable Окно алармов не создано."));
            return;
        }

        // Every record loses AF_SEEN here. Each table entry sets it again on its own record, so
        // after the last share an unmarked record is one the table no longer holds.
        for (ALARM_DATA &alarm : m_lists.AlarmData)
            alarm.Flags &= ~AF_SEEN;

        // The pass takes the entries and a snapshot of the mask, the ticket level and the station
        // type. Shares run on later ticks then use the values from the table's arrival, and the
        // generation tells whether a newer table has replaced it.
        auto pass = std::make_shared<AlarmTablePass>();
        pass->entries = std::move(table->entries);
        pass->mask = m_settings.AlarmTypeMask;
        pass->ticketLevel = m_settings.IniData.TTicketLevel;
        pass->stationType = m_model.FindType(0);
        pass->generation = m_tableGeneration;
        // Tens of thousands of alarms must not hold the window: the entries are merged in shares
        // over the following ticks, and the table's end follows the last of them.
        if (continueLater) {
            // The lambda shares ownership of the pass, so it lives as long as shares remain.
            // alarmTableSlice returns false while entries remain and true once it has finished or
            // dropped the pass.
            continueLater([this, pass](int &budget) { return alarmTableSlice(*pass, budget); });
            return;
        }
        // Without a scheduler the whole table is merged in one call with an unlimited budget.
        int unlimited = std::numeric_limits<int>::max();
        alarmTableSlice(*pass, unlimited);
    } catch (const std::exception &e) {
        m_log.line(LOG_ERROR, QStringLiteral("Error ReceiveAlarmTable ") + whatOf(e));
    }
}

bool AlarmMonitor::alarmTableSlice(AlarmTablePass &pass, int &budget)
{
    // A refresh came between two shares: this table is not shown, the next one is.
    if (pass.generation != m_tableGeneration)
        return true;
    try {
        // pass.next persists between calls, so each share resumes where the last one stopped. Each
        // entry costs one unit of budget.
        while (pass.next < pass.entries.size()) {
            if (budget <= 0)
                return false;
            --budget;
            alarmTableEntry(pass, pass.entries[pass.next++]);
        }

        // Active alarms the table no longer holds end; ended ones wait to age out.
        std::vector<ALARM_DATA> ended;
        try {
            for (auto it = m_lists.AlarmData.begin(); it != m_lists.AlarmData.end();) {
                if (it->Flags & AF_SEEN) {
                    ++it;
                    continue;
                }
                // e_utime 0 means the alarm is still active. It is moved to the cleared list, and
                // a copy is kept for the later level recompute before the record is erased.
                if (it->e_utime == 0) {
                    MoveCurrntAlarm(it);
                    if (!it->hidden() && (it->Flags & AF_EQUIP))
                        ended.push_back(*it);
                    it = m_lists.AlarmData.erase(it);
                    continue;
                }
                // An ended record the table did not repeat stays until it ages out. It is marked
                // seen, so a second share cannot process it again, and its row is rebuilt with the
                // ended prefix and its severity image.
                it->Flags |= AF_SEEN;
                if (it->listed() && !it->hidden()) {
                    AlarmRow row = currentRow(*it, true);
                    row.image = severityImage(it->Alarm.seta);
                    row.caption = QString::fromUtf8(kEndedPrefix) + row.caption;
                    it->Row = row;
                }
                if (!it->hidden())
                    StatusByAddAlarm(*it);
                ++it;
            }
        } catch (const std::exception &e) {
            m_log.line(LOG_ERROR, QStringLiteral("ReceiveAlarmTable ALARM_OK_INTABL error ") + whatOf(e));
        }
        // The levels the ended alarms raised come down again (they are out of AlarmData now).
        for (const ALARM_DATA &alarm : ended)
            StatusByDelAlarm(alarm);

        // Counted afresh from the records: an entry repeated in the table is one alarm.
        AlarmSevCount counts{};
        // Only records with a resolved device and a severity between SEV_WARNING and SEV_CRITICAL
        // are counted.
        for (const ALARM_DATA &alarm : m_lists.AlarmData)
            if ((alarm.Flags & AF_EQUIP) && alarm.Alarm.seta >= SEV_WARNING && alarm.Alarm.seta <= SEV_CRITICAL)
                ++counts[std::size_t(severityCounter(alarm.Alarm.seta))];
        m_lists.SevCount = counts;
        publishCounters();
        changed();
        // Runs once, after the last share of the table.
        if (hooks.hideValueLabels)
            hooks.hideValueLabels();
    } catch (const std::exception &e) {
        m_log.line(LOG_ERROR, QStringLiteral("Error ReceiveAlarmTable ") + whatOf(e));
    }
    return true;
}

void AlarmMonitor::alarmTableEntry(const AlarmTablePass &pass, const AlarmWireEntry &entry)
{
    const int32_t mask = pass.mask;
    const int32_t ticketLevel = pass.ticketLevel;
    const ObjectTypePtr &stationType = pass.stationType;
    ALARM_DATA rec;
    // Works on a copy of the wire entry, so the normalised object number below becomes part of the
    // record's key.
    rec.Alarm = entry;
    AlarmWireEntry &a = rec.Alarm;
    try {
        // A station alarm (type 0) takes the station number as its object number, and a
        // kSpecialAlarmType alarm takes its event number. AddAlarm and DelAlarm build station keys
        // the same way, so their events match the table's records.
        if (a.typeeq == 0)
            a.numeq = a.numzs;
        else if (a.typeeq == kSpecialAlarmType)
            a.numeq = a.type;
        if (m_log.LogData.on.load() && !closing())
            m_log.fileOnly(LOG_ALARM, keyText("Список алармов ЗС=%1 ТипОб=%2 НомерОб=%3 Событие=%4 Время:", rec.key()) +
                                          timeText(a.b_utime) + QStringLiteral(" [%1]").arg(a.b_utime));

        bool resolved = false;
        const ObjectTypePtr type = m_model.FindType(a.typeeq);
        if (type) {
            rec.typePT = type;
            rec.Flags |= AF_TYPE;
            // When the type lists its events, an unknown event drops the entry entirely. A held
            // record with the same key is then not marked seen and ends when the pass finishes.
            if (type->Alarms) {
                if (!type->findAlarm(a.type)) {
                    if (!closing())
                        m_log.line(LOG_PACKET, keyText("Список алармов: неизвестный аларм [ЗС:%1 ТипОб:%2 НомерОб:%3 "
                                                       "Событие:%4] ",
                                                       rec.key()));
                    return;
                }
                rec.Flags |= AF_EVENT;
            }
            if (type->Objects) {
                // Stations are looked up with station key 0, other devices under their station
                // number. An unknown object is logged but still stored, without AF_EQUIP or a
                // station link.
                const EquipObjectPtr object = type->findObject(a.typeeq == 0 ? 0 : a.numzs, a.numeq);
                if (!object) {
                    if (!closing())
                        m_log.line(LOG_PACKET, keyText("Список алармов: неизвестный номер объекта [ЗС:%1 ТипОб:%2 "
                                                       "НомерОб:%3 Событие:%4] ",
                                                       rec.key()));
                } else {
                    const EquipObjectPtr station =
                        a.typeeq == 0 ? object : (stationType ? stationType->findObject(0, a.numzs) : nullptr);
                    // An object without access, or one whose station has none, drops the entry, so
                    // the entry is never stored or counted.
                    if (object->Access == 0 || (station && station->Access == 0))
                        return;
                    resolved = true;
                    // A severity whose mask bit is set marks the alarm. Otherwise it is listed.
                    if (mask & severityMaskBit(a.seta))
                        rec.Mark = 1;
                    else
                        rec.Flags |= AF_LISTED;
                    linkAlarmObject(rec, object, a);
                }
            }
        }
        // The mask key's station: 0 for an unresolved or masked alarm.
        int32_t keyStation = resolved ? a.numzs : 0;
        if (resolved && !rec.hidden()) {
            for (const ALARM_FILTR &m : m_settings.AlarmMaskList) {
                if (m.station == a.numzs && m.objectType == a.typeeq && m.objectNumber == a.numeq &&
                    m.event == a.type) {
                    rec.Mark = 1;
                    keyStation = 0;
                    rec.Flags &= ~AF_LISTED;
                    break;
                }
            }
        }
        // fromTable selects the chart and image rules that table entries use in StatusByAddAlarm.
        if (!rec.hidden())
            StatusByAddAlarm(rec, true);
        // When linkAlarmObject set no station, it is looked up by number so the row still names
        // it.
        if (rec.sttnPT.expired() && stationType)
            rec.sttnPT = stationType->findObject(0, a.numzs);

        rec.Flags |= AF_SEEN;
        // The record is marked seen before the lookup, so either the held record or the newly
        // added one carries the mark.
        ALARM_DATA *held = m_lists.AlarmData.find(rec.key());
        const bool isNew = held == nullptr;
        // A held row whose alarm the table repeats unchanged keeps its texts.
        bool sameRow = false;
        if (held) {
            // Flags are compared without AF_SEEN and AF_UNACK, since those change between passes
            // without changing the row's texts.
            sameRow = held->Row && held->Alarm.b_utime == a.b_utime &&
                      (held->Flags & ~(AF_SEEN | AF_UNACK)) == (rec.Flags & ~(AF_SEEN | AF_UNACK)) &&
                      held->equipPT.lock() == rec.equipPT.lock() && held->sttnPT.lock() == rec.sttnPT.lock();
            // A held record keeps its description, severity and e_utime. It takes the new begin
            // time, flags, mask mark and links, so a held ended alarm stays ended.
            held->Mark = rec.Mark;
            held->Flags = rec.Flags;
            held->Alarm.b_utime = a.b_utime;
            held->sttnPT = rec.sttnPT;
            held->typePT = rec.typePT;
            held->subsPT = rec.subsPT;
            held->systPT = rec.systPT;
            held->netPT = rec.netPT;
            held->equipPT = rec.equipPT;
        } else {
            held = &m_lists.AlarmData.add(std::move(rec));
            const TypeAlarm *event = held->eventPT();
            // Only a new record whose event sounds asks for attention. Repeats of a held alarm
            // never set AF_UNACK again.
            if (!held->hidden() && keyStation != 0 && (held->Flags & AF_TYPE) && event && event->sound) {
                held->Flags |= AF_UNACK;
                *flSoundAlarm = true;
            }
        }
        // keyStation is 0 for unresolved or mask-listed alarms, so those skip the view filter, the
        // sound and the row.
        if (!held->hidden() && keyStation != 0 && !filterLists(*held, *AlarmFiltrList))
            held->Flags &= ~AF_LISTED;
        if (!held->hidden() && keyStation != 0 && held->listed()) {
            if (sameRow) {
                // An unchanged row only gets its image reset to the plain severity image, which
                // replaces a new-alarm image from an earlier pass.
                held->Row->image = severityImage(held->Alarm.seta);
            } else {
                AlarmRow row = currentRow(*held, false);
                row.image = isNew ? newAlarmImage(held->Alarm.seta) : severityImage(held->Alarm.seta);
                if (held->e_utime != 0)
                    row.caption = QString::fromUtf8(kEndedPrefix) + row.caption;
                held->Row = std::move(row);
            }
            // Posted on every pass for each listed entry at or above the ticket level, whether the
            // record is held or new.
            if (held->Alarm.seta >= ticketLevel)
                postTicket(WM_TTICKET_CREATE, *held, "TMainFrm::ReceiveAlarmTable");
        } else {
            // A record that is not listed has no row.
            held->Row.reset();
        }
    } catch (const std::exception &e) {
        m_log.line(LOG_ERROR,
                   keyText("Список алармов > поиск AlarmData [ЗС:%1 Tип:%2 Hомер:%3 Событие:%4] ", rec.key()) +
                       whatOf(e));
    }
}

// ---- added event ----

void AlarmMonitor::AddAlarm(const uint8_t *record, int32_t size)
{
    traceFile(QStringLiteral("TMainFrm::AddAlarm GO INTO..."));
    // While closing, added events are dropped before they are decoded.
    if (closing())
        return;
    const std::optional<AlarmWireEntry> entry = decodeAddEvent(record, size < 0 ? 0 : std::size_t(size));
    if (!entry)
        return;
    ALARM_DATA rec;
    rec.Alarm = *entry;
    AlarmWireEntry &a = rec.Alarm;
    try {
        const QString head =
            keyText("Добавление события ЗС=%1 ТипОб=%2 НомерОб=%3 Событие=%4 ", rec.key()) + a.alarmdesc;
        m_log.listOnly(head);
        if (packets)
            packets->PutTmiInTable(head);
        m_log.fileOnly(LOG_ALARM,
                       head + QStringLiteral(" Время:") + timeText(a.b_utime) + QStringLiteral(" [%1]").arg(a.b_utime));
        // Station alarms take the station number as object number, which gives the same key as the
        // table's records.
        if (a.typeeq == 0)
            a.numeq = a.numzs;

        ALARM_DATA *held = m_lists.AlarmData.find(rec.key());
        bool reRaised = false;
        if (held) {
            try {
                // A repeat of a held alarm restarts its age. A held alarm that had ended is raised
                // again with the new begin time.
                held->restartAge();
                if (held->e_utime != 0) {
                    reRaised = true;
                    held->Alarm.b_utime = a.b_utime;
                }
                held->Alarm.alarmdesc = a.alarmdesc;
                if (held->Row)
                    held->Row->description = alarmDescriptionText(*held);
                // The method goes on only for a re-raised alarm or for a listed record that still
                // has no row. Everything else ends here.
                if (!(held->listed() && !held->Row) && !reRaised) {
                    changed();
                    return; // a repeated alarm only renews its age and text
                }
            } catch (const std::exception &e) {
                m_log.line(
                    LOG_ERROR,
                    keyText("Добавление события > проверка в списке [ЗС:%1 Tип:%2 Hомер:%3 Событие:%4] ", rec.key()) +
                        whatOf(e));
                return;
            }
        }

        // r aliases either the held record or the local rec, so the new-record steps below write
        // into the record that is stored later.
        ALARM_DATA &r = held ? *held : rec;
        int32_t keyStation = 0;
        const ObjectTypePtr stationType = m_model.FindType(0);
        // A new record needs a known type, a known event of that type, and an object and station
        // with access. Failing any of these drops the event without storing it.
        if (!held) {
            if (a.typeeq != 0) {
                const EquipObjectPtr station = stationType ? stationType->findObject(0, a.numzs) : nullptr;
                if (station) {
                    r.sttnPT = station;
                    if (station->Access == 0)
                        return;
                }
            }
            const ObjectTypePtr type = m_model.FindType(a.typeeq);
            if (!type)
                return;
            r.typePT = type;
            r.Flags |= AF_TYPE;
            if (!type->Alarms || !type->findAlarm(a.type))
                return;
            r.Flags |= AF_EVENT;
            // Stations are looked up under key 0, so a station alarm finds itself as its own
            // object.
            const EquipObjectPtr object = type->findObject(a.typeeq == 0 ? 0 : a.numzs, a.numeq);
            if (object) {
                if (object->Access == 0)
                    return;
                linkAlarmObject(r, object, a);
                keyStation = a.numzs;
                // A mask-list match marks the alarm and zeroes keyStation, so it gets no sound,
                // view filter or new-alarm ticket.
                for (const ALARM_FILTR &m : m_settings.AlarmMaskList) {
                    if (m.station == a.numzs && m.objectType == a.typeeq && m.objectNumber == a.numeq &&
                        m.event == a.type) {
                        r.Mark = 1;
                        keyStation = 0;
                        break;
                    }
                }
            } else {
                // The network has no such object: a hostile or confused server may send any number
                // of these, so they are neither kept nor logged more than once per object.
                noteUnknownObject(rec.key());
                return;
            }
            if (r.sttnPT.expired()) {
                const EquipObjectPtr station = stationType ? stationType->findObject(0, a.numzs) : nullptr;
                if (!station)
                    return;
                r.sttnPT = station;
            }
            // Counted only with its object found, as the table counts: the counters stay equal to
            // the counted records however tables and events interleave.
            if (r.Flags & AF_EQUIP) {
                ++m_lists.SevCount[std::size_t(severityCounter(a.seta))];
                // The severity mask bit marks the alarm, otherwise it is listed if not hidden.
                // This happens only after the counter has already counted it.
                if (m_settings.AlarmTypeMask & severityMaskBit(a.seta))
                    r.Mark = 1;
                else if (!r.hidden())
                    r.Flags |= AF_LISTED;
                publishCounters();
            }
            if (!r.hidden()) {
                try {
                    StatusByAddAlarm(r);
                } catch (const std::exception &e) {
                    m_log.line(LOG_ERROR,
                               QStringLiteral("Добавление события: ошибка вызова StatusByAddAlarm ") + whatOf(e));
                }
            }
            r.Flags |= AF_SEEN;
        } else {
            // A held record counts as resolved for sound and filter only with AF_EQUIP set and
            // while it is visible.
            keyStation = (r.Flags & AF_EQUIP) && !r.hidden() ? a.numzs : 0;
        }

        // A new record is moved into the list only here. From here on it is reached through
        // stored, since rec and r no longer hold it.
        ALARM_DATA &stored = held ? *held : m_lists.AlarmData.add(std::move(rec));
        if (!held && !closing())
            m_log.line(LOG_ALARM, keyText("Добавление события [ЗС:%1 ТипОб:%2 НомерОб:%3 Событие:%4] ", stored.key()) +
                                      stored.Alarm.alarmdesc + QStringLiteral(" успешно выполнено."));
        const TypeAlarm *event = stored.eventPT();
        if (!stored.hidden() && keyStation != 0 && event && event->sound) {
            stored.Flags |= AF_UNACK;
            *flSoundAlarm = true;
        }
        if (!stored.hidden() && keyStation != 0 && !filterLists(stored, *AlarmFiltrList))
            stored.Flags &= ~AF_LISTED;
        // The server reports it again: it is active whatever its view shows.
        stored.e_utime = 0;
        if (!stored.hidden() && stored.listed()) {
            try {
                AlarmRow row = currentRow(stored, false);
                row.image = newAlarmImage(stored.Alarm.seta);
                // Re-raising a held record keeps its selection mark in the rebuilt row.
                if (stored.Row && held)
                    row.selected = stored.Row->selected;
                stored.Row = row;
                // Only new records post a ticket. A re-raised held record does not post one again.
                if (!held && stored.Alarm.seta >= m_settings.IniData.TTicketLevel)
                    postTicket(WM_TTICKET_CREATE, stored, "TMainFrm::AddAlarm");
            } catch (const std::exception &e) {
                m_log.line(LOG_ERROR,
                           keyText("Добавление события > добавление в список отображения [ЗС:%1 ТипОб:%2 НомерОб:%3 "
                                   "Событие:%4] ",
                                   stored.key()) +
                               whatOf(e));
            }
        }
        changed();
    } catch (const std::exception &e) {
        m_log.line(LOG_ERROR, QStringLiteral("Добавление события > Ошибка: ") + whatOf(e));
    }
    traceFile(QStringLiteral("TMainFrm::AddAlarm GO OUT..."));
}

void AlarmMonitor::noteUnknownObject(const AlarmKey &key)
{
    if (closing())
        return;
    // The event is zeroed, so all the events of one object count as a single entry.
    const AlarmKey object{key.station, key.type, key.number, 0};
    // Once the set holds more than kUnknownObjectsLogged objects, nothing is inserted or logged.
    // Objects seen before are logged only once.
    if (m_unknownObjects.size() > kUnknownObjectsLogged || !m_unknownObjects.insert(object).second)
        return;
    // The insert that first pushes the set past the cap logs a single notice that logging stops.
    // Example with a cap of 100: objects 1 to 100 are each logged, the 101st logs the notice, and
    // later ones return above.
    if (m_unknownObjects.size() > kUnknownObjectsLogged) {
        m_log.line(LOG_ALARM, QStringLiteral("Добавление события: неизвестных объектов больше %1, "
                                             "дальше они не записываются в протокол")
                                  .arg(kUnknownObjectsLogged));
        return;
    }
    m_log.line(LOG_ALARM, QStringLiteral("Добавление события: объекта нет в сети [ЗС:%1 ТипОб:%2 НомерОб:%3], "
                                         "его события не сохраняются")
                              .arg(key.station)
                              .arg(key.type)
                              .arg(key.number));
}

// ---- removed event ----

void AlarmMonitor::DelAlarm(const uint8_t *record, int32_t size)
{
    m_log.fileOnly(LOG_ERROR, QStringLiteral("TMainFrm::DelAlarm GO INTO..."));
    const std::optional<DelEvent> del = decodeDelEvent(record, size < 0 ? 0 : std::size_t(size));
    if (!del)
        return;
    AlarmKey key = del->key;
    if (!closing()) {
        QString line = keyText("Снятие события ЗС:%1 ТипОб:%2 НомерОб:%3 Событие:%4", key);
        // A nonzero request number adds a note that the alarm was removed because it was not
        // acknowledged.
        if (del->requestNumber != 0)
            line += QStringLiteral(" тревога снята по непотверждению.");
        m_log.line(LOG_ALARM, line);
    }
    // Matches the station keys that the table and AddAlarm build, where type 0 takes the station
    // number as object number.
    if (key.type == 0)
        key.number = key.station;

    const auto it = m_lists.AlarmData.findIt(key);
    if (it != m_lists.AlarmData.end()) {
        // Only an active, visible alarm moves to the cleared list and restarts its age. An ended
        // one goes straight to the keep-or-remove check.
        if (it->e_utime == 0 && !it->hidden()) {
            try {
                MoveCurrntAlarm(it);
            } catch (const std::exception &e) {
                m_log.line(LOG_ERROR, QStringLiteral("Ошибка снятия события > MoveCurrntAlarm ЗС:%1 НомерОб:%2 "
                                                     "ТипОб:%3 Событие:%4 %5")
                                          .arg(key.station)
                                          .arg(key.number)
                                          .arg(key.type)
                                          .arg(key.event)
                                          .arg(whatOf(e)));
            }
            it->restartAge();
        }
        const int timeout = m_settings.IniData.AlarmTimeout;
        // A hidden record is removed at once. A visible one stays while Age times 60 is below
        // AlarmTimeout: with a timeout of 600, Age 5 gives 300 and the record stays, while Age 10
        // gives 600 and it is removed.
        const bool keep = !it->hidden() && int64_t(it->Age) * 60 < timeout;
        if (keep) {
            if (it->Row && !it->Row->caption.startsWith(QString::fromUtf8(kEndedPrefix)))
                it->Row->caption = QString::fromUtf8(kEndedPrefix) + it->Row->caption;
        } else {
            // Copied before the erase, since the iterator is invalid afterwards and the level
            // recompute and sound check still need the alarm.
            const ALARM_DATA gone = *it;
            if (gone.Flags & AF_EQUIP) {
                int32_t &count = m_lists.SevCount[std::size_t(severityCounter(gone.Alarm.seta))];
                // The decrement stops at 0.
                if (count > 0)
                    --count;
                publishCounters();
            }
            m_lists.AlarmData.erase(it);
            // The levels are recomputed only for a visible alarm whose type and device still
            // exist.
            if (!gone.hidden() && !gone.typePT.expired() && !gone.equipPT.expired()) {
                try {
                    StatusByDelAlarm(gone);
                } catch (const std::exception &e) {
                    m_log.line(LOG_ERROR, QStringLiteral("Ошибка снятия события: %1").arg(whatOf(e)));
                }
            }
            // Only the removal of an unacknowledged alarm can leave none: the others need no walk
            // of the whole list, which a burst of removals would repeat for every one of them.
            if (flSoundAlarm->load() && (gone.Flags & AF_UNACK)) {
                bool unacked = false;
                for (const ALARM_DATA &alarm : m_lists.AlarmData) {
                    if (!alarm.hidden() && (alarm.Flags & AF_UNACK)) {
                        unacked = true;
                        break;
                    }
                }
                if (!unacked)
                    *flSoundAlarm = false;
            }
        }
        changed();
    } else if (!closing()) {
        m_log.line(LOG_ALARM, QStringLiteral("Cнятие события > Событие не найденo ЗС:%1 НомерОб:%2 ТипОб:%3 Событие:%4")
                                  .arg(key.station)
                                  .arg(key.number)
                                  .arg(key.type)
                                  .arg(key.event));
    }
    // Runs whether or not the event was found.
    if (hooks.hideValueLabels)
        hooks.hideValueLabels();
}

void AlarmMonitor::clearCurrent()
{
    // The records are copied out before the clear, so each StatusByDelAlarm call runs on an empty
    // list and brings every level it touches down to 0.
    std::vector<ALARM_DATA> gone(m_lists.AlarmData.begin(), m_lists.AlarmData.end());
    m_lists.AlarmData.clear();
    for (const ALARM_DATA &alarm : gone)
        if (!alarm.hidden())
            StatusByDelAlarm(alarm);
    // The counters are reset directly rather than decremented one record at a time.
    m_lists.SevCount = {};
    publishCounters();
    changed();
}

// ---- cleared move ----

void AlarmMonitor::MoveCurrntAlarm(AlarmDataList::iterator it)
{
    if (m_log.LogData.on.load())
        traceFile(QStringLiteral("TMainFrm::MoveCurrntAlarm GO INTO..."));
    // The oldest entry is dropped only while the list holds more than kClearedListCap entries, so
    // after the push it holds at most kClearedListCap + 1.
    std::list<ALARM_DATA> &cleared = m_lists.AlarmToArhiv;
    if (cleared.size() > kClearedListCap)
        cleared.pop_front();

    // The end time comes from the serverNow hook when one is set, otherwise from the local clock,
    // and is truncated to 32 bits.
    const int64_t now = hooks.serverNow ? hooks.serverNow() : Clock::current()->unixTime();
    it->e_utime = int32_t(now);

    // The cleared copy starts out listed and shares the original's links. Word0 and Word1 are
    // cleared, and the original's row is not copied.
    ALARM_DATA copy;
    copy.Flags = it->Flags | AF_LISTED;
    copy.Alarm = it->Alarm;
    copy.Alarm.Word0 = 0;
    copy.Alarm.Word1 = 0;
    copy.e_utime = it->e_utime;
    copy.typePT = it->typePT;
    copy.netPT = it->netPT;
    copy.sttnPT = it->sttnPT;
    copy.subsPT = it->subsPT;
    copy.systPT = it->systPT;
    copy.equipPT = it->equipPT;

    if (copy.Alarm.seta >= m_settings.IniData.TTicketLevel)
        postTicket(WM_TTICKET_CLEAR, copy, "TMainFrm::AddAlarm");

    // The archive filter applies only when it has entries. With an empty filter every copy stays
    // listed.
    if (!ToArhFiltrList->empty() && !filterLists(copy, *ToArhFiltrList))
        copy.Flags &= ~AF_LISTED;

    const bool window = !hooks.alarmWindow || hooks.alarmWindow();
    if ((copy.Flags & AF_LISTED) && window) {
        // The image is the current row's image when it has one, otherwise the severity itself for
        // SEV_WARNING to SEV_CRITICAL, otherwise kOtherSeverityImage.
        const int32_t image =
            it->Row ? it->Row->image
                    : (copy.Alarm.seta >= SEV_WARNING && copy.Alarm.seta <= SEV_CRITICAL ? copy.Alarm.seta
                                                                                         : kOtherSeverityImage);
        copy.Row = clearedRow(copy, image);
    }
    cleared.push_back(std::move(copy));

    // The title counts the cleared copies that have a row against all copies held.
    int rows = 0;
    for (const ALARM_DATA &c : cleared)
        rows += c.Row ? 1 : 0;
    if (hooks.showClearedTitle)
        hooks.showClearedTitle(QStringLiteral("   ") + msgText(MsgId::sEvntTo) +
                               QStringLiteral(" [в списке:%1 всего:%2]").arg(rows).arg(cleared.size()));
    if (hooks.clearedRowsChanged)
        hooks.clearedRowsChanged();
}

// ---- current filter ----

void AlarmMonitor::FilterAlarmList()
{
    try {
        if (hooks.showMaskCount)
            hooks.showMaskCount(int(m_settings.AlarmMaskList.size()));
        const int32_t mask = m_settings.AlarmTypeMask;
        const ObjectTypePtr stationType = m_model.FindType(0);
        for (ALARM_DATA &alarm : m_lists.AlarmData) {
            const int32_t seta = alarm.Alarm.seta;
            // A severity bit of 0 means no mask button covers this severity, and its AF_LISTED
            // flag is left as it was.
            if (const int32_t bit = severityMaskBit(seta)) {
                if (mask & bit) {
                    alarm.Mark = 1;
                    alarm.Flags &= ~AF_LISTED;
                } else {
                    alarm.Mark = 0;
                    alarm.Flags |= AF_LISTED;
                }
            } else {
                // No severity button masks this severity: only the mask list below can hide it, so
                // an alarm whose mask entry is gone is listed again.
                alarm.Mark = 0;
            }
            bool maskListed = false;
            for (const ALARM_FILTR &m : m_settings.AlarmMaskList) {
                if (m.station == alarm.Alarm.numzs && m.objectType == alarm.Alarm.typeeq &&
                    m.objectNumber == alarm.Alarm.numeq && m.event == alarm.Alarm.type) {
                    alarm.Mark = 1;
                    alarm.Flags &= ~AF_LISTED;
                    maskListed = true;
                    break;
                }
            }
            const bool masked = alarm.Mark != 0;
            // An unmasked alarm that passes the filter is listed. A masked one, or one the filter
            // rejects, is unlisted. With an empty filter an unmasked alarm is always listed.
            if (!maskListed && !masked && filterLists(alarm, *AlarmFiltrList))
                alarm.Flags |= AF_LISTED;
            else if (!AlarmFiltrList->empty() || masked)
                alarm.Flags &= ~AF_LISTED;

            try {
                if (alarm.listed()) {
                    // A listed record without a row first gets back any station, type or equipment
                    // links that expired, since the row texts are built from them.
                    if (!alarm.Row) {
                        if (alarm.sttnPT.expired() && stationType) {
                            alarm.sttnPT = stationType->findObject(0, alarm.Alarm.numzs);
                            // A station alarm's type is the station type, and its equipment is its
                            // station.
                            if (alarm.Alarm.typeeq == 0) {
                                alarm.typePT = stationType;
                                alarm.equipPT = alarm.sttnPT;
                            }
                        }
                        if (alarm.typePT.expired() || alarm.equipPT.expired()) {
                            if (const ObjectTypePtr type = m_model.FindType(alarm.Alarm.typeeq)) {
                                if (alarm.equipPT.expired())
                                    alarm.equipPT = type->findObject(alarm.Alarm.numzs, alarm.Alarm.numeq);
                                if (!(alarm.Flags & AF_EVENT) && type->findAlarm(alarm.Alarm.type))
                                    alarm.Flags |= AF_EVENT;
                            }
                        }
                        StatusByAddAlarm(alarm);
                        AlarmRow row = currentRow(alarm, false);
                        row.image = severityImage(seta);
                        // The row shows the server's description text, not a generated note.
                        row.description = alarm.Alarm.alarmdesc;
                        if (alarm.e_utime != 0)
                            row.caption = QString::fromUtf8(kEndedPrefix) + row.caption;
                        alarm.Row = row;
                    } else {
                        StatusByAddAlarm(alarm);
                    }
                } else {
                    // An unlisted record loses its row. A masked one has its levels recomputed
                    // without it, while an unlisted but unmasked one still raises them.
                    alarm.Row.reset();
                    if (masked)
                        StatusByDelAlarm(alarm);
                    else
                        StatusByAddAlarm(alarm);
                }
            } catch (...) {
                // A failing status call loses that alarm's status change only.
            }
        }
        changed();
    } catch (...) {
    }
}

// ---- status levels ----

void AlarmMonitor::setNodeImage(const EquipObject &object, int32_t offset)
{
    // Needs a tree, a live type and a node for the object. The image index is the type's base
    // ImageIndex plus the offset.
    if (!tree)
        return;
    const ObjectTypePtr type = object.myType.lock();
    const int node = tree->nodeOf(&object);
    if (type && node >= 0)
        tree->setImage(node, type->ImageIndex + offset);
}

int32_t AlarmMonitor::notWorkingOffset(const EquipObject &object) const
{
    // ST_ABSENT is used only when the object has no alarm level, its Mode is not 1, and its
    // SubAlarmLevel is outside 1 to 6. Otherwise the offset is the alarm level itself.
    if (object.AlarmLevel == 0 && object.Mode != 1 && !(object.SubAlarmLevel >= 1 && object.SubAlarmLevel <= 6))
        return ST_ABSENT;
    return object.AlarmLevel;
}

void AlarmMonitor::paintLink(const EquipObject &object)
{
    const ObjectTypePtr type = object.myType.lock();
    // Only types with flag bit 1 set and a non-empty parameter list are looked up among the
    // channels. The object is then found as a modem by station, type and number.
    if (!type || !(type->TypeFlags & 1) || !ChannelListPT || ChannelListPT->empty() || !type->Params ||
        type->Params->empty())
        return;
    CHANNEL *link = ChannelListPT->findUsing(ModemKey{object.Station, object.TypeEQ, object.Number});
    if (!link)
        return;
    // The link shows the higher alarm level of its two modems. Levels outside 0 to 4 leave the
    // panel and the image unchanged.
    int level = 0;
    if (const EquipObjectPtr master = link->MasterMdm(m_model))
        level = std::max(level, master->AlarmLevel);
    if (const EquipObjectPtr slave = link->SlaveMdm(m_model))
        level = std::max(level, slave->AlarmLevel);
    if (level < 0 || level > 4)
        return;
    if (hooks.linkPanel)
        hooks.linkPanel(*link, level);
    if (tree && link->LinkNode >= 0 && tree->isAlive(link->LinkNode))
        tree->setImage(link->LinkNode, IMG_LINK + level);
}

void AlarmMonitor::postStatus(const QPointer<QObject> &target, const ALARM_DATA &alarm, const QString &failure)
{
    if (!target)
        return;
    // The station's low 16 bits go in the high half and the object number's low 16 bits in the low
    // half. Example: station 3 and number 17 give 0x00030011, and the object type goes in wParam.
    const qintptr lParam = qintptr((uint32_t(alarm.Alarm.numzs & 0xFFFF) << 16) | uint32_t(alarm.Alarm.numeq & 0xFFFF));
    if (!PostMessage(target, WM_ALARM_STATUS, alarm.Alarm.typeeq, lParam)) {
        const int error = GetLastError();
        SetLastError(0);
        // Failures are logged only after loading and only while not closing. The last error is
        // reset either way.
        if (m_state.flLoaded.load() && !closing())
            m_log.line(LOG_ERROR, failure + QString::number(error));
    }
}

void AlarmMonitor::postParamWindows(const ALARM_DATA &alarm, bool raising)
{
    if (!hooks.paramWindows)
        return;
    const AlarmWireEntry &a = alarm.Alarm;
    // Every parameter window for the alarm's station, type and number gets the same packed key as
    // postStatus.
    for (const QPointer<QObject> &window : hooks.paramWindows(a.numzs, a.typeeq, a.numeq)) {
        const qintptr lParam = qintptr((uint32_t(a.numzs & 0xFFFF) << 16) | uint32_t(a.numeq & 0xFFFF));
        if (!PostMessage(window, WM_ALARM_STATUS, a.typeeq, lParam)) {
            const int error = GetLastError();
            SetLastError(0);
            if (m_state.flLoaded.load() && !closing())
                m_log.line(LOG_ERROR,
                           raising ? QStringLiteral("UpdateAlarmList >> PostMessage WM_ALARM_STATUS, LastError: ") +
                                         QString::number(error)
                                   : QStringLiteral("TMainFrm::StatusByDelAlarm ERROR: PostMessage WM_ALARM_STATUS "
                                                    "to Paramtr_Frm"));
            // After the first failed post, the remaining windows are not posted to.
            return;
        }
    }
}

// Raise-only: each level touched here grows to the alarm's severity and never falls, and only a
// level that changed gets its node image redrawn. Falling levels are left to StatusByDelAlarm.
void AlarmMonitor::StatusByAddAlarm(const ALARM_DATA &alarm, bool fromTable)
{
    const EquipObjectPtr e = alarm.equipPT.lock();
    if (!e)
        return;
    const int32_t s = alarm.Alarm.seta;
    if (e->AlarmLevel < s) {
        e->AlarmLevel = s;
        setNodeImage(*e, e->AlarmLevel);
        paintLink(*e);
    }
    // For table entries, charts follow the device's TypeEQ from 1 up to TYPE_NETWORK. For events
    // they follow a nonzero object type on the alarm.
    const bool charts = fromTable ? (e->TypeEQ >= 1 && e->TypeEQ < TYPE_NETWORK) : alarm.Alarm.typeeq != 0;
    if (charts && hooks.chartStatus)
        hooks.chartStatus(*e, e->AlarmLevel);
    if (const EquipObjectPtr g = e->parentPT.lock(); g && g->SubAlarmLevel < s) {
        g->SubAlarmLevel = s;
        // The subsystem's image uses its own AlarmLevel, not the raised SubAlarmLevel.
        setNodeImage(*g, g->AlarmLevel);
    }
    if (const EquipObjectPtr g = e->grpPT.lock(); g && g->SubAlarmLevel < s) {
        g->SubAlarmLevel = s;
        // A group reached from the table shows the alarm's severity. From an event it shows its
        // own AlarmLevel.
        setNodeImage(*g, fromTable ? s : g->AlarmLevel);
    }
    if (const EquipObjectPtr t = e->sttnPT.lock(); t && t->AlarmLevel < s) {
        t->AlarmLevel = s;
        setNodeImage(*t, s);
    }
    // Markers and posts go to the alarm's station link, which can differ from the device's own
    // station link raised above.
    if (const EquipObjectPtr station = alarm.sttnPT.lock()) {
        if (hooks.mapMarker)
            hooks.mapMarker(*station, station->AlarmLevel);
        // The mimic window is told only for events, not for table entries.
        if (!fromTable && hooks.mimicWindow)
            postStatus(
                hooks.mimicWindow(), alarm,
                QStringLiteral("TMainFrm::UpdateAlarmList SttnBuilder >> PostMessage WM_ALARM_STATUS, LastError: "));
        postStatus(station->clientFrm, alarm,
                   QStringLiteral("TMainFrm::UpdateAlarmList >> PostMessage WM_ALARM_STATUS, LastError: "));
    }
    postParamWindows(alarm, true);
}

// Recomputes the levels of the alarm's device, station, subsystem and group from the other visible
// records of the same station. The alarm's own key is skipped, so it works whether or not the
// record is still listed.
void AlarmMonitor::StatusByDelAlarm(const ALARM_DATA &alarm)
{
    try {
        const EquipObjectPtr e = alarm.equipPT.lock();
        if (!e)
            return;
        const EquipObjectPtr s = alarm.sttnPT.lock();
        const EquipObjectPtr subs = alarm.subsPT.lock();
        const EquipObjectPtr syst = alarm.systPT.lock();
        const EquipObjectPtr eSubs = e->parentPT.lock();
        const EquipObjectPtr eSyst = e->grpPT.lock();
        // Levels are zeroed first and built back up with max over the matching records. Example:
        // two alarms on the same device with severities 3 and 2; removing the second leaves
        // CalcLevel 3.
        e->CalcLevel = 0;
        e->SubAlarmLevel = 0;
        if (subs)
            subs->SubAlarmLevel = 0;
        if (syst)
            syst->SubAlarmLevel = 0;
        if (s)
            s->CalcLevel = 0;
        const AlarmKey own = alarm.key();
        for (const ALARM_DATA &x : m_lists.AlarmData) {
            if (closing())
                return;
            if (x.hidden() || x.Alarm.numzs != alarm.Alarm.numzs || x.key() == own)
                continue;
            const int32_t sev = x.Alarm.seta;
            // Only records with the same object type and number count toward the device's own
            // level, while every record of the station counts toward the station's level.
            if (x.Alarm.typeeq == alarm.Alarm.typeeq && x.Alarm.numeq == alarm.Alarm.numeq)
                e->CalcLevel = std::max(e->CalcLevel, sev);
            if (s)
                s->CalcLevel = std::max(s->CalcLevel, sev);
            const EquipObjectPtr xe = x.equipPT.lock();
            if (!xe) {
                if (!closing())
                    m_log.line(LOG_ERROR, QStringLiteral("TMainFrm::StatusByDelAlarm: AlrmIT->equipPT is NULL "
                                                         "[ЗС=%1 Тип=%2 №%3]")
                                              .arg(x.Alarm.numzs)
                                              .arg(x.Alarm.typeeq)
                                              .arg(x.Alarm.numeq));
                continue;
            }
            const EquipObjectPtr xSubs = xe->parentPT.lock();
            // A record counts toward this device's SubAlarmLevel when its device's parent is this
            // device.
            if (xSubs && xSubs == e)
                e->SubAlarmLevel = std::max(e->SubAlarmLevel, sev);
            // The subsystem and group levels are compared by TypeEQ and Number, not by pointer.
            if (eSubs && subs && xSubs && xSubs->TypeEQ == eSubs->TypeEQ && xSubs->Number == eSubs->Number)
                subs->SubAlarmLevel = std::max(subs->SubAlarmLevel, sev);
            const EquipObjectPtr xSyst = xe->grpPT.lock();
            if (eSyst && !eSyst->myType.expired() && xSyst && !xSyst->myType.expired() &&
                xSyst->TypeEQ == eSyst->TypeEQ && xSyst->Number == eSyst->Number)
                eSyst->SubAlarmLevel = std::max(eSyst->SubAlarmLevel, sev);
        }
        // The device takes the computed level, and its image shows ST_ABSENT or the level as
        // chosen in notWorkingOffset.
        e->AlarmLevel = e->CalcLevel;
        setNodeImage(*e, notWorkingOffset(*e));
        paintLink(*e);
        // A station (TypeEQ 0) updates its map marker, and any other device updates its chart
        // status.
        if (e->TypeEQ == 0) {
            if (hooks.mapMarker)
                hooks.mapMarker(*e, e->AlarmLevel);
        } else if (hooks.chartStatus) {
            hooks.chartStatus(*e, e->AlarmLevel);
        }
        if (eSubs)
            setNodeImage(*eSubs, notWorkingOffset(*eSubs));
        if (eSyst)
            setNodeImage(*eSyst, notWorkingOffset(*eSyst));
        // Without a station, the station level, marker, posts and parameter windows are all left
        // unchanged.
        if (!s)
            return;
        s->AlarmLevel = s->CalcLevel;
        setNodeImage(*s, s->AlarmLevel);
        if (hooks.mapMarker)
            hooks.mapMarker(*s, s->AlarmLevel);
        if (hooks.mimicWindow)
            postStatus(
                hooks.mimicWindow(), alarm,
                QStringLiteral("TMainFrm::UpdateAlarmList SttnBuilder >> PostMessage WM_ALARM_STATUS, LastError: "));
        postStatus(s->clientFrm, alarm,
                   QStringLiteral("TMainFrm::UpdateAlarmList >> PostMessage WM_ALARM_STATUS, LastError: "));
        postParamWindows(alarm, false);
    } catch (const std::exception &e) {
        if (!closing())
            m_log.line(LOG_ERROR, QStringLiteral("TMainFrm::StatusByDelAlarm ERROR: ") + whatOf(e));
    }
}

// ---- renames ----

void AlarmMonitor::renameInRows(const EquipObject &object)
{
    // Only an object with a shown alarm has rows to rename.
    if (object.AlarmLevel <= 0 || (hooks.alarmWindow && !hooks.alarmWindow()))
        return;
    // Objects are matched by identity, so only rows that point at this very object change.
    bool renamed = false;
    for (ALARM_DATA &alarm : m_lists.AlarmData) {
        if (!alarm.Row)
            continue;
        // A station rename changes only the station column. A device rename rebuilds the equipment
        // column the way equipmentText does for a known device.
        if (object.TypeEQ == 0) {
            if (alarm.sttnPT.lock().get() != &object)
                continue;
            alarm.Row->station = object.Name;
        } else {
            const ObjectTypePtr type = alarm.typePT.lock();
            if (!type || alarm.equipPT.lock().get() != &object)
                continue;
            alarm.Row->equipment =
                object.Name.contains(type->Name)
                    ? object.Name + QStringLiteral(" #") + QString::number(object.Number)
                    : type->Name + QStringLiteral(" #") + QString::number(alarm.Alarm.numeq) + u' ' + object.Name;
        }
        renamed = true;
    }
    if (renamed)
        changed();
}

} // namespace duve
