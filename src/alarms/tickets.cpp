/*
 * Keeps the trouble ticket book. tcktEventList holds the ticket events, found through
 * m_eventsByKey (identity key to positions) and m_eventAt (TicketId to position). tcktNumberList
 * holds the customer numbers, which numberFor indexes lazily. Alarm messages create, reopen or
 * clear events, while worker threads load numbers, load a day, look up begin times, save numbers
 * and handle notes, each reporting back through a result method here. Row texts live in each
 * event's Row, and rowsChanged posts one queued flushRows that lets TicketEventModel re-sort. Bit
 * 1 of TicketListFlags marks a number load running and bit 2 numbers loaded, and the station and
 * equipment filters decide which events carry a row.
 */
#include "alarms/tickets.h"

#include "alarms/alarmnote.h"
#include "main/links.h"
#include "model/objtypes.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"

#include <QDateTime>
#include <algorithm>
#include <utility>

namespace duve {

namespace {

const QString kAttenCaption = QStringLiteral("Внимание");

// The identity test that both matchers start from.
bool sameIdentity(const ALARM_DATA &a, const ALARM_DATA &b)
{
    return AlarmDiffers(a, b);
}

} // namespace

// ---- rules ----

bool ticketOccurrenceMatches(const ALARM_DATA &event, const ALARM_DATA &alarm)
{
    if (!sameIdentity(event, alarm))
        return false;
    // Matches when the begins are equal, or when the event began earlier and was still active or
    // ended after the alarm began. For example, event begin 100 and end 0 matches an alarm at 150,
    // but an event that ended at 120 does not. The last case is a looked-up event meeting the
    // re-report at the start of a day.
    const int32_t eb = event.Alarm.b_utime, ab = alarm.Alarm.b_utime;
    if (eb == ab)
        return true;
    if (eb < ab && (event.e_utime == 0 || event.e_utime > ab))
        return true;
    return (event.Mark & TM_LOOKED_UP) && eb < ab && isDayStart(ab);
}

bool ticketNumberMatches(const ALARM_DATA &number, const ALARM_DATA &event)
{
    if (!sameIdentity(number, event))
        return false;
    // A number recorded later than the event's begin still belongs to it once the begin was looked
    // up, as long as the event was active or ended at or after the number's time.
    if (number.Alarm.b_utime == event.Alarm.b_utime)
        return true;
    return (event.Mark & TM_LOOKED_UP) && number.Alarm.b_utime > event.Alarm.b_utime &&
           (event.e_utime == 0 || event.e_utime >= number.Alarm.b_utime);
}

QString ticketKey(const ALARM_DATA &a)
{
    // b_utime 1000, station 5, type 12 and object 3 give "1000-S05_T012_#03".
    return QStringLiteral("%1-S%2_T%3_#%4")
        .arg(a.Alarm.b_utime)
        .arg(a.Alarm.numzs, 2, 10, QLatin1Char('0'))
        .arg(a.Alarm.typeeq, 3, 10, QLatin1Char('0'))
        .arg(a.Alarm.numeq, 2, 10, QLatin1Char('0'));
}

bool ticketBefore(const ALARM_DATA &a, const ALARM_DATA &b)
{
    // Active events (end 0) come first, then the later begin. Equal pairs return false both ways.
    const bool aActive = a.e_utime == 0, bActive = b.e_utime == 0;
    if (aActive != bActive)
        return aActive;
    return a.Alarm.b_utime > b.Alarm.b_utime;
}

uint32_t lightenTicketColor(uint32_t c)
{
    // Components are read from the low byte up. step is 16, cut to the smallest headroom of any
    // component below 255, and only those components are raised: 16, 160 and 240 get step 15 and
    // become 31, 175 and 255.
    int comp[3] = {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
    int step = 16;
    for (int v : comp) {
        if (v < 255)
            step = std::min(step, 255 - v);
    }
    for (int &v : comp) {
        if (v < 255)
            v += step;
    }
    return uint32_t(comp[0]) | (uint32_t(comp[1]) << 8) | (uint32_t(comp[2]) << 16);
}

NoteTags noteTagsFor(int position, int count, int id)
{
    NoteTags t;
    // A zero or negative position or count leaves every tag at its default.
    if (count <= 0 || position <= 0)
        return t;
    t.counter = position;
    t.first = 1;
    // prev stops at 1 and next at count, so position 1 of 3 gives prev 1, next 2 and last 3.
    t.prev = position < 2 ? 1 : position - 1;
    t.next = std::min(position + 1, count);
    t.last = count;
    t.del = id;
    return t;
}

// ---- TroubleTickets ----

TroubleTickets::TroubleTickets(TMyData *data, NetworkModel &model, const int32_t &ticketLevel, const int32_t &recCount,
                               QObject *parent)
    : QObject(parent), m_data(data), m_model(model), m_level(ticketLevel), m_recCount(recCount),
      m_events(new TicketEventModel(*this, this)), m_numbers(new TicketNumberModel(*this, this))
{}

TroubleTickets::~TroubleTickets()
{
    // Worker threads are stopped and joined before the object they report to goes away.
    stopWorkers();
}

void TroubleTickets::log(const QString &text) const
{
    if (hooks.log)
        hooks.log(text);
}

void TroubleTickets::tell(const QString &message) const
{
    MsgRequest box;
    box.text = message;
    box.caption = kAttenCaption;
    box.icon = MsgIcon::Warning;
    box.topMost = true;
    MessageBoxSeam::show(box);
}

TicketAuthor TroubleTickets::author() const
{
    TicketAuthor a;
    a.user = hooks.userName ? hooks.userName() : QString();
    a.host = hooks.hostAddress ? hooks.hostAddress() : QString();
    // Without a serverNow hook, the local clock's seconds are used.
    a.date = ticketDateText(hooks.serverNow ? hooks.serverNow() : QDateTime::currentSecsSinceEpoch());
    return a;
}

QDate TroubleTickets::serverDate() const
{
    const int64_t now = hooks.serverNow ? hooks.serverNow() : QDateTime::currentSecsSinceEpoch();
    // The date is taken in UTC, not local time.
    return QDateTime::fromSecsSinceEpoch(now, Qt::UTC).date();
}

ALARM_DATA *TroubleTickets::eventById(int64_t id)
{
    // Shares the lookup with the const overload.
    return const_cast<ALARM_DATA *>(std::as_const(*this).eventById(id));
}

const ALARM_DATA *TroubleTickets::eventById(int64_t id) const
{
    if (id == 0)
        return nullptr;
    const auto it = m_eventAt.find(id);
    // The stored position is used only if it is in range and the event there still carries the id.
    // An id of 0 never matches.
    if (it != m_eventAt.end() && it->second < tcktEventList.size() && tcktEventList[it->second].TicketId == id)
        return &tcktEventList[it->second];
    return nullptr;
}

// Rebuilds both indices from scratch from the current list, as clearTickets needs after emptying
// it.
void TroubleTickets::indexEvents()
{
    m_eventsByKey.clear();
    m_eventAt.clear();
    for (std::size_t i = 0; i < tcktEventList.size(); ++i) {
        m_eventsByKey[tcktEventList[i].key()].push_back(i);
        m_eventAt[tcktEventList[i].TicketId] = i;
    }
}

const ALARM_DATA *TroubleTickets::numberFor(const ALARM_DATA &event)
{
    // The key index is rebuilt when marked dirty or when the list's size differs from the size
    // last indexed.
    if (m_numbersDirty || m_numbersIndexed != tcktNumberList.size()) {
        m_numbersByKey.clear();
        for (std::size_t i = 0; i < tcktNumberList.size(); ++i)
            m_numbersByKey[tcktNumberList[i].key()].push_back(i);
        m_numbersIndexed = tcktNumberList.size();
        m_numbersDirty = false;
    }
    const auto it = m_numbersByKey.find(event.key());
    if (it == m_numbersByKey.end())
        return nullptr;
    // Of the numbers with the same key, the first one ticketNumberMatches accepts wins.
    for (std::size_t i : it->second) {
        if (ticketNumberMatches(tcktNumberList[i], event))
            return &tcktNumberList[i];
    }
    return nullptr;
}

void TroubleTickets::rowsChanged()
{
    m_rowsDirty = true;
    // Many changes in one pass post a single queued flush; later calls only set the dirty flag.
    if (m_flushPosted)
        return;
    m_flushPosted = true;
    QMetaObject::invokeMethod(
        this, [this] { flushRows(); }, Qt::QueuedConnection);
}

void TroubleTickets::flushRows()
{
    // Cleared first, so a change made during the refresh can post a new flush.
    m_flushPosted = false;
    if (!m_rowsDirty)
        return;
    m_rowsDirty = false;
    m_events->refresh();
}

QString TroubleTickets::timeText(int64_t time) const
{
    QString text;
    if (hooks.makeTimeText && hooks.makeTimeText(time, text))
        return text;
    return QString::number(time);
}

QString TroubleTickets::channelText(const ALARM_DATA &event) const
{
    // Gives "---" when there is no channel list, no resolved type or no equipment object.
    if (!ChannelListPT || ChannelListPT->empty() || event.typePT.expired())
        return QStringLiteral("---");
    const EquipObjectPtr equip = event.equipPT.lock();
    if (!equip)
        return QStringLiteral("---");
    const ModemKey modem{equip->Station, equip->TypeEQ, equip->Number};
    // Links where the equipment is the master are preferred over those where it is the slave.
    for (const CHANNEL &link : ChannelListPT->items) {
        if (link.masterKey() == modem)
            return link.Note;
    }
    for (const CHANNEL &link : ChannelListPT->items) {
        if (link.slaveKey() == modem)
            return link.Note;
    }
    return QStringLiteral("---");
}

QString TroubleTickets::cellText(const ALARM_DATA &e, int column, int position) const
{
    // An event without a row yields empty texts for the row columns.
    const AlarmRow row = e.Row.value_or(AlarmRow());
    switch (column) {
    case TC_NOTES:
        // position is the view row plus one, so the third row of an event with Age 2 reads "3/2".
        return QStringLiteral("%1/%2").arg(position).arg(e.Age);
    case TC_TICKET:
        return row.number;
    case TC_STATION:
        return row.station;
    case TC_TIME:
        return row.caption;
    case TC_CLEAR:
        return row.end;
    case TC_CHANNEL:
        return channelText(e);
    case TC_EQUIPMENT:
        return row.equipment;
    case TC_EVENT:
        return row.message;
    case TC_DESCRIPTION:
        return row.description;
    default:
        return QString();
    }
}

QString TroubleTickets::stationCell(const ALARM_DATA &e)
{
    const EquipObjectPtr station = e.sttnPT.lock();
    return station ? station->Name + QStringLiteral(" #") + QString::number(station->Number)
                   : QStringLiteral("Station unknown #") + QString::number(e.Alarm.numzs);
}

QString TroubleTickets::equipmentCell(const ALARM_DATA &e)
{
    if (e.Alarm.typeeq == 0)
        return QStringLiteral("---");
    if (const EquipObjectPtr equip = e.equipPT.lock())
        return equip->Name + QStringLiteral(" #") + QString::number(equip->Number);
    return QStringLiteral("Equipment #%1 typeEQ %2").arg(e.Alarm.numeq).arg(e.Alarm.typeeq);
}

// Touches only events that have a row, and only when the object matches by number and is the very
// object the event points to. A station (TypeEQ 0) updates the station cell, and any other object
// updates the equipment cell.
void TroubleTickets::renameInRows(const EquipObject &object)
{
    // A row keeps the texts it was filled with; the events hold the objects, not their names.
    bool renamed = false;
    for (ALARM_DATA &e : tcktEventList) {
        if (!e.Row)
            continue;
        if (object.TypeEQ == 0) {
            if (e.Alarm.numzs != object.Number || e.sttnPT.lock().get() != &object)
                continue;
            e.Row->station = stationCell(e);
        } else {
            if (e.Alarm.typeeq != object.TypeEQ || e.Alarm.numeq != object.Number || e.equipPT.lock().get() != &object)
                continue;
            e.Row->equipment = equipmentCell(e);
        }
        renamed = true;
    }
    if (renamed)
        rowsChanged();
}

void TroubleTickets::FillTicketRow(ALARM_DATA &e)
{
    AlarmRow row;
    row.image = e.Alarm.seta;
    row.number = e.Ticket;
    row.station = stationCell(e);
    // A begin of 0 gets a fixed caption and no lookup.
    if (e.Alarm.b_utime == 0) {
        row.caption = QStringLiteral("Unknown 0");
    } else {
        row.caption = timeText(e.Alarm.b_utime);
        if (e.Mark & TM_LOOKED_UP)
            row.caption += QLatin1Char('*');
        // The server cuts an alarm at midnight UTC and re-reports it at 00:00:01: look for the day
        // it began, once.
        if (isDayStart(e.Alarm.b_utime) && !(e.Mark & (TM_LOOKUP_QUEUED | TM_LOOKED_UP)) && m_data) {
            // TM_LOOKUP_QUEUED keeps the event from being queued twice, and a lookup thread is
            // started only when m_time holds none.
            e.Mark |= TM_LOOKUP_QUEUED;
            if (!m_time) {
                auto *lookup = new TTroubleTicketTime(*m_data, *this, hooks.log, timings);
                m_time = lookup;
                own(lookup);
                lookup->start(QThread::LowestPriority);
            }
            m_time->QueueAlarm(e);
        }
    }
    // Active events show the word "active" rather than an end time.
    row.end = e.e_utime == 0 ? QStringLiteral("active") : timeText(e.e_utime);
    row.equipment = equipmentCell(e);
    const TypeAlarm *ev = e.eventPT();
    row.message = ev ? ev->name : QStringLiteral("Event unknown #") + QString::number(e.Alarm.type);
    QString note;
    // The note is used only when the event is resolved and MakeAlarmNote gives a non-empty text.
    row.description = ev && MakeAlarmNote(&e, note, hooks.log) && !note.isEmpty() ? note : e.Alarm.alarmdesc;
    e.Row = row;
}

QStringList TroubleTickets::hintTexts(const ALARM_DATA *e) const
{
    // Three empty texts come back when there is no event or its event type is not resolved.
    // Otherwise the texts are equipment, event name with type, and description.
    if (!e || !e->eventPT())
        return {QString(), QString(), QString()};
    const EquipObjectPtr equip = e->equipPT.lock();
    const QString equipment = equip ? equip->Name + QStringLiteral(" #") + QString::number(equip->Number)
                                    : QStringLiteral("unknown type %1 #%2").arg(e->Alarm.typeeq).arg(e->Alarm.numeq);
    const QString event = QStringLiteral("%1 [%2]").arg(e->eventPT()->name).arg(e->Alarm.type);
    QString note;
    const QString desc = MakeAlarmNote(e, note, hooks.log) && !note.isEmpty() ? note : e->Alarm.alarmdesc;
    return {equipment, event, desc};
}

void TroubleTickets::showTotal()
{
    if (view)
        view->showTicketTotal(QStringLiteral("Total: %1 events").arg(tcktEventList.size()));
}

void TroubleTickets::addEvent(ALARM_DATA copy)
{
    // Each added event takes the next id from m_nextId, and the model follows events by this id
    // across re-sorts.
    copy.TicketId = m_nextId++;
    tcktEventList.push_back(std::move(copy));
    ALARM_DATA &e = tcktEventList.back();
    // The new event's position is its index at the end, added to both indices.
    m_eventsByKey[e.key()].push_back(tcktEventList.size() - 1);
    m_eventAt[e.TicketId] = tcktEventList.size() - 1;
    // With numbers loaded (bit 2), the ticket number is taken over at once. Otherwise a number
    // load is started, which returns early while one runs (bit 1).
    if (TicketListFlags & 2) {
        if (const ALARM_DATA *n = numberFor(e))
            e.Ticket = n->Ticket;
    } else {
        startNumberLoad();
    }
}

void TroubleTickets::WmTTicketCreate(const ALARM_DATA &alarm)
{
    ALARM_DATA copy = alarm;
    // Only what the alarm was resolved to stays: the event description is found through it.
    copy.Flags &= AF_TYPE | AF_EVENT | AF_STATION | AF_EQUIP;
    copy.Age = 0;
    copy.Mark = 0;
    copy.Row.reset();
    bool isNew = true;
    bool changed = false;
    // Every table posts its ticket-level alarms again: an event still active is found through its
    // identity and nothing else is done.
    if (const auto same = m_eventsByKey.find(copy.key()); same != m_eventsByKey.end()) {
        for (std::size_t pos : same->second) {
            ALARM_DATA &e = tcktEventList[pos];
            if (!ticketOccurrenceMatches(e, copy))
                continue;
            // A match that is still active ends the search with no change. A match that had ended
            // is reopened, and its row end shows "active" again.
            isNew = false;
            if (e.e_utime == 0)
                break;
            // Raised again: the event is active once more.
            e.e_utime = 0;
            if (e.Row)
                e.Row->end = QStringLiteral("active");
            changed = true;
        }
    }
    if (isNew) {
        // Seq is one past the current count, and the ticket key stands as the number until a
        // customer number is found.
        copy.Seq = int32_t(tcktEventList.size()) + 1;
        copy.Ticket = ticketKey(copy);
        addEvent(std::move(copy));
        FillTicketRow(tcktEventList.back());
        showTotal();
        changed = true;
    }
    if (changed)
        rowsChanged();
    // The tab blinks only for a new event while another tab is shown.
    if (isNew && view && !view->ticketTabActive())
        view->startTicketBlink();
}

void TroubleTickets::WmTTicketClear(const ALARM_DATA &alarm)
{
    bool changed = false;
    const auto same = m_eventsByKey.find(alarm.key());
    if (same == m_eventsByKey.end())
        return;
    for (std::size_t pos : same->second) {
        ALARM_DATA &e = tcktEventList[pos];
        // A clear matches only on the exact begin time, not on the wider rule of
        // ticketOccurrenceMatches.
        if (e.Alarm.b_utime != alarm.Alarm.b_utime)
            continue;
        e.e_utime = alarm.e_utime;
        // Mark is replaced, so any looked-up or queued bits are dropped with the clear.
        e.Mark = TM_CLEARED;
        if (e.Row)
            e.Row->end = timeText(e.e_utime);
        changed = true;
    }
    if (changed)
        rowsChanged();
}

void TroubleTickets::WmTTicketUpdate()
{
    // Nothing happens until a number load has published (bit 2).
    if (!(TicketListFlags & 2))
        return;
    if (!tcktNumberList.empty()) {
        bool changed = false;
        for (ALARM_DATA &e : tcktEventList) {
            const ALARM_DATA *n = numberFor(e);
            if (n && (n->Ticket != e.Ticket || n->Age != e.Age)) {
                e.Ticket = n->Ticket;
                e.Age = n->Age;
                // A "* " prefix shows that the number came from the number list.
                if (e.Row)
                    e.Row->number = QStringLiteral("* ") + e.Ticket;
                changed = true;
            }
        }
        if (changed)
            rowsChanged();
    }
    // The number table and the view are told even when the number list is empty.
    m_numbers->refresh();
    if (view)
        view->ticketNumbersChanged();
}

void TroubleTickets::FilterTicketList()
{
    for (ALARM_DATA &e : tcktEventList) {
        bool show;
        // stationFilter 0 shows every event. equipFilter packs the object number into the high 16
        // bits and the type into the low 16, so object 2 of type 5 is 0x00020005.
        if (stationFilter == 0)
            show = true;
        else if (stationFilter != e.Alarm.numzs)
            show = false;
        else
            show =
                equipFilter == 0 || equipFilter == int32_t((uint32_t(e.Alarm.numeq) << 16) | uint16_t(e.Alarm.typeeq));
        if (show && !e.Row)
            FillTicketRow(e);
        else if (!show)
            e.Row.reset();
    }
    // Flushed at once rather than queued, so the model matches the filter before returning.
    m_rowsDirty = true;
    flushRows();
}

void TroubleTickets::ticketColumnClicked(int column, int64_t selectedId)
{
    const ALARM_DATA *sel = eventById(selectedId);
    // Nothing changes without a selected event that is still in the book.
    if (!sel)
        return;
    if (column == TC_STATION) {
        // A station click toggles the station filter and always drops the equipment filter.
        stationFilter = stationFilter ? 0 : sel->Alarm.numzs;
        equipFilter = 0;
    } else if (column == TC_EQUIPMENT) {
        // An equipment click clears an equipment filter, or sets one together with the selected
        // event's station.
        if (equipFilter) {
            equipFilter = 0;
        } else {
            equipFilter = int32_t((uint32_t(sel->Alarm.numeq) << 16) | uint16_t(sel->Alarm.typeeq));
            stationFilter = sel->Alarm.numzs;
        }
    } else {
        return;
    }
    FilterTicketList();
    // The filter columns' header data changes, so their filter flag and image are read again.
    m_events->headerDataChanged(Qt::Horizontal, TC_STATION, TC_EQUIPMENT);
}

void TroubleTickets::resolve(ALARM_DATA &r) const
{
    const ObjectTypePtr type = m_model.FindType(r.Alarm.typeeq);
    if (!type)
        return;
    r.typePT = type;
    r.Flags |= AF_TYPE;
    // AF_TYPE is set even when the later lookups fail; each further flag records one more step
    // that succeeded.
    if (type->findAlarm(r.Alarm.type))
        r.Flags |= AF_EVENT;
    // Stations (typeeq 0) are found as objects of type 0 by station number, and other objects by
    // station and object number.
    const EquipObjectPtr obj =
        r.Alarm.typeeq == 0 ? type->findObject(0, r.Alarm.numzs) : type->findObject(r.Alarm.numzs, r.Alarm.numeq);
    if (!obj)
        return;
    r.equipPT = obj;
    r.Flags |= AF_EQUIP;
    if (r.Alarm.typeeq == 0) {
        r.sttnPT = obj;
        r.Flags |= AF_STATION;
    } else if (const EquipObjectPtr st = obj->sttnPT.lock(); st && st->Number == r.Alarm.numzs) {
        // Otherwise, the object's own station is taken only when its number agrees with the
        // alarm's station number.
        r.sttnPT = st;
        r.Flags |= AF_STATION;
    }
}

QList<int32_t> TroubleTickets::stationNumbers() const
{
    QList<int32_t> out;
    const ObjectTypePtr stations = m_model.FindType(0);
    if (!stations || !stations->hasObjects())
        return out;
    for (const EquipObjectPtr &o : *stations->Objects)
        out << o->Number;
    return out;
}

void TroubleTickets::dayRows(const QList<ALARM_DATA> &rows)
{
    for (const ALARM_DATA &r : rows) {
        // A cleared TicketLoadRunning stops the merge part-way, and the total and the refresh
        // still follow.
        if (!TicketLoadRunning.load())
            break;
        mergeDayRow(r);
    }
    showTotal();
    rowsChanged();
}

void TroubleTickets::mergeDayRow(ALARM_DATA row)
{
    // Seq is set before a match is known and counts only if the row becomes a new event.
    row.Seq = int32_t(tcktEventList.size()) + 1;
    resolve(row);
    const bool gmt = hooks.gmtTime && hooks.gmtTime();
    // Times in rows the load changed are formatted directly, in UTC when the gmtTime hook says so,
    // otherwise in local time.
    const auto plain = [gmt](int64_t t) {
        return QDateTime::fromSecsSinceEpoch(t, gmt ? Qt::UTC : Qt::LocalTime)
            .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    };
    static const std::vector<std::size_t> none;
    const auto same = m_eventsByKey.find(row.key());
    const std::vector<std::size_t> &positions = same == m_eventsByKey.end() ? none : same->second;
    for (std::size_t pos : positions) {
        ALARM_DATA &e = tcktEventList[pos];
        if (!ticketOccurrenceMatches(e, row))
            continue;
        bool changed = false;
        // An event still active (end 0) keeps its end; only an ended one takes the database's end.
        if (e.e_utime > 0 && e.e_utime != row.e_utime) {
            e.e_utime = row.e_utime;
            changed = true;
        }
        if (e.Alarm.seta != row.Alarm.seta) {
            e.Alarm.seta = row.Alarm.seta;
            changed = true;
        }
        if (e.Alarm.alarmdesc != row.Alarm.alarmdesc) {
            e.Alarm.alarmdesc = row.Alarm.alarmdesc;
            changed = true;
        }
        if (changed && e.Row) {
            // A leading "*" marks what the database load changed in a row already shown.
            e.Row->image = e.Alarm.seta;
            e.Row->caption =
                QLatin1Char('*') + plain(e.Alarm.b_utime) + ((e.Mark & TM_LOOKED_UP) ? QStringLiteral("*") : QString());
            // Ends of 0 and 1 are left as shown, and only real times are rewritten.
            if (e.e_utime > 1)
                e.Row->end = QLatin1Char('*') + plain(e.e_utime);
            QString note;
            const QString desc =
                e.eventPT() && MakeAlarmNote(&e, note, hooks.log) && !note.isEmpty() ? note : e.Alarm.alarmdesc;
            e.Row->description = QLatin1Char('*') + desc;
        }
        // At most one matching event is updated, and a matched row never becomes a second event.
        return;
    }
    addEvent(std::move(row));
    ALARM_DATA &e = tcktEventList.back();
    // Same test as FilterTicketList: a new event gets a row only when it passes the current
    // filter.
    const bool shown =
        stationFilter == 0 ||
        (stationFilter == e.Alarm.numzs &&
         (equipFilter == 0 || equipFilter == int32_t((uint32_t(e.Alarm.numeq) << 16) | uint16_t(e.Alarm.typeeq))));
    if (shown) {
        FillTicketRow(e);
        if (TicketListFlags & 2) {
            if (const ALARM_DATA *n = numberFor(e))
                e.Row->number = QStringLiteral("* ") + n->Ticket;
        }
    }
}

// ---- operator commands ----

void TroubleTickets::own(TicketWorker *worker)
{
    m_workers.append(worker);
    // On finish, the worker leaves the list and is deleted later. The QPointer covers a worker
    // that stopWorkers already deleted.
    connect(worker, &QThread::finished, this, [this, w = QPointer<TicketWorker>(worker)] {
        m_workers.removeAll(w);
        if (w)
            w->deleteLater();
    });
}

int TroubleTickets::workersRunning() const
{
    int n = 0;
    for (const QPointer<TicketWorker> &w : m_workers) {
        if (w && !w->isFinished())
            ++n;
    }
    return n;
}

void TroubleTickets::stopWorkers()
{
    TicketLoadRunning = 0;
    // A copy is walked, since the finished handlers from own also edit m_workers. All stop
    // requests go out before any wait, and every delete comes after all waits.
    const QList<QPointer<TicketWorker>> workers = m_workers;
    for (const QPointer<TicketWorker> &w : workers) {
        if (w)
            w->requestStop();
    }
    for (const QPointer<TicketWorker> &w : workers) {
        if (w)
            w->wait();
    }
    // Deleting a null pointer does nothing, so workers already gone are skipped.
    for (const QPointer<TicketWorker> &w : workers)
        delete w.data();
    m_workers.clear();
}

void TroubleTickets::startNumberLoad()
{
    // Returns while a number load runs (bit 1) or without data. Assigning 1 leaves bit 2 clear
    // until numbersDone sets it.
    if ((TicketListFlags & 1) || !m_data)
        return;
    auto *reader = new TTroubleTicketInfo(*m_data, *this, hooks.log, timings, m_recCount);
    m_info = reader;
    TicketListFlags = 1;
    own(reader);
    reader->start(QThread::LowPriority);
}

bool TroubleTickets::setTicketNumber(int64_t id, const QString &text)
{
    ALARM_DATA *e = eventById(id);
    // There is no change and no save when the event is gone or the text is the same.
    if (!e || text == e->Ticket)
        return false;
    e->Ticket = text;
    if (e->Row)
        e->Row->number = text;
    // The row shows the new number before the save runs. Without m_data the change stays local and
    // false is returned.
    m_rowsDirty = true;
    flushRows();
    if (!m_data)
        return false;
    auto *saver = new TTroubleTicketSaveNumber(*m_data, *this, hooks.log, e, author());
    own(saver);
    saver->start();
    return true;
}

bool TroubleTickets::startNoteJob(const ALARM_DATA &target, int operation, int positionOrId, const QString &noteText)
{
    if (!m_data)
        return false;
    auto *job = new TTroubleTicketNote(*m_data, *this, hooks.log, target, operation, positionOrId, noteText, author());
    own(job);
    job->start();
    return true;
}

bool TroubleTickets::startDayLoad(const QDate &day)
{
    if (!m_data || !day.isValid())
        return false;
    // A running load is asked to stop. Its end is then ignored by dayLoadEnded, because m_load
    // points at the new loader.
    if (m_load)
        m_load->requestStop();
    // Set before the loader starts, and read by dayRows, dayLoadHint and dayAsk.
    TicketLoadRunning = 1;
    auto *loader = new TTroubleTicketLoad(*m_data, *this, hooks.log, timings, TicketLoadRunning, day, stationNumbers(),
                                          m_level, m_recCount);
    m_load = loader;
    own(loader);
    loader->start(QThread::LowPriority);
    return true;
}

void TroubleTickets::stopDayLoad()
{
    TicketLoadRunning = 0;
    if (m_load)
        m_load->requestStop();
}

void TroubleTickets::clearTickets()
{
    stopDayLoad();
    if (m_info)
        m_info->requestStop();
    // The lists are emptied, the indices are rebuilt empty and the number index is marked dirty.
    // With TicketListFlags at 0, the next added event starts a fresh number load.
    tcktEventList.clear();
    tcktNumberList.clear();
    indexEvents();
    m_numbersDirty = true;
    TicketListFlags = 0;
    m_rowsDirty = true;
    flushRows();
    m_numbers->refresh();
    if (view) {
        view->showTicketTotal(QStringLiteral("Total:"));
        view->ticketNumbersChanged();
    }
}

// ---- worker results ----

void TroubleTickets::numbersDone(const TicketNumbersResult &result)
{
    // Whatever the way out, no number load runs any more.
    TicketListFlags &= ~1;
    // Nothing in the list changes unless the result was published.
    if (result.published) {
        tcktNumberList.assign(result.numbers.begin(), result.numbers.end());
        // The number list names the stations and objects of the tickets.
        const ObjectTypePtr stations = m_model.FindType(0);
        for (ALARM_DATA &n : tcktNumberList) {
            resolve(n);
            // A number whose station resolve did not find is given the station object directly by
            // its number.
            if (n.sttnPT.expired() && stations)
                n.sttnPT = stations->findObject(0, n.Alarm.numzs);
        }
        m_numbersDirty = true;
        TicketListFlags |= 2;
        // The update is posted, so WmTTicketUpdate runs from the event loop; a failed post only
        // resets the last error.
        if (!PostMessage(QPointer<QObject>(this), WM_TTICKET_UPDATE))
            SetLastError(0);
    }
    if (view)
        view->showTicketInfoHint(result.rowsRead);
    if (!result.message.isEmpty())
        tell(result.message);
}

void TroubleTickets::numberSaved(int, const QString &message)
{
    tell(message);
}

void TroubleTickets::noteDone(const TicketNoteResult &r)
{
    if (view) {
        switch (r.outcome) {
        case TicketNoteResult::Shown:
            // Tags are derived from the note's place in the list and its id.
            view->showTicketNote(r, noteTagsFor(r.position, r.count, r.note.id));
            break;
        case TicketNoteResult::NoNotes:
            view->showNoTicketNotes();
            break;
        case TicketNoteResult::Added:
            view->ticketNoteAdded();
            break;
        default:
            break;
        }
    }
    if (!r.message.isEmpty())
        tell(r.message);
}

void TroubleTickets::dayLoadHint(const QString &text)
{
    if (view && TicketLoadRunning.load())
        view->showTicketLoadHint(text);
}

void TroubleTickets::dayAsk(const QPointer<TTroubleTicketLoad> &loader, const QString &question)
{
    if (!loader)
        return;
    // When the load is no longer running, the answer is No without a box. The loader is checked
    // again after the modal box, since it can be gone by then.
    int answer = IDNO;
    if (TicketLoadRunning.load()) {
        MsgRequest box;
        box.text = question;
        box.caption = kAttenCaption;
        box.buttons = MB_YESNO;
        box.icon = MsgIcon::Warning;
        box.topMost = true;
        answer = MessageBoxSeam::show(box);
    }
    if (loader)
        loader->answer(answer);
}

void TroubleTickets::dayLoadEnded(const TTroubleTicketLoad *loader, const QString &message)
{
    // A load stopped for a newer one (the calendar) ends quietly.
    if (loader != m_load.data())
        return;
    // Only the current loader clears the running flag and tells the view.
    TicketLoadRunning = 0;
    if (view)
        view->ticketLoadEnded();
    if (!message.isEmpty())
        tell(message);
}

void TroubleTickets::beginTimeFound(int64_t id, int32_t begin)
{
    ALARM_DATA *e = eventById(id);
    if (!e)
        return;
    // The looked-up begin replaces the event's begin. The mark moves from queued to looked up, and
    // the caption gains a "*".
    e->Alarm.b_utime = begin;
    e->Mark = (e->Mark | TM_LOOKED_UP) & ~TM_LOOKUP_QUEUED;
    if (e->Row)
        e->Row->caption = timeText(begin) + QLatin1Char('*');
    rowsChanged();
}

void TroubleTickets::beginTimeDone(int64_t)
{
    if (!PostMessage(QPointer<QObject>(this), WM_TTICKET_UPDATE))
        SetLastError(0);
}

void TroubleTickets::lookupEnded(const QString &)
{
    // Its failures are in the log; the next queued event starts a new lookup.
}

bool TroubleTickets::event(QEvent *e)
{
    // WM_TTICKET_UPDATE arrives as a custom event type, posted by numbersDone and beginTimeDone.
    if (int(e->type()) == WM_TTICKET_UPDATE) {
        WmTTicketUpdate();
        return true;
    }
    return QObject::event(e);
}

// ---- models ----

namespace {
// TC_COUNT captions in column order, indexed by the TC_ column values.
const char *const kEventHeaders[TC_COUNT] = {"#/Notes", "Customer Ticket", "Station", "Event Time",  "Clear time",
                                             "Channel", "Equipment",       "Event",   "Description", "NMS Ticket"};
const char *const kNumberHeaders[] = {"#/Notes", "Customer Number", "Station", "Type", "Equipment", "Time"};
} // namespace

TicketEventModel::TicketEventModel(TroubleTickets &book, QObject *parent) : QAbstractTableModel(parent), m_book(book)
{}

int TicketEventModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

int TicketEventModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : TC_COUNT;
}

const ALARM_DATA *TicketEventModel::eventAt(int row) const
{
    if (row < 0 || row >= int(m_ids.size()))
        return nullptr;
    // Rows hold TicketIds, so a row reads its event through the book's id lookup.
    return m_book.eventById(m_ids[std::size_t(row)]);
}

int TicketEventModel::rowOf(int64_t id) const
{
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? -1 : int(it - m_ids.begin());
}

QVariant TicketEventModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return {};
    const ALARM_DATA *e = eventAt(index.row());
    if (!e)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // Display and tooltip share the text, and the position passed is the 1-based view row.
        return m_book.cellText(*e, index.column(), index.row() + 1);
    case AlarmImageRole: // the row shows its severity's image
    case AlarmSeverityRole:
        return e->Alarm.seta;
    case AlarmEventIdRole:
        return QVariant::fromValue<qlonglong>(e->TicketId);
    case AlarmActiveRole:
        return e->e_utime == 0;
    case AlarmEndRole:
        return e->e_utime;
    default:
        return {};
    }
}

