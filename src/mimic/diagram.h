#pragma once
// A station diagram: its object records, the diagram file they are read from and written to, and
// the file and picture names the diagram threads work with. Everything here is plain data: the
// window turns a record's properties into its control and back.
//
// The file is Windows ini text in cp1251. Colours keep their 32-bit values as written (system
// colours have the top bit set and read back as the same negative number); only drawing maps them.

#include "model/objtypes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace duve {

class IniFile;

// Object kinds (the "Type" key).
enum DiagramKind : int32_t {
    KindLabel = 1,
    KindStaticText = 2,
    KindImage = 3,
    KindRect = 4,
    KindRoundRect = 5,
    KindSquare = 6,
    KindRoundSquare = 7,
    KindCircle = 8,
    KindEllipse = 9,
    KindMultiLine = 10,
    KindVertLine = 11,
    KindHorizLine = 12,
    KindEquipImage = 20,
    KindSwitchImage = 21,
    KindAntennaImage = 22,
    KindFileImage = 23,
};

bool isTextKind(int32_t kind);
bool isShapeKind(int32_t kind); // 4..9, 11, 12
bool isImageKind(int32_t kind); // 3, 20..23
// Kinds that get a control; the others are kept as records without one.
bool hasControlKind(int32_t kind);

constexpr uint32_t clBtnFace = 0x8000000F;
constexpr uint32_t clBtnText = 0x80000012;
constexpr uint32_t clNone = 0xFFFFFFFF; // -1: no fill

// One named value of a bound parameter with its colour (switch picture number for kind 21).
struct COLOR_VAL
{
    bool defined = true; // false: the entry of an undefined result
    int32_t value = 0;   // the named value's number
    QString name;
    int32_t colour = -1;
};
using CtrlValList = std::vector<COLOR_VAL>;

// What the control of an object shows, as the file keeps it. The window builds the control from
// it and, before a save, reads the control back into it.
struct ControlProps
{
    int32_t X = 0, Y = 0, W = 0, H = 0;
    // Labels and static texts; BkClr is also a shape's brush colour.
    uint32_t BkClr = clBtnFace;
    uint32_t TxClr = clBtnText;
    int32_t TxStyle = 0; // bit 0 bold, 1 italic, 2 underline
    QString TxName = QStringLiteral("Txt");
    bool Transparent = true; // labels; images read their own default (off)
    int32_t Alignment = 0;   // 0 left, 1 right, 2 centre
    int32_t Layout = 0;      // 0 top, 1 centre, 2 bottom
    bool Autosize = true;
    bool WordWrap = false;
    bool ShowAccel = false;
    QString FnName;
    int32_t FnSize = 8;
    // Shapes and lines.
    bool Bevel = false;     // "3D_ON"
    int32_t BevelWidth = 2; // "3D_Width"
    int32_t BkStyle = 0;
    uint32_t PnClr = 0;
    int32_t PnStyle = 0;
    int32_t PnWidth = 1;
    // Pictures.
    bool Stretch = false;
    int32_t TypeImg = 1;
};

// One diagram object. Bindings are weak: a station reload may drop the equipment under it.
struct EQUIP_CONTROL
{
    int32_t Active = 0;
    int32_t ZOrder = 0;
    int32_t Type = 0;
    int32_t LastValue = 1000;
    int32_t Flags = 0;
    int32_t Cursor = 0;
    int64_t Key = 0;              // the editor's key of the object in its palette messages, 0 until given
    QPointer<QObject> ObjControl; // the control on the window's ClientPnl, owned by it
    std::weak_ptr<EquipObject> equPT_1, equPT_2;
    std::weak_ptr<TParameter> prmPT_1, prmPT_2;
    QString ExtImg;
    std::shared_ptr<CtrlValList> clr_1, clr_2;
    ControlProps props;
    // The bounds in props keep the diagram's natural size whatever scale it is shown at. The
    // fields the operator changed since they were read or saved (EditedBounds) are taken from the
    // shown control instead, brought back to the natural size; a text or picture that sizes itself
    // to a live value or caption changes no field. EditedSelfSize marks one that sizes itself to
    // what the operator edited: once it stops sizing itself, the size it shows then is the
    // operator's W and H.
    uint8_t Edited = 0;
};
enum EditedBounds : uint8_t {
    EditedX = 1,
    EditedY = 2,
    EditedW = 4,
    EditedH = 8,
    EditedAll = EditedX | EditedY | EditedW | EditedH,
    EditedSelfSize = 16,
};
// In stacking order; records keep their place while others come and go.
using ControlList = std::list<EQUIP_CONTROL>;

