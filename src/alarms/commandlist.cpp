/*
 * Turns command-archive records into the eight text columns of the command list: date, user, host,
 * station, equipment, command, value and result. It also filters, sort-keys and orders the records
 * and toggles the column-click filter. The free functions build each text from scratch.
 * CommandRowMaker builds the same columns but reuses zone offsets and repeated texts across the
 * rows of one list, with its UTC flag, zone and zone text fixed when it is constructed.
 * commandFilterStep edits the filter in place and returns the captions the window should show.
 */
#include "alarms/commandlist.h"

#include "platform/clock.h"
#include "platform/rowtext.h"
#include "transport/messages.h"

#include <QDateTime>
#include <algorithm>
#include <cstdlib>

namespace duve {

QStringList commandHeaders()
{
    return {msgText(MsgId::sBDateDn),   QStringLiteral("Пользователь"), QStringLiteral("Хост"),
            QStringLiteral("ЗС"),       QStringLiteral("Оборудование"), QStringLiteral("Команда"),
            QStringLiteral("Значение"), QStringLiteral("Результат")};
}

namespace {

// Pads to two digits, so 5 gives "05". Three-digit values keep all their digits.
QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// "dd.mm.yyyy hh:mm:ss" followed by suffix. A list of a day's commands makes this text for every
// row, so the usual values are written digit by digit; others (a negative or three-digit field, a
// year past 9999) go through the general formatting, which gives the same text.
QString dateTimeText(int day, int month, int year, int h, int m, int s, QStringView suffix = {})
{
    // Only fields that fit two digits and four-digit years take the digit-by-digit path.
    const auto inTwo = [](int v) { return v >= 0 && v <= 99; };
    if (!inTwo(day) || !inTwo(month) || year < 1000 || year > 9999 || !inTwo(h) || !inTwo(m) || !inTwo(s)) {
        return QStringLiteral("%1.%2.%3 %4:%5:%6")
            .arg(twoDigits(day), twoDigits(month))
            .arg(year)
            .arg(twoDigits(h), twoDigits(m), twoDigits(s))
            .append(suffix);
    }
    return dateTimeDigits(day, month, year, h, m, s, suffix);
}

// "h:mm" of a bias in minutes, "00" standing for no minutes.
QString biasText(int minutes)
{
    // For example, 330 gives "5:30" and 300 gives "5:00". The sign is dropped, so the caller adds
    // it.
    const int a = std::abs(minutes);
    return QString::number(a / 60) + u':' + (a % 60 != 0 ? QString::number(a % 60) : QStringLiteral("00"));
}

} // namespace

namespace {

// The zone's text of the local dates, as of now: "UTC+h:mm", " UTC+h:mm" in daylight time.
QString zoneText(const QTimeZone &zone)
{
    // The zone's bias as the platform gives it: UTC = local time + bias (minutes).
    QString zoneText;
    // A zone three hours ahead has a standard offset of 10800 s, which gives bias -180 and
    // "UTC+3:00". In daylight time, the daylight offset is added to the bias and a leading blank
    // marks the text, but the sign comes from the standard bias alone. An invalid zone gives an
    // empty text.
    if (zone.isValid()) {
        const QDateTime now = Clock::current()->now().toTimeZone(zone);
        const int bias = -zone.standardTimeOffset(now) / 60;
        const bool daylight = zone.hasDaylightTime() && zone.isDaylightTime(now);
        const QString sign = bias > 0 ? QStringLiteral("-") : QStringLiteral("+");
        if (daylight) {
            const int daylightBias = -zone.daylightTimeOffset(now) / 60;
            zoneText = QStringLiteral(" UTC") + sign + biasText(bias + daylightBias);
        } else {
            zoneText = QStringLiteral("UTC") + sign + biasText(bias);
        }
    }
    return zoneText;
}

QString dateText(const COMMND_ARH &c, bool gmtTime, const QTimeZone &zone, const QString &zoneText)
{
    // c.time counts seconds since midnight, so 45296 splits into 12:34:56.
    const int h = c.time / 3600;
    const int m = (c.time - h * 3600) / 60;
    const int s = c.time - h * 3600 - m * 60;
    if (gmtTime)
        return dateTimeText(c.day, c.month, c.year, h, m, s, u" (UTC)");
    const QDate date(c.year, c.month, c.day);
    // An invalid zone or date, or a moment at or before the epoch start, shows the stored fields
    // unconverted but still followed by the zone text.
    if (!zone.isValid() || !date.isValid())
        return dateTimeText(c.day, c.month, c.year, h, m, s, zoneText);
    const QDateTime when = QDateTime(date, QTime(0, 0), Qt::UTC).addSecs(c.time);
    if (when.toSecsSinceEpoch() <= 0)
        return dateTimeText(c.day, c.month, c.year, h, m, s, zoneText);
    const QDateTime local = when.toTimeZone(zone);
    return dateTimeText(local.date().day(), local.date().month(), local.date().year(), local.time().hour(),
                        local.time().minute(), local.time().second(), zoneText);
}

} // namespace

QString commandDateText(const COMMND_ARH &c, bool gmtTime, const QTimeZone &zone)
{
    // The zone text is worked out anew on every call. CommandRowMaker works it out once per list.
    return dateText(c, gmtTime, zone, gmtTime ? QString() : zoneText(zone));
}

QString commandStationText(const COMMND_ARH &c)
{
    if (const EquipObjectPtr station = c.sttnPT.lock())
        return station->Name;
    return QStringLiteral("ЗС #") + QString::number(c.numzs) + QStringLiteral(" неизвестна");
}

// The texts below are made for every row of a day's list: each is put together in one string.

QString commandEquipmentText(const COMMND_ARH &c)
{
    const EquipObjectPtr equip = c.equipPT.lock();
    if (!equip) {
        return QStringLiteral("Оборудование[Tип=") + QString::number(c.typeeq) + QStringLiteral(":Ном.=") +
               QString::number(c.numeq) + QStringLiteral("] неизвестно");
    }
    // The device's name without the first place it holds the type's name.
    const QStringView name = equip->Name;
    qsizetype at = -1;
    // The type's name is cut from the device name at its first place. For example, type "Router",
    // number 7 and name "MainRouter" give "Router #7 Main".
    if (!c.typeName.isEmpty())
        at = name.indexOf(c.typeName);
    const QString number = QString::number(equip->Number);
    QString text;
    text.reserve(c.typeName.size() + 3 + number.size() + name.size());
    text.append(c.typeName).append(QStringLiteral(" #")).append(number).append(u' ');
    if (at >= 0)
        text.append(name.left(at)).append(name.mid(at + c.typeName.size()));
    else
        text.append(name);
    return text;
}

QString commandText(const COMMND_ARH &c)
{
    // Text-only commands show their text without the number in brackets.
    if (c.commnd == kTextOnlyCommand)
        return c.cmdText;
    const QString number = QString::number(c.commnd);
    QString text;
    text.reserve(number.size() + 3 + c.cmdText.size());
    text.append(u'[').append(number).append(QStringLiteral("] ")).append(c.cmdText);
    return text;
}

QString commandResultText(int32_t result)
{
    QString text = QString::number(result);
    // A result of 0 gives "0 [" with the success text. Every other result opens "[" with the error
    // text and adds the text for its code.
    if (result == 0) {
        const QString ok = msgText(MsgId::sRslOkey);
        text.reserve(text.size() + 3 + ok.size());
        return text.append(QStringLiteral(" [")).append(ok).append(u']');
    }
    text += QStringLiteral(" [");
    text += msgText(MsgId::sRslError);
    switch (result) {
    case 120:
        text += QStringLiteral("SNMP_AGENT_TIMEOUT - ") + msgText(MsgId::sRslAgntTmout);
        break;
    case -117:
        text += QStringLiteral("INVALID_EQUIPMENT - ") + msgText(MsgId::sRslUnknEqNum);
        break;
    case -116:
        text += QStringLiteral("NOT_EXISTING_STATION - ") + msgText(MsgId::sRslUnknStn);
        break;
    case -115:
        text += QStringLiteral("EXISTING_STATION - ") + msgText(MsgId::sRslExistStn);
        break;
    case -113:
        text += QStringLiteral("NOT_EXISTING_USER - ") + msgText(MsgId::sRslUnknUsr);
        break;
    case -112:
        text += QStringLiteral("EXISTING_USER - ") + msgText(MsgId::sRslExistUsr);
        break;
    case -110:
        text += QStringLiteral("SQL_ERROR - ") + msgText(MsgId::sRslErrServ);
        break;
    case -109:
        text += QStringLiteral("SNMP_ERROR - ") + msgText(MsgId::sRslSnmpEr);
        break;
    case -108:
        text += QStringLiteral("INVALID_COMMAND - ") + msgText(MsgId::sRslUnknCmd);
        break;
    case -107:
        text += QStringLiteral("INVALID_STATION - ") + msgText(MsgId::sRslUnknStn);
        break;
    case -105:
        text += QStringLiteral("NON_BLOCKING_EQ - ") + msgText(MsgId::sRslNotBlock);
        break;
    case -104:
        text += QStringLiteral("PERMISSION_DENIED - ") + msgText(MsgId::sRslPerms);
        break;
    case -102:
        text += QStringLiteral("INVALID_BLOCKING - ") + msgText(MsgId::sRslInvlBlck);
        break;
    case -101:
        text += msgText(MsgId::sRslPswrd);
        break;
    case -7:
        text += msgText(MsgId::sRslNotSettng);
        break;
    case -6:
        text += msgText(MsgId::sRslBadCommnd);
        break;
    case -5:
        text += msgText(MsgId::sRslBadAnswer);
        break;
    case -4:
        text += msgText(MsgId::sRslNotRemote);
        break;
    case -2:
        text += msgText(MsgId::sRslEqTimeout);
        break;
    default:
        // Unlisted positive codes get the execution-error text. Unlisted negative codes get
        // "DEFAULT " and the undefined text.
        text += result > 0 ? msgText(MsgId::sRslErrExecut) : QStringLiteral("DEFAULT ") + msgText(MsgId::sRslUndefined);
        break;
    }
    return text + u']';
}

QStringList commandRowTexts(const COMMND_ARH &c, bool gmtTime, const QTimeZone &zone)
{
    return {commandDateText(c, gmtTime, zone), c.user,         c.host,  commandStationText(c),
            commandEquipmentText(c),           commandText(c), c.value, commandResultText(c.result)};
}

// The zone text reflects the zone's state at construction time and is not recomputed for later
// rows.
CommandRowMaker::CommandRowMaker(bool gmtTime, const QTimeZone &zone)
    : m_gmt(gmtTime), m_zone(zone), m_zoneText(gmtTime ? QString() : zoneText(zone))
{}

QStringList CommandRowMaker::operator()(const COMMND_ARH &c)
{
    return {dateText(c),         c.user, c.host, stationText(c), equipmentText(c), commandColumnText(c), c.value,
            resultText(c.result)};
}

QString CommandRowMaker::dateText(const COMMND_ARH &c)
{
    const QDate date(c.year, c.month, c.day);
    // UTC mode, an invalid zone or date, and a zone without transitions go to the free date
    // function, without the cache.
    if (m_gmt || !m_zone.isValid() || !date.isValid() || !m_zone.hasTransitions())
        return duve::dateText(c, m_gmt, m_zone, m_zoneText);
    const int64_t utc = QDateTime(date, QTime(0, 0), Qt::UTC).toSecsSinceEpoch() + c.time;
    if (utc <= 0)
        return duve::dateText(c, m_gmt, m_zone, m_zoneText);
    // The local time is the UTC time moved by the zone's offset, which holds until its next
    // transition: asked again only past it.
    if (utc < m_offsetFrom || utc >= m_offsetTo) {
        const QDateTime when = QDateTime::fromSecsSinceEpoch(utc, Qt::UTC);
        const QTimeZone::OffsetData next = m_zone.nextTransition(when);
        // With no later transition the offset is not cached, so every such row takes the free
        // function.
        if (!next.atUtc.isValid())
            return duve::dateText(c, m_gmt, m_zone, m_zoneText);
        m_offset = m_zone.offsetFromUtc(when);
        // The cached range starts at this row's time, so a later row that is earlier than this one
        // asks the zone again.
        m_offsetFrom = utc;
        m_offsetTo = next.atUtc.toSecsSinceEpoch();
    }
    // Adding the offset and reading the result as UTC gives the local clock fields.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(utc + m_offset, Qt::UTC);
    return dateTimeText(local.date().day(), local.date().month(), local.date().year(), local.time().hour(),
                        local.time().minute(), local.time().second(), m_zoneText);
}

QString CommandRowMaker::stationText(const COMMND_ARH &c)
{
    if (const EquipObjectPtr station = c.sttnPT.lock())
        return station->Name;
    // Only unknown stations are cached, keyed by station number. Known stations return their
    // current name.
    auto it = m_unknownStations.constFind(c.numzs);
    if (it == m_unknownStations.constEnd())
        it = m_unknownStations.insert(c.numzs, commandStationText(c));
    return *it;
}

QString CommandRowMaker::equipmentText(const COMMND_ARH &c)
{
    const EquipObjectPtr equip = c.equipPT.lock();
    if (!equip)
        return commandEquipmentText(c);
    // Keyed by the object's address. The cached text is rebuilt only when the row's type name
    // differs from the one it was built with.
    auto it = m_equipment.find(equip.get());
    if (it == m_equipment.end())
        it = m_equipment.insert(equip.get(), Equipment{c.typeName, commandEquipmentText(c)});
    else if (it->typeName != c.typeName)
        *it = Equipment{c.typeName, commandEquipmentText(c)};
    return it->text;
}

QString CommandRowMaker::commandColumnText(const COMMND_ARH &c)
{
    if (c.commnd == kTextOnlyCommand)
        return c.cmdText;
    // Keyed by command number, and rebuilt when the record's command text differs from the cached
    // one.
    auto it = m_commands.find(c.commnd);
    if (it == m_commands.end())
        it = m_commands.insert(c.commnd, Command{c.cmdText, commandText(c)});
    else if (it->cmdText != c.cmdText)
        *it = Command{c.cmdText, commandText(c)};
    return it->text;
}

QString CommandRowMaker::resultText(int32_t result)
{
    auto it = m_results.constFind(result);
    if (it == m_results.constEnd())
        it = m_results.insert(result, commandResultText(result));
    return *it;
}

bool commandPasses(const COMMND_ARH &c, const COMMAND_FILTR &filter)
{
    // An empty user or host, or an expired station or equipment pointer, lets every record through
    // on that field. Station and equipment match by object identity, so a record whose own object
    // is gone fails a set filter.
    if (!filter.user.isEmpty() && filter.user != c.user)
        return false;
    if (!filter.host.isEmpty() && filter.host != c.host)
        return false;
    if (const EquipObjectPtr station = filter.station.lock(); station && station != c.sttnPT.lock())
        return false;
    if (const EquipObjectPtr equip = filter.equipment.lock(); equip && equip != c.equipPT.lock())
        return false;
    return true;
}

int64_t commandSortKey(const COMMND_ARH &c, const QTimeZone &zone)
{
    const QDate date(c.year, c.month, c.day);
    // The key is midnight UTC of the record's date (or of the epoch day when the date is invalid),
    // moved by the zone's standard offset, plus the record's seconds. Daylight time is ignored,
    // and an invalid zone takes offset 0.
    const QDateTime midnight(date.isValid() ? date : QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    const int standard = zone.isValid() ? zone.standardTimeOffset(midnight) : 0;
    return midnight.toSecsSinceEpoch() - standard + c.time;
}

int compareCommands(const COMMND_ARH &a, const COMMND_ARH &b, int sortMode, const QTimeZone &zone)
{
    const int64_t x = commandSortKey(a, zone);
    const int64_t y = commandSortKey(b, zone);
    if (x == y)
        return 0;
    const int ascending = x < y ? -1 : 1;
    // Mode 1 sorts ascending, and any other mode sorts descending.
    return sortMode == 1 ? ascending : -ascending;
}

QString withoutMarks(const QString &caption)
{
    QString t = caption;
    t.remove(u'*');
    return t;
}

CommandFilterStep commandFilterStep(COMMAND_FILTR &filter, const COMMND_ARH &selected, const QStringList &captions,
                                    int column)
{
    CommandFilterStep step;
    // Columns outside 1 to 4 leave the filter untouched and return changed false.
    if (column < 1 || column > 4)
        return step;
    // A caption the list lacks reads as empty. The mark is a trailing '*' added to the cleaned
    // caption.
    const QString t = withoutMarks(captions.value(column));
    const QString marked = t + u'*';
    step.changed = true;
    switch (column) {
    case 1:
        if (filter.user.isEmpty()) {
            filter.user = selected.user;
            step.caption = marked;
        } else {
            filter.user.clear();
            step.caption = t;
        }
        break;
    case 2:
        if (filter.host.isEmpty()) {
            filter.host = selected.host;
            step.caption = marked;
        } else {
            filter.host.clear();
            step.caption = t;
        }
        break;
    case 3: {
        const bool station = !filter.station.expired();
        const bool equip = !filter.equipment.expired();
        // With both station and equipment set, a click on column 3 drops only the equipment. It
        // returns the cleaned column-4 caption and leaves the column-3 caption unset.
        if (station && equip) {
            filter.equipment.reset();
            step.equipmentCaption = withoutMarks(captions.value(4));
        } else if (station) {
            filter.station.reset();
            step.caption = t;
        } else {
            filter.station = selected.sttnPT;
            step.caption = marked;
        }
        break;
    }
    case 4:
        // Column 4 sets or clears the equipment alone, without touching the station filter.
        if (!filter.equipment.expired()) {
            filter.equipment.reset();
            step.caption = t;
        } else {
            filter.equipment = selected.equipPT;
            step.caption = marked;
        }
        break;
    default:
        break;
    }
    return step;
}

} // namespace duve
