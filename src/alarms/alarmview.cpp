/*
 * Computes what the alarm window shows without drawing anything. It darkens and lightens the
 * stripe colours, formats the value words of an alarm's description through its parameter, splits
 * the description into the four value-panel pairs and steps the station filter on column clicks.
 * The visibility functions walk monitor.AlarmData() and rewrite each alarm's Mark, AF_LISTED and
 * Row, building rows through monitor.currentRow. maskAlarm and clearAlarmMasks edit
 * settings.AlarmMaskList, which applyAlarmVisibility and relistWithoutFilter read.
 * resetCurrentView clears rows, levels, images and counters before a refresh.
 */
#include "alarms/alarmview.h"

#include "alarms/alarmmonitor.h"
#include "main/links.h"
#include "model/nettree.h"
#include "model/params.h"

#include <algorithm>
#include <cmath>

namespace duve {

// Every non-zero channel drops by d, the smallest non-zero channel capped at 32, so no channel
// goes below zero. Example (100, 20, 0): the capped values 32 and 20 give d = 20 and the result
// (80, 0, 0). Black keeps d at 0 and comes back unchanged.
QRgb DarkerColor(QRgb color)
{
    int c[3] = {qRed(color), qGreen(color), qBlue(color)};
    int d = 0;
    for (int v : c) {
        const int capped = std::min(v, 32);
        if (capped != 0 && (d == 0 || capped < d))
            d = capped;
    }
    for (int &v : c)
        if (v != 0)
            v -= d;
    return qRgb(c[0], c[1], c[2]);
}

// d is the smallest min(16, 255 - v) over the channels below 255, so no channel passes 255.
// Example (250, 100, 255): room 5 and 16 give d = 5 and the result (255, 105, 255). Pure white
// leaves d at -1 and is returned as it is.
QRgb lightenAlarmColor(QRgb color)
{
    int c[3] = {qRed(color), qGreen(color), qBlue(color)};
    int d = -1;
    for (int v : c)
        if (v < 255)
            d = d < 0 ? std::min(16, 255 - v) : std::min(d, std::min(16, 255 - v));
    if (d <= 0)
        return color;
    for (int &v : c)
        if (v < 255)
            v += d;
    return qRgb(c[0], c[1], c[2]);
}

// The decimal branch wins over the value list. With 2 decimals and a type other than 'D' or 'F',
// "1234" is divided by 10^2 and written as "12.34". Otherwise "3" that matches a list entry named
// N becomes "N [3]", with the untrimmed word kept inside the brackets. A missing alarm, event or
// parameter, or an integer with no list entry, returns Unchanged.
ValueFormat FormatAlarmValue(const ALARM_DATA *alarm, QString &text)
{
    if (!alarm)
        return ValueFormat::Unchanged;
    const TypeAlarm *event = alarm->eventPT();
    const ParameterPtr p = event ? event->param.lock() : nullptr;
    if (!p)
        return ValueFormat::Unchanged;
    if (p->decimals > 0 && p->valueType != 'D' && p->valueType != 'F') {
        bool ok = false;
        const float read = text.trimmed().toFloat(&ok);
        if (!ok)
            return ValueFormat::NotANumber;
        const float value = read / std::pow(10.0f, float(p->decimals));
        text = QString::asprintf("%.*f", int(p->decimals), double(value));
        return ValueFormat::Changed;
    }
    if (p->namedValues && !p->namedValues->isEmpty()) {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (!ok)
            return ValueFormat::NotANumber;
        for (const TParameterValue &named : *p->namedValues) {
            if (named.value == v) {
                text = named.name + QStringLiteral(" [") + text + u']';
                return ValueFormat::Changed;
            }
        }
    }
    return ValueFormat::Unchanged;
}

bool isValueAlarm(const ALARM_DATA &alarm)
{
    const TypeAlarm *event = alarm.eventPT();
    return event && event->noteFlag != 0 && !alarm.typePT.expired();
}

namespace {

// The units of the parameter an alarm's description refers to.
QString unitsOf(const ALARM_DATA &alarm)
{
    const TypeAlarm *event = alarm.eventPT();
    const ParameterPtr p = event ? event->param.lock() : nullptr;
    return p ? p->unit : QString();
}

// Words are the texts between single blanks: two blanks in a row give an empty word.
QString wordAfterBlanks(const QString &text, int blanks)
{
    // Each pass jumps past the next blank. For example, "5 7 1 9" with blanks 2 gives "1", and
    // asking past the last blank gives an empty string.
    int from = 0;
    for (int i = 0; i < blanks; ++i) {
        const int at = text.indexOf(u' ', from);
        if (at < 0)
            return QString();
        from = at + 1;
    }
    const int end = text.indexOf(u' ', from);
    return end < 0 ? text.mid(from) : text.mid(from, end - from);
}

} // namespace

std::array<ValuePair, 4> alarmValuePanel(const ALARM_DATA &alarm)
{
    std::array<ValuePair, 4> out;
    const QString &d = alarm.Alarm.alarmdesc;
    const int blanks = int(d.count(u' '));
    const QString units = unitsOf(alarm);

    // Returns false and leaves the pair at Keep when the word is no number. Units go only to
    // current and previous, and an empty formatted word hides the pair.
    const auto shown = [&](ValuePair &pair, QString word, bool withUnits) {
        if (FormatAlarmValue(&alarm, word) == ValueFormat::NotANumber)
            return false;
        if (withUnits && !units.isEmpty())
            word += units;
        pair.text = word;
        pair.action = word.isEmpty() ? ValuePair::Hide : ValuePair::Show;
        return true;
    };

    // With no blank, the whole description serves as current, previous and minimum, and maximum
    // stays at Keep. With one blank, "12 10" gives current 12 and previous 10, while minimum and
    // maximum are hidden.
    const QString current = blanks == 0 ? d : wordAfterBlanks(d, 0);
    if (current.isEmpty()) {
        out[VP_CURRENT].action = ValuePair::Hide;
    } else if (!shown(out[VP_CURRENT], current, true)) {
        return out;
    }

    const QString previous = blanks == 0 ? d : blanks == 1 ? d.mid(d.indexOf(u' ') + 1) : wordAfterBlanks(d, 1);
    if (previous.isEmpty()) {
        out[VP_PREVIOUS].action = ValuePair::Hide;
    } else if (!shown(out[VP_PREVIOUS], previous, true)) {
        return out;
    }

    const QString minimum = blanks == 0 ? d : blanks == 1 ? QString() : wordAfterBlanks(d, 2);
    if (minimum.isEmpty()) {
        out[VP_MINIMUM].action = ValuePair::Hide;
        out[VP_MAXIMUM].action = ValuePair::Hide;
    } else if (!shown(out[VP_MINIMUM], minimum, false)) {
        return out;
    }

    if (blanks == 0 || out[VP_MAXIMUM].action == ValuePair::Hide)
        return out;
    // Leading words are dropped one by one until no blank is left or five are gone, and deleted
    // counts them. "12 10 5 20" drops three and shows "20", while "12 10 5" drops only two and
    // hides maximum. With seven words, the two words left after five drops are formatted as a
    // whole.
    QString rest = d.mid(d.indexOf(u' ') + 1);
    int deleted = 1;
    while (deleted < 5 && rest.contains(u' ')) {
        rest = rest.mid(rest.indexOf(u' ') + 1);
        ++deleted;
    }
    if (rest.isEmpty() || deleted < 3) {
        out[VP_MAXIMUM].action = ValuePair::Hide;
        return out;
    }
    shown(out[VP_MAXIMUM], rest, false);
    return out;
}

// Without a row, an empty filter asks for a station and a set filter is cleared. Column 1 clears
// any filter whose first entry is station-wide, whatever its station; otherwise it sets a
// station-wide filter. Column 2 either toggles the first entry's object number between the row's
// number and -1, or starts a station-and-type filter. Other columns leave the filter with changed
// false.
ColumnFilterStep columnFilterStep(const std::vector<ALARM_FILTR> &filter, const std::optional<SelectedAlarmRow> &row,
                                  int column)
{
    ColumnFilterStep step;
    step.filter = filter;
    const auto clear = [&step] {
        step.filter.clear();
        step.stationCaption = kStationCaption;
        step.equipmentCaption = kEquipCaption;
        step.changed = true;
    };
    if (!row) {
        if (filter.empty())
            step.askForStation = true;
        else
            clear();
        return step;
    }
    step.stationName = row->stationName;
    if (column == 1) {
        if (!filter.empty() && filter.front().objectType == -1) {
            clear();
        } else {
            step.filter = {ALARM_FILTR{row->station, -1, -1, -1}};
            step.stationCaption = kStationFilterCaption;
            step.equipmentCaption = kEquipCaption;
            step.changed = true;
        }
    } else if (column == 2) {
        if (!filter.empty() && filter.front().objectType == row->type) {
            ALARM_FILTR &first = step.filter.front();
            if (first.objectNumber == row->number) {
                first.objectNumber = -1;
                step.equipmentCaption = kEquipTypeCaption;
            } else {
                first.objectNumber = row->number;
                step.equipmentCaption = kEquipNumberCaption;
            }
        } else {
            step.filter = {ALARM_FILTR{row->station, row->type, -1, -1}};
            step.equipmentCaption = kEquipTypeCaption;
        }
        step.stationCaption = kStationFilterCaption;
        step.changed = true;
    }
    return step;
}

QString alarmSortCaption(int sortMode)
{
    // The header has always read so; operators know it.
    return sortMode == 0 ? QStringLiteral("Время(по убывыанию)") : QStringLiteral("Время(по возрастанию)");
}

namespace {

// Every one of the four fields must be equal, so -1 in a mask entry matches only -1.
bool maskedByList(const ALARM_DATA &alarm, const MainSettings &settings)
{
    for (const ALARM_FILTR &m : settings.AlarmMaskList) {
        if (m.station == alarm.Alarm.numzs && m.objectType == alarm.Alarm.typeeq &&
            m.objectNumber == alarm.Alarm.numeq && m.event == alarm.Alarm.type)
            return true;
    }
    return false;
}

void giveRow(AlarmMonitor &monitor, ALARM_DATA &alarm, bool endedPrefix)
{
    AlarmRow row = monitor.currentRow(alarm, false);
    row.image = severityImage(alarm.Alarm.seta);
    if (endedPrefix && alarm.e_utime > 0)
        row.caption = QStringLiteral("*Снято* ") + row.caption;
    alarm.Row = std::move(row);
}

} // namespace

// Alarms whose station object is gone are skipped, with their flags and rows left as they were. A
// set severity bit or a mask-list entry gives Mark 1 and unlists the alarm. A non-empty filter
// then lists only alarms that match one of its entries.
void applyAlarmVisibility(AlarmMonitor &monitor, const MainSettings &settings, const std::vector<ALARM_FILTR> &filter)
{
    for (ALARM_DATA &alarm : monitor.AlarmData()) {
        const EquipObjectPtr station = alarm.sttnPT.lock();
        if (!station)
            continue;
        if (const int32_t bit = severityMaskBit(alarm.Alarm.seta)) {
            if (settings.AlarmTypeMask & bit) {
                alarm.Mark = 1;
                alarm.Flags &= ~AF_LISTED;
            } else {
                alarm.Mark = 0;
                alarm.Flags |= AF_LISTED;
            }
        } else {
            // Only the mask list can hide a severity no button masks.
            alarm.Mark = 0;
        }
        bool masked = false;
        if (maskedByList(alarm, settings)) {
            alarm.Mark = 1;
            alarm.Flags &= ~AF_LISTED;
            masked = true;
        }
        const bool mayList = !masked && alarm.Mark == 0;
        if (filter.empty()) {
            if (mayList)
                alarm.Flags |= AF_LISTED;
        } else {
            alarm.Flags &= ~AF_LISTED;
            // The first entry for the alarm's station that matches decides. objectType -1 takes
            // the whole station, and objectNumber -1 takes every object of the type.
            for (const ALARM_FILTR &entry : filter) {
                if (entry.station != station->Number)
                    continue;
                if (entry.objectType == -1 || (entry.objectType == alarm.Alarm.typeeq &&
                                               (entry.objectNumber == -1 || entry.objectNumber == alarm.Alarm.numeq))) {
                    if (mayList)
                        alarm.Flags |= AF_LISTED;
                    break;
                }
            }
        }
        // Existing rows are kept, so only newly listed alarms have a row built.
        if (alarm.listed() && !alarm.Row)
            giveRow(monitor, alarm, true);
        else if (!alarm.listed())
            alarm.Row.reset();
    }
}

// Mark is left alone and unlisted alarms keep their rows. A severity without a mask bit yields 0
// and cannot unlist an alarm.
void relistWithoutFilter(AlarmMonitor &monitor, const MainSettings &settings)
{
    for (ALARM_DATA &alarm : monitor.AlarmData()) {
        if (alarm.sttnPT.expired())
            continue;
        alarm.Flags |= AF_LISTED;
        const bool masked = maskedByList(alarm, settings);
        if (masked)
            alarm.Flags &= ~AF_LISTED;
        if (settings.AlarmTypeMask & severityMaskBit(alarm.Alarm.seta))
            alarm.Flags &= ~AF_LISTED;
        if (!masked && alarm.listed() && !alarm.Row)
            giveRow(monitor, alarm, false);
    }
}

// The entry is appended even when an equal one exists. Clearing AF_UNACK takes this alarm out of
// the check below, which stops the sound only when no alarm with Mark 0 is still unacknowledged.
bool maskAlarm(AlarmMonitor &monitor, MainSettings &settings, const AlarmKey &key)
{
    ALARM_DATA *alarm = monitor.AlarmData().find(key);
    if (!alarm)
        return false;
    settings.AlarmMaskList.push_back(ALARM_FILTR{key.station, key.type, key.number, key.event});
    alarm->Row.reset();
    alarm->Flags &= ~(AF_UNACK | AF_LISTED);
    if (monitor.flSoundAlarm->load()) {
        const bool unacked = std::any_of(monitor.AlarmData().begin(), monitor.AlarmData().end(),
                                         [](const ALARM_DATA &a) { return a.Mark == 0 && (a.Flags & AF_UNACK); });
        if (!unacked)
            *monitor.flSoundAlarm = false;
    }
    return true;
}

void clearAlarmMasks(AlarmMonitor &monitor, MainSettings &settings)
{
    settings.AlarmMaskList.clear();
    for (ALARM_DATA &alarm : monitor.AlarmData())
        alarm.Mark = 0;
}

// All levels are zeroed before any hook runs, so every hook sees zero levels. TypeEQ 0 goes to the
// map marker, and 1 up to below TYPE_NETWORK goes to the chart.
void resetCurrentView(AlarmMonitor &monitor, NetworkModel &model)
{
    monitor.dropTableMerge();
    for (ALARM_DATA &alarm : monitor.AlarmData())
        alarm.Row.reset();
    for (const ObjectTypePtr &type : model.ObjectTypeList) {
        if (!type || !type->Objects)
            continue;
        for (const EquipObjectPtr &object : *type->Objects) {
            if (!object)
                continue;
            object->AlarmLevel = 0;
            object->CalcLevel = 0;
            object->SubAlarmLevel = 0;
        }
    }
    for (const ObjectTypePtr &type : model.ObjectTypeList) {
        if (!type || !type->Objects)
            continue;
        for (const EquipObjectPtr &object : *type->Objects) {
            if (!object)
                continue;
            // One object's failing recolouring does not stop the others.
            try {
                if (object->TypeEQ == 0 && monitor.hooks.mapMarker)
                    monitor.hooks.mapMarker(*object, 0);
                else if (object->TypeEQ >= 1 && object->TypeEQ < TYPE_NETWORK && monitor.hooks.chartStatus)
                    monitor.hooks.chartStatus(*object, 0);
            } catch (...) {
            }
        }
    }
    // The tree is walked depth first from the root's children with an explicit stack. Only object
    // nodes whose type is still alive get the type's image back.
    if (NetworkTreeModel *tree = monitor.tree) {
        std::vector<int> pending = tree->childrenOf(-1);
        while (!pending.empty()) {
            const int id = pending.back();
            pending.pop_back();
            const NetNode *node = tree->node(id);
            if (!node)
                continue;
            for (int child : tree->childrenOf(id))
                pending.push_back(child);
            if (node->kind != NodeKind::Object)
                continue;
            const EquipObjectPtr object = node->object.lock();
            const ObjectTypePtr type = object ? object->myType.lock() : nullptr;
            if (type)
                tree->setImage(id, type->ImageIndex);
        }
    }
    if (ChannelList *links = monitor.ChannelListPT) {
        for (CHANNEL &link : links->items) {
            try {
                if (monitor.hooks.linkPanel)
                    monitor.hooks.linkPanel(link, 0);
                if (monitor.tree && link.LinkNode >= 0 && monitor.tree->isAlive(link.LinkNode))
                    monitor.tree->setImage(link.LinkNode, IMG_LINK);
            } catch (...) {
            }
        }
    }
    // The counters are zeroed and published last, so the window ends with zero totals.
    monitor.lists().SevCount = {};
    monitor.publishCounters();
}

} // namespace duve
