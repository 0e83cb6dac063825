/*
 * Reads the parameter descriptions of one record from an ini-style description file. The section's
 * Struct line gives the number of slots in each of six groups, in the order D, F, I, J, C, S, and
 * the group of Param_n sets its value type. Other sections add the record offset, the control,
 * display order, unit, note, precision, limits, and either enum names or pack bits. A parameter
 * already in the list is updated instead of being added again, and the list ends up stably sorted
 * by display order. The helpers map groups to letters, slot sizes and bit widths, and they parse
 * the "|n:name|text" and "#name#text" references.
 */
#include "model/params.h"

#include "model/inifile.h"

#include <algorithm>

namespace duve {

ParameterPtr findParameter(const ParameterList &list, const QString &key)
{
    // Returns the first non-null entry with that key.
    for (const ParameterPtr &p : list)
        if (p && p->key == key)
            return p;
    return nullptr;
}

int32_t valueSize(const TParameter &p)
{
    switch (p.valueType) {
    case 'C':
        return 1;
    case 'D':
        return 8;
    case 'F':
    case 'I':
    case 'K':
        return 4;
    case 'J':
        return 2;
    case 'S':
        // A string with no length of its own takes kStringSlotSize. Unknown letters give 0, so
        // they add nothing to the record offset.
        return p.strLength > 0 ? p.strLength : kStringSlotSize;
    default:
        return 0;
    }
}

int32_t groupSlotSize(int g)
{
    // Indexed in the same group order that letterOfGroup uses: D, F, I, J, C, S.
    static const int32_t sizes[6] = {8, 4, 4, 2, 1, kStringSlotSize};
    return g >= 0 && g < 6 ? sizes[g] : 0;
}

// n is 1-based. With counts {2,3,0,1,0,0}, n=1..2 gives group 0, n=3..5 gives group 1, and n=6
// gives group 3, because the empty group 2 never reaches 6. n=0 gives group 0, and n beyond the
// total gives -1.
int StructCounts::groupOf(int64_t n) const
{
    int64_t end = 0;
    for (int g = 0; g < 6; ++g) {
        end += counts[g];
        if (n <= end)
            return g;
    }
    return -1;
}

// Byte offset of 1-based slot j when every slot of a group has that group's size. With counts
// {2,3,...}, j=4 gives 2*8 + 1*4 = 20.
int64_t StructCounts::slotOffset(int64_t j) const
{
    int64_t before = j - 1;
    int64_t offset = 0;
    for (int g = 0; g < 6 && before > 0; ++g) {
        const int64_t n = std::min<int64_t>(before, counts[g]);
        offset += n * groupSlotSize(g);
        before -= n;
    }
    return offset;
}

// Always returns true. Unreadable or negative counts become 0, and pieces after the sixth are
// ignored. For example, "2. 3.0" gives counts {2,3,0,0,0,0} and a total of 5.
bool ParseDottedNumbers(QString text, StructCounts &result)
{
    result = StructCounts{};
    int taken = 0;
    auto put = [&](QStringView piece) {
        if (taken < 6)
            result.counts[taken] = std::max<int32_t>(0, parseIntText(piece).value_or(0));
        ++taken;
    };
    qsizetype dot;
    while ((dot = text.indexOf(u'.')) >= 0) {
        QString piece = text.left(dot);
        text.remove(0, dot + 1);
        // Spaces are removed from the pieces before a dot; the last piece is passed as it stands.
        piece.remove(u' ');
        put(piece);
    }
    if (taken < 6)
        put(text);
    int64_t total = 0;
    for (int32_t c : result.counts)
        total += c;
    // The total is clamped, so six large counts cannot overflow the 32-bit total.
    result.total = int32_t(std::min<int64_t>(total, INT32_MAX));
    return true;
}

// Example: "|3:Mode|Operating mode" gives kind 1, number 3, name "Mode" and rest "Operating mode".
// "#ST#Status" gives kind 2, name "ST" and rest "Status". Text with neither leading mark keeps the
// kind from ParamProperty{} and rest as the whole text. Returns false only for a '|' form with no
// closing bar or with an unreadable number.
bool ParseParamReference(const QString &text, ParamProperty &result)
{
    result = ParamProperty{};
    result.rest = text;
    if (text.startsWith(u'|')) {
        result.kind = 1;
        const QString t = text.mid(1);
        const qsizetype bar = t.indexOf(u'|');
        if (bar < 0)
            return false;
        QString head = t.left(bar);
        result.rest = t.mid(bar + 1);
        const qsizetype colon = head.indexOf(u':');
        if (colon >= 0) {
            result.name = head.mid(colon + 1);
            head = head.left(colon);
        }
        const auto n = parseIntText(head);
        if (!n)
            return false;
        result.number = *n;
    } else if (text.startsWith(u'#')) {
        result.kind = 2;
        const QString t = text.mid(1);
        const qsizetype hash = t.indexOf(u'#');
        if (hash >= 0) {
            result.name = t.left(hash);
            result.rest = t.mid(hash + 1);
        } else {
            result.rest = t;
        }
    }
    return true;
}

namespace paramread {

char letterOfGroup(int group)
{
    static const char letters[6] = {'D', 'F', 'I', 'J', 'C', 'S'};
    return group >= 0 && group < 6 ? letters[group] : 0;
}

int bitsOf(char letter)
{
    // The number of bits a pack splits a value into; 'S' and unknown letters give 0, so
    // readPackBits makes no bit parameters for them.
    switch (letter) {
    case 'C':
        return 8;
    case 'J':
        return 16;
    case 'I':
    case 'F':
    case 'K':
        return 32;
    case 'D':
        return 64;
    default:
        return 0;
    }
}

// Strips all leading '#' characters; readNamedValues marks a value hidden this way as not offered.
QString stripHashes(const QString &s, bool *had)
{
    qsizetype i = 0;
    while (i < s.size() && s[i] == u'#')
        ++i;
    if (had)
        *had = i > 0;
    return s.mid(i);
}

QString noteText(const QString &raw)
{
    QString s = raw;
    // Turns the two-character sequence backslash-r into a newline.
    s.replace(QStringLiteral("\\r"), QStringLiteral("\n"));
    return s;
}

void readLimits(TParameter &p, const IniFile &ini)
{
    const QString sec = QStringLiteral("MinMax");
    const QString kMin = p.key + QStringLiteral("_Min");
    const QString kMax = p.key + QStringLiteral("_Max");
    // Limits are read only when at least one of <key>_Min and <key>_Max exists; a missing one
    // reads as 0. Types not handled below keep their existing limits.
    if (!ini.valueExists(sec, kMin) && !ini.valueExists(sec, kMax))
        return;
    switch (p.valueType) {
    case 'C':
        // Narrowed to the parameter's width, so 200 for a 'C' parameter becomes -56.
        p.minimum = int8_t(ini.readInteger(sec, kMin, 0));
        p.maximum = int8_t(ini.readInteger(sec, kMax, 0));
        break;
    case 'J':
        p.minimum = int16_t(ini.readInteger(sec, kMin, 0));
        p.maximum = int16_t(ini.readInteger(sec, kMax, 0));
        break;
    case 'I':
        p.minimum = ini.readInteger(sec, kMin, 0);
        p.maximum = ini.readInteger(sec, kMax, 0);
        break;
    case 'F':
        p.minimum = float(ini.readFloat(sec, kMin, 0));
        p.maximum = float(ini.readFloat(sec, kMax, 0));
        break;
    case 'D':
        p.minimum = ini.readFloat(sec, kMin, 0);
        p.maximum = ini.readFloat(sec, kMax, 0);
        break;
    default:
        break;
    }
}

// Replaces the list with entries read from keys Enum/<prefix>_<i>_Nam and _Val, for i from 1 up to
// count capped at kMaxNamedValues. Bit names are taken verbatim and never offered; other names
// with leading '#' are not offered. With textValues, the _Val text is kept and the value is the
// entry's zero-based position. A missing _Val keeps TParameterValue's default value, and an empty
// name gets a "[i:value] undefined" placeholder.
void readNamedValues(TParameter &p, const IniFile &ini, const QString &prefix, int32_t count, bool bitNames,
                     bool textValues)
{
    const QString sec = QStringLiteral("Enum");
    if (!p.namedValues)
        p.namedValues.emplace();
    else
        p.namedValues->clear();
    count = std::min(count, kMaxNamedValues);
    for (int32_t i = 1; i <= count; ++i) {
        const QString base = prefix + u'_' + QString::number(i);
        TParameterValue v;
        const QString raw = ini.readString(sec, base + QStringLiteral("_Nam"));
        if (bitNames) {
            v.name = raw;
            v.offered = 0;
        } else {
            bool had = false;
            v.name = stripHashes(raw, &had);
            v.offered = had ? 0 : 1;
        }
        const QString valKey = base + QStringLiteral("_Val");
        if (ini.valueExists(sec, valKey)) {
            if (textValues) {
                v.valueText = ini.readString(sec, valKey);
                v.value = i - 1;
            } else {
                v.value = ini.readInteger(sec, valKey, 0);
            }
        }
        if (v.name.isEmpty())
            v.name = QStringLiteral("[%1:%2] undefined").arg(i).arg(v.value);
        p.namedValues->append(v);
    }
}

} // namespace paramread

using namespace paramread;

namespace {

struct StringEntry
{
    int32_t number = 0;
    int32_t length = 0;
};

// "n:len,n:len": taken one pair at a time as each becomes used. A pair that cannot be read ends
// the list.
class StringEntries
{
public:
    // The first pair is read at once, so pending already works for the first parameter.
    explicit StringEntries(const QString &value) : m_items(value.split(u',', Qt::SkipEmptyParts)) { next(); }
    // Only the current pair is checked, so the pairs must come in the order ReadParameterTable
    // asks for them.
    bool pending(int32_t n) const { return m_current && m_current->number == n; }
    int32_t length() const { return m_current ? m_current->length : 0; }
    void next()
    {
        m_current.reset();
        if (m_pos >= m_items.size())
            return;
        const QString item = m_items[m_pos++];
        // An item with no colon leaves no pair pending; since ReadParameterTable advances only on
        // a pending pair, the rest of the list is then never reached.
        const qsizetype colon = item.indexOf(u':');
        if (colon < 0)
            return;
        const auto n = parseIntText(item.left(colon));
        const auto len = parseIntText(item.mid(colon + 1).trimmed());
        // A negative length is clamped to 0, and valueSize then gives the string kStringSlotSize.
        if (n && len)
            m_current = StringEntry{*n, std::max(0, *len)};
        else
            m_pos = m_items.size();
    }

private:
    QStringList m_items;
    qsizetype m_pos = 0;
    std::optional<StringEntry> m_current;
};

// Makes one bit parameter for each bit of the base value that has a Pack entry. The key is
// <key>_<b>, or <prefix>_<b> when the reference names a prefix. For example, base "ST" of type 'C'
// with no prefix checks ST_0 to ST_7. A bit parameter is created once and found again by key;
// frameOffset -1 marks that it has no place in a frame.
void readPackBits(ParameterList &list, const TParameter &base, const IniFile &ini, const QString &prefix)
{
    const QString pack = QStringLiteral("Pack");
    const QString cv = QStringLiteral("Client_View");
    const int bits = bitsOf(base.valueType);
    for (int b = 0; b < bits; ++b) {
        const QString bitKey = base.key + u'_' + QString::number(b);
        const QString cvKey = prefix.isEmpty() ? bitKey : base.key + u'_' + prefix + u'_' + QString::number(b);
        const QString packKey = prefix.isEmpty() ? bitKey : prefix + u'_' + QString::number(b);
        if (!ini.valueExists(pack, packKey))
            continue;
        ParameterPtr bit = findParameter(list, bitKey);
        if (!bit) {
            bit = std::make_shared<TParameter>();
            bit->key = bitKey;
            bit->displayName = bitKey;
            bit->frameOffset = -1;
            list.push_back(bit);
        }
        bit->valueType = base.valueType;
        bit->editFlags = TYPE_NOEDIT;
        // The shift is done in 64 bits, so bits up to 63 of a 'D' value get a valid mask.
        bit->bitMask = uint64_t(1) << b;
        bit->displayOrder = ini.readInteger(cv, cvKey, 2000);
        const QString value = ini.readString(pack, packKey);
        ParamProperty ref;
        if (value.isEmpty() || !ParseParamReference(value, ref))
            continue;
        bit->displayName = ref.rest;
        // Only a '|' reference with a positive count and an Enum section gets combo editing and
        // names, read verbatim as bit names.
        if (ref.kind == 1 && ref.number >= 1 && ini.sectionExists(QStringLiteral("Enum"))) {
            bit->editFlags |= TYPE_CBEDIT;
            readNamedValues(*bit, ini, ref.name.isEmpty() ? bitKey : ref.name, ref.number, true, false);
        }
    }
}

} // namespace

bool ReadParameterTable(ParameterList &list, const IniFile &ini, SectionList *sections)
{
    // Reads the first listed section, or BASE when none is given; returns false when that section
    // or its Struct line is missing.
    const QString sec = sections && !sections->isEmpty() ? sections->first().name : QStringLiteral("BASE");
    if (!ini.sectionExists(sec))
        return false;
    const QString structText = ini.readString(sec, QStringLiteral("Struct"));
    StructCounts counts;
    if (structText.isEmpty() || !ParseDottedNumbers(structText, counts))
        return false;
    StringEntries strings(ini.readString(sec, QStringLiteral("Strings")));

    const QString cv = QStringLiteral("Client_View");
    int32_t offset = 0;
    for (int32_t n : ini.numberedKeys(sec, QStringLiteral("Param_"))) {
        // Numbers outside 1..total have no group in Struct and are skipped.
        if (n < 1 || n > counts.total)
            continue;
        QString key = ini.readString(sec, QStringLiteral("Param_%1").arg(n));
        if (key.isEmpty())
            continue;

        auto p = std::make_shared<TParameter>();
        // The offset is the running size of the parameters kept before this one; a parameter
        // dropped further down adds nothing to it.
        p->recordOffset = offset;
        int32_t size = 0;
        const int group = counts.groupOf(n);
        const bool pendingString = strings.pending(n);
        const bool isString = (group == 2 || group == 4) && pendingString;
        switch (group) {
        case 0:
            p->valueType = 'D';
            p->decimals = 4;
            break;
        case 1:
            p->valueType = 'F';
            p->decimals = 2;
            break;
        case 2:
        case 4:
            p->valueType = isString ? 'S' : (group == 2 ? 'I' : 'C');
            if (isString)
                p->strLength = strings.length();
            p->viewFormat = ini.readInteger(QStringLiteral("ViewFormat"), key, 0);
            break;
        case 3:
            p->valueType = 'J';
            p->viewFormat = ini.readInteger(QStringLiteral("ViewFormat"), key, 0);
            break;
        // Group 5 (S); its strLength stays 0, so it takes kStringSlotSize.
        default:
            p->valueType = 'S';
            p->viewFormat = ini.readInteger(QStringLiteral("ViewFormat"), key, 0);
            break;
        }
        size = valueSize(*p);
        if (pendingString)
            strings.next();

        p->editFlags = TYPE_NOEDIT;
        const int32_t control = ini.readInteger(sec, QStringLiteral("Control_%1").arg(n), 0);
        // The parameter becomes editable only when a C_<control> section exists; its controlId
        // then becomes n + 6. Otherwise it keeps the read control id but stays TYPE_NOEDIT.
        if (control > 0) {
            p->controlId = control;
            const QString cs = QStringLiteral("C_%1").arg(control);
            if (ini.sectionExists(cs)) {
                p->controlCaption =
                    ini.readString(cs, QStringLiteral("Name"), QStringLiteral("Изменить значение параметра"));
                p->controlId = n + 6;
                p->editFlags = TYPE_LNEDIT;
            }
        }

        // A leading '&' marks a table parameter. It is removed before the key is used, and the key
        // and number are appended to sections so the caller can read that table.
        const bool table = key.startsWith(u'&');
        if (table)
            key.remove(0, 1);
        p->key = key;
        p->displayOrder = ini.readInteger(cv, key, 20000);
        // A missing Client_View entry reads as 20000, so such a parameter is left out of the list
        // and takes no offset.
        if (p->displayOrder == 20000)
            continue;
        offset += size;

        p->unit = ini.readString(QStringLiteral("MEASUREMENT"), key);
        p->note = noteText(ini.readString(QStringLiteral("NOTE"), key));
        if (ini.sectionExists(QStringLiteral("PRECISION")))
            p->decimals = ini.readInteger(QStringLiteral("PRECISION"), key, p->decimals);
        readLimits(*p, ini);

        if (table && sections)
            sections->append(SectionRef{key, n});

        ParameterPtr listed = findParameter(list, key);
        // Only the fields below are refreshed; the listed entry keeps its other fields.
        if (listed) {
            listed->valueType = p->valueType;
            listed->controlId = p->controlId;
            listed->editFlags = p->editFlags;
            listed->displayOrder = p->displayOrder;
            listed->decimals = p->decimals;
            listed->unit = p->unit;
            listed->minimum = p->minimum;
            listed->maximum = p->maximum;
        } else {
            list.push_back(p);
            listed = p;
        }

        // Reset to the key, so without a Names entry the key is what is shown.
        listed->displayName = key;
        const QString names = ini.readString(QStringLiteral("Names"), key);
        if (!ini.valueExists(QStringLiteral("Names"), key))
            continue;
        ParamProperty ref;
        if (!ParseParamReference(names, ref))
            continue;
        listed->displayName = ref.rest;
        // Old enum values are cleared before the reference is parsed again, so names cannot pile
        // up across reads.
        if (listed->namedValues)
            listed->namedValues->clear();
        if (ref.kind == 1) {
            if (ref.number < 1 || !ini.sectionExists(QStringLiteral("Enum")))
                continue;
            // When bit 0 of the flags is set, TYPE_CBEDIT is added to them; otherwise it replaces
            // them.
            if (listed->editFlags & 1)
                listed->editFlags |= TYPE_CBEDIT;
            else
                listed->editFlags = TYPE_CBEDIT;
            // A string parameter keeps its _Val texts, with values numbered by position.
            readNamedValues(*listed, ini, ref.name.isEmpty() ? key : ref.name, ref.number, false,
                            listed->valueType == 'S');
        } else if (ref.kind == 2 && ini.sectionExists(QStringLiteral("Pack"))) {
            listed->packFlag = 1;
            if (bitsOf(listed->valueType) > 0) {
                listed->viewFormat = 1;
                readPackBits(list, *listed, ini, ref.name);
            }
        }
    }

    // Stable, so parameters with equal display orders keep the order in which they were read.
    std::stable_sort(list.begin(), list.end(),
                     [](const ParameterPtr &a, const ParameterPtr &b) { return a->displayOrder < b->displayOrder; });
    return true;
}

} // namespace duve
