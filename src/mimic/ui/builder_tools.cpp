// The diagram editor's tools: the tool bar's object tools with their drop-downs, the context menu's
// "Создать" items, the tool cursors, creating an object at a press, and the picture files the
// picture tool copies into "Equipment".

#include "main/my_data.h"
#include "mimic/ui/frm_builder.h"
#include "mimic/ui/myshape.h"
#include "platform/msgbox.h"
#include "transport/log.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QScopedValueRollback>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

// Registers the mimic_cursors resource bundle so that the ":/mimic/..." pixmaps used for tool
// icons and cursors can be loaded. Q_INIT_RESOURCE may not be used inside a namespace, so this
// helper sits at file scope.
static void initMimicCursorResources()
{
    Q_INIT_RESOURCE(mimic_cursors);
}

namespace duve {

namespace {

QCursor builderToolCursor(int32_t kind)
{
    // Cursor pictures are named by the tool kind padded to two digits, so kind 7 loads
    // ":/mimic/CURSOR_07". A kind with no picture gets the plain cross cursor.
    const QPixmap pm(QStringLiteral(":/mimic/CURSOR_%1").arg(kind, 2, 10, QLatin1Char('0')));
    if (pm.isNull())
        return QCursor(Qt::CrossCursor);
    // The hot spot is the cross hair's corner: the new object's top left.
    return QCursor(pm, 0, 0);
}

// Adds one drop-down entry whose data holds its tag, a tool kind or a picture type, which later
// code reads back. The hint becomes the tooltip only when given; otherwise builderSetButtonEntry
// falls back to the caption.
QAction *builderEntry(QMenu *menu, const QString &name, const QString &caption, int tag, const QString &hint = {})
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    a->setData(tag);
    if (!hint.isEmpty())
        a->setToolTip(hint);
    return a;
}

} // namespace

// The current drop-down entry of a tool button: shown as its icon and hint.
void builderSetButtonEntry(QToolButton *button, QAction *entry)
{
    if (!button || !entry)
        return;
    // The chosen entry is stored as a dynamic "Entry" property, which builderButtonEntry reads
    // back. When the entry has no icon, as with the equipment entries, the button keeps its
    // current icon.
    button->setProperty("Entry", QVariant::fromValue<QObject *>(entry));
    if (!entry->icon().isNull())
        button->setIcon(entry->icon());
    button->setToolTip(entry->toolTip().isEmpty() ? entry->text() : entry->toolTip());
}

QAction *builderButtonEntry(const QToolButton *button)
{
    // Returns null when the button is null, when it has no "Entry" yet, or when the property holds
    // an object that is not a QAction.
    return button ? qobject_cast<QAction *>(button->property("Entry").value<QObject *>()) : nullptr;
}

