/*
 * Reads an equipment type's description file into its ObjectType: summary diagnostics, the connect
 * command, alarms, return codes, the BASE parameters with their tables, the telemetry frames and
 * the alarms' diagnostic bindings. ReadTypeFile fixes the order: readBase builds the parameter
 * list and the tables that readFrames looks up by base number, and readAlarms runs before
 * readDiagnostics, which attaches severities and parameters to the alarms. A re-read updates the
 * type in place: table frames and tables are rebuilt, parameters the file no longer lists are
 * swept out when the BASE Struct is set, and alarms already known keep their sound and note text.
 */
#include "model/typefile.h"

#include "model/inifile.h"
#include "transport/log.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <new>

namespace duve {

using namespace paramread;

namespace {

// Image indexes the trees have pictures for; any other falls back to the generic equipment image.
int32_t validImageIndex(int32_t v)
{
    static const int32_t valid[] = {0, 7, 14, 21, 28, 35, 42, 50, 57, 79, 98};
    // Any index outside this list becomes 42, the same value as the IMG_INDEX default.
    return std::find(std::begin(valid), std::end(valid), v) != std::end(valid) ? v : 42;
}

QString withoutAmpersand(QString key)
{
    if (key.startsWith(u'&'))
        key.remove(0, 1);
    return key;
}

int32_t soundFlag(const NetworkModel &model, int32_t type, int32_t event)
{
    // Without the hook every alarm sounds (1).
    return model.hooks.alarmMuted && model.hooks.alarmMuted(type, event) ? 0 : 1;
}

void loadChartSettings(NetworkModel &model, TParameter &p, int32_t colour, const ObjectType &type)
{
    if (model.hooks.loadParamViewSettings) {
        model.hooks.loadParamViewSettings(p, colour, type);
        return;
    }
    // Without a settings hook the chart gets the range -50..50 and the colour handed in.
    p.chartMin = -50;
    p.chartMax = 50;
    p.chartColour = colour;
}

void readSummaryDiag(ObjectType &type, const IniFile &ini)
{
    // An existing list is emptied first; without a SummaryDiag key it then stays engaged but
    // empty.
    if (type.SummaryDiag)
        type.SummaryDiag->clear();
    if (!ini.valueExists(kTypeBaseSection, QStringLiteral("SummaryDiag")))
        return;
    if (!type.SummaryDiag)
        type.SummaryDiag.emplace();
    const QStringList items = ini.readString(kTypeBaseSection, QStringLiteral("SummaryDiag")).split(u',');
    // Spaces are removed from every item but the last, and negatives are kept only in the last
    // item. Example: "1, 2,-1,5" gives 1, 2, 5; an unreadable item stops the list with the values
    // read so far.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const bool last = i == items.size() - 1;
        QString item = items[i];
        if (!last)
            item.remove(u' ');
        const auto v = parseIntText(item);
        if (!v)
            return; // an unreadable item ends the list
        if (last || *v >= 0)
            type.SummaryDiag->push_back(*v);
    }
}

void readConnect(ObjectType &type, const IniFile &ini)
{
    // The satellite-line bit is only ever set here, never cleared.
    if (ini.readInteger(kTypeBaseSection, QStringLiteral("SATELLITE_LINE"), 0) > 0)
        type.TypeFlags |= 1;
    QString connect = ini.readString(kTypeBaseSection, QStringLiteral("Connect"));
    const qsizetype dollar = connect.indexOf(u'$');
    if (connect.isEmpty() || dollar < 0) {
        type.Connect.clear();
        type.ConnectExe.clear();
        return;
    }
    // Example: "run $prog.exe$ -x" gives ConnectExe "prog.exe" and Connect "run $ -x"; with no
    // closing '$', "cmd $tool" gives "tool" and Connect cut at the first "tool", here "cmd $".
    QString exe = connect.mid(dollar + 1);
    const qsizetype second = exe.indexOf(u'$');
    if (second >= 0) {
        exe = exe.left(second);
        const qsizetype at = connect.indexOf(exe + u'$');
        if (at >= 0)
            connect.remove(at, exe.size() + 1);
    } else {
        const qsizetype at = connect.indexOf(exe);
        if (at >= 0)
            connect.truncate(at);
    }
    type.ConnectExe = exe;
    type.Connect = connect;
}

void readAlarms(NetworkModel &model, ObjectType &type, const IniFile &ini)
{
    const QString sec = QStringLiteral("Alarm");
    if (!ini.sectionExists(sec))
        return;
    const int32_t max = ini.readInteger(sec, QStringLiteral("Alarm_Max"), 0);
    // A negative Alarm_Max skips the section; the first number above it ends the loop.
    if (max < 0)
        return;
    if (!type.Alarms)
        type.Alarms.emplace();
    for (int32_t n : ini.numberedKeys(sec, QStringLiteral("Alarm_"))) {
        if (n > max)
            break;
        bool hash = false;
        const QString name = stripHashes(ini.readString(sec, QStringLiteral("Alarm_%1").arg(n)), &hash);
        // An alarm read before keeps its sound and note text; only its name and note flag follow
        // the file.
        if (TypeAlarm *a = type.findAlarm(n)) {
            a->name = name;
            a->noteFlag = hash ? 1 : 0;
            continue;
        }
        TypeAlarm a;
        a.sound = soundFlag(model, type.TypeNum, n);
        a.typeNum = type.TypeNum;
        a.event = n;
        a.noteFlag = hash ? 1 : 0;
        a.note = ini.readString(sec, QStringLiteral("Note_%1").arg(n));
        a.name = name;
        type.Alarms->push_back(a);
    }
}

void readErrors(ObjectType &type, const IniFile &ini)
{
    const QString sec = QStringLiteral("ERRORS");
    if (!ini.sectionExists(sec))
        return;
    // RCode_Max defaults to 120; numbers up to max + 1 are taken, compared in 64 bits so a max of
    // INT32_MAX cannot overflow. Codes are appended to whatever list is already held.
    const int32_t max = ini.readInteger(sec, QStringLiteral("RCode_Max"), 120);
    if (max < 0)
        return;
    if (!type.RCodes)
        type.RCodes.emplace();
    for (int32_t n : ini.numberedKeys(sec, QStringLiteral("Error_"))) {
        if (n < 1)
            continue;
        if (int64_t(n) > int64_t(max) + 1)
            break;
        type.RCodes->push_back(ReturnCode{n, ini.readString(sec, QStringLiteral("Error_%1").arg(n))});
    }
}

void readTables(ObjectType &type, const IniFile &ini, const SectionList &sections)
{
    // Section 0 is BASE; each later listed section named after a BASE parameter's key is read as
    // that parameter's table.
    for (qsizetype s = 1; s < sections.size(); ++s) {
        const QString key = sections[s].name;
        ParameterPtr owner = findParameter(*type.Params, key);
        if (!owner)
            continue;
        auto table = std::make_shared<ParamTable>();
        table->controlId = owner->controlId;
        if (owner->controlId != 0) {
            // The table is set row by row through its own command, not as one value.
            owner->editFlags = TYPE_NOEDIT;
            owner->controlId = 0;
        }
        table->imageIndex = ini.readInteger(key, QStringLiteral("IMG_INDEX"), 35);
        table->name = ini.readString(key, QStringLiteral("Name"), key);
        table->baseNumber = ini.readInteger(key, QStringLiteral("BaseNumber"), 0);
        // The columns are read from this section alone, keeping its number.
        SectionList own{SectionRef{key, sections[s].number}};
        if (!ReadParameterTable(table->columns, ini, &own))
            continue;
        if (!type.PrmTables)
            type.PrmTables.emplace();
        type.PrmTables->push_back(table);
        if (!type.Kadrs)
            type.Kadrs.emplace();
        // A frame already holding this base number is kept and no table frame is made; otherwise
        // each column sits at its own record offset and the length sums the column sizes, clamped
        // to the int32 range.
        if (type.findKadr(table->baseNumber))
            continue;
        KadrTMI frame;
        frame.number = table->baseNumber;
        frame.table = table;
        frame.carriesTable = true;
        int64_t length = 0;
        for (const ParameterPtr &c : table->columns) {
            frame.items.push_back(KadrItem{c, c->recordOffset});
            length += valueSize(*c);
        }
        frame.length = clampOffset(length);
        type.Kadrs->push_back(std::move(frame));
    }
}

void readBaseFrame(ObjectType &type, const IniFile &ini)
{
    if (!type.Kadrs)
        type.Kadrs.emplace();
    StructCounts counts;
    ParseDottedNumbers(ini.readString(kTypeBaseSection, QStringLiteral("Struct")), counts);
    // Without a positive Struct total no BASE frame is added.
    if (counts.total <= 0)
        return;
    KadrTMI frame;
    frame.number = ini.readInteger(kTypeBaseSection, QStringLiteral("BaseNumber"), 0);
    for (int32_t j : ini.numberedKeys(kTypeBaseSection, QStringLiteral("Param_"))) {
        if (j < 1 || j > counts.total)
            continue;
        const QString key = withoutAmpersand(ini.readString(kTypeBaseSection, QStringLiteral("Param_%1").arg(j)));
        if (key.isEmpty())
            continue;
        // A packed parameter brings its bit parameters along at the same offset.
        if (ParameterPtr p = findParameter(*type.Params, key))
            addFrameItems(frame, *type.Params, p, clampOffset(counts.slotOffset(j)));
    }
    type.Kadrs->push_back(std::move(frame));
}

void readFrames(NetworkModel &model, ObjectType &type, const IniFile &ini)
{
    // TM_KADR_NUM defaults to "1"; its largest item, at least 1, bounds the frame sections read.
    // Example: "1,3" reads TM_KADR_1 to TM_KADR_3; an unreadable item returns before any frame is
    // touched.
    int32_t highest = 1;
    for (const QString &item :
         ini.readString(kTypeBaseSection, QStringLiteral("TM_KADR_NUM"), QStringLiteral("1")).split(u',')) {
        const auto v = parseIntText(item.trimmed());
        if (!v)
            return; // an unreadable list ends the frame block
        highest = std::max(highest, *v);
    }
    if (!type.Kadrs)
        type.Kadrs.emplace();

    for (int32_t k : ini.numberedSections(QStringLiteral("TM_KADR_"))) {
        if (k < 1)
            continue;
        if (k > highest)
            break;
        const QString sec = QStringLiteral("TM_KADR_%1").arg(k);
        StructCounts counts;
        ParseDottedNumbers(ini.readString(sec, QStringLiteral("Struct")), counts);
        if (counts.total <= 0)
            continue;
        const QString baseSec = ini.readString(sec, QStringLiteral("Base"), kTypeBaseSection);
        KadrTMI frame;
        frame.number = k;
        const ParameterList *source = nullptr;
        // A frame takes its parameters from BASE (compared without case) or from the table whose
        // base number equals the frame number; with neither, the frame is still added but gets no
        // items.
        if (baseSec.compare(kTypeBaseSection, Qt::CaseInsensitive) == 0) {
            source = type.Params ? &*type.Params : nullptr;
        } else if (type.PrmTables) {
            for (const ParamTablePtr &t : *type.PrmTables) {
                if (t->baseNumber == k) {
                    source = &t->columns;
                    frame.table = t;
                    frame.carriesTable = true;
                    break;
                }
            }
        }
        // Each frame-1 parameter advances the chart colour from this seed, so series colours
        // follow the parameter order.
        int32_t seed = 0x80;
        int32_t column = 0;
        for (int32_t j : ini.numberedKeys(sec, QStringLiteral("Param_"))) {
            if (!source || j < 1 || j > counts.total)
                continue;
            // Param_j holds an index i into the base section's own Param_ list, which names the
            // parameter key.
            const int32_t i = ini.readInteger(sec, QStringLiteral("Param_%1").arg(j), 0);
            if (i <= 0)
                continue;
            const QString key = withoutAmpersand(ini.readString(baseSec, QStringLiteral("Param_%1").arg(i)));
            if (key.isEmpty())
                continue;
            ParameterPtr p = findParameter(*source, key);
            if (!p)
                continue;
            const int32_t offset = clampOffset(counts.slotOffset(j));
            p->archiveFlag = ini.readInteger(sec, QStringLiteral("InBase_%1").arg(j), 1);
            p->scale = parseDecimalText(ini.readString(sec, QStringLiteral("Scale_%1").arg(j))).value_or(1.0);
            // Archive columns count only archived parameters: InBase 1, 0, 1 gives columns 0, -1,
            // 1.
            p->archiveColumn = p->archiveFlag ? column : -1;
            p->frameOffset = offset;
            p->chartKey = p->key;
            if (k == 1) {
                // Frame 1 feeds the charts: with no LEFT_AXISES the first key becomes it, and a
                // key contained in that text goes on axis 1, any other on axis 2.
                if (type.LeftAxises.isEmpty())
                    type.LeftAxises = p->key;
                p->axis = type.LeftAxises.contains(p->key) ? 1 : 2;
                seed = NextSeriesColor(seed);
                p->title = chartTitleOf(ini.readString(sec, QStringLiteral("Title_%1").arg(j)), *p);
                loadChartSettings(model, *p, seed, type);
                if (!type.TmiPrm)
                    type.TmiPrm.emplace();
                if (p->archiveFlag) {
                    // A chart image is added only for a parameter that has no chart menu item yet.
                    if (p->chartMenuItem < 0)
                        p->chartImageIndex = model.addChartImage(p->chartColour);
                    model.updateChartMenuItem(p);
                }
                type.TmiPrm->push_back(p);
            }
            addFrameItems(frame, *source, p, offset);
            if (p->archiveFlag)
                ++column;
        }
        // The length is the offset of the slot after the last one, where the frame's data ends.
        frame.length = clampOffset(counts.slotOffset(int64_t(counts.total) + 1));
        type.Kadrs->push_back(std::move(frame));
    }
}

void readDiagnostics(ObjectType &type, const IniFile &ini)
{
    // Bindings need alarms; a missing Diagnostics key binds nothing.
    if (!type.Alarms || type.Alarms->empty())
        return;
    const QString diag = ini.readString(kTypeBaseSection, QStringLiteral("Diagnostics"));
    if (diag.isEmpty())
        return;
    QList<int32_t> sections;
    // Items split on commas and colons; one unreadable item returns before any binding, and
    // numbers below 1 are dropped.
    for (const QString &item : diag.split(QRegularExpression(QStringLiteral("[,:]")))) {
        const auto m = parseIntText(item.trimmed());
        if (!m)
            return;
        // A repeated section binds the same way again; reading it once is enough.
        if (*m >= 1 && !sections.contains(*m))
            sections.append(*m);
    }
    for (int32_t m : sections) {
        const QString sec = QStringLiteral("C_%1").arg(m);
        if (!ini.sectionExists(sec))
            continue;
        // Lines are scanned raw in file order; the first Alarm_ line whose value starts with, or
        // contains after an '=', the alarm's event and a dot binds it.
        const QStringList lines = ini.rawLines(sec);
        for (TypeAlarm &alarm : *type.Alarms) {
            const QString needle = u'=' + QString::number(alarm.event) + u'.';
            for (const QString &line : lines) {
                const qsizetype eq = line.indexOf(u'=');
                if (eq < 0)
                    continue;
                const QString name = line.left(eq).trimmed();
                const QString value = line.mid(eq + 1).trimmed();
                if (!name.startsWith(QStringLiteral("Alarm_"), Qt::CaseInsensitive) || !(u'=' + value).contains(needle))
                    continue;
                // Example: "Alarm_3_1 = 5.2,x" for event 5 gives p 3 and severity 2; Param_3 of
                // the section, say "4.1", leads to BASE Param_4's key plus "_1". A parse failure
                // stops the search for this alarm, possibly after severity was set.
                const QString tail = name.mid(6);
                const auto p = parseIntText(tail.left(tail.indexOf(u'_')));
                QString sev = value.mid(value.indexOf(u'.') + 1);
                sev = sev.left(sev.indexOf(u','));
                const auto severity = parseIntText(sev.trimmed());
                if (!p || !severity)
                    break;
                alarm.severity = *severity;
                const QString ref = ini.readString(sec, QStringLiteral("Param_%1").arg(*p));
                const qsizetype dot = ref.indexOf(u'.');
                const auto i = parseIntText((dot < 0 ? ref : ref.left(dot)).trimmed());
                if (!i || !type.Params)
                    break;
                QString key = withoutAmpersand(ini.readString(kTypeBaseSection, QStringLiteral("Param_%1").arg(*i)));
                if (dot >= 0) {
                    const auto b = parseIntText(ref.mid(dot + 1).trimmed());
                    if (!b)
                        break;
                    key += u'_' + QString::number(*b);
                }
                // A key the list lacks leaves param null; a later section matching the same alarm
                // overwrites this binding.
                alarm.param = findParameter(*type.Params, key);
                break;
            }
        }
    }
}

void readBase(NetworkModel &model, ObjectType &type, const IniFile &ini)
{
    if (!ini.sectionExists(kTypeBaseSection))
        return;
    if (!type.Params)
        type.Params.emplace();

    if (ini.valueExists(kTypeBaseSection, QStringLiteral("Name"))) {
        const QString name = ini.readString(kTypeBaseSection, QStringLiteral("Name"));
        // The type and its objects are renamed only when the type has objects; the type tree
        // captions become "Name [number]" whenever Name is present.
        if (name != type.Name && type.hasObjects()) {
            type.Name = name;
            for (const EquipObjectPtr &o : *type.Objects) {
                o->Name = name;
                if (model.hooks.objectRenamed)
                    model.hooks.objectRenamed(*o);
            }
        }
        if (type.Parents)
            for (const ParentType &place : *type.Parents)
                if (TypeTreeNode *n = model.typeTree.node(place.node))
                    n->text = QStringLiteral("%1 [%2]").arg(type.Name).arg(type.TypeNum);
    }
    type.ImageIndex = validImageIndex(ini.readInteger(kTypeBaseSection, QStringLiteral("IMG_INDEX"), 42));
    if (ini.valueExists(kTypeBaseSection, QStringLiteral("LEFT_AXISES")))
        type.LeftAxises = ini.readString(kTypeBaseSection, QStringLiteral("LEFT_AXISES"));

    // Every parameter is reset to 0; readClientLines sets client lines the file still lists back
    // to 'S', and any left at 0 after the reads below are dropped when Struct is set.
    for (const ParameterPtr &p : *type.Params)
        p->valueType = 0;
    readClientLines(type, ini, true);

    SectionList sections{SectionRef{kTypeBaseSection, 0}};
    ReadParameterTable(*type.Params, ini, &sections);
    readTables(type, ini, sections);

    if (!ini.readString(kTypeBaseSection, QStringLiteral("Struct")).isEmpty()) {
        ParameterList &list = *type.Params;
        list.erase(std::remove_if(list.begin(), list.end(), [](const ParameterPtr &p) { return p->valueType == 0; }),
                   list.end());
        // TmiPrm is emptied so that readFrames, which runs next in ReadTypeFile, fills it afresh
        // from frame 1.
        if (type.TmiPrm)
            type.TmiPrm->clear();
        // Example: display orders 5, 2, 2 sort stably to 2, 2, 5 with the equal ones keeping their
        // order, and are renumbered 1, 2, 3.
        std::stable_sort(list.begin(), list.end(), [](const ParameterPtr &a, const ParameterPtr &b) {
            return a->displayOrder < b->displayOrder;
        });
        int32_t order = 0;
        for (const ParameterPtr &p : list)
            p->displayOrder = ++order;
    }
    readBaseFrame(type, ini);
}

} // namespace

