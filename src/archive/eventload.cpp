/*
 * Reads an alarm-event archive one station and one day at a time and turns its rows into list
 * rows. For each day table named by eventTableName, eventDayStatement builds a parameterised
 * select that ANDs the station with OR-ed type and number terms and takes an optional resume point
 * for paging. TArchivEventRead::Execute steps Calendar from BeginTm's date to EndTm's date, then
 * drops that station's filter entries and starts on the next one. Each page is decoded into
 * ALARM_DATA on the reader thread, and resolveEvent links the records to the network model in the
 * step handed back to the view. ArchiveRowMaker then builds display texts and caches the time,
 * station and equipment texts shared across a batch.
 */
#include "archive/eventload.h"

#include "model/objtypes.h"
#include "platform/cp1251.h"
#include "transport/log.h"

#include <QSqlField>

namespace duve {

namespace {

QString eventTwoDigits(int v)
{
    // Pads to at least two digits, so 7 gives "07"; a value with more digits is kept whole.
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

QString eventTmText(const QDateTime &t)
{
    // Gives day.month.year hour:minute with every part except the year padded to two digits, so
    // day 5, month 3, 9:07 gives "05.03.<year> 09:07".
    return QStringLiteral("%1.%2.%3 %4:%5")
        .arg(eventTwoDigits(t.date().day()), eventTwoDigits(t.date().month()))
        .arg(t.date().year())
        .arg(eventTwoDigits(t.time().hour()), eventTwoDigits(t.time().minute()));
}

} // namespace

QString eventTableName(int32_t station, const QDate &day)
{
    // An empty name makes LoadEvent skip the day. The year bound keeps the %04d part at exactly
    // four digits.
    if (station < 0 || !day.isValid() || day.year() < 1 || day.year() > 9999)
        return {};
    return QString::asprintf("alarm_%d_%04d_%02d_%02d", station, day.year(), day.month(), day.day());
}

ArchiveStatement eventDayStatement(int32_t station, const QDate &day, int32_t BeginTime, int32_t EndTime,
                                   const std::vector<ALARM_FILTR> &FiltrList, std::optional<int64_t> resumeBegin,
                                   int32_t resumeSkip)
{
    ArchiveStatement s;
    QStringList lines;
    // The table name goes into the text itself, while every value is bound, so s.values must
    // follow the order of the '?' marks as they are added below.
    lines << QStringLiteral("select * from") << eventTableName(station, day) << QStringLiteral("where")
          << QStringLiteral("numzs=?");
    s.values << station;
    int terms = 0;
    for (const ALARM_FILTR &f : FiltrList) {
        // Entries for other stations, and entries whose objectType is -1, add no term. If none are
        // left, no type clause is written and every event of the station within the window
        // matches.
        if (f.station != station || f.objectType == -1)
            continue;
        // The first term opens with "and (" and later terms join with "or". For example, {type 3,
        // any number} and {type 5, number 2} give "and ( typeeq=? or (typeeq=? and numeq=?) )"
        // with the values 3, 5, 2.
        lines << (terms++ == 0 ? QStringLiteral("and (") : QStringLiteral("or"));
        if (f.objectNumber == -1) {
            lines << QStringLiteral("typeeq=?");
            s.values << f.objectType;
        } else {
            lines << QStringLiteral("(typeeq=? and numeq=?)");
            s.values << f.objectType << f.objectNumber;
        }
    }
    if (terms > 0)
        lines << QStringLiteral(")");
    // An event is taken only when it lies wholly inside the window: it begins at or after
    // BeginTime and ends at or before EndTime.
    lines << QStringLiteral("and (b_utime >= ? and e_utime <= ?)");
    s.values << BeginTime << EndTime;
    if (resumeBegin) {
        lines << QStringLiteral("and b_utime >= ?");
        s.values << qlonglong(*resumeBegin);
    }
    lines << QStringLiteral("order by b_utime");
    // When resuming, resumeSkip rows with the resume begin time were already read and are skipped
    // by the offset. The count is the largest unsigned 64-bit value, so the limit has no end.
    if (resumeBegin && resumeSkip > 0)
        lines << QStringLiteral("limit %1,18446744073709551615").arg(resumeSkip);
    s.sql = lines.join(QLatin1Char('\n'));
    return s;
}

QStringList eventColumns()
{
    return {QStringLiteral("numzs"), QStringLiteral("typeeq"),  QStringLiteral("numeq"),   QStringLiteral("type"),
            QStringLiteral("seta"),  QStringLiteral("b_utime"), QStringLiteral("e_utime"), QStringLiteral("alarmdesc")};
}

ALARM_DATA eventOfRow(const QSqlRecord &row, const NetworkModel *model)
{
    // Does both halves in one call, for callers that already have the model at hand.
    ALARM_DATA a = eventFieldsOfRow(row);
    resolveEvent(a, model);
    return a;
}

namespace {

// Where an event row's columns are, looked up once for a page of rows of one statement.
struct EventRowColumns
{
    // Each index is -1 when the column is absent. For a QSqlRecord, value(-1) is an invalid value
    // that reads as 0 or as an empty text.
    int numzs, typeeq, numeq, type, seta, b_utime, e_utime, alarmdesc;