void TSttnBuilderFrm::buildEditor()
{
    // Resources are registered first, because the button and menu icons below are loaded from
    // them.
    initMimicCursorResources();
    // Each tool is a checkable button whose "Tag" property carries the object kind that
    // TBtn_RectClick arms. Its icon reuses the picture that builderToolCursor loads for that kind.
    const auto tool = [this](const QString &name, int kind, const QString &hint) {
        auto *b = new QToolButton(ControlBar1);
        b->setObjectName(name);
        b->setProperty("Tag", kind);
        b->setToolTip(hint);
        b->setCheckable(true);
        b->setIcon(QIcon(QPixmap(QStringLiteral(":/mimic/CURSOR_%1").arg(kind, 2, 10, QLatin1Char('0')))));
        ControlBar1->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, b] { TBtn_RectClick(b); });
        return b;
    };
    ControlBar1->addSeparator();
    TBtn_Label = tool(QStringLiteral("TBtn_Label"), KindLabel, QStringLiteral("Текст"));
    TBtn_StaticText = tool(QStringLiteral("TBtn_StaticText"), KindStaticText, QStringLiteral("Текст с обрамлением"));
    TBtn_Rect = tool(QStringLiteral("TBtn_Rect"), KindRect, QStringLiteral("Rectangle"));
    TBtn_MultiLine = tool(QStringLiteral("TBtn_MultiLine"), KindMultiLine, QStringLiteral("Линия"));
    TBtn_VertLine = tool(QStringLiteral("TBtn_VertLine"), KindVertLine, QStringLiteral("Вертикальная линия"));
    TBtn_HorizLine = tool(QStringLiteral("TBtn_HorizLine"), KindHorizLine, QStringLiteral("Горизонтальная линия"));
    TBtn_ResEquip = tool(QStringLiteral("TBtn_ResEquip"), KindEquipImage, QStringLiteral("Модем 1"));
    TBtn_ResPrimitive = tool(QStringLiteral("TBtn_ResPrimitive"), KindSwitchImage, QStringLiteral("Переключатель"));
    TBtn_ResAntenna = tool(QStringLiteral("TBtn_ResAntenna"), KindAntennaImage, QStringLiteral("Антенна"));
    TBtn_BmpLoad = tool(QStringLiteral("TBtn_BmpLoad"), KindFileImage, QStringLiteral("Рисунок из файла"));
    // Hidden tools: the framed text is reached from the context menu, the multi-part line not at all.
    for (QAction *a : ControlBar1->actions()) {
        // A widget placed on a QToolBar is shown or hidden through its action, so the hidden tools
        // are found by their widgets and their actions are made invisible.
        QWidget *w = ControlBar1->widgetForAction(a);
        if (w == TBtn_StaticText || w == TBtn_MultiLine)
            a->setVisible(false);
    }

    // The shape entries carry object kinds in their data. Picking one rewrites TBtn_Rect's "Tag",
    // so this one button can arm any of the six shape kinds.
    Shape_PopupStyle = new QMenu(TBtn_Rect);
    Shape_PopupStyle->setObjectName(QStringLiteral("Shape_PopupStyle"));
    MN_ShapeRect = builderEntry(Shape_PopupStyle, QStringLiteral("MN_ShapeRect"), QStringLiteral("Прямоугольник"),
                                KindRect, QStringLiteral("Rectangle"));
    MN_ShapeRectRnd =
        builderEntry(Shape_PopupStyle, QStringLiteral("MN_ShapeRectRnd"), QStringLiteral("Скругленный прямоугольник"),
                     KindRoundRect, QStringLiteral("Rounded rectangle"));
    MN_ShapeSquare = builderEntry(Shape_PopupStyle, QStringLiteral("MN_ShapeSquare"), QStringLiteral("Квадрат"),
                                  KindSquare, QStringLiteral("Square"));
    MN_ShapeSquareRnd =
        builderEntry(Shape_PopupStyle, QStringLiteral("MN_ShapeSquareRnd"), QStringLiteral("Скругленный квадрат"),
                     KindRoundSquare, QStringLiteral("Rounded Square"));
    MN_ShapeCircle = builderEntry(Shape_PopupStyle, QStringLiteral("MN_ShapeCircle"), QStringLiteral("Круг"),
                                  KindCircle, QStringLiteral("Circle"));
    MN_ShapeEllipse = builderEntry(Shape_PopupStyle, QStringLiteral("MN_ShapeEllipse"), QStringLiteral("Эллипс"),
                                   KindEllipse, QStringLiteral("Ellipse"));
    for (QAction *a : Shape_PopupStyle->actions()) {
        a->setIcon(QIcon(QPixmap(QStringLiteral(":/mimic/CURSOR_%1").arg(a->data().toInt(), 2, 10, QLatin1Char('0')))));
        connect(a, &QAction::triggered, this, [this, a] { MN_ShapeRectClick(a); });
    }
    TBtn_Rect->setMenu(Shape_PopupStyle);
    TBtn_Rect->setPopupMode(QToolButton::MenuButtonPopup);
    // Rectangle is the entry shown until another is picked, which matches the button's starting
    // tag KindRect.
    builderSetButtonEntry(TBtn_Rect, MN_ShapeRect);

    // Equipment entries carry picture type numbers 1 to 3, not kinds. The button's tag stays
    // KindEquipImage, and createObjectAt reads the type from the entry shown at the moment of
    // creation.
    ImgEquipMenu = new QMenu(TBtn_ResEquip);
    ImgEquipMenu->setObjectName(QStringLiteral("ImgEquipMenu"));
    Equip_1 = builderEntry(ImgEquipMenu, QStringLiteral("Equip_1"), QStringLiteral("Модем 1"), 1);
    Equip_2 = builderEntry(ImgEquipMenu, QStringLiteral("Equip_2"), QStringLiteral("Резерватор"), 2);
    Equip_3 = builderEntry(ImgEquipMenu, QStringLiteral("Equip_3"), QStringLiteral("Модем 2"), 3);
    for (QAction *a : ImgEquipMenu->actions())
        connect(a, &QAction::triggered, this, [this, a] { Equip_1Click(a); });
    TBtn_ResEquip->setMenu(ImgEquipMenu);
    TBtn_ResEquip->setPopupMode(QToolButton::MenuButtonPopup);
    builderSetButtonEntry(TBtn_ResEquip, Equip_1);

    ImgSwitchMenu = new QMenu(TBtn_ResPrimitive);
    ImgSwitchMenu->setObjectName(QStringLiteral("ImgSwitchMenu"));
    // Switch entries also carry picture type numbers. The same number names the icon
    // ":/mimic/IMG_SW<n>" and becomes the created switch's TypeImg.
    N01 = builderEntry(ImgSwitchMenu, QStringLiteral("N01"), QStringLiteral("Коаксиал - положение неизвестно 0"), 0);
    SWCoacsial = builderEntry(ImgSwitchMenu, QStringLiteral("SWCoacsial"), QStringLiteral("Коаксиал - положение 1"), 1);
    N21 = builderEntry(ImgSwitchMenu, QStringLiteral("N21"), QStringLiteral("Коаксиал - положение 2"), 2);
    N02 = builderEntry(ImgSwitchMenu, QStringLiteral("N02"), QStringLiteral("Волновод - положение неизвестно 0"), 3);
    SwWave = builderEntry(ImgSwitchMenu, QStringLiteral("SwWave"), QStringLiteral("Волновод - положение 1"), 5);
    N22 = builderEntry(ImgSwitchMenu, QStringLiteral("N22"), QStringLiteral("Волновод - положение 2"), 4);
    for (QAction *a : ImgSwitchMenu->actions()) {
        a->setIcon(QIcon(QPixmap(QStringLiteral(":/mimic/IMG_SW%1").arg(a->data().toInt()))));
        connect(a, &QAction::triggered, this, [this, a] { SWCoacsialClick(a); });
    }
    TBtn_ResPrimitive->setMenu(ImgSwitchMenu);
    TBtn_ResPrimitive->setPopupMode(QToolButton::MenuButtonPopup);
    // Until another entry is picked, a switch is created with the type of SWCoacsial, which is 1.
    builderSetButtonEntry(TBtn_ResPrimitive, SWCoacsial);

    // The dialogs; tests replace them.
    OpenPictureDialog = [this](const QString &title, const QString &folder) {
        // An empty result means the dialog was cancelled; TBtn_RectClick then leaves the picture
        // tool unarmed.
        return QFileDialog::getOpenFileName(this, title, folder,
                                            QStringLiteral("Изображения (*.bmp *.png *.jpg *.jpeg *.gif *.ico);;"
                                                           "Все файлы (*)"));
    };
    // The value is changed only when a valid colour is picked. On cancel the hook returns false
    // and the caller's colour stays as it was.
    ColorDialog = [this](uint32_t &value) {
        const QColor c = QColorDialog::getColor(colour(value), this);
        if (!c.isValid())
            return false;
        value = colorRefFromRgb(c.rgb());
        return true;
    };
    // Like ColorDialog, FontDialog and InputBox below write to their argument only on OK and
    // report whether they did.
    FontDialog = [this](QFont &font) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, this);
        if (ok)
            font = chosen;
        return ok;
    };
    InputBox = [this](const QString &title, const QString &prompt, QString &value) {
        bool ok = false;
        const QString text = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, value, &ok);
        if (ok)
            value = text;
        return ok;
    };
    Beep = [] { QApplication::beep(); };

    // These run last, after every tool button and drop-down entry above exists.
    buildSelection();
    buildPropertyMenus();
}