QVariant TicketEventModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= TC_COUNT)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(kEventHeaders[section]);
    const bool filtered =
        (section == TC_STATION && m_book.stationFilter != 0) || (section == TC_EQUIPMENT && m_book.equipFilter != 0);
    // UserRole tells whether a filter is set on the station or equipment column, and the
    // decoration then shows filterImage.
    if (role == Qt::UserRole) // the column carries a filter
        return filtered;
    if (role == Qt::DecorationRole && filtered && !filterImage.isNull())
        return filterImage;
    return {};
}

void TicketEventModel::refresh()
{
    // Only events with a row are shown.
    std::vector<const ALARM_DATA *> shown;
    shown.reserve(m_book.tcktEventList.size());
    for (const ALARM_DATA &e : m_book.tcktEventList) {
        if (e.Row)
            shown.push_back(&e);
    }
    // Equal events keep the order they arrived in.
    std::sort(shown.begin(), shown.end(), [](const ALARM_DATA *a, const ALARM_DATA *b) {
        // Two ticketBefore calls tell whether either event is ahead, and the TicketId tie-break
        // makes the order total for std::sort.
        if (ticketBefore(*a, *b))
            return true;
        if (ticketBefore(*b, *a))
            return false;
        return a->TicketId < b->TicketId;
    });
    std::vector<int64_t> ids;
    ids.reserve(shown.size());
    std::unordered_map<int64_t, int> newRow;
    newRow.reserve(shown.size());
    for (const ALARM_DATA *e : shown) {
        newRow.emplace(e->TicketId, int(ids.size()));
        ids.push_back(e->TicketId);
    }

    // Rows that go, a run at a time from the end so the positions stay right.
    for (int row = int(m_ids.size()) - 1; row >= 0;) {
        if (newRow.count(m_ids[std::size_t(row)])) {
            --row;
            continue;
        }
        // last ends the run, and row walks down to the first kept id, so rows row+1..last go
        // together. For example, with ids A, B, C, D and both B and C gone, rows 1 to 2 are
        // removed at once.
        const int last = row;
        while (row >= 0 && !newRow.count(m_ids[std::size_t(row)]))
            --row;
        beginRemoveRows({}, row + 1, last);
        m_ids.erase(m_ids.begin() + row + 1, m_ids.begin() + last + 1);
        endRemoveRows();
    }
    // New rows arrive at the end in one step, then everything takes its place.
    if (m_ids.size() != ids.size()) {
        // After the removals m_ids holds only kept ids, so a size difference means there are new
        // ids to append.
        std::unordered_map<int64_t, int> kept;
        kept.reserve(m_ids.size());
        for (int64_t id : m_ids)
            kept.emplace(id, 0);
        std::vector<int64_t> added;
        for (int64_t id : ids) {
            if (!kept.count(id))
                added.push_back(id);
        }
        beginInsertRows({}, int(m_ids.size()), int(m_ids.size() + added.size()) - 1);
        m_ids.insert(m_ids.end(), added.begin(), added.end());
        endInsertRows();
    }
    // Here m_ids and ids hold the same ids, possibly in another order. Persistent indexes are
    // moved to each id's new row before the order is swapped in.
    if (ids != m_ids) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex &p : before)
            after << index(newRow.at(m_ids[std::size_t(p.row())]), p.column());
        m_ids = std::move(ids);
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    // All cells are reported changed, since row texts may change without any row moving.
    if (!m_ids.empty())
        emit dataChanged(index(0, 0), index(int(m_ids.size()) - 1, TC_COUNT - 1));
}

