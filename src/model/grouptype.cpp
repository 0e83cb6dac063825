/*
 * Reads a group type's file into an ObjectType: alarms first, then the parameter list from the
 * base section with names, enumerations and packed bits, then a base frame numbered 0 and a chart
 * frame numbered 1 that place parameters at running offsets. LoadTypeFile runs these steps in that
 * order, and the frames find their parameters by key in the list readGroupParams built, so they
 * read nothing useful before it. Each chart parameter also passes through AddTmiParameter, which
 * adds it to the type's TmiPrm and lets the group at walk level 2 share one chart column among
 * equal parameters of its member types.
 */
#include "model/inifile.h"
#include "model/typefile.h"

#include <QDir>
#include <algorithm>

namespace duve {

using namespace paramread;

namespace {

// The bit parameters of a pack base: every bit is listed, named where Pack names it.
void appendGroupBits(ParameterList &list, const TParameter &base, const IniFile &ini, const QString &prefix)
{
    const QString pack = QStringLiteral("Pack");
    const int bits = bitsOf(base.valueType);
    for (int b = 0; b < bits; ++b) {
        const QString bitKey = base.key + u'_' + QString::number(b);
        // With base key St and prefix P, bit 0 keeps the key St_0 but takes its display order from
        // Client_View St_P_0 and its name from Pack P_0; with no prefix all three are St_0.
        const QString cvKey = prefix.isEmpty() ? bitKey : base.key + u'_' + prefix + u'_' + QString::number(b);
        const QString packKey = prefix.isEmpty() ? bitKey : prefix + u'_' + QString::number(b);
        auto bit = std::make_shared<TParameter>();
        bit->key = bitKey;
        bit->valueType = base.valueType;
        bit->editFlags = TYPE_NOEDIT;
        bit->bitMask = uint64_t(1) << b;
        // A bit without a Client_View entry gets 2000 and, unlike a base parameter, is kept; the
        // stable sort in LoadTypeFile then places it by that value.
        bit->displayOrder = ini.readInteger(QStringLiteral("Client_View"), cvKey, 2000);
        bit->frameOffset = -1;
        ParamProperty ref;
        // Only a Pack value that parses as a reference names the bit; a kind 1 reference with a
        // number of at least 1 and an Enum section also makes it a combo edit whose values are
        // read under the reference's name, or the bit's key when that is empty.
        if (ini.valueExists(pack, packKey) && ParseParamReference(ini.readString(pack, packKey), ref)) {
            bit->displayName = ref.rest;
            if (ref.kind == 1 && ref.number >= 1 && ini.sectionExists(QStringLiteral("Enum"))) {
                bit->editFlags |= TYPE_CBEDIT;
                readNamedValues(*bit, ini, ref.name.isEmpty() ? bitKey : ref.name, ref.number, true, false);
            }
        }
        list.push_back(bit);
    }
}

void readGroupParams(ObjectType &type, const IniFile &ini, const StructCounts &counts)
{
    ParameterList &list = *type.Params;
    const QString cv = QStringLiteral("Client_View");
    // Keys come sorted and without repeats, so parameters enter the list in slot order; slots
    // outside 1 to the Struct total or with an empty key are skipped.
    for (int32_t n : ini.numberedKeys(kTypeBaseSection, QStringLiteral("Param_"))) {
        if (n < 1 || n > counts.total)
            continue;
        const QString key = ini.readString(kTypeBaseSection, QStringLiteral("Param_%1").arg(n));
        if (key.isEmpty())
            continue;
        auto p = std::make_shared<TParameter>();
        p->key = key;
        // The slot's group within the Struct counts gives its type letter.
        p->valueType = letterOfGroup(counts.groupOf(n));
        if (p->valueType == 'D' || p->valueType == 'F')
            p->decimals = ini.readInteger(QStringLiteral("PRECISION"), key, p->valueType == 'D' ? 4 : 2);
        // A positive Control_n makes the parameter line-editable with control id n + 6, e.g. slot
        // 3 gets 9.
        if (ini.readInteger(kTypeBaseSection, QStringLiteral("Control_%1").arg(n), 0) > 0) {
            p->controlId = n + 6;
            p->editFlags = TYPE_LNEDIT;
        } else {
            p->editFlags = TYPE_NOEDIT;
        }
        readLimits(*p, ini);
        // A missing Client_View entry yields 20000 and the parameter is dropped before it enters
        // the list; an entry written as 20000 is dropped the same way.
        p->displayOrder = ini.readInteger(cv, key, 20000);
        if (p->displayOrder == 20000)
            continue;
        p->unit = ini.readString(QStringLiteral("MEASUREMENT"), key);
        p->note = noteText(ini.readString(QStringLiteral("NOTE"), key));
        p->frameOffset = -1;
        // Slot 3 is named "[003] undefined" until a Names reference gives it a name.
        p->displayName = QString::asprintf("[%03d] undefined", n);
        // Pushed before its name is read: the later changes reach the listed object through the
        // shared pointer, and any bits appended below land right after it.
        list.push_back(p);

        ParamProperty ref;
        if (!ini.valueExists(QStringLiteral("Names"), key) ||
            !ParseParamReference(ini.readString(QStringLiteral("Names"), key), ref))
            continue;
        p->displayName = ref.rest;
        if (ref.kind == 1 && ref.number > 0 && ini.sectionExists(QStringLiteral("Enum"))) {
            // Flags with bit 0 set keep it and gain TYPE_CBEDIT; otherwise the flags become
            // TYPE_CBEDIT alone.
            if (p->editFlags & 1)
                p->editFlags |= TYPE_CBEDIT;
            else
                p->editFlags = TYPE_CBEDIT;
            readNamedValues(*p, ini, ref.name.isEmpty() ? key : ref.name, ref.number, false, false);
        } else if (ref.kind == 2 && ini.sectionExists(QStringLiteral("Pack"))) {
            p->packFlag = 1;
            p->viewFormat = 1;
            appendGroupBits(list, *p, ini, ref.name);
        }
    }
}

void readGroupBaseFrame(ObjectType &type, const IniFile &ini)
{
    // The frame list is created even when Struct gives no slots, so the type ends with an empty
    // list rather than none.
    if (!type.Kadrs)
        type.Kadrs.emplace();
    StructCounts counts;
    ParseDottedNumbers(ini.readString(kTypeBaseSection, QStringLiteral("Struct")), counts);
    if (counts.total <= 0)
        return;
    KadrTMI frame;
    frame.number = 0;
    int64_t offset = 0;
    // Only written slots take room in a group's frame.
    for (int32_t j : ini.numberedKeys(kTypeBaseSection, QStringLiteral("Param_"))) {
        if (j < 1 || j > counts.total)
            continue;
        const QString key = ini.readString(kTypeBaseSection, QStringLiteral("Param_%1").arg(j));
        if (key.isEmpty())
            continue;
        if (ParameterPtr p = findParameter(*type.Params, key))
            addFrameItems(frame, *type.Params, p, clampOffset(offset));
        // The offset advances even when the key names no listed parameter (one dropped for lack of
        // a Client_View entry), so the slots after it keep their places.
        offset += groupSlotSize(counts.groupOf(j));
    }
    type.Kadrs->push_back(std::move(frame));
}

void readGroupChartFrame(NetworkModel &model, ObjectType &type, const IniFile &ini)
{
    if (!type.Kadrs)
        type.Kadrs.emplace();
    const QString sec = QStringLiteral("TM_KADR_1");
    StructCounts counts;
    ParseDottedNumbers(ini.readString(sec, QStringLiteral("Struct")), counts);
    if (counts.total <= 0)
        return;
    KadrTMI frame;
    frame.number = 1;
    int32_t seed = 0x80;
    int32_t column = 0;
    int64_t offset = 0;
    // Each Param_j here holds the number of a base slot, whose key names the parameter; unlike the
    // base frame, entries that name nothing are skipped before the offset grows and take no room.
    for (int32_t j : ini.numberedKeys(sec, QStringLiteral("Param_"))) {
        if (j < 1 || j > counts.total)
            continue;
        const int32_t i = ini.readInteger(sec, QStringLiteral("Param_%1").arg(j), 0);
        if (i < 1)
            continue;
        const QString key = ini.readString(kTypeBaseSection, QStringLiteral("Param_%1").arg(i));
        if (key.isEmpty())
            continue;
        ParameterPtr p = findParameter(*type.Params, key);
        if (!p)
            continue;
        p->archiveFlag = ini.readInteger(sec, QStringLiteral("InBase_%1").arg(j), 1);
        // A missing or unparsable Scale_j gives 1.0; a missing InBase_j counts as archived.
        p->scale = parseDecimalText(ini.readString(sec, QStringLiteral("Scale_%1").arg(j))).value_or(1.0);
        p->frameOffset = clampOffset(offset);
        p->chartKey = p->key;
        // Archived parameters take consecutive columns from 0 in frame order, others get -1;
        // AddTmiParameter may replace the column with the group's.
        p->archiveColumn = p->archiveFlag ? column : -1;
        p->axis = p->key == type.LeftAxises ? 1 : 2;
        // The colour seed advances before use, so the first parameter already gets
        // NextSeriesColor(0x80).
        seed = NextSeriesColor(seed);
        p->title = chartTitleOf(ini.readString(sec, QStringLiteral("Title_%1").arg(j)), *p);
        // The colour must be set before AddTmiParameter, which builds the group's chart image from
        // chartColour.
        if (model.hooks.loadParamViewSettings) {
            model.hooks.loadParamViewSettings(*p, seed, type);
        } else {
            p->chartMin = -50;
            p->chartMax = 50;
            p->chartColour = seed;
        }
        AddTmiParameter(model, p, type);
        addFrameItems(frame, *type.Params, p, clampOffset(offset));
        if (p->archiveFlag)
            ++column;
        offset += groupSlotSize(counts.groupOf(j));
    }
    type.Kadrs->push_back(std::move(frame));
}

} // namespace

void LoadTypeFile(NetworkModel &model, ObjectType &type)
{
    IniFile ini;
    // A file that fails to load leaves the IniFile empty, and the overload below then finds none
    // of its sections.
    ini.load(QDir(model.equipmentDir).filePath(typeFileName(type.TypeNum)));
    LoadTypeFile(model, type, ini);
}

void LoadTypeFile(NetworkModel &model, ObjectType &type, const IniFile &ini)
{
    const QString alarmSec = QStringLiteral("Alarm");
    if (ini.sectionExists(alarmSec)) {
        // A missing Alarm_Max gives 0, so only an Alarm_0 key is read; a negative maximum leaves
        // the type without an alarm list.
        const int32_t max = ini.readInteger(alarmSec, QStringLiteral("Alarm_Max"), 0);
        if (max >= 0) {
            type.Alarms.emplace();
            for (int32_t n : ini.numberedKeys(alarmSec, QStringLiteral("Alarm_"))) {
                // The numbers come sorted, so the first one above the maximum ends the read.
                if (n > max)
                    break;
                bool hash = false;
                TypeAlarm a;
                // Sound is 0 only when the hook exists and reports this type's event muted.
                a.sound = model.hooks.alarmMuted && model.hooks.alarmMuted(type.TypeNum, n) ? 0 : 1;
                a.typeNum = type.TypeNum;
                a.event = n;
                a.name = stripHashes(ini.readString(alarmSec, QStringLiteral("Alarm_%1").arg(n)), &hash);
                a.noteFlag = hash ? 1 : 0;
                type.Alarms->push_back(a);
            }
        }
    }

    if (ini.sectionExists(kTypeBaseSection)) {
        // emplace replaces any list from an earlier load with an empty one.
        type.Params.emplace();
        if (ini.valueExists(kTypeBaseSection, QStringLiteral("Name"))) {
            type.Name = ini.readString(kTypeBaseSection, QStringLiteral("Name"));
            // Every tree node the type is placed under is retitled, e.g. "[12] Pump" for type 12
            // named Pump.
            if (type.Parents)
                for (const ParentType &place : *type.Parents)
                    if (TypeTreeNode *n = model.typeTree.node(place.node))
                        n->text = QStringLiteral("[%1] %2").arg(type.TypeNum).arg(type.Name);
        }
        StructCounts counts;
        const QString structText = ini.readString(kTypeBaseSection, QStringLiteral("Struct"));
        // Without a parsable Struct the list stays empty, yet the frames below still run on it.
        if (!structText.isEmpty() && ParseDottedNumbers(structText, counts)) {
            readClientLines(type, ini, false);
            readGroupParams(type, ini, counts);
            ParameterList &list = *type.Params;
            // The stable sort keeps list order among equal orders, so a packed value stays ahead
            // of its bits; the orders are then renumbered from 1, e.g. 5, 2000, 5 becomes 1, 3, 2.
            std::stable_sort(list.begin(), list.end(), [](const ParameterPtr &a, const ParameterPtr &b) {
                return a->displayOrder < b->displayOrder;
            });
            int32_t order = 0;
            for (const ParameterPtr &p : list)
                p->displayOrder = ++order;
        }
    }

    // The base frame is read first, so frame 0 precedes frame 1 in the type's frame list.
    if (type.Params) {
        readGroupBaseFrame(type, ini);
        readGroupChartFrame(model, type, ini);
    }
}

// Returns false only for a null parameter; otherwise the parameter joins the type's TmiPrm and
// true is returned.
bool AddTmiParameter(NetworkModel &model, const ParameterPtr &param, ObjectType &type)
{
    if (!param)
        return false;
    if (!type.TmiPrm)
        type.TmiPrm.emplace();
    type.TmiPrm->push_back(param);
    model.walkAncestors(type, [&](ObjectType &group, int level) {
        // Only the ancestor the walk reports at level 2 with a type number above TYPE_NETWORK
        // takes the parameter; the walk moves past every other.
        if (level != 2 || group.TypeNum <= TYPE_NETWORK)
            return NetworkModel::Walk::Next;
        if (!group.TmiPrm)
            group.TmiPrm.emplace();
        TmiPrmList &list = *group.TmiPrm;
        for (size_t i = 0; i < list.size(); ++i) {
            // Entries whose parameter is gone still hold their place, so an index stays a chart
            // column.
            const ParameterPtr q = list[i].lock();
            if (q && q->chartKey == param->chartKey && q->subTitle == param->subTitle) {
                // The same value of another member type: one chart column and menu item for both.
                param->archiveColumn = int32_t(i);
                param->chartMenuItem = q->chartMenuItem;
                return NetworkModel::Walk::EndAll;
            }
        }
        list.push_back(param);
        // A new entry's column is its index, e.g. 3 when the group already held three entries; it
        // also gets its own chart image and a menu item from updateChartMenuItem.
        param->archiveColumn = int32_t(list.size()) - 1;
        param->chartImageIndex = model.addChartImage(param->chartColour);
        param->chartMenuItem = -1;
        model.updateChartMenuItem(param);
        return NetworkModel::Walk::EndPlace;
    });
    return true;
}

} // namespace duve