void TSttnBuilderFrm::TBtn_RectClick(QToolButton *sender)
{
    if (!sender)
        return;
    // UpdateToolBar runs even when the picture dialog is then cancelled and nothing gets armed.
    UpdateToolBar();
    // For TBtn_Rect the tag is the kind of the last shape picked from its drop-down, not a fixed
    // kind.
    const int32_t kind = sender->property("Tag").toInt();
    if (kind == KindFileImage) {
        m_pictureFile = OpenPictureDialog ? OpenPictureDialog(QStringLiteral("Выберите файл изображения объекта"),
                                                              QDir::currentPath())
                                          : QString();
        // With no file chosen, the method returns before CurTool changes, so the previously armed
        // tool stays in CurTool.
        if (m_pictureFile.isEmpty())
            return;
    }
    // The chosen file stays in m_pictureFile until createObjectAt copies it when the press lands.
    CurTool = kind;
    sender->setChecked(true);
    SetToolCursors();
}

void TSttnBuilderFrm::SetToolCursors()
{
    // Kind 0 means no tool is armed, so the normal cursors are restored instead.
    if (CurTool == 0) {
        ResetCursors();
        return;
    }
    const QCursor c = builderToolCursor(CurTool);
    ClientPnl->setCursor(c);
    // The tool cursor is also put on each object that is a widget. A press over an existing object
    // therefore still shows where the new object's top left will be.
    for (EQUIP_CONTROL &o : ControlListPT)
        if (auto *w = qobject_cast<QWidget *>(o.ObjControl.data()))
            w->setCursor(c);
    // m_toolArmed records that tool cursors are up; ResetCursors clears it.
    m_toolArmed = true;
}

