/*
 * Reads and writes mimic diagrams stored as cp1251 INI text: a BASE section with the canvas
 * colour, size and object count, and one CONTROL_nnn section for each drawn object. Reading takes
 * one of two paths that give the same values. One runs over an IniFile through SectionValues. The
 * other, used when the code page's bytes pass ByteRules' checks, runs over the file's bytes
 * through DiagramText, which indexes section headers once and reads each object through
 * DiagramText::Values. Both feed the templated readObject, and resolveBindings then ties the read
 * binding keys to a NetworkModel's equipment and parameters. writeDiagram turns a ControlList back
 * into text in the same layout, neededPictures lists the external pictures named by file-image
 * objects, and GetColors derives bevel colours.
 */
#include "mimic/diagram.h"

#include "main/filereplies.h"
#include "model/inifile.h"
#include "platform/cp1251.h"

#include <QColor>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace duve {

namespace {

// fitsFileField compares against this, so a name of at most 79 cp1251 bytes fits.
constexpr int kDiagramNameField = 80; // file name field of a file request, with its zero

QString controlSectionName(int32_t n)
{
    // Pads to at least three digits: 7 gives "CONTROL_007" and 1234 gives "CONTROL_1234", the only
    // form objectNumber and objectSections accept back.
    return QStringLiteral("CONTROL_%1").arg(n, 3, 10, QLatin1Char('0'));
}

// A picture named by an object's "ExtImg", listed once by its whole name ("1.bmp" is its own
// picture beside "img_001.bmp").
void addPicture(QStringList &names, const QString &extImg, int32_t *maxImg)
{
    // An empty result means extImg does not name an acceptable external picture, so nothing is
    // added.
    const QString name = externalPictureName(extImg);
    if (name.isEmpty() || names.contains(name))
        return;
    names << name;
    // maxImg may be null. It only ever grows, to the largest pictureNumber among the names added.
    // A duplicate returns before this point, so it never counts twice.
    const int32_t number = pictureNumber(name);
    if (maxImg && number > *maxImg)
        *maxImg = number;
}

uint32_t readDiagramColour(const IniFile &ini, const QString &section, const QString &key, uint32_t def)
{
    // The file holds the colour as a signed 32-bit number, so -1 reads back as 0xFFFFFFFF,
    // matching DiagramIniWriter::colour.
    return uint32_t(ini.readInteger(section, key, int32_t(def)));
}

// The sections and keys of the file in the order they are written.
class DiagramIniWriter
{
public:
    // Every line ends in CR LF, and bytes() encodes the whole text as cp1251 only at the end.
    void section(const QString &name) { m_text += QLatin1Char('[') + name + QStringLiteral("]\r\n"); }
    void value(const QString &key, const QString &value)
    {
        m_text += key + QLatin1Char('=') + value + QStringLiteral("\r\n");
    }
    void value(const QString &key, int64_t value) { this->value(key, QString::number(value)); }
    // The colour is written as its signed 32-bit value (0xFFFFFFFF becomes -1), which
    // readDiagramColour turns back into the same word.
    void colour(const QString &key, uint32_t value) { this->value(key, int64_t(int32_t(value))); }
    void flag(const QString &key, bool on) { value(key, on ? 1 : 0); }
    QByteArray bytes() const { return toCp1251(m_text); }

private:
    QString m_text;
};

// Writes nothing for a binding without equipment. Keys are suffixed with k (1 or 2), except
// "Active" and "ParamRes_Undef". When both bindings are bound, "Active" appears twice, and readers
// keep the first.
void writeDiagramBinding(DiagramIniWriter &w, int k, const EQUIP_CONTROL &o, const EquipObjectPtr &equ,
                         const std::shared_ptr<TParameter> &prm, const std::shared_ptr<CtrlValList> &values)
{
    if (!equ)
        return;
    const QString n = QString::number(k);
    w.value(QStringLiteral("Active"), o.Active);
    w.value(QStringLiteral("EqType_") + n, equ->TypeEQ);
    w.value(QStringLiteral("EqNum_") + n, equ->Number);
    if (!prm)
        return;
    w.value(QStringLiteral("Param_") + n, prm->key);
    // The count covers every entry of the list, defined or not. It is 0 when the parameter has no
    // value list.
    w.value(QStringLiteral("ParamCnt_") + n, values ? int64_t(values->size()) : 0);
    if (!values)
        return;
    for (const COLOR_VAL &v : *values) {
        // A defined value gives "ParamVal_<k>_<value>=<colour>", which SectionValues::paramValues
        // and Values::paramValues parse back. An undefined one gives a single unsuffixed key.
        if (v.defined)
            w.value(QStringLiteral("ParamVal_") + n + QLatin1Char('_') + QString::number(v.value), v.colour);
        else
            w.value(QStringLiteral("ParamRes_Undef"), v.colour);
    }
}

} // namespace

bool isTextKind(int32_t kind)
{
    return kind == KindLabel || kind == KindStaticText;
}

bool isShapeKind(int32_t kind)
{
    // Every kind numbered from KindRect through KindEllipse counts as a shape, plus the two line
    // kinds.
    return (kind >= KindRect && kind <= KindEllipse) || kind == KindVertLine || kind == KindHorizLine;
}

bool isImageKind(int32_t kind)
{
    // KindImage and every kind from KindEquipImage through KindFileImage are images.
    return kind == KindImage || (kind >= KindEquipImage && kind <= KindFileImage);
}

bool hasControlKind(int32_t kind)
{
    // Only these kinds get properties in readObject and a section from writeDiagram.
    return isTextKind(kind) || isShapeKind(kind) || isImageKind(kind);
}

// Linear search where the first pair with the value wins, and -1 when none matches. With values
// {(0,255),(1,65280),(1,0)}, colourOf(1) is 65280 and colourOf(2) is -1.
int32_t BindingKeys::colourOf(int32_t value) const
{
    for (const auto &v : values)
        if (v.first == value)
            return v.second;
    return -1;
}