TicketNumberModel::TicketNumberModel(TroubleTickets &book, QObject *parent) : QAbstractTableModel(parent), m_book(book)
{}

int TicketNumberModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_book.tcktNumberList.size());
}

int TicketNumberModel::columnCount(const QModelIndex &parent) const
{
    // Six columns, matching kNumberHeaders.
    return parent.isValid() ? 0 : 6;
}

QVariant TicketNumberModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= int(m_book.tcktNumberList.size()))
        return {};
    if (role != Qt::DisplayRole)
        return {};
    const ALARM_DATA &n = m_book.tcktNumberList[std::size_t(index.row())];
    switch (index.column()) {
    case 0:
        return QStringLiteral("%1/%2").arg(index.row() + 1).arg(n.Age);
    case 1:
        return n.Ticket;
    case 2:
        // Station and equipment fall back to their raw numbers when not resolved.
        if (const EquipObjectPtr station = n.sttnPT.lock())
            return station->Name;
        return QString::number(n.Alarm.numzs);
    case 3:
        return QString::number(n.Alarm.typeeq);
    case 4:
        if (const EquipObjectPtr equip = n.equipPT.lock())
            return QStringLiteral("%1 #%2").arg(equip->Name).arg(equip->Number);
        return QString::number(n.Alarm.numeq);
    case 5: {
        QString text;
        if (m_book.hooks.makeTimeText && m_book.hooks.makeTimeText(n.Alarm.b_utime, text))
            return text;
        return QString::number(n.Alarm.b_utime);
    }
    default:
        return {};
    }
}

QVariant TicketNumberModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
        return QString::fromLatin1(kNumberHeaders[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void TicketNumberModel::refresh()
{
    // The number list is replaced as a whole, so the model is simply reset.
    beginResetModel();
    endResetModel();
}

} // namespace duve