void TSttnBuilderFrm::ResetCursors()
{
    ClientPnl->unsetCursor();
    for (EQUIP_CONTROL &o : ControlListPT)
        if (auto *w = qobject_cast<QWidget *>(o.ObjControl.data())) {
            // Objects whose Cursor field is -21 get the pointing hand back. Every other object
            // returns to inheriting the panel's cursor. New objects are created with Cursor 0.
            if (o.Cursor == -21)
                w->setCursor(Qt::PointingHandCursor);
            else
                w->unsetCursor();
        }
    m_toolArmed = false;
}

void TSttnBuilderFrm::TBtn_SttnSelectMouseMove(QToolButton *sender, const QPoint &globalPos)
{
    // Shows the button's hint at once at the pointer. A null button, or one without a hint, shows
    // nothing.
    if (!sender || sender->toolTip().isEmpty())
        return;
    QToolTip::showText(globalPos, sender->toolTip(), sender);
}

// A new object of the armed tool at p (ClientPnl coordinates).
bool TSttnBuilderFrm::createObjectAt(const QPoint &p)
{
    // Cursors are reset first, so even a refused or failed press ends with normal cursors. Only a
    // successful creation appends the object, disarms the tool and selects the new object.
    ResetCursors();
    // Refused before anything is made or a picture copied; the tool stays chosen, as after a press
    // that made nothing.
    if (hasControlKind(CurTool) && refuseObjects(1, false)) {
        UpdateToolBar();
        return false;
    }
    EQUIP_CONTROL item;
    // ZOrder is the count before the object is added, which puts it last: with 4 objects it gets
    // ZOrder 4.
    item.ZOrder = int32_t(ControlListPT.size());
    item.Type = CurTool;
    item.Cursor = 0;
    item.LastValue = 0;
    item.Active = 0;
    ControlProps &pr = item.props;
    // The picture kinds keep this 100 by 100 default. The text, shape and line cases set their own
    // size.
    pr.W = 100;
    pr.H = 100;
    bool make = true;
    switch (CurTool) {
    case KindLabel:
    case KindStaticText:
        // Text starts at 50 by 50 with Autosize on. Only the plain label is transparent; the
        // framed text is not.
        pr.W = pr.H = 50;
        pr.TxName = QStringLiteral("Text");
        pr.Autosize = true;
        pr.WordWrap = false;
        pr.Transparent = CurTool == KindLabel;
        pr.Alignment = 0;
        pr.Layout = 0;
        break;
    case KindRect:
    case KindRoundRect:
    case KindEllipse:
    case KindSquare:
    case KindRoundSquare:
    case KindCircle:
        // Square, rounded square and circle start at 70 by 70; the rectangle, rounded rectangle
        // and ellipse start at 100 by 50.
        pr.W = CurTool == KindSquare || CurTool == KindRoundSquare || CurTool == KindCircle ? 70 : 100;
        pr.H = CurTool == KindSquare || CurTool == KindRoundSquare || CurTool == KindCircle ? 70 : 50;
        pr.BkClr = 0xFFFFFF;
        pr.BkStyle = 0;
        pr.PnClr = 0;
        pr.PnStyle = 0;
        pr.PnWidth = 1;
        pr.Bevel = false;
        pr.BevelWidth = 1;
        break;
    case KindVertLine:
    case KindHorizLine:
        // A vertical line starts 3 wide and 70 tall, and a horizontal line the other way round.
        pr.W = CurTool == KindVertLine ? 3 : 70;
        pr.H = CurTool == KindVertLine ? 70 : 3;
        pr.BkClr = 0;
        pr.BkStyle = 0;
        pr.PnClr = 0;
        pr.PnStyle = 0;
        pr.PnWidth = 1;
        pr.BevelWidth = 1;
        break;
    case KindEquipImage:
    case KindSwitchImage:
    case KindAntennaImage: {
        pr.Autosize = true;
        pr.Stretch = false;
        // Equipment pictures are opaque; switch and antenna pictures are transparent.
        pr.Transparent = CurTool != KindEquipImage;
        // The entry shown on the tool button gives the picture type. For example, with "Модем 2"
        // shown the equipment gets type 3. An antenna always gets 0, and a button with no entry
        // also gives 0.
        const QAction *entry = builderButtonEntry(CurTool == KindEquipImage ? TBtn_ResEquip : TBtn_ResPrimitive);
        pr.TypeImg = CurTool == KindAntennaImage ? 0 : (entry ? entry->data().toInt() : 0);
        break;
    }
    case KindFileImage: {
        pr.Autosize = true;
        pr.Stretch = false;
        pr.Transparent = true;
        // The file chosen in TBtn_RectClick is copied into Equipment before makeNewObject runs, so
        // a failed copy stops creation after its own warning.
        if (m_pictureFile.isEmpty()) {
            make = false;
            break;
        }
        item.ExtImg = copyPictureIntoEquipment(m_pictureFile, true);
        make = !item.ExtImg.isEmpty();
        break;
    }
    default:
        // Kinds without a tool of their own (the multi-part line among them) create nothing.
        make = false;
        break;
    }
    // makeNewObject is skipped when make is false. UpdateToolBar runs whether or not anything was
    // created.
    const bool created = make && makeNewObject(item, p, false);
    UpdateToolBar();
    if (!created)
        return false;
    // The list changes only after creation succeeded. The selection is given the stored element,
    // because the local item has been moved from.
    ControlListPT.push_back(std::move(item));
    CurTool = 0;
    // flChanged marks the diagram as modified.
    flChanged = true;
    SelectControl(&ControlListPT.back(), 0, true);
    return true;
}