DiagramBase readDiagramBase(const IniFile &ini)
{
    const QString base = QStringLiteral("BASE");
    DiagramBase b;
    // Kept apart from Color because the default clBtnFace could not otherwise be told from a file
    // that sets that same colour.
    b.hasColor = ini.valueExists(base, QStringLiteral("Color"));
    b.Color = readDiagramColour(ini, base, QStringLiteral("Color"), clBtnFace);
    // A negative count reads as 0. Width and Height are taken as they stand.
    b.Count = std::max(0, ini.readInteger(base, QStringLiteral("Count"), 0));
    b.Width = ini.readInteger(base, QStringLiteral("Width"), 0);
    b.Height = ini.readInteger(base, QStringLiteral("Height"), 0);
    return b;
}

namespace {

// An object's section read once, as the reader gives its values (keys without case, the first of
// equal keys, values trimmed and without one pair of enclosing quotes): a diagram has thousands of
// objects, each read by some twenty keys, and a look through the whole file for every key cost
// more than making the object.
class SectionValues
{
public:
    // m_lines is filled before the loop, and the views stored in m_entries point into its strings,
    // so m_lines must stay unchanged for the object's life.
    SectionValues(const IniFile &ini, const QString &section) : m_lines(ini.rawLines(section))
    {
        m_entries.reserve(size_t(m_lines.size()));
        for (const QString &line : std::as_const(m_lines)) {
            const qsizetype eq = line.indexOf(u'=');
            // A line without '=' or starting with '=' has no key and is skipped.
            if (eq <= 0)
                continue;
            // Keys are stored lowered, which is why every lookup passes a lower-case key.
            QString key = QStringView(line).left(eq).trimmed().toString().toLower();
            // A repeated key is dropped, so the first occurrence in the section is the one read.
            if (key.isEmpty() || find(key))
                continue;
            QStringView value = QStringView(line).mid(eq + 1).trimmed();
            // Quotes come off only when the same quote opens and closes: "\"abc\"" gives abc,
            // while "\"abc'" and a lone quote stay as they are.
            if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            m_entries.push_back({std::move(key), value});
        }
    }
    // key in lower case.
    const QStringView *find(QStringView key) const
    {
        // Exact comparison against stored lower-case keys, so a caller passing mixed case never
        // matches.
        for (const Entry &e : m_entries)
            if (e.key == key)
                return &e.value;
        return nullptr;
    }
    const QStringView *find(const char *key) const
    {
        // The char key is compared as Latin-1 and must already be lower case, as readObject's
        // literal keys are.
        const QLatin1StringView k(key);
        for (const Entry &e : m_entries)
            if (e.key == k)
                return &e.value;
        return nullptr;
    }
    template <class Key>
    int32_t integer(Key key, int32_t def) const
    {
        const QStringView *v = find(key);
        // A value that does not parse as an integer falls back to def, the same as a missing key.
        return v ? parseIntText(*v).value_or(def) : def;
    }
    QString string(const char *key, const QString &def = QString()) const
    {
        const QStringView *v = find(key);
        // A key that is present with an empty value gives its empty text, not def.
        return v ? v->toString() : def;
    }
    // Every line of a "ParamVal_<k>_<value>" key, in file order (repeated keys too), with the
    // colour its key reads as.
    void paramValues(int k, QList<QPair<int32_t, int32_t>> &out) const
    {
        // The prefix is matched without case against raw lines, so "paramval_1_5=..." counts. eq
        // must lie past the prefix, leaving at least one character for the value number.
        const QString prefix = QStringLiteral("ParamVal_") + QString::number(k) + QLatin1Char('_');
        for (const QString &line : m_lines) {
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq <= prefix.size() || !line.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            // Only the text between the prefix and '=' is the value number. Lines whose number
            // does not parse are skipped.
            const auto value = parseIntText(QStringView(line).mid(prefix.size(), eq - prefix.size()).trimmed());
            if (value)
                out.append({*value, integer(QStringView(line).left(eq).trimmed().toString().toLower(), -1)});
        }
    }

private:
    struct Entry
    {
        QString key;
        QStringView value; // into m_lines
    };
    QStringList m_lines;
    std::vector<Entry> m_entries;
};

} // namespace

