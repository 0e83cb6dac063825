// The database row decoders on arbitrary column values: ticket numbers and notes, the daily alarm
// tables (the ticket loader's pages and the event archive), archived telemetry rows and the
// command journal, each row then made into the texts the lists show. A server or another
// workstation may have written anything into these tables: a value of another type, text where a
// number belongs, bytes that are no cp1251, no value at all.
//
// Input: byte 0 chooses the decoder (and, for the telemetry rows, the archive direction); byte 1
// the day and the parameters' decimals. The rest is a row of values, each one byte for its type
// (low 3 bits) and its column (the rest: a name of the decoder's columns, or an unknown name),
// one byte for its length and that many bytes.

#include "alarms/commandlist.h"
#include "alarms/pastlists.h"
#include "alarms/tickets_db.h"
#include "archive/arhcommnd.h"
#include "archive/eventload.h"
#include "model/objtypes.h"
#include "model/params.h"
#include "platform/cp1251.h"
#include "telemetry/tmitable.h"

#include <QByteArray>
#include <QSqlField>
#include <QSqlRecord>
#include <QTimeZone>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace duve;

namespace {

ParameterPtr param(const char *key, char valueType, int32_t controlId, int32_t decimals, double scale)
{
    auto p = std::make_shared<TParameter>();
    p->key = QString::fromLatin1(key);
    p->valueType = valueType;
    p->controlId = controlId;
    p->decimals = decimals;
    p->scale = scale;
    p->archiveFlag = 1;
    p->title = QStringLiteral("Параметр ") + p->key;
    p->displayName = QStringLiteral("-") + p->key;
    p->chartColour = 0x00FF00;
    return p;
}

struct Network
{
    NetworkModel model;
    ObjectTypePtr equipment;
    Network()
    {
        for (int32_t t : {0, 5}) {
            ObjectType type;
            type.TypeNum = t;
            type.Name = t == 0 ? QStringLiteral("ЗС") : QStringLiteral("Модем");
            type.Alarms.emplace();
            for (int32_t e = 0; e < 3; ++e)
                type.Alarms->push_back(TypeAlarm{1, t, e, 0, e % 2, {}, {}, {}, QStringLiteral("Событие")});
            if (t == 5) {
                ParameterList params{param("Group", 'S', 0, 0, 1), param("Level", 'F', 7, 0, 2),
                                     param("Power", 'I', 8, 2, 1), param("Temp", 'J', 9, 0, 1000),
                                     param("Mode", 'C', 10, 0, 1), param("Big", 'K', 11, 3, 0.5)};
                params[0]->displayName = QStringLiteral("+Передатчик");
                params[4]->editFlags = TYPE_CBEDIT;
                params[4]->bitMask = 0x04;
                params[4]->namedValues = QList<TParameterValue>{};
                for (int32_t v = 0; v < 2; ++v) {
                    TParameterValue named;
                    named.name = v ? QStringLiteral("Вкл") : QStringLiteral("Выкл");
                    named.value = v;
                    params[4]->namedValues->append(named);
                }
                type.Params = params;
            }
            type.Objects.emplace();
            const ObjectTypePtr p = model.addType(type);
            if (t == 5)
                equipment = p;
            for (int32_t n = 1; n <= 2; ++n) {
                EquipObject o;
                o.Number = n;
                o.Station = n;
                o.TypeEQ = t;
                o.Name = QStringLiteral("<b>%1</b>").arg(n);
                o.myType = p;
                model.addObject(*p, std::move(o));
            }
        }
    }
};

enum Decoder { TicketNumbers, TicketNotes, DayAlarms, LatestPart, ArchiveEvents, CommandJournal, TelemetryRows };

QStringList columnsOf(Decoder d)
{
    switch (d) {
    case TicketNumbers:
        return {"cnt", "ticket", "numzs", "typeeq", "numeq", "b_utime", "e_utime", "type"};
    case TicketNotes:
        return {"id", "user", "host", "note", "date"};
    case DayAlarms:
        return {"numzs", "typeeq", "numeq", "type", "seta", "b_utime", "e_utime", "alarmdesc"};
    case LatestPart:
        return {"b_utime", "e_utime"};
    case ArchiveEvents:
        return eventColumns();
    case CommandJournal:
        return {"numzs", "typeeq", "numeq", "time", "result", "name", "host", "value", "commnd", "user"};
    case TelemetryRows:
        return {"number", "numzs", "time", "Level", "Power", "Temp", "Mode", "Big"};
    }
    return {};
}

// One column value of the given kind from the bytes; the field's own type follows the value's,
// as the drivers give it (a text column holding bytes, a number column holding a number).
QSqlField fieldOf(const QString &name, uint8_t kind, const QByteArray &bytes)
{
    QVariant v;
    auto number = [&](auto zero) {
        decltype(zero) n = 0;
        std::memcpy(&n, bytes.constData(), std::min<std::size_t>(sizeof n, std::size_t(bytes.size())));
        return n;
    };
    switch (kind) {
    case 0:
        v = QVariant(QMetaType::fromType<int>()); // a NULL of a number column
        break;
    case 1:
        v = number(int32_t(0));
        break;
    case 2:
        v = qlonglong(number(int64_t(0)));
        break;
    case 3:
        v = number(double(0));
        break;
    case 4:
        v = QString::fromUtf8(bytes);
        break;
    case 5:
        v = bytes;
        break;
    case 6:
        v = fromCp1251(bytes);
        break;
    default:
        v = QVariant(QMetaType::fromType<QString>()); // a NULL of a text column
        break;
    }
    QSqlField f(name, v.metaType());
    f.setValue(v);
    return f;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    static Network net;
    const Decoder decoder = Decoder(data[0] % 7);
    const bool archive = (data[0] & 0x80) != 0;
    const QDate day = QDate(2026, 1, 1).addDays(data[1] & 0x3F);
    const QStringList names = columnsOf(decoder);

    QSqlRecord row;
    for (std::size_t at = 2; at + 2 <= size;) {
        const uint8_t kind = data[at] & 7;
        const int column = data[at] >> 3;
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const QByteArray bytes(reinterpret_cast<const char *>(data + at + 2), qsizetype(length));
        at += 2 + length;
        const QString name = column < names.size() ? names[column] : QStringLiteral("x%1").arg(column);
        row.append(fieldOf(name, kind, bytes));
    }

    PastRowTexts texts;
    texts.timeText = [](int64_t t) { return QString::number(t); };
    switch (decoder) {
    case TicketNumbers: {
        const ALARM_DATA a = ticketNumberOfRow(row);
        check(a.Alarm.alarmdesc.isEmpty());
        break;
    }
    case TicketNotes:
        ticketNoteOfRow(row);
        break;
    case DayAlarms: {
        // What a day page gives goes out on the wire's 63 characters of description.
        const ALARM_DATA a = dayAlarmOfRow(row);
        check(a.Alarm.alarmdesc.size() <= 63);
        break;
    }
    case LatestPart:
        latestPartOfRow(row);
        break;
    case ArchiveEvents: {
        const ALARM_DATA a = eventOfRow(row, &net.model);
        check(toCp1251(a.Alarm.alarmdesc).size() < 64);
        // The flags say only what was found.
        check(!(a.Flags & AF_EQUIP) || a.equipPT.lock());
        check(!(a.Flags & AF_STATION) || a.sttnPT.lock());
        archiveEventRow(a, texts);
        pastAlarmRow(a, texts);
        break;
    }
    case CommandJournal: {
        QString problem;
        const COMMND_ARH c = DecodeRow(row, day, &net.model, &problem);
        check(c.day == day.day() && c.month == day.month() && c.year == day.year());
        commandRowTexts(c, data[1] & 0x40, QTimeZone::utc());
        commandSortKey(c, QTimeZone::utc());
        break;
    }
    case TelemetryRows: {
        std::vector<TmiWorkSeries> series;
        std::vector<TmiBinding> bindings;
        for (const char *title : {"Параметр Level", "Параметр Power", "Параметр Temp", "Параметр Mode", "Параметр Big",
                                  "Параметр Missing"}) {
            series.push_back(TmiWorkSeries{QString::fromUtf8(title), {}, 0, 0, 0});
            bindings.push_back(TmiBind(series.back().title, *net.equipment, row));
        }
        // Two rows a minute apart, the second without its first column: the gap rule runs too.
        int32_t errCount = 0;
        const auto value = [&row](int field) { return row.value(field); };
        TmiAddRow(value, 600, archive, bindings, series, 30, errCount, {});
        TmiAddRow([&](int field) { return field == 0 ? QVariant() : row.value(field); }, archive ? 660 : 540, archive,
                  bindings, series, 30, errCount, [](const QString &) {});
        for (const TmiWorkSeries &s : series) {
            check(s.points.size() <= 3);
            for (const TmiPoint &p : s.points)
                check(std::isfinite(p.x) && std::isfinite(p.y));
        }
        check(errCount >= 0 && errCount <= 2 * int32_t(series.size()));
        break;
    }
    }
    return 0;
}
