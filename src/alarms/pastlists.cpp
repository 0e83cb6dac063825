#include "alarms/pastlists.h"

#include "transport/messages.h"

namespace duve {

// Computes the contents of the cleared and archive alarm lists without any widget. fillPastList
// walks the records and uses the severity mask and pastFilterPasses to set AF_LISTED. It builds a
// row with pastAlarmRow for a newly listed record and drops the row of one no longer listed. The
// compare helpers order rows by sort mode, and pastSortStep and pastFilterStep turn a header click
// into a new mode or filter plus captions, which the caller applies before rebuilding. The
// remaining functions compose title labels from message texts.
QString pastEquipmentText(const ALARM_DATA &alarm)
{
    const ObjectTypePtr type = alarm.typePT.lock();
    // Without a type, the text names the raw type and object numbers, for example " [T=5:N=3]".
    if (!type)
        return msgText(MsgId::sEquip) + msgText(MsgId::sEqUnknown) +
               QStringLiteral(" [T=%1:N=%2]").arg(alarm.Alarm.typeeq).arg(alarm.Alarm.numeq);
    QString text = QStringLiteral("%1 #%2 ").arg(type->Name).arg(alarm.Alarm.numeq);
    const EquipObjectPtr equip = alarm.equipPT.lock();
    if (!equip)
        return text + u' ' + msgText(MsgId::sNumber) + msgText(MsgId::sNumUnknown);
    // A station (TypeEQ 0) shows only the type name and number.
    if (equip->TypeEQ == 0)
        return text;
    // When the object's name already holds the type name, that name and the object's own number
    // are used alone, so the type is not said twice.
    if (equip->Name.contains(type->Name))
        return equip->Name + QStringLiteral(" #") + QString::number(equip->Number);
    return text + u' ' + equip->Name;
}

QString pastEndText(int64_t end, const PastRowTexts &texts)
{
    // An end of 0 or 1 marks an active alarm, so no end time is shown.
    if (pastAlarmActive(end))
        return QString();
    return texts.timeText ? texts.timeText(end) : QString::number(end);
}

AlarmRow pastAlarmRow(const ALARM_DATA &alarm, const PastRowTexts &texts)
{
    AlarmRow row;
    const auto time = [&](int64_t t) { return texts.timeText ? texts.timeText(t) : QString::number(t); };
    row.caption = time(alarm.Alarm.b_utime);
    // Severities from SEV_WARNING to SEV_CRITICAL are their own image. Any other falls back to
    // kOtherSeverityImage.
    row.image =
        alarm.Alarm.seta >= SEV_WARNING && alarm.Alarm.seta <= SEV_CRITICAL ? alarm.Alarm.seta : kOtherSeverityImage;
    row.end = pastEndText(alarm.e_utime, texts);
    if (const EquipObjectPtr station = alarm.sttnPT.lock())
        row.station = station->Name;
    row.equipment = pastEquipmentText(alarm);
    const TypeAlarm *event = alarm.eventPT();
    // An event that was not resolved shows the raw alarm type in brackets.
    row.message =
        event ? event->name
              : msgText(MsgId::sAlert) + msgText(MsgId::sSttnUnknown) + QStringLiteral(" [%1]").arg(alarm.Alarm.type);
    row.number = QString::number(alarm.Alarm.type);
    QString note;
    // The note replaces the stored description only when the event takes a note, a makeNote hook
    // is set and the hook reports success.
    if (event && (event->noteFlag != 0 || !event->note.isEmpty()) && texts.makeNote && texts.makeNote(alarm, note))
        row.description = note;
    else
        row.description = alarm.Alarm.alarmdesc;
    return row;
}

bool pastFilterPasses(const ALARM_DATA &alarm, const std::vector<ALARM_FILTR> &filter)
{
    // An empty filter passes everything. Otherwise a record with no live station object never
    // passes.
    if (filter.empty())
        return true;
    const EquipObjectPtr station = alarm.sttnPT.lock();
    if (!station)
        return false;
    for (const ALARM_FILTR &entry : filter) {
        if (entry.station != station->Number)
            continue;
        // An entry with objectType -1 accepts the whole station. Otherwise the type must match,
        // and objectNumber -1 accepts every object of that type.
        if (entry.objectType == -1)
            return true;
        if (entry.objectType == alarm.Alarm.typeeq &&
            (entry.objectNumber == -1 || entry.objectNumber == alarm.Alarm.numeq))
            return true;
    }
    return false;
}

void fillPastList(std::list<ALARM_DATA> &records, int32_t mask, const std::vector<ALARM_FILTR> &filter,
                  const PastRowTexts &texts)
{
    for (ALARM_DATA &alarm : records) {
        // Records whose station object has gone keep their flag and row as they are.
        if (alarm.sttnPT.expired())
            continue;
        // A set mask bit hides that severity, and a hidden record is not tested against the
        // filter.
        const bool masked = (mask & severityMaskBit(alarm.Alarm.seta)) != 0;
        const bool listed = !masked && pastFilterPasses(alarm, filter);
        if (listed)
            alarm.Flags |= AF_LISTED;
        else
            alarm.Flags &= ~AF_LISTED;
        // An existing row is kept, so texts built earlier are not refreshed here.
        if (listed && !alarm.Row)
            alarm.Row = pastAlarmRow(alarm, texts);
        else if (!listed)
            alarm.Row.reset();
    }
}

int compareFoldedText(const QString &a, const QString &b)
{
    // Only ASCII a-z are folded. So "abc" against "ABD" compares 'C' with 'D' and gives -1, while
    // other letters compare by code unit.
    const auto fold = [](QChar c) {
        const char16_t u = c.unicode();
        return u >= u'a' && u <= u'z' ? char16_t(u - 32) : u;
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = fold(a[i]);
        const char16_t y = fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter goes first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int comparePastTimes(int64_t beginA, int64_t endA, int64_t beginB, int64_t endB, int sortMode)
{
    const auto order = [](int64_t x, int64_t y) { return x == y ? 0 : (x < y ? -1 : 1); };
    // Modes 1 and 11 put the smaller time first, and 10 puts the larger end first. Mode 0 and any
    // unknown mode fall to begin newest first.
    switch (sortMode) {
    case 1:
        return order(beginA, beginB);
    case 10:
        return order(endB, endA);
    case 11:
        return order(endA, endB);
    default:
        return order(beginB, beginA);
    }
}

int comparePastRows(const ALARM_DATA &a, const ALARM_DATA &b, int sortMode)
{
    return comparePastTimes(a.Alarm.b_utime, a.e_utime, b.Alarm.b_utime, b.e_utime, sortMode);
}

PastSortStep pastSortStep(int sortMode, int column)
{
    PastSortStep step;
    if (column == 0) {
        // The begin column toggles between 0 and 1: from 1, 10 or 11 it goes to 0, and from 0 to
        // 1.
        step.sortMode = sortMode >= 1 ? 0 : 1;
        step.beginCaption = msgText(step.sortMode == 0 ? MsgId::sBTimeDn : MsgId::sBTimeUp);
        step.endCaption = msgText(MsgId::sETime);
    } else {
        // The end column toggles between 10 and 11: from 0, 1 or 11 it goes to 10, and from 10 to
        // 11.
        step.sortMode = sortMode < 10 || sortMode == 11 ? 10 : 11;
        step.beginCaption = msgText(MsgId::sBTime);
        step.endCaption = msgText(step.sortMode == 10 ? MsgId::sETimeDn : MsgId::sETimeUp);
    }
    return step;
}

PastFilterStep pastFilterStep(const std::vector<ALARM_FILTR> &filter, const std::optional<AlarmKey> &selected,
                              int column, bool clearedList, bool hasSelection)
{
    PastFilterStep step;
    step.filter = filter;
    // The time columns are left to pastSortStep, so the step returns with the filter unchanged.
    if (column < 2)
        return step;
    if (!hasSelection) {
        // Without a selection, only the cleared list with a filter goes on. Every other case asks
        // the operator to pick a station.
        if (!clearedList || filter.empty()) {
            step.askForStation = true;
            return step;
        }
        if (!selected) {
            // A filter and nothing left to select: the filter goes.
            step.filter.clear();
            step.changed = true;
            step.stationCaption = msgText(MsgId::sStation);
            step.equipmentCaption = msgText(MsgId::sEquip);
            return step;
        }
        // The first row's key, passed by the caller, stands in for the selection from here on.
        step.selectFirstRow = true;
    }
    if ((column != 2 && column != 3) || !selected)
        return step;
    const ALARM_FILTR key{selected->station, -1, -1, -1};
    if (column == 2) {
        // A station click with no filter sets one on the selected station. A station-only filter
        // is cleared, and any other filter is replaced by one on the selected station.
        if (filter.empty()) {
            step.filter = {key};
            step.stationCaption = msgText(MsgId::sFltrSttn);
        } else if (filter.front().objectType == -1) {
            step.filter.clear();
            step.stationCaption = msgText(MsgId::sStation);
        } else {
            step.filter = {key};
            step.stationCaption = msgText(MsgId::sFltrSttn);
        }
        step.equipmentCaption = msgText(MsgId::sEquip);
    } else {
        const ALARM_FILTR typeKey{selected->station, selected->type, -1, -1};
        // An equipment click on the same type toggles between all objects of that type and the
        // selected object. Any other case starts a filter on the selected station and type.
        if (!filter.empty() && filter.front().objectType == selected->type) {
            ALARM_FILTR &first = step.filter.front();
            if (first.objectNumber == -1) {
                first.objectNumber = selected->number;
                step.equipmentCaption = msgText(MsgId::sFltrEqpN);
            } else {
                first.objectNumber = -1;
                step.equipmentCaption = msgText(MsgId::sFltrEqp);
            }
        } else {
            step.filter = {typeKey};
            step.equipmentCaption = msgText(MsgId::sFltrEqp);
        }
        step.stationCaption = msgText(MsgId::sFltrSttn);
    }
    // Both column branches that reach here have set the filter and both captions.
    step.changed = true;
    return step;
}

QString clearedListTitle(int rows, int records)
{
    return QStringLiteral("  ") + msgText(MsgId::sEvntTo) + msgText(MsgId::sInList) + QString::number(rows) +
           msgText(MsgId::sTotal) + QString::number(records) + u']';
}

QString archiveListTitle(const QString &current, int rows)
{
    const qsizetype at = current.indexOf(QStringLiteral(" ["));
    // Everything from the first " [" on is dropped, then sInList and the row count are appended
    // and closed with ']'.
    return (at < 0 ? current : current.left(at)) + msgText(MsgId::sInList) + QString::number(rows) + u']';
}

QString emptyClearedTitle()
{
    return QStringLiteral("   ") + msgText(MsgId::sEvntTo) + QStringLiteral(" :");
}

QString emptyArchiveTitle()
{
    return QStringLiteral("   ") + msgText(MsgId::sEvntFrom) + QStringLiteral(" :");
}

QString emptyCommandTitle()
{
    return QStringLiteral("   ") + msgText(MsgId::sCommnd) + QStringLiteral(" :");
}

} // namespace duve