namespace {

// An object's properties from its section's values: those of the settings reader (SectionValues)
// or those read straight from the file's bytes (DiagramText::Values), which give the same.
template <class Values>
DiagramSection readObject(const Values &v, int32_t zOrder)
{
    DiagramSection d;
    EQUIP_CONTROL &o = d.item;
    ControlProps &p = o.props;
    o.ZOrder = zOrder;
    // Missing keys give 0 for type and geometry, and such an object matches no kind branch below.
    o.Type = v.integer("type", 0);
    // The cursor is a 16-bit identifier kept in a 32-bit word.
    o.Cursor = int16_t(v.integer("cursor", 0));
    o.LastValue = 1000;
    p.X = v.integer("x", 0);
    p.Y = v.integer("y", 0);
    p.W = v.integer("w", 0);
    p.H = v.integer("h", 0);

    // Key names are lower case because both value readers match lower-case keys.
    static const char *const eqType[2] = {"eqtype_1", "eqtype_2"};
    static const char *const eqNum[2] = {"eqnum_1", "eqnum_2"};
    static const char *const param[2] = {"param_1", "param_2"};
    for (int k = 0; k < 2; ++k) {
        BindingKeys &b = d.keys[k];
        b.type = v.integer(eqType[k], 0);
        b.number = v.integer(eqNum[k], 0);
        // Both bindings read the same unsuffixed "active" key, defaulting to 1, as
        // writeDiagramBinding writes it without a number.
        b.active = v.integer("active", 1);
        b.param = v.string(param[k]);
        // File keys are numbered 1 and 2, hence k + 1.
        v.paramValues(k + 1, b.values);
    }

    if (isTextKind(o.Type)) {
        // Colours are read as signed numbers and reinterpreted as 32-bit words, as
        // readDiagramColour does.
        p.BkClr = uint32_t(v.integer("bkclr", int32_t(clBtnFace)));
        p.TxClr = uint32_t(v.integer("txclr", int32_t(clBtnText)));
        p.TxStyle = v.integer("txstyle", 0);
        p.TxName = v.string("txname", QStringLiteral("Txt"));
        p.FnName = v.string("fnname");
        p.FnSize = v.integer("fnsize", 8);
        p.ShowAccel = v.integer("showaccel", 0) != 0;
        p.Alignment = v.integer("alignment", 0);
        p.Autosize = v.integer("autosize", 1) != 0;
        // Only labels read transparency, word wrap and layout. Static text keeps the ControlProps
        // defaults for them.
        if (o.Type == KindLabel) {
            p.Transparent = v.integer("transparent", 1) != 0;
            p.WordWrap = v.integer("wordwrap", 0) != 0;
            p.Layout = v.integer("layout", 0);
        }
    } else if (isShapeKind(o.Type)) {
        // Shapes default to a white fill and a zero pen colour, unlike text kinds, which default
        // to clBtnFace.
        p.BkClr = uint32_t(v.integer("bkclr", int32_t(0xFFFFFF)));
        p.BkStyle = v.integer("bkstyle", 0);
        p.PnClr = uint32_t(v.integer("pnclr", int32_t(0)));
        p.PnStyle = v.integer("pnstyle", 0);
        p.PnWidth = v.integer("pnwidth", 1);
        p.Bevel = v.integer("3d_on", 0) != 0;
        p.BevelWidth = v.integer("3d_width", 2);
        // Only rectangles and squares keep a bevel (the binding rule comes with resolveBindings).
        if (o.Type != KindRect && o.Type != KindSquare)
            p.Bevel = false;
    } else if (isImageKind(o.Type)) {
        p.Transparent = v.integer("transparent", 0) != 0;
        p.Autosize = v.integer("autosize", 1) != 0;
        p.Stretch = v.integer("stretch", 0) != 0;
        p.TypeImg = v.integer("typeimg", 1);
        // ExtImg is read for every image kind, though writeDiagram writes it only for
        // KindFileImage.
        o.ExtImg = v.string("extimg");
    }
    return d;
}

} // namespace

DiagramSection readDiagramSection(const IniFile &ini, const QString &s, int32_t zOrder)
{
    // Builds the section's value table anew for each call, reading its lines once.
    return readObject(SectionValues(ini, s), zOrder);
}

// A part of the diagram file's bytes (a line, a key, a value). Named, not file-local: the
// diagram text's section reader keeps lists of them.
namespace diagram_bytes {
// A half-open range [begin, end) of offsets into DiagramText's bytes.
struct ByteRange
{
    qsizetype begin = 0, end = 0;
};
} // namespace diagram_bytes

namespace {

using diagram_bytes::ByteRange;

// How the code page's bytes read: the character of each byte, which bytes are blanks, and the
// byte of each character's lower case. The file's structure is found on the bytes themselves.
struct ByteRules
{
    // Stays false if any check in the constructor fails. The tables may then be partly filled, and
    // DiagramText reads through IniFile instead.
    bool usable = false;
    std::array<char16_t, 256> chars{};
    std::array<bool, 256> space{};
    std::array<uint8_t, 256> lower{};

    ByteRules()
    {
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString one = fromCp1251(&byte, 1);
            // Each byte must decode to exactly one character, or offsets in bytes would not match
            // positions in text.
            if (one.size() != 1)
                return;
            chars[size_t(b)] = one.front().unicode();
            // ASCII reads as itself, and nothing else reads as ASCII.
            if ((b < 0x80) != (chars[size_t(b)] < 0x80) || (b < 0x80 && chars[size_t(b)] != b))
                return;
        }
        for (int b = 0; b < 256; ++b) {
            const QChar c(chars[size_t(b)]);
            // Blanks are the bytes whose character QChar::isSpace accepts, not only ASCII blanks,
            // so CR at the end of CR LF lines is trimmed as well.
            space[size_t(b)] = c.isSpace();
            const QString low = QString(c).toLower();
            if (low.size() != 1)
                return;
            // Names equal without case have equal lowered bytes: the lowest byte of the character.
            int to = -1;
            // The first, and so lowest, byte holding the lowered character is chosen. Uppercase
            // 'A' at 0x41 lowers to 'a' at 0x61.
            for (int t = 0; t < 256 && to < 0; ++t)
                if (chars[size_t(t)] == low.front().unicode())
                    to = t;
            if (to < 0)
                return;
            lower[size_t(b)] = uint8_t(to);
            // A name matched against plain ASCII (with or without case) is matched by its bytes.
            if (b >= 0x80) {
                const QString folded = QString(c).toCaseFolded();
                // A non-ASCII character that lowers or folds to ASCII would let a byte compare
                // equal to an ASCII key that text matching would treat differently, so it makes
                // the rules unusable.
                if (low.front().unicode() < 0x80 || std::any_of(folded.begin(), folded.end(), [](QChar f) {
                        return f.unicode() < 0x80;
                    }))
                    return;
            }
        }
        usable = true;
    }
};

const ByteRules &byteRules()
{
    // Built once on first use. C++ guarantees a thread-safe initialisation of this static.
    static const ByteRules rules;
    return rules;
}

// The bytes [begin, end) without the blanks at both ends.
void trimBytes(const char *d, qsizetype &begin, qsizetype &end)
{
    const ByteRules &r = byteRules();
    while (begin < end && r.space[uint8_t(d[begin])])
        ++begin;
    while (end > begin && r.space[uint8_t(d[end - 1])])
        --end;
}

