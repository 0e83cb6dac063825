#include "mimic/diagram.h"

#include "main/filereplies.h"
#include "model/inifile.h"
#include "platform/cp1251.h"

#include <QColor>
#include <algorithm>

namespace duve {

namespace {

constexpr int kDiagramNameField = 80; // file name field of a file request, with its zero

QString controlSectionName(int32_t n)
{
    return QStringLiteral("CONTROL_%1").arg(n, 3, 10, QLatin1Char('0'));
}

uint32_t readDiagramColour(const IniFile &ini, const QString &section, const QString &key, uint32_t def)
{
    return uint32_t(ini.readInteger(section, key, int32_t(def)));
}

// The sections and keys of the file in the order they are written.
class DiagramIniWriter
{
public:
    void section(const QString &name) { m_text += QLatin1Char('[') + name + QStringLiteral("]\r\n"); }
    void value(const QString &key, const QString &value)
    {
        m_text += key + QLatin1Char('=') + value + QStringLiteral("\r\n");
    }
    void value(const QString &key, int64_t value) { this->value(key, QString::number(value)); }
    void colour(const QString &key, uint32_t value) { this->value(key, int64_t(int32_t(value))); }
    void flag(const QString &key, bool on) { value(key, on ? 1 : 0); }
    QByteArray bytes() const { return toCp1251(m_text); }

private:
    QString m_text;
};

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
    w.value(QStringLiteral("ParamCnt_") + n, values ? int64_t(values->size()) : 0);
    if (!values)
        return;
    for (const COLOR_VAL &v : *values) {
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
    return (kind >= KindRect && kind <= KindEllipse) || kind == KindVertLine || kind == KindHorizLine;
}

bool isImageKind(int32_t kind)
{
    return kind == KindImage || (kind >= KindEquipImage && kind <= KindFileImage);
}

bool hasControlKind(int32_t kind)
{
    return isTextKind(kind) || isShapeKind(kind) || isImageKind(kind);
}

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
    b.hasColor = ini.valueExists(base, QStringLiteral("Color"));
    b.Color = readDiagramColour(ini, base, QStringLiteral("Color"), clBtnFace);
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
    SectionValues(const IniFile &ini, const QString &section) : m_lines(ini.rawLines(section))
    {
        m_entries.reserve(size_t(m_lines.size()));
        for (const QString &line : std::as_const(m_lines)) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0)
                continue;
            QString key = QStringView(line).left(eq).trimmed().toString().toLower();
            if (key.isEmpty() || find(key))
                continue;
            QStringView value = QStringView(line).mid(eq + 1).trimmed();
            if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            m_entries.push_back({std::move(key), value});
        }
    }
    const QStringList &lines() const { return m_lines; }
    // key in lower case.
    const QStringView *find(QStringView key) const
    {
        for (const Entry &e : m_entries)
            if (e.key == key)
                return &e.value;
        return nullptr;
    }
    int32_t integer(QStringView key, int32_t def) const
    {
        const QStringView *v = find(key);
        return v ? parseIntText(*v).value_or(def) : def;
    }
    uint32_t colour(QStringView key, uint32_t def) const { return uint32_t(integer(key, int32_t(def))); }
    bool flag(QStringView key, bool def) const { return integer(key, def ? 1 : 0) != 0; }
    QString string(QStringView key, const QString &def = QString()) const
    {
        const QStringView *v = find(key);
        return v ? v->toString() : def;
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

DiagramSection readDiagramSection(const IniFile &ini, const QString &s, int32_t zOrder)
{
    const SectionValues v(ini, s);
    DiagramSection d;
    EQUIP_CONTROL &o = d.item;
    ControlProps &p = o.props;
    o.ZOrder = zOrder;
    o.Type = v.integer(u"type", 0);
    // The cursor is a 16-bit identifier kept in a 32-bit word.
    o.Cursor = int16_t(v.integer(u"cursor", 0));
    o.LastValue = 1000;
    p.X = v.integer(u"x", 0);
    p.Y = v.integer(u"y", 0);
    p.W = v.integer(u"w", 0);
    p.H = v.integer(u"h", 0);

    for (int k = 0; k < 2; ++k) {
        const QString n = QString::number(k + 1);
        BindingKeys &b = d.keys[k];
        b.type = v.integer(QString(QStringLiteral("eqtype_") + n), 0);
        b.number = v.integer(QString(QStringLiteral("eqnum_") + n), 0);
        b.active = v.integer(u"active", 1);
        b.param = v.string(QString(QStringLiteral("param_") + n));
        const QString prefix = QStringLiteral("ParamVal_") + n + QLatin1Char('_');
        for (const QString &line : v.lines()) {
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq <= prefix.size() || !line.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            const auto value = parseIntText(QStringView(line).mid(prefix.size(), eq - prefix.size()).trimmed());
            if (value)
                b.values.append({*value, v.integer(QStringView(line).left(eq).trimmed().toString().toLower(), -1)});
        }
    }

    if (isTextKind(o.Type)) {
        p.BkClr = v.colour(u"bkclr", clBtnFace);
        p.TxClr = v.colour(u"txclr", clBtnText);
        p.TxStyle = v.integer(u"txstyle", 0);
        p.TxName = v.string(u"txname", QStringLiteral("Txt"));
        p.FnName = v.string(u"fnname");
        p.FnSize = v.integer(u"fnsize", 8);
        p.ShowAccel = v.flag(u"showaccel", false);
        p.Alignment = v.integer(u"alignment", 0);
        p.Autosize = v.flag(u"autosize", true);
        if (o.Type == KindLabel) {
            p.Transparent = v.flag(u"transparent", true);
            p.WordWrap = v.flag(u"wordwrap", false);
            p.Layout = v.integer(u"layout", 0);
        }
    } else if (isShapeKind(o.Type)) {
        p.BkClr = v.colour(u"bkclr", 0xFFFFFF);
        p.BkStyle = v.integer(u"bkstyle", 0);
        p.PnClr = v.colour(u"pnclr", 0);
        p.PnStyle = v.integer(u"pnstyle", 0);
        p.PnWidth = v.integer(u"pnwidth", 1);
        p.Bevel = v.flag(u"3d_on", false);
        p.BevelWidth = v.integer(u"3d_width", 2);
        // Only rectangles and squares keep a bevel (the binding rule comes with resolveBindings).
        if (o.Type != KindRect && o.Type != KindSquare)
            p.Bevel = false;
    } else if (isImageKind(o.Type)) {
        p.Transparent = v.flag(u"transparent", false);
        p.Autosize = v.flag(u"autosize", true);
        p.Stretch = v.flag(u"stretch", false);
        p.TypeImg = v.integer(u"typeimg", 1);
        o.ExtImg = v.string(u"extimg");
    }
    return d;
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
        if (b.type <= 0 || b.number <= 0)
            continue;
        const ObjectTypePtr type = model.FindType(b.type);
        if (!type || !type->hasObjects())
            continue;
        EquipObjectPtr equ = type->Objects->find(station, b.number);
        if (!equ) {
            const auto &same = type->Objects->withNumber(b.number);
            if (!same.empty())
                equ = same.front();
        }
        if (!equ)
            continue;
        equSlot = equ;
        o.Active = b.active;
        anyBound = true;
        if (b.param.isEmpty() || !type->Params || type->Params->empty())
            continue;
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
    if (!anyBound)
        o.Active = 0;
    // A rectangle or square bound to a device without a parameter shows its state as a bevel.
    if ((o.Type == KindRect || o.Type == KindSquare) && !o.equPT_1.expired() && o.prmPT_1.expired())
        o.props.Bevel = true;
}

bool sameObject(const EQUIP_CONTROL &a, const EQUIP_CONTROL &b)
{
    auto same = [](const std::weak_ptr<EquipObject> &x, const std::weak_ptr<EquipObject> &y) {
        return !x.owner_before(y) && !y.owner_before(x);
    };
    return a.Type == b.Type && a.props.X == b.props.X && a.props.Y == b.props.Y && a.props.W == b.props.W &&
           a.props.H == b.props.H && same(a.equPT_1, b.equPT_1) && same(a.equPT_2, b.equPT_2);
}

QByteArray writeDiagram(const DiagramBase &base, const ControlList &objects)
{
    DiagramIniWriter w;
    w.section(QStringLiteral("BASE"));
    w.colour(QStringLiteral("Color"), base.Color);
    w.value(QStringLiteral("Count"), int64_t(objects.size()));
    w.value(QStringLiteral("Width"), base.Width);
    w.value(QStringLiteral("Height"), base.Height);
    int n = 0;
    for (const EQUIP_CONTROL &o : objects) {
        ++n;
        if (!hasControlKind(o.Type) || !o.ObjControl)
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
            if (o.Type == KindFileImage)
                w.value(QStringLiteral("ExtImg"), o.ExtImg);
            else
                w.value(QStringLiteral("TypeImg"), p.TypeImg);
        }
    }
    w.section(QStringLiteral("CONTROL_STOP"));
    w.value(QStringLiteral("FINISH"), QStringLiteral("*** End of file ***"));
    return w.bytes();
}