void addFrameItems(KadrTMI &frame, const ParameterList &list, const ParameterPtr &p, int32_t offset)
{
    frame.items.push_back(KadrItem{p, offset});
    if (!p->packFlag)
        return;
    // Every later parameter in the list whose key begins with p's key shares p's offset; a p
    // absent from the list brings only itself.
    auto it = std::find(list.begin(), list.end(), p);
    if (it == list.end())
        return;
    for (++it; it != list.end(); ++it)
        if ((*it)->key.startsWith(p->key))
            frame.items.push_back(KadrItem{*it, offset});
}

// Client-view text lines of the parameter window, kept as string parameters.
constexpr int32_t kMaxClientLines = 4096;

void readClientLines(ObjectType &type, const IniFile &ini, bool lookup)
{
    const QString cv = QStringLiteral("Client_View");
    // SimpleCount is capped at 4096; each line is a non-editable string parameter outside every
    // frame (offset -1).
    const int32_t count = std::min(ini.readInteger(cv, QStringLiteral("SimpleCount"), 0), kMaxClientLines);
    for (int32_t n = 1; n <= count; ++n) {
        const QString key = QStringLiteral("Simple_%1").arg(n);
        auto p = std::make_shared<TParameter>();
        p->key = key;
        p->valueType = 'S';
        p->displayName = key + QStringLiteral(" name is empty");
        p->editFlags = TYPE_NOEDIT;
        p->frameOffset = -1;
        ParamProperty ref;
        if (ParseParamReference(ini.readString(cv, key), ref) && ref.kind == 1) {
            p->displayName = ref.rest;
            p->displayOrder = ref.number;
            p->groupFlag = 1;
        }
        // With lookup, a line already present is updated in place so existing pointers to it keep
        // seeing it; without lookup every line is appended.
        ParameterPtr existing = lookup ? findParameter(*type.Params, key) : nullptr;
        if (existing) {
            existing->displayName = p->displayName;
            existing->displayOrder = p->displayOrder;
            existing->groupFlag = p->groupFlag;
            // Still in the file: keep it through the removal of parameters the file no longer has.
            existing->valueType = 'S';
        } else {
            type.Params->push_back(p);
        }
    }
}