// Whether the bytes, lowered, are the lower-case ASCII text key.
bool lowerEquals(const char *d, qsizetype size, std::string_view key)
{
    // Only the file's bytes are lowered. The key must already be lower-case ASCII, and a length
    // mismatch fails at once.
    if (size != qsizetype(key.size()))
        return false;
    const ByteRules &r = byteRules();
    for (qsizetype i = 0; i < size; ++i)
        if (r.lower[uint8_t(d[i])] != uint8_t(key[size_t(i)]))
            return false;
    return true;
}

bool lowerStartsWith(const char *d, qsizetype size, std::string_view prefix)
{
    // Compares just the prefix's length of bytes.
    return size >= qsizetype(prefix.size()) && lowerEquals(d, qsizetype(prefix.size()), prefix);
}

// The text of the bytes; an empty value reads as an empty text, not a missing one.
QString bytesText(const char *d, qsizetype size)
{
    // Empty but not null, so callers can tell it from the null default QString() that string()
    // gives for a missing key.
    return size > 0 ? fromCp1251(d, size) : QString(0, Qt::Uninitialized);
}

std::optional<int32_t> bytesInteger(const char *d, qsizetype size)
{
    const ByteRules &r = byteRules();
    // Values of up to 64 bytes are mapped through the chars table without allocating. Longer ones
    // go through fromCp1251, and both give the same text because chars holds each byte's decoded
    // character.
    char16_t buffer[64];
    if (size > qsizetype(std::size(buffer)))
        return parseIntText(fromCp1251(d, size));
    for (qsizetype i = 0; i < size; ++i)
        buffer[i] = r.chars[uint8_t(d[i])];
    return parseIntText(QStringView(buffer, size));
}

// "CONTROL_" and the number as the writer gives it (at least three digits, zeros in front only up
// to three, nothing else); -1 for any other name.
int64_t objectNumber(const char *d, qsizetype size)
{
    // Examples: "control_007" gives 7, "CONTROL_1234" gives 1234, "control_000" gives 0
    // (objectSections later drops it), and "control_07", "control_0123" and "control_stop" give
    // -1.
    static constexpr std::string_view prefix = "control_";
    if (!lowerStartsWith(d, size, prefix))
        return -1;
    d += prefix.size();
    size -= qsizetype(prefix.size());
    // Ten digits are the most allowed. The 64-bit accumulator cannot overflow with ten digits, and
    // anything past INT32_MAX is then refused.
    if (size < 3 || size > 10 || (size > 3 && d[0] == '0'))
        return -1;
    int64_t n = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (d[i] < '0' || d[i] > '9')
            return -1;
        n = n * 10 + (d[i] - '0');
    }
    return n <= INT32_MAX ? n : -1;
}

// A section line (trimmed, not empty, no comment) as a key and its value: the key trimmed, the
// value trimmed and without one pair of enclosing quotes. False for a line without a key.
bool splitLine(const char *d, ByteRange line, ByteRange &key, ByteRange &value)
{
    // The first '=' splits the line, so a value may itself contain '='. A line starting with '='
    // has no key.
    const char *eqAt = static_cast<const char *>(std::memchr(d + line.begin, '=', size_t(line.end - line.begin)));
    if (!eqAt || eqAt == d + line.begin)
        return false;
    key = ByteRange{line.begin, eqAt - d};
    trimBytes(d, key.begin, key.end);
    if (key.begin == key.end)
        return false;
    value = ByteRange{eqAt - d + 1, line.end};
    trimBytes(d, value.begin, value.end);
    // Same quote rule as SectionValues: a matching quote at both ends comes off once.
    if (value.end - value.begin >= 2) {
        const char f = d[value.begin];
        if ((f == '"' || f == '\'') && d[value.end - 1] == f) {
            ++value.begin;
            --value.end;
        }
    }
    return true;
}

} // namespace

template <class Fn>
void DiagramText::forEachLine(const Section *section, Fn fn) const
{
    if (!section)
        return;
    const char *d = m_bytes.constData();
    // A section may own several parts, one for each of its headers in the file, chained through
    // next in file order. Its lines are therefore read as one section.
    for (int p = section->first; p >= 0; p = m_parts[size_t(p)].next) {
        const Part &part = m_parts[size_t(p)];
        for (qsizetype pos = part.begin; pos < part.end;) {
            // Parts are split at LF. A CR before it is dropped by trimBytes, since its character
            // is a blank.
            const char *nl = static_cast<const char *>(std::memchr(d + pos, '\n', size_t(part.end - pos)));
            qsizetype begin = pos, end = nl ? nl - d : part.end;
            pos = end + 1;
            trimBytes(d, begin, end);
            // Blank lines and lines starting with ';' are comments and never reach fn.
            if (begin == end || d[begin] == ';')
                continue;
            // fn returns false to stop the whole walk, which neededPictures uses to quit an object
            // early.
            if (!fn(ByteRange{begin, end}))
                return;
        }
    }
}

// One section's values as SectionValues reads them, on the file's bytes.
class DiagramText::Values
{
public:
    // m_data points into the DiagramText's bytes, so a Values must not outlive the DiagramText it
    // was built from. A null section leaves it empty, and every lookup then gives its default.
    Values(const DiagramText &text, const Section *section) : m_data(text.m_bytes.constData())
    {
        text.forEachLine(section, [this](ByteRange line) {
            // Every non-comment line is kept, even one without a key, for paramValues' scan.
            m_lines.push_back(line);
            ByteRange key, value;
            // A repeated key, compared without case, is dropped, so the first occurrence wins as
            // in SectionValues.
            if (splitLine(m_data, line, key, value) && !find(key))
                m_entries.push_back({key, value});
            return true;
        });
    }