bool fitsFileField(const QString &name)
{
    return toCp1251(name).size() < kDiagramNameField;
}

QString diagramFileName(int32_t station, const QString &user)
{
    const QString number = QStringLiteral("%1").arg(station, 3, 10, QLatin1Char('0'));
    const QString name = user.isNull()
                             ? QStringLiteral("sttn_") + number + QStringLiteral(".ini")
                             : QStringLiteral("sttn_") + number + QLatin1Char('_') + user + QStringLiteral(".ini");
    if (!user.isNull() && (user.isEmpty() || plainFileName(user) != user))
        return QString();
    if (plainFileName(name) != name || !fitsFileField(name))
        return QString();
    return name;
}

QString externalPictureName(const QString &extImg)
{
    static const QString folder = QStringLiteral("Equipment\\");
    if (!extImg.startsWith(folder, Qt::CaseInsensitive))
        return QString();
    const QString name = extImg.mid(folder.size());
    if (name.isEmpty() || plainFileName(name) != name || !fitsFileField(name))
        return QString();
    return name;
}

int32_t pictureNumber(const QString &name)
{
    QString s = name;
    if (s.contains(QLatin1String("img_"), Qt::CaseInsensitive))
        s = s.mid(4);
    const int dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        s.truncate(dot);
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
    for (int32_t i : objectSections(ini, readDiagramBase(ini).Count)) {
        if (stop && stop->load())
            break;
        const QString s = controlSectionName(i);
        if (ini.readInteger(s, QStringLiteral("Type"), 0) != KindFileImage)
            continue;
        const QString name = externalPictureName(ini.readString(s, QStringLiteral("ExtImg")));
        // Whole names: "1.bmp" is its own picture beside "img_001.bmp".
        if (name.isEmpty() || names.contains(name))
            continue;
        names << name;
        const int32_t number = pictureNumber(name);
        if (maxImg && number > *maxImg)
            *maxImg = number;
    }
    return names;
}

BevelColors GetColors(QRgb brush)
{
    const int c[3] = {qRed(brush), qGreen(brush), qBlue(brush)};
    int up[3], down[3];
    int minUp = 256, minDown = 256;
    for (int i = 0; i < 3; ++i) {
        up[i] = c[i] < 224 ? 32 : 255 - c[i];
        down[i] = c[i] >= 32 ? 32 : c[i];
        if (up[i] > 0)
            minUp = std::min(minUp, up[i]);
        if (down[i] > 0)
            minDown = std::min(minDown, down[i]);
    }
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