int32_t clampOffset(int64_t v)
{
    // Example: -4 gives 0, and 3000000000 gives INT32_MAX.
    return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX));
}

QString stripSigns(const QString &s)
{
    qsizetype i = 0;
    // Example: "--Temp" gives "Temp".
    while (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        ++i;
    return s.mid(i);
}

QString chartTitleOf(const QString &frameTitle, const TParameter &param)
{
    QString title = stripSigns(frameTitle);
    if (title.isEmpty())
        title = stripSigns(param.displayName);
    return title.isEmpty() ? param.key : title;
}

QString typeFileName(int32_t typeNum)
{
    // Example: type 7 gives "T007.equipment", and 1234 gives "T1234.equipment".
    return QString::asprintf("T%03d.equipment", typeNum);
}

void ReadTypeFile(NetworkModel &model, ObjectType &type)
{
    IniFile ini;
    ini.load(QDir(model.equipmentDir).filePath(typeFileName(type.TypeNum)));
    ReadTypeFile(model, type, ini);
}

void ReadTypeFile(NetworkModel &model, ObjectType &type, const IniFile &ini)
{
    readSummaryDiag(type, ini);
    readConnect(type, ini);
    readAlarms(model, type, ini);

    // The tables are read afresh; frames that carried the old ones go with them, so that a new
    // table gets its frame again and no frame keeps a table that is gone.
    if (type.Kadrs)
        type.Kadrs->erase(
            std::remove_if(type.Kadrs->begin(), type.Kadrs->end(), [](const KadrTMI &k) { return k.carriesTable; }),
            type.Kadrs->end());
    type.PrmTables.reset();

    readErrors(type, ini);
    readBase(model, type, ini);
    readFrames(model, type, ini);
    readDiagnostics(type, ini);
}

} // namespace duve