    template <class Key>
    int32_t integer(Key key, int32_t def) const
    {
        const Range *v = find(key);
        return v ? bytesInteger(m_data + v->begin, v->end - v->begin).value_or(def) : def;
    }
    QString string(const char *key, const QString &def = QString()) const
    {
        const Range *v = find(key);
        return v ? bytesText(m_data + v->begin, v->end - v->begin) : def;
    }
    // Lets base() tell a present "color" key from the default, as valueExists does on the IniFile
    // path.
    bool has(const char *key) const { return find(key) != nullptr; }
    void paramValues(int k, QList<QPair<int32_t, int32_t>> &out) const
    {
        // The prefix is built in lower case because lowerStartsWith lowers only the file's bytes.
        const std::string prefix = "paramval_" + std::to_string(k) + '_';
        const qsizetype prefixSize = qsizetype(prefix.size());
        for (const Range &line : m_lines) {
            const char *d = m_data + line.begin;
            const qsizetype size = line.end - line.begin;
            const char *eqAt = static_cast<const char *>(std::memchr(d, '=', size_t(size)));
            const qsizetype eq = eqAt ? eqAt - d : -1;
            // Requires '=' after the whole prefix, with at least one character between, as
            // SectionValues::paramValues does.
            if (eq <= prefixSize || !lowerStartsWith(d, size, prefix))
                continue;
            qsizetype b = line.begin + prefixSize, e = line.begin + eq;
            trimBytes(m_data, b, e);
            const auto value = bytesInteger(m_data + b, e - b);
            if (!value)
                continue;
            b = line.begin;
            e = line.begin + eq;
            trimBytes(m_data, b, e);
            // The colour is looked up by the line's own key, without case, so repeated keys share
            // the first one's colour, as on the SectionValues path.
            out.append({*value, integer(Range{b, e}, -1)});
        }
    }

private:
    using Range = ByteRange;
    struct Entry
    {
        Range key, value;
    };

    // key: lower-case ASCII.
    const Range *find(const char *key) const
    {
        // Linear search with the file's key bytes lowered on each comparison, since keys are
        // stored as they appear in the file.
        const std::string_view k(key);
        for (const Entry &e : m_entries)
            if (lowerEquals(m_data + e.key.begin, e.key.end - e.key.begin, k))
                return &e.value;
        return nullptr;
    }
    // key: a key of this text, matched without case.
    const Range *find(Range key) const
    {
        const ByteRules &r = byteRules();
        const qsizetype size = key.end - key.begin;
        for (const Entry &e : m_entries) {
            if (e.key.end - e.key.begin != size)
                continue;
            qsizetype i = 0;
            // Both sides are lowered, so "ParamVal_1_3" and "paramval_1_3" are the same key.
            while (i < size && r.lower[uint8_t(m_data[e.key.begin + i])] == r.lower[uint8_t(m_data[key.begin + i])])
                ++i;
            if (i == size)
                return &e.value;
        }
        return nullptr;
    }

    const char *m_data;
    std::vector<Range> m_lines;
    std::vector<Entry> m_entries;
};

DiagramText::DiagramText() = default;

DiagramText DiagramText::fromBytes(QByteArray cp1251)
{
    DiagramText text;
    // If the code page fails ByteRules' checks, the whole text is parsed by IniFile, and every
    // reader below delegates to it.
    if (!byteRules().usable) {
        text.m_plain = std::make_shared<const IniFile>(IniFile::fromBytes(cp1251));
        return text;
    }
    text.m_bytes = std::move(cp1251);
    text.index();
    return text;
}

bool DiagramText::load(const QString &path)
{
    *this = DiagramText();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *this = fromBytes(f.readAll());
    return true;
}

void DiagramText::index()
{
    const char *d = m_bytes.constData();
    const qsizetype size = m_bytes.size();
    // Slot 0 is reserved for BASE, whether or not the file has one. Object sections are appended
    // as their numbers first appear.
    m_sections.assign(1, Section{});
    // The section the lines belong to: its index, -1 one the diagram never reads, -2 none yet.
    int current = -2;
    // Closes the open part at the start of the next header line. Parts of unread sections are
    // never stored, so nothing is closed for them.
    const auto endPart = [&](qsizetype at) {
        if (current >= 0)
            m_parts[size_t(m_sections[size_t(current)].last)].end = at;
    };
    for (qsizetype pos = 0; pos < size;) {
        const char *nl = static_cast<const char *>(std::memchr(d + pos, '\n', size_t(size - pos)));
        const qsizetype lineEnd = nl ? nl - d : size;
        qsizetype begin = pos, end = lineEnd;
        const qsizetype lineStart = pos;
        pos = lineEnd + 1;
        const ByteRules &r = byteRules();
        while (begin < end && r.space[uint8_t(d[begin])])
            ++begin;
        // A header is any line whose first non-blank byte is '['. All other lines belong to the
        // current part.
        if (begin == end || d[begin] != '[')
            continue;
        trimBytes(d, begin, end);
        const char *close = static_cast<const char *>(std::memchr(d + begin, ']', size_t(end - begin)));
        // The name runs to the first ']' or, without one, to the line's end. Text after ']' is
        // ignored.
        qsizetype nameBegin = begin + 1, nameEnd = close ? close - d : end;
        trimBytes(d, nameBegin, nameEnd);
        // Every header ends the previous section's part, including a header of a section the
        // diagram never reads.
        endPart(lineStart);
        // Names differing only in case are one section; a name with other letters than ASCII
        // is never one the diagram reads (no such letter lowers to ASCII).
        int section = -1;
        if (lowerEquals(d + nameBegin, nameEnd - nameBegin, "base")) {
            section = 0;
        } else if (const int64_t n = objectNumber(d + nameBegin, nameEnd - nameBegin); n >= 0) {
            // A repeated header of the same number, in any case, reuses its section and only adds
            // a part.
            auto it = m_objects.constFind(int32_t(n));
            if (it == m_objects.constEnd()) {
                it = m_objects.insert(int32_t(n), int(m_sections.size()));
                m_sections.push_back(Section{});
            }
            section = *it;
        }
        // Lines after an unread header fall outside any part until the next header that is read.
        current = section;
        if (section < 0)
            continue;
        Section &s = m_sections[size_t(section)];
        const int part = int(m_parts.size());
        // The part starts after the header line. pos can be size + 1 when the header is the file's
        // last line, hence the clamp. Its end stays at the file's end unless a later header closes
        // it.
        m_parts.push_back(Part{std::min(pos, size), size, -1});
        // Appending keeps the parts in file order, so the first value of a key across repeated
        // headers wins.
        if (s.last >= 0)
            m_parts[size_t(s.last)].next = part;
        else
            s.first = part;
        s.last = part;
    }
}