    explicit EventRowColumns(const QSqlRecord &row)
        : numzs(row.indexOf(QStringLiteral("numzs"))), typeeq(row.indexOf(QStringLiteral("typeeq"))),
          numeq(row.indexOf(QStringLiteral("numeq"))), type(row.indexOf(QStringLiteral("type"))),
          seta(row.indexOf(QStringLiteral("seta"))), b_utime(row.indexOf(QStringLiteral("b_utime"))),
          e_utime(row.indexOf(QStringLiteral("e_utime"))), alarmdesc(row.indexOf(QStringLiteral("alarmdesc")))
    {}
};

// Row: a record or a page's row, each with value(column).
// share: keeps the texts of a day's rows once (null: each row its own).
template <class Row>
ALARM_DATA eventOfColumns(const Row &row, const EventRowColumns &at, ArchiveTextShare *share = nullptr)
{
    ALARM_DATA a;
    a.Alarm.numzs = row.value(at.numzs).toInt();
    a.Alarm.typeeq = row.value(at.typeeq).toInt();
    a.Alarm.numeq = row.value(at.numeq).toInt();
    a.Alarm.type = row.value(at.type).toInt();
    a.Alarm.seta = row.value(at.seta).toInt();
    a.Alarm.b_utime = row.value(at.b_utime).toInt();
    a.e_utime = row.value(at.e_utime).toInt();
    // The description is kept only when it fits the 64-byte field with its terminating zero. The
    // code page has one byte a character: a shorter text fits without converting it.
    const QString desc = share ? (*share)(row.value(at.alarmdesc).toString()) : row.value(at.alarmdesc).toString();
    // For example, a 40-character description is kept without converting it, while an 80-character
    // one is dropped and alarmdesc stays as default-built.
    if (desc.size() < 64 || toCp1251(desc).size() < 64)
        a.Alarm.alarmdesc = desc;
    return a;
}

} // namespace

ALARM_DATA eventFieldsOfRow(const QSqlRecord &row)
{
    // Looks the columns up again for every call, unlike the page path, which does it once per
    // page.
    return eventOfColumns(row, EventRowColumns(row));
}

void resolveEvent(ALARM_DATA &a, const NetworkModel *model)
{
    // Without a model, or with an unknown type, no flag is set and no pointer is filled, so the
    // row maker falls back to its "unknown" texts.
    if (!model)
        return;
    const ObjectTypePtr type = model->FindType(a.Alarm.typeeq);
    if (!type)
        return;
    a.typePT = type;
    a.Flags |= AF_TYPE;
    // AF_EVENT only records that the type lists an alarm with this event code; the first match
    // ends the search.
    if (type->Alarms) {
        for (const TypeAlarm &e : *type->Alarms) {
            if (e.event == a.Alarm.type) {
                a.Flags |= AF_EVENT;
                break;
            }
        }
    }
    if (type->Objects) {
        // A row whose typeeq is 0 is a station row. Its object is found under (0, numzs) and
        // serves as both the equipment and the station.
        const bool stationRow = a.Alarm.typeeq == 0;
        const EquipObjectPtr equip =
            stationRow ? type->Objects->find(0, a.Alarm.numzs) : type->Objects->find(a.Alarm.numzs, a.Alarm.numeq);
        if (equip) {
            a.equipPT = equip;
            a.Flags |= AF_EQUIP;
            if (stationRow) {
                a.sttnPT = equip;
                a.Flags |= AF_STATION;
            } else if (const EquipObjectPtr station = equip->sttnPT.lock();
                       station && station->Number == a.Alarm.numzs) {
                a.sttnPT = station;
                a.Flags |= AF_STATION;
            }
        }
    }
}

namespace {

// "<type> #<number> ". A day's list makes it for every row: put together directly unless the name
// holds a '%', which the formatting would read as a place for the number.
QString typeAndNumber(const QString &typeName, int32_t number)
{
    if (typeName.contains(QLatin1Char('%')))
        return QStringLiteral("%1 #%2 ").arg(typeName).arg(number);
    // For example, "Pump" and 7 give "Pump #7 ", with a trailing blank.
    return typeName + QStringLiteral(" #") + QString::number(number) + QLatin1Char(' ');
}

} // namespace

AlarmRow archiveEventRow(const ALARM_DATA &alarm, const PastRowTexts &texts)
{
    // Builds a fresh maker for each call, so nothing is cached between rows.
    return ArchiveRowMaker(texts)(alarm);
}

ArchiveRowMaker::ArchiveRowMaker(PastRowTexts texts) : m_texts(std::move(texts))
{}

QString ArchiveRowMaker::timeText(int64_t time)
{
    // Only the two most recent times are held. An event that begins and ends in the same second
    // therefore formats that time only once.
    for (int i = 0; i < m_timesHeld; ++i)
        if (m_times[i] == time)
            return m_timeTexts[i];
    // Without a timeText callback, the raw number is shown.
    QString text = m_texts.timeText ? m_texts.timeText(time) : QString::number(time);
    m_times[m_nextTime] = time;
    m_timeTexts[m_nextTime] = text;
    // The two slots are overwritten in turn, so each new time replaces the older one.
    m_nextTime = (m_nextTime + 1) % 2;
    m_timesHeld = std::min(m_timesHeld + 1, 2);
    return text;
}

QString ArchiveRowMaker::equipmentText(const ALARM_DATA &alarm, const ObjectType &type)
{
    const EquipObjectPtr equip = alarm.equipPT.lock();
    // If the equipment object has gone or was never found, the text is the type and row number
    // followed by "неизвестный номер".
    if (!equip)
        return typeAndNumber(type.Name, alarm.Alarm.numeq) + QStringLiteral("неизвестный номер");
    const bool station = equip->TypeEQ == 0;
    // The key holds raw pointers, so a cached text stays valid only while those objects live. The
    // number is numzs for a station and numeq otherwise.
    const EquipmentKey key{equip.get(), &type, station ? alarm.Alarm.numzs : alarm.Alarm.numeq};
    auto it = m_equipment.constFind(key);
    if (it != m_equipment.constEnd())
        return *it;
    QString text;
    // There are three forms. A station gives "Type #numzs ". A name that already contains the type
    // name gives "Name #Number". Any other gives "Type #numeq  Name", with two blanks because
    // typeAndNumber ends in one.
    if (station)
        text = typeAndNumber(type.Name, alarm.Alarm.numzs);
    else if (equip->Name.contains(type.Name))
        text = equip->Name + QStringLiteral(" #") + QString::number(equip->Number);
    else
        text = typeAndNumber(type.Name, alarm.Alarm.numeq) + QLatin1Char(' ') + equip->Name;
    m_equipment.insert(key, text);
    return text;
}

AlarmRow ArchiveRowMaker::operator()(const ALARM_DATA &alarm)
{
    AlarmRow row;
    row.caption = timeText(alarm.Alarm.b_utime);
    // Severities from SEV_WARNING through SEV_CRITICAL are used as the image index itself; any
    // other value takes kOtherSeverityImage.
    row.image =
        alarm.Alarm.seta >= SEV_WARNING && alarm.Alarm.seta <= SEV_CRITICAL ? alarm.Alarm.seta : kOtherSeverityImage;
    // As pastEndText, through the times kept here.
    if (!pastAlarmActive(alarm.e_utime))
        row.end = timeText(alarm.e_utime);
    const EquipObjectPtr station = alarm.sttnPT.lock();
    // The station name is used only when it was resolved and the object still exists. Otherwise
    // one "unknown" text per numzs is built and reused.
    if ((alarm.Flags & AF_STATION) && station) {
        row.station = station->Name;
    } else {
        auto it = m_unknownStations.constFind(alarm.Alarm.numzs);
        if (it == m_unknownStations.constEnd())
            it =
                m_unknownStations.insert(alarm.Alarm.numzs, QStringLiteral("ЗС #%1 неизвестна").arg(alarm.Alarm.numzs));
        row.station = *it;
    }
    if (const ObjectTypePtr type = alarm.typePT.lock()) {
        row.equipment = equipmentText(alarm, *type);
    } else {
        row.equipment =
            QStringLiteral("Оборудование [Тип=%1 №=%2] неизвестно").arg(alarm.Alarm.typeeq).arg(alarm.Alarm.numeq);
    }
    const TypeAlarm *event = alarm.eventPT();
    row.message = event ? event->name : QStringLiteral("Событие[%1] неизвестно").arg(alarm.Alarm.type);
    row.number = QString::number(alarm.Alarm.type);
    QString note;
    // The note callback is asked only for a known event that has a note flag or note text. When
    // the callback is absent or returns false, the stored description is shown instead.
    if (event && (event->noteFlag != 0 || !event->note.isEmpty()) && m_texts.makeNote && m_texts.makeNote(alarm, note))
        row.description = note;
    else
        row.description = alarm.Alarm.alarmdesc;
    return row;
}

QString eventSummaryText(const QDateTime &BeginTm, const QDateTime &EndTm, int rows)
{
    return QStringLiteral("   Архив аварийных сообщений : с %1  по %2  кол-во: %3 шт.")
        .arg(eventTmText(BeginTm), eventTmText(EndTm))
        .arg(rows);
}

QString eventLoadingText()
{
    return QStringLiteral("   Архив аварийных сообщений : загрузка данных...");
}

// ---- the reader ----------------------------------------------------------------------------

TArchivEventRead::TArchivEventRead(ArchiveReadEnv env, ArchiveListView &view)
    : ArchiveReader(QStringLiteral("TArchivEventRead"), std::move(env), view)
{}

TArchivEventRead::~TArchivEventRead()
{
    // The thread ends before this reader's own part goes: cut off, stopped, started if it never
    // was (it then ends at once) and waited for.
    detach();
    Resume();
    // Waits in one-second slices until the thread has ended, with no limit on how long.
    while (!waitEnded(1000)) {
    }
}

void TArchivEventRead::Execute()
{
    // Each station's pass starts on the first date of the window.
    Calendar = BeginTm.date();
    const QDate last = EndTm.date();
    while (!m_terminated) {
        if (FiltrList.empty() || flStop)
            break;
        const bool loading = flLoad != 0;
        try {
            if (loading) {
                // Stations are taken in the order of FiltrList's front. Removing all of a
                // station's entries after its last day brings the next station to the front.
                const int32_t station = FiltrList.front().station;
                LoadEvent(station);
                // A window whose begin lies after its end has no last day to reach.
                if (Calendar >= last || !Calendar.isValid()) {
                    Calendar = BeginTm.date();
                    // Calendar is reset first, so the next station starts again from the window's
                    // first date.
                    std::erase_if(FiltrList, [station](const ALARM_FILTR &f) { return f.station == station; });
                } else {
                    Calendar = Calendar.addDays(1);
                }
            }
        } catch (const std::exception &e) {
            // Calendar has not advanced when LoadEvent throws, so after the pause the same day is
            // tried again.
            log(LOG_ERROR, QStringLiteral("TArchivEventRead::Execute Error ") + QString::fromLocal8Bit(e.what()));
        } catch (...) {
            log(LOG_ERROR, QStringLiteral("TArchivEventRead::Execute Error..."));
        }
        if (FiltrList.empty() || flStop || m_terminated)
            break;
        // Not started yet: the pause ends when the starter sets flLoad.
        idle(m_env.passMs, !loading);
    }
    // The summary is shown also while the program closes.
    ShowSummary();
    log(LOG_STACK, QStringLiteral("TArchivEventRead::Execute Finally quit..."));
}

void TArchivEventRead::LoadEvent(int32_t station)
{
    // The day is copied once, so the statement for every page refers to the same table and date.
    const QDate day = Calendar;
    const QString table = eventTableName(station, day);
    if (table.isEmpty())
        return;
    const NetworkModel *model = m_env.model;
    readDay(
        table, QStringLiteral("b_utime"), false,
        [&](const ResumeAt &resume) {
            // The statement is rebuilt for each page from the resume begin key and skip count.
            // FiltrList is read as it is at that moment.
            ArchiveStatement s =
                eventDayStatement(station, day, BeginTime, EndTime, FiltrList, resume.key, resume.skip);
            log(LOG_ERROR, QStringLiteral("Request to DB: ") + s.sql);
            return s;
        },
        [model, share = std::make_shared<ArchiveTextShare>()](const PageRows &rows) -> PageStep {
            // The columns here; the model's part on the GUI thread.
            auto page = std::make_shared<std::vector<ALARM_DATA>>();
            page->reserve(rows.size());
            // Columns are looked up once per page; share is created once for the day and so spans
            // all of the day's pages.
            const EventRowColumns at(rows.columns);
            for (std::size_t i = 0; i < rows.size(); ++i)
                page->push_back(eventOfColumns(rows.row(i), at, share.get()));
            // The page is held by a shared pointer, so it outlives this call until the returned
            // step has resolved the records and handed them to the view.
            return [model, page](ArchiveListView &v) {
                for (ALARM_DATA &a : *page)
                    resolveEvent(a, model);
                v.AddArchiveRows(std::move(*page));
            };
        },
        QStringLiteral("АРХИВ СОБЫТИЙ: отсутствует таблица "), QStringLiteral("TArchivEventRead::LoadEvent "),
        eventColumns());
}

void TArchivEventRead::ShowSummary()
{
    // The row count is taken from the view when the step runs. Any exception is swallowed so the
    // summary step cannot throw out of the GUI call.
    gui([this](ArchiveListView &v) {
        try {
            v.showEventSummary(eventSummaryText(BeginTm, EndTm, v.archiveRowCount()));
        } catch (...) {
        }
    });
}

} // namespace duve