bool TSttnBuilderFrm::makeNewObject(EQUIP_CONTROL &item, const QPoint &at, bool keepSize)
{
    // The press point is in shown coordinates, while X and Y are stored unscaled. At scale 2.0, a
    // press at (200, 90) stores X 100 and Y 45.
    const double k = m_shownScale;
    ControlProps &p = item.props;
    const QSize size(p.W, p.H);
    p.X = qRound(at.x() / k);
    p.Y = qRound(at.y() / k);
    const int32_t left = BoundLeft, right = BoundRight, top = BoundTop, bottom = BoundBottom;
    {
        // The record then holds what a save writes: nothing of it depends on the scale shown.
        const QScopedValueRollback natural(m_shownScale, 1.0);
        if (!createControl(item))
            return false;
    }
    // keepSize puts back the W and H the record held before createControl, in case it changed
    // them.
    if (keepSize) {
        p.W = size.width();
        p.H = size.height();
    }
    auto *w = qobject_cast<QWidget *>(item.ObjControl.data());
    // The widget was made at natural size, so it is fitted only when the shown scale is not 1.
    if (k != 1.0)
        fitControl(item, w, k);
    // The widget goes to the pressed point itself, in shown coordinates, after any fitting.
    w->move(at);
    const QRect r = w->geometry();
    // A left or top bound of 0 counts as unset. With BoundLeft 0 and the widget at x 40, BoundLeft
    // becomes 40. Right and bottom only ever grow.
    BoundLeft = left == 0 ? r.x() : std::min(left, r.x());
    BoundTop = top == 0 ? r.y() : std::min(top, r.y());
    BoundRight = std::max(right, r.x() + r.width());
    BoundBottom = std::max(bottom, r.y() + r.height());
    return true;
}