const DiagramText::Section *DiagramText::object(int32_t n) const
{
    auto it = m_objects.constFind(n);
    // Null for a number without a section. forEachLine and Values treat that as an empty section.
    return it == m_objects.constEnd() ? nullptr : &m_sections[size_t(*it)];
}

DiagramBase DiagramText::base() const
{
    if (m_plain)
        return readDiagramBase(*m_plain);
    // m_sections is empty only for a DiagramText that was never indexed, such as one after a
    // failed load. It then reads as all defaults.
    const Values v(*this, m_sections.empty() ? nullptr : &m_sections.front());
    DiagramBase b;
    b.hasColor = v.has("color");
    // Read as a signed number and reinterpreted, matching readDiagramColour on the IniFile path.
    b.Color = uint32_t(v.integer("color", int32_t(clBtnFace)));
    b.Count = std::max(0, v.integer("count", 0));
    b.Width = v.integer("width", 0);
    b.Height = v.integer("height", 0);
    return b;
}

QList<int32_t> DiagramText::objectSections(int32_t count) const
{
    if (m_plain)
        return duve::objectSections(*m_plain, count);
    // Numbers 1 to count only. Object 0 and sections past Count are ignored, and the list is
    // sorted ascending like the IniFile path's output.
    QList<int32_t> out;
    for (auto it = m_objects.constBegin(); it != m_objects.constEnd(); ++it)
        if (it.key() >= 1 && it.key() <= count)
            out << it.key();
    std::sort(out.begin(), out.end());
    return out;
}

DiagramSection DiagramText::section(int32_t n, int32_t zOrder) const
{
    if (m_plain)
        return readDiagramSection(*m_plain, objectSectionName(n), zOrder);
    // A number with no section gives an object built entirely from defaults.
    return readObject(Values(*this, object(n)), zOrder);
}

QStringList DiagramText::neededPictures(int32_t *maxImg, const std::atomic<bool> *stop) const
{
    if (m_plain)
        return duve::neededPictures(*m_plain, maxImg, stop);
    // Only the first "Type" and "ExtImg" of each object are looked at, as Values would find them,
    // and each "ExtImg" text once (many objects show the same picture).
    const char *d = m_bytes.constData();
    QStringList names;
    QSet<QByteArray> seen;
    for (int32_t i : objectSections(base().Count)) {
        // The stop flag is checked once per object, and a stop returns the pictures gathered so
        // far.
        if (stop && stop->load())
            break;
        bool picture = false;
        // An end of -1 marks a key not met yet.
        ByteRange type{0, -1}, extImg{0, -1};
        forEachLine(object(i), [&](ByteRange line) {
            ByteRange key, value;
            if (!splitLine(d, line, key, value))
                return true;
            if (type.end < 0 && lowerEquals(d + key.begin, key.end - key.begin, "type")) {
                type = value;
                // An object is a picture only when a Type line is met and reads as KindFileImage.
                // Any other Type ends the walk at once.
                picture = bytesInteger(d + type.begin, type.end - type.begin) == KindFileImage;
                if (!picture)
                    return false;
            } else if (extImg.end < 0 && lowerEquals(d + key.begin, key.end - key.begin, "extimg")) {
                extImg = value;
            }
            // The walk continues until both keys have been met, since ExtImg may come before or
            // after Type.
            return type.end < 0 || extImg.end < 0;
        });
        if (!picture)
            continue;
        if (extImg.end < 0) {
            addPicture(names, QString(), maxImg);
            continue;
        }
        // Equal raw bytes are decoded and checked once. addPicture also drops names that decode
        // equal.
        const QByteArray raw(d + extImg.begin, extImg.end - extImg.begin);
        if (seen.contains(raw))
            continue;
        seen.insert(raw);
        addPicture(names, bytesText(d + extImg.begin, extImg.end - extImg.begin), maxImg);
    }
    return names;
}

void resolveBindings(DiagramSection &d, const NetworkModel &model, int32_t station)
{
    EQUIP_CONTROL &o = d.item;
    bool anyBound = false;
    for (int k = 0; k < 2; ++k) {
        const BindingKeys &b = d.keys[k];
        std::weak_ptr<EquipObject> &equSlot = k == 0 ? o.equPT_1 : o.equPT_2;
        std::weak_ptr<TParameter> &prmSlot = k == 0 ? o.prmPT_1 : o.prmPT_2;
        std::shared_ptr<CtrlValList> &clrSlot = k == 0 ? o.clr_1 : o.clr_2;
        // A binding needs a positive type and number, or it stays unbound.
        if (b.type <= 0 || b.number <= 0)
            continue;
        const ObjectTypePtr type = model.FindType(b.type);
        if (!type || !type->hasObjects())
            continue;
        // The object is looked for at this station first, then as the first object anywhere with
        // that number.
        EquipObjectPtr equ = type->Objects->find(station, b.number);
        if (!equ) {
            const auto &same = type->Objects->withNumber(b.number);
            if (!same.empty())
                equ = same.front();
        }
        if (!equ)
            continue;
        equSlot = equ;
        // Active is the file's value once any binding resolves. Both bindings read the same key,
        // so the second sets the same value.
        o.Active = b.active;
        anyBound = true;
        if (b.param.isEmpty() || !type->Params || type->Params->empty())
            continue;
        // A parameter is looked up only when the file names one and the type has parameters.
        const ParameterPtr prm = findParameter(*type->Params, b.param);
        if (!prm)
            continue;
        prmSlot = prm;
        if (prm->namedValues && !prm->namedValues->isEmpty()) {
            auto list = std::make_shared<CtrlValList>();
            for (const TParameterValue &v : *prm->namedValues)
                list->push_back(COLOR_VAL{true, v.value, v.name, b.colourOf(v.value)});
            clrSlot = std::move(list);
        }
    }
    // An object that resolves no binding is written and shown as inactive.
    if (!anyBound)
        o.Active = 0;
    // A rectangle or square bound to a device without a parameter shows its state as a bevel.
    if ((o.Type == KindRect || o.Type == KindSquare) && !o.equPT_1.expired() && o.prmPT_1.expired())
        o.props.Bevel = true;
}