// Section "BASE".
struct DiagramBase
{
    bool hasColor = false;
    uint32_t Color = clBtnFace;
    int32_t Count = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

// The binding keys of one object section as written; resolved against the model on the window's
// thread (resolveBindings).
struct BindingKeys
{
    int32_t type = 0;
    int32_t number = 0;
    int32_t active = 1;
    QString param;
    QList<QPair<int32_t, int32_t>> values; // "ParamVal_k_v": v, colour
    // The colour under a value's key, -1 when the file has none.
    int32_t colourOf(int32_t value) const;
};

struct DiagramSection
{
    EQUIP_CONTROL item;
    BindingKeys keys[2];
};

DiagramBase readDiagramBase(const IniFile &ini);
// The object of section "CONTROL_%03d"; item.ZOrder := zOrder, bindings unresolved.
DiagramSection readDiagramSection(const IniFile &ini, const QString &section, int32_t zOrder);
// Binds the record to the model: the type must have equipment; the station's own device with that
// number comes first (numbers repeat across stations), else the type's first with that number.
// A binding that cannot be found stays empty; Active is read only when one resolves.
void resolveBindings(DiagramSection &section, const NetworkModel &model, int32_t station);
// The duplicate test of the loader: same kind, bounds and bound devices.
bool sameObject(const EQUIP_CONTROL &a, const EQUIP_CONTROL &b);

// The whole file: BASE, one section per object with a control (numbered by list position, so a
// record without a control leaves its number unused but counts), CONTROL_STOP. cp1251, CR LF.
QByteArray writeDiagram(const DiagramBase &base, const ControlList &objects);
// Whether writeDiagram writes a section for the object.
bool writesSection(const EQUIP_CONTROL &object);
// The sections writeDiagram writes for the objects: the objects the loader counts in the file (the
// list may hold more, records without a control, which only "Count" counts).
qsizetype writtenSections(const ControlList &objects);

// File names in the "Equipment" folder. The user's name becomes part of a file name: one that is
// not a plain name (or would not fit the request's name field) gives an empty result.
QString diagramFileName(int32_t station, const QString &user = QString());
// The picture named by an "ExtImg": only "Equipment\" followed by a plain name that fits the
// request's name field; anything else (another folder, "..", a drive, a full path) gives empty and
// is never fetched, read or uploaded.
QString externalPictureName(const QString &extImg);
// Whether a name fits the 80-byte name field of a file request with its terminating zero.
bool fitsFileField(const QString &name);
// The picture number of "img_NNN.ext" as the loader counts it for MaxImg; -1 when none.
int32_t pictureNumber(const QString &name);

// The numbers n of the sections "CONTROL_%03d" that exist, from 1 to count, ascending.
QList<int32_t> objectSections(const IniFile &ini, int32_t count);
QString objectSectionName(int32_t n);

// The pictures a diagram file names (kind 23 with a usable "ExtImg"), each once by whole name, in
// file order; maxImg is raised to the highest picture number among them. stop ends the walk.
QStringList neededPictures(const IniFile &ini, int32_t *maxImg = nullptr, const std::atomic<bool> *stop = nullptr);

// The diagram file as the loader reads it, straight from its cp1251 bytes: one pass finds the
// sections, and an object's keys are read when the object is. What it gives is what the settings
// reader (IniFile) and the functions above give for the same bytes: names and keys without case,
// repeated sections adding to the first, the first of equal keys, values trimmed and without one
// pair of enclosing quotes, lines before any section, comments and lines without a key left out.
// Reading the whole file through the settings reader cost more than the window's first objects.
class DiagramText
{
public:
    DiagramText();
    static DiagramText fromBytes(QByteArray cp1251);
    // False when the file cannot be read; the text is then empty.
    bool load(const QString &path);

    DiagramBase base() const;
    // As objectSections() above.
    QList<int32_t> objectSections(int32_t count) const;
    // The object of section n ("CONTROL_%03d"), as readDiagramSection() reads it.
    DiagramSection section(int32_t n, int32_t zOrder) const;
    // As neededPictures() above.
    QStringList neededPictures(int32_t *maxImg = nullptr, const std::atomic<bool> *stop = nullptr) const;

private:
    struct Part
    {
        qsizetype begin = 0, end = 0; // the lines after a section's name up to the next name
        int next = -1;                // the section's next part (a repeated section), -1 none
    };
    struct Section
    {
        int first = -1, last = -1;
    };
    class Values;
    void index();
    // fn(line) for each line of the section that is not empty or a comment, trimmed, in file
    // order, until it returns false.
    template <class Fn>
    void forEachLine(const Section *section, Fn fn) const;
    const Section *object(int32_t n) const;

    QByteArray m_bytes;
    std::vector<Part> m_parts;
    std::vector<Section> m_sections; // BASE at 0 (empty when the file has none), then the objects
    QHash<int32_t, int> m_objects;   // object number -> m_sections index
    // Bytes that do not read one character each, or a character whose case maps outside the code
    // page (never so for cp1251): the text is then read through the settings reader.
    std::shared_ptr<const IniFile> m_plain;
};

// The bevel colours of a brush colour (RGB): lighter upper-left, darker lower-right.
struct BevelColors
{
    QRgb highlight = 0;
    QRgb shadow = 0;
};
BevelColors GetColors(QRgb brush);

} // namespace duve