bool TSttnBuilderFrm::refuseObjects(qsizetype adding, bool insertion)
{
    // The written sections of the current list plus the ones being added are checked against
    // TFormLoad::kMaxObjects. Adding zero or fewer is never refused.
    const qsizetype count = writtenSections(ControlListPT) + adding;
    if (adding <= 0 || count <= TFormLoad::kMaxObjects)
        return false;
    // The log line names the refusing caller: MN_InsertClick for an insertion, ClientPnlMouseDown
    // for a single object.
    if (m_state)
        m_state->logLine(LOG_ERROR,
                         (insertion ? QStringLiteral("TSttnBuilderFrm::MN_InsertClick refused %1 objects")
                                    : QStringLiteral("TSttnBuilderFrm::ClientPnlMouseDown refused %1 object"))
                                 .arg(adding) +
                             QStringLiteral(": the diagram would have %1 objects, at most %2")
                                 .arg(count)
                                 .arg(TFormLoad::kMaxObjects));
    MsgRequest r;
    // The warning adds a final line saying whether the objects were not inserted or the object was
    // not created.
    r.text = TFormLoad::tooManyObjects(count) +
             (insertion ? QStringLiteral("\rОбъекты не вставлены.") : QStringLiteral("\rОбъект не создан."));
    r.caption = QStringLiteral("Внимание");
    r.buttons = MB_OK;
    r.icon = MsgIcon::Warning;
    r.topMost = true;
    MessageBoxSeam::show(r);
    return true;
}