bool sameObject(const EQUIP_CONTROL &a, const EQUIP_CONTROL &b)
{
    auto same = [](const std::weak_ptr<EquipObject> &x, const std::weak_ptr<EquipObject> &y) {
        // Compares ownership, not pointers, so two empty weak pointers, or two pointing to one
        // expired object, count as the same. Parameters are not compared.
        return !x.owner_before(y) && !y.owner_before(x);
    };
    return a.Type == b.Type && a.props.X == b.props.X && a.props.Y == b.props.Y && a.props.W == b.props.W &&
           a.props.H == b.props.H && same(a.equPT_1, b.equPT_1) && same(a.equPT_2, b.equPT_2);
}

bool writesSection(const EQUIP_CONTROL &object)
{
    return hasControlKind(object.Type) && object.ObjControl;
}

qsizetype writtenSections(const ControlList &objects)
{
    // Counts only the objects writeDiagram gives a section.
    return std::count_if(objects.begin(), objects.end(), writesSection);
}

QByteArray writeDiagram(const DiagramBase &base, const ControlList &objects)
{
    DiagramIniWriter w;
    w.section(QStringLiteral("BASE"));
    w.colour(QStringLiteral("Color"), base.Color);
    // Count is the whole list's size, including objects that get no section.
    w.value(QStringLiteral("Count"), int64_t(objects.size()));
    w.value(QStringLiteral("Width"), base.Width);
    w.value(QStringLiteral("Height"), base.Height);
    int n = 0;
    for (const EQUIP_CONTROL &o : objects) {
        // Numbers follow list positions, so skipped objects leave gaps. A list of label, unknown
        // kind, rectangle gives CONTROL_001 and CONTROL_003 with Count=3, which objectSections
        // reads back.
        ++n;
        if (!writesSection(o))
            continue;
        const ControlProps &p = o.props;
        w.section(controlSectionName(n));
        w.value(QStringLiteral("Type"), o.Type);
        w.value(QStringLiteral("X"), p.X);
        w.value(QStringLiteral("Y"), p.Y);
        w.value(QStringLiteral("W"), p.W);
        w.value(QStringLiteral("H"), p.H);
        w.value(QStringLiteral("Cursor"), o.Cursor);
        writeDiagramBinding(w, 1, o, o.equPT_1.lock(), o.prmPT_1.lock(), o.clr_1);
        writeDiagramBinding(w, 2, o, o.equPT_2.lock(), o.prmPT_2.lock(), o.clr_2);
        if (o.Type == KindLabel) {
            w.colour(QStringLiteral("BkClr"), p.BkClr);
            w.colour(QStringLiteral("TxClr"), p.TxClr);
            w.value(QStringLiteral("TxStyle"), p.TxStyle);
            w.value(QStringLiteral("TxName"), p.TxName);
            w.flag(QStringLiteral("Transparent"), p.Transparent);
            w.value(QStringLiteral("Alignment"), p.Alignment);
            w.value(QStringLiteral("Layout"), p.Layout);
            w.flag(QStringLiteral("Autosize"), p.Autosize);
            w.flag(QStringLiteral("WordWrap"), p.WordWrap);
            // Labels always write ShowAccel as 0, whatever was read.
            w.value(QStringLiteral("ShowAccel"), 0);
            w.value(QStringLiteral("FnName"), p.FnName);
            w.value(QStringLiteral("FnSize"), p.FnSize);
        } else if (o.Type == KindStaticText) {
            w.colour(QStringLiteral("BkClr"), p.BkClr);
            w.colour(QStringLiteral("TxClr"), p.TxClr);
            w.value(QStringLiteral("TxStyle"), p.TxStyle);
            w.value(QStringLiteral("TxName"), p.TxName);
            w.value(QStringLiteral("Alignment"), p.Alignment);
            w.flag(QStringLiteral("Autosize"), p.Autosize);
            w.value(QStringLiteral("FnName"), p.FnName);
            w.value(QStringLiteral("FnSize"), p.FnSize);
        } else if (isShapeKind(o.Type)) {
            // Only rectangles and squares write bevel keys, matching readObject, which clears the
            // bevel for other shapes.
            if (o.Type == KindRect || o.Type == KindSquare) {
                w.flag(QStringLiteral("3D_ON"), p.Bevel);
                w.value(QStringLiteral("3D_Width"), p.BevelWidth);
            }
            w.colour(QStringLiteral("BkClr"), p.BkClr);
            w.value(QStringLiteral("BkStyle"), p.BkStyle);
            w.colour(QStringLiteral("PnClr"), p.PnClr);
            w.value(QStringLiteral("PnStyle"), p.PnStyle);
            w.value(QStringLiteral("PnWidth"), p.PnWidth);
        } else if (isImageKind(o.Type)) {
            w.flag(QStringLiteral("Transparent"), p.Transparent);
            w.flag(QStringLiteral("AutoSize"), p.Autosize);
            w.flag(QStringLiteral("Stretch"), p.Stretch);
            // File images name their picture. Other image kinds write TypeImg instead.
            if (o.Type == KindFileImage)
                w.value(QStringLiteral("ExtImg"), o.ExtImg);
            else
                w.value(QStringLiteral("TypeImg"), p.TypeImg);
        }
    }
    // objectNumber and objectSections refuse "CONTROL_STOP" because it has no digits, so readers
    // skip this closing section.
    w.section(QStringLiteral("CONTROL_STOP"));
    w.value(QStringLiteral("FINISH"), QStringLiteral("*** End of file ***"));
    return w.bytes();
}

bool fitsFileField(const QString &name)
{
    // Measured in cp1251 bytes, the form the name takes in a file request.
    return toCp1251(name).size() < kDiagramNameField;
}

QString diagramFileName(int32_t station, const QString &user)
{
    // Station 7 with a null user gives "sttn_007.ini", and with user "ops" gives
    // "sttn_007_ops.ini".
    const QString number = QStringLiteral("%1").arg(station, 3, 10, QLatin1Char('0'));
    const QString name = user.isNull()
                             ? QStringLiteral("sttn_") + number + QStringLiteral(".ini")
                             : QStringLiteral("sttn_") + number + QLatin1Char('_') + user + QStringLiteral(".ini");
    // A null user means no user part. An empty user, or one plainFileName would change, is refused
    // with an empty result.
    if (!user.isNull() && (user.isEmpty() || plainFileName(user) != user))
        return QString();
    // The assembled name must also be unchanged by plainFileName and fit the request's name field.
    if (plainFileName(name) != name || !fitsFileField(name))
        return QString();
    return name;
}

QString externalPictureName(const QString &extImg)
{
    static const QString folder = QStringLiteral("Equipment\\");
    // The folder prefix is matched without case: "equipment\\pic.bmp" gives "pic.bmp".
    if (!extImg.startsWith(folder, Qt::CaseInsensitive))
        return QString();
    const QString name = extImg.mid(folder.size());
    // The remainder must be non-empty, unchanged by plainFileName and short enough for a file
    // request. Anything else gives an empty name.
    if (name.isEmpty() || plainFileName(name) != name || !fitsFileField(name))
        return QString();
    return name;
}

int32_t pictureNumber(const QString &name)
{
    QString s = name;
    // When "img_" appears without case, the first four characters are dropped, as for
    // "img_012.bmp".
    if (s.contains(QLatin1String("img_"), Qt::CaseInsensitive))
        s = s.mid(4);
    const int dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        s.truncate(dot);
    // Leading zeros go before parsing: "img_012.bmp" gives 12, "1.bmp" gives 1, while "000.bmp"
    // and "pic.bmp" give -1.
    while (s.startsWith(QLatin1Char('0')))
        s.remove(0, 1);
    if (s.isEmpty())
        return -1;
    bool ok = false;
    const int32_t n = s.toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

QList<int32_t> objectSections(const IniFile &ini, int32_t count)
{
    QList<int32_t> out;
    const QString prefix = QStringLiteral("CONTROL_");
    for (const QString &name : ini.sectionNames()) {
        // Names are matched without case, so "control_005" counts as object 5.
        if (!name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // Only the name the writer gives the number: at least three digits, zeros in front only
        // up to three (what controlSectionName writes), without a sign or spaces.
        const QStringView digits = QStringView(name).mid(prefix.size());
        if (digits.size() < 3 || (digits.size() > 3 && digits.front() == u'0') ||
            !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            continue;
        bool ok = false;
        const int32_t n = digits.toInt(&ok);
        if (ok && n >= 1 && n <= count)
            out << n;
    }
    std::sort(out.begin(), out.end());
    // Duplicates are dropped after sorting, should several section names give one number.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QString objectSectionName(int32_t n)
{
    return controlSectionName(n);
}

QStringList neededPictures(const IniFile &ini, int32_t *maxImg, const std::atomic<bool> *stop)
{
    QStringList names;
    // Each listed object is read by its canonical name. This path keeps what IniFile's readInteger
    // and readString give for Type and ExtImg.
    for (int32_t i : objectSections(ini, readDiagramBase(ini).Count)) {
        // As on the byte path, a stop returns the list gathered so far.
        if (stop && stop->load())
            break;
        const QString s = controlSectionName(i);
        if (ini.readInteger(s, QStringLiteral("Type"), 0) == KindFileImage)
            addPicture(names, ini.readString(s, QStringLiteral("ExtImg")), maxImg);
    }
    return names;
}

BevelColors GetColors(QRgb brush)
{
    const int c[3] = {qRed(brush), qGreen(brush), qBlue(brush)};
    int up[3], down[3];
    int minUp = 256, minDown = 256;
    for (int i = 0; i < 3; ++i) {
        // The highlight offset is 32 for each channel, or the room left to 255 when the channel is
        // at 224 or above.
        up[i] = c[i] < 224 ? 32 : 255 - c[i];
        // The shadow offset is 32, or the channel itself when it is below 32, so no channel goes
        // under 0.
        down[i] = c[i] >= 32 ? 32 : c[i];
        if (up[i] > 0)
            minUp = std::min(minUp, up[i]);
        if (down[i] > 0)
            minDown = std::min(minDown, down[i]);
    }
    // Every non-zero offset becomes the smallest one, so the channels shift by one amount, while a
    // channel with no room keeps 0. For (240,100,0): highlight (255,115,15), shadow (208,68,0).
    for (int i = 0; i < 3; ++i) {
        if (up[i] > 0)
            up[i] = minUp;
        if (down[i] > 0)
            down[i] = minDown;
    }
    BevelColors b;
    b.highlight = qRgb(c[0] + up[0], c[1] + up[1], c[2] + up[2]);
    b.shadow = qRgb(c[0] - down[0], c[1] - down[1], c[2] - down[2]);
    return b;
}

} // namespace duve