QString TSttnBuilderFrm::copyPictureIntoEquipment(const QString &path, bool fromTool)
{
    // The result is either a name relative to the station, such as "Equipment\img_008.png", or
    // empty on failure. It is always empty without m_state.
    if (!m_state)
        return QString();
    const QString folder = m_state->equipmentFolder();
    const QFileInfo chosen(path);
    // A picture already in Equipment under a picture name is used where it is.
    if (QDir::cleanPath(chosen.absolutePath()) == QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) &&
        chosen.fileName().startsWith(QLatin1String("img_"), Qt::CaseInsensitive) &&
        !externalPictureName(QStringLiteral("Equipment\\") + chosen.fileName()).isEmpty())
        return QStringLiteral("Equipment\\") + chosen.fileName();
    // The file's last extension is kept, so "photo.PNG" gives ".PNG". A file without an extension
    // gives a name without one.
    const QString suffix = chosen.suffix().isEmpty() ? QString() : QLatin1Char('.') + chosen.suffix();
    // Every station's and user's pictures share the folder while the counter restarts with each
    // loaded diagram: the first number no file of any extension uses is taken, so none is replaced.
    QDir dir(folder);
    // The search starts one above MaxImg and never below 1. With MaxImg 7, img_008 is tried first.
    int32_t n = std::max(0, m_state->MaxImg) + 1;
    // A number counts as taken when any file's name up to its first dot matches the stem in any
    // case: "img_008", "img_008.bmp" and "IMG_008.old.png" all take 8. Numbers of four digits or
    // more are not padded, so 1000 gives img_1000.
    const auto used = [&dir](int32_t number) {
        const QString stem = QStringLiteral("img_%1").arg(number, 3, 10, QLatin1Char('0'));
        const QStringList found =
            dir.entryList({stem, stem + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &f : found)
            if (f.section(QLatin1Char('.'), 0, 0).compare(stem, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    while (used(n))
        ++n;
    const QString name = QStringLiteral("img_%1").arg(n, 3, 10, QLatin1Char('0')) + suffix;
    const QString dest = dir.filePath(name);
    // The folder is created if missing, and the destination name must pass externalPictureName
    // before anything is copied. QFile::copy does not overwrite an existing file.
    const bool copied = QDir().mkpath(folder) && !externalPictureName(QStringLiteral("Equipment\\") + name).isEmpty() &&
                        QFile::copy(path, dest);
    // The tool path gets a Russian message saying the object will be removed; other callers get an
    // English one. MaxImg stays unchanged, so the same number is tried again next time.
    if (!copied) {
        MsgRequest r;
        r.text = fromTool ? QStringLiteral("Ошибка копирования файла:\r") + path + QStringLiteral("\rв файл:\r") +
                                dest + QStringLiteral("\rОбъект будет удален из структуры ЗС.")
                          : QStringLiteral("Error of file copying.\rFrom:\t") + path + QStringLiteral("\rTo:\t") + dest;
        r.caption = QStringLiteral("Внимание");
        r.buttons = MB_OK;
        r.icon = MsgIcon::Warning;
        r.topMost = true;
        MessageBoxSeam::show(r);
        return QString();
    }
    // MaxImg moves to the number used, so the next copy starts its search above it.
    m_state->MaxImg = n;
    return QStringLiteral("Equipment\\") + name;
}

void TSttnBuilderFrm::MN_ShapeRectClick(QAction *entry)
{
    // Only entries of the shape menu are accepted. The new "Tag" makes the next press of TBtn_Rect
    // arm that shape.
    if (!entry || entry->parent() != Shape_PopupStyle)
        return;
    builderSetButtonEntry(TBtn_Rect, entry);
    TBtn_Rect->setProperty("Tag", entry->data().toInt());
}

void TSttnBuilderFrm::Equip_1Click(QAction *entry)
{
    // Only the shown entry changes. The tag stays KindEquipImage, and createObjectAt reads the
    // picture type from this entry.
    if (!entry || entry->parent() != ImgEquipMenu)
        return;
    builderSetButtonEntry(TBtn_ResEquip, entry);
}

void TSttnBuilderFrm::SWCoacsialClick(QAction *entry)
{
    // As with equipment, only the shown entry changes; the switch's picture type is read from it
    // at creation.
    if (!entry || entry->parent() != ImgSwitchMenu)
        return;
    builderSetButtonEntry(TBtn_ResPrimitive, entry);
}

void TSttnBuilderFrm::createFromMenu(QToolButton *tool, QAction *entry)
{
    // The method acts out a "Создать" item: it picks the entry, presses the tool button, then
    // sends a left press on the panel at PopupPoint. A null entry keeps the tool's current entry.
    if (!tool)
        return;
    if (entry) {
        if (tool == TBtn_Rect)
            MN_ShapeRectClick(entry);
        else if (tool == TBtn_ResEquip)
            Equip_1Click(entry);
        else if (tool == TBtn_ResPrimitive)
            SWCoacsialClick(entry);
    }
    // For the picture tool this opens the file dialog before the press is sent.
    TBtn_RectClick(tool);
    ClientPnlMouseDown(ClientPnl, Qt::LeftButton, Qt::NoModifier, PopupPoint);
}

// The "Создать" submenu of the context menu.
void TSttnBuilderFrm::buildCreateMenu(QMenu *create)
{
    // Each item holds the tool button and entry pointers as they are when the menu is built, so
    // this has to run after buildEditor has made them. Tags and types are read only when an item
    // is triggered.
    const auto item = [this](QMenu *menu, const QString &name, const QString &caption, QToolButton *tool,
                             QAction *entry) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, tool, entry] { createFromMenu(tool, entry); });
        return a;
    };
    QMenu *shape = create->addMenu(QStringLiteral("Фигуру"));
    shape->setObjectName(QStringLiteral("MN_CreateShape"));
    item(shape, QStringLiteral("MN_CreateRect"), QStringLiteral("Прямоугольник"), TBtn_Rect, MN_ShapeRect);
    item(shape, QStringLiteral("MN_CreateRectRnd"), QStringLiteral("Прямоугольник скругленный"), TBtn_Rect,
         MN_ShapeRectRnd);
    item(shape, QStringLiteral("MN_CreateSquare"), QStringLiteral("Квадрат"), TBtn_Rect, MN_ShapeSquare);
    item(shape, QStringLiteral("MN_CreateSquareRnd"), QStringLiteral("Квадрат скругленный"), TBtn_Rect,
         MN_ShapeSquareRnd);
    item(shape, QStringLiteral("MN_CreateCircle"), QStringLiteral("Круг"), TBtn_Rect, MN_ShapeCircle);
    item(shape, QStringLiteral("MN_CreateEllipse"), QStringLiteral("Эллипс"), TBtn_Rect, MN_ShapeEllipse);
    QMenu *line = create->addMenu(QStringLiteral("Линию"));
    line->setObjectName(QStringLiteral("MN_CreateLine"));
    // The lines, the antenna, the file picture and the texts pass no entry, because their buttons
    // have no drop-down.
    item(line, QStringLiteral("MN_CreateLineV"), QStringLiteral("Вертикальную"), TBtn_VertLine, nullptr);
    item(line, QStringLiteral("MN_CreateLineH"), QStringLiteral("Горизонтальную"), TBtn_HorizLine, nullptr);
    QMenu *picture = create->addMenu(QStringLiteral("Рисунок"));
    picture->setObjectName(QStringLiteral("MN_CreateImage"));
    QMenu *equip = picture->addMenu(QStringLiteral("Оборудование"));
    equip->setObjectName(QStringLiteral("MN_CreateEquip"));
    item(equip, QStringLiteral("MN_CreateEquip1"), QStringLiteral("Модем 1"), TBtn_ResEquip, Equip_1);
    item(equip, QStringLiteral("MN_CreateEquip2"), QStringLiteral("Переключатель"), TBtn_ResEquip, Equip_2);
    item(equip, QStringLiteral("MN_CreateEquip3"), QStringLiteral("Модем 2"), TBtn_ResEquip, Equip_3);
    QMenu *sw = picture->addMenu(QStringLiteral("Переключатель"));
    sw->setObjectName(QStringLiteral("MN_CreateSW"));
    item(sw, QStringLiteral("MN_CreateSW1"), QStringLiteral("Коаксиальный"), TBtn_ResPrimitive, SWCoacsial);
    item(sw, QStringLiteral("MN_CreateSW2"), QStringLiteral("Волноводный"), TBtn_ResPrimitive, SwWave);
    item(picture, QStringLiteral("MN_CreateAntenna"), QStringLiteral("Антенна"), TBtn_ResAntenna, nullptr);
    item(picture, QStringLiteral("MN_CreateExtImage"), QStringLiteral("Загрузить..."), TBtn_BmpLoad, nullptr);
    QMenu *text = create->addMenu(QStringLiteral("Текст"));
    text->setObjectName(QStringLiteral("MN_CreateText"));
    item(text, QStringLiteral("MN_CreateLabel"), QStringLiteral("Обычный"), TBtn_Label, nullptr);
    // The framed text can be created here even though its tool button is hidden.
    item(text, QStringLiteral("MN_CreateStatic"), QStringLiteral("С обрамлением"), TBtn_StaticText, nullptr);
}

} // namespace duve
