// The diagram editor's property commands: the tool bar's property buttons and their marks from the
// selection, the context menu's property submenus with their openers, the client area, fonts and
// bevels, double-click editing, and the looks of the objects' controls after an edit. Every edit
// changes the object's recorded properties (what the saver writes) and then its control.

#include "main/my_data.h"
#include "mimic/ui/builder_icons.h"
#include "mimic/ui/frm_builder.h"
#include "mimic/ui/myshape.h"
#include "platform/msgbox.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace duve {

// Records which menu entry a drop-down button's face stands for; builderButtonEntry below returns
// it. Each face click handler passes that entry to the same handler the entry itself triggers, so
// pressing the face repeats the last chosen entry.
void builderSetButtonEntry(QToolButton *button, QAction *entry);
QAction *builderButtonEntry(const QToolButton *button);

namespace {

// Selection filters for forSelected and firstSelected. EditAny falls to the default branch and
// matches every kind. EditShape3d is the part of EditShape that takes a bevel.
enum EditClass { EditText, EditLabel, EditShape, EditLine, EditPicture, EditAny, EditShape3d };

// Tells whether an object kind belongs to a filter class. Example: KindRect passes EditShape,
// EditShape3d and EditAny. KindEllipse passes EditShape but not EditShape3d.
bool editInClass(int32_t kind, EditClass c)
{
    switch (c) {
    case EditText:
        return isTextKind(kind);
    case EditLabel:
        return kind == KindLabel;
    case EditShape:
        return kind >= KindRect && kind <= KindEllipse;
    case EditShape3d:
        return kind == KindRect || kind == KindSquare;
    case EditLine:
        return kind >= KindMultiLine && kind <= KindHorizLine;
    case EditPicture:
        return isImageKind(kind);
    default:
        return true;
    }
}

// Marked: at least half of the group (halved, remainder dropped), and at least one.
bool editMarked(int count, int group)
{
    // Example: 1 of 3 is marked, because 3 / 2 = 1. 2 of 5 is marked, because 5 / 2 = 2. In a
    // group of 1, the group/2 test is 0, so any count above zero marks. An empty group never
    // marks.
    return count > 0 && count >= group / 2;
}

// Keeps the "Tag" property in step with the checked state. flipSwitch reads Tag rather than
// isChecked, because a checkable button has already toggled itself by the time its clicked handler
// runs.
void editToggle(QToolButton *b, bool on)
{
    b->setProperty("Tag", on ? 1 : 0);
    b->setChecked(on);
}

} // namespace

// Looks up an action registered by buildPropertyMenus under its object name. For a name never
// registered it returns null, and callers that dereference the result rely on the name being one
// of those built.
QAction *TSttnBuilderFrm::item(const QString &name) const
{
    return m_items.value(name);
}

// Calls f once per selection entry, in selection order. It skips entries with no object, no
// control, a kind outside the filter, or a control that is not a QWidget. With no selection list
// it does nothing.
template <typename F> void TSttnBuilderFrm::forSelected(int cls, F &&f)
{
    if (!SelectedListPT)
        return;
    for (SELECTED_CONTROL &s : *SelectedListPT) {
        if (!s.object || !s.object->ObjControl || !editInClass(s.object->Type, EditClass(cls)))
            continue;
        if (auto *c = qobject_cast<QWidget *>(s.object->ObjControl.data()))
            f(*s.object, c, s);
    }
}

// Returns the first object in selection order that passes the filter, or null. The later matches
// are still visited but ignored, and every caller uses the result to preset a dialog or a menu.
EQUIP_CONTROL *TSttnBuilderFrm::firstSelected(int cls)
{
    EQUIP_CONTROL *first = nullptr;
    forSelected(cls, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &) {
        if (!first)
            first = &o;
    });
    return first;
}

// Builds the property tool bar's buttons and the context menu's property items. Each action is
// stored in m_items under its object name, so item() and the marking code can find it by name.
// Each action's data holds the style, width or alignment code that its handler applies.
void TSttnBuilderFrm::buildPropertyMenus()
{
    // Creates a menu entry, names it, stores its code in data() and registers it. The handlers
    // read the code back with data().toInt().
    const auto add = [this](QMenu *menu, const QString &name, const QString &caption, int tag = 0,
                            bool checkable = false) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(name);
        a->setData(tag);
        a->setCheckable(checkable);
        a->setIcon(builderPropertyIcon(name));
        m_items.insert(name, a);
        return a;
    };
    // The QMenu gets the name plus "Menu", while its menu action gets the bare name and is the one
    // registered. item(name) therefore returns the action that opens the submenu, for enabling it
    // or setting its caption.
    const auto submenu = [this](QMenu *menu, const QString &name, const QString &caption) {
        QMenu *m = menu->addMenu(caption);
        m->setObjectName(name + QStringLiteral("Menu"));
        m->menuAction()->setObjectName(name);
        m_items.insert(name, m->menuAction());
        return m;
    };
    // Connects an action's triggered signal to a handler, with this window as the receiver so the
    // connection ends with the window.
    const auto on = [this](QAction *a, auto fn) { connect(a, &QAction::triggered, this, fn); };

    // Tool bar: property buttons, toggles and drop-downs, in the bar's second row.
    const auto button = [this](const QString &name, const QString &text, const QString &hint, bool toggle) {
        auto *b = new QToolButton(PropertyBar);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        b->setIcon(builderPropertyIcon(name));
        b->setCheckable(toggle);
        b->setProperty("Tag", 0);
        PropertyBar->addWidget(b);
        b->installEventFilter(m_editFilter);
        return b;
    };
    // MenuButtonPopup splits the button: a click on the face emits clicked, which is connected
    // below to replay the face's entry, while the arrow opens the menu.
    const auto dropDown = [this](QToolButton *b, const QString &menuName) {
        auto *m = new QMenu(b);
        m->setObjectName(menuName);
        b->setMenu(m);
        b->setPopupMode(QToolButton::MenuButtonPopup);
        return m;
    };
    TBtn_ShpBrClr =
        button(QStringLiteral("TBtn_ShpBrClr"), QStringLiteral("Фон"), QStringLiteral("Brush color"), false);
    TBtn_ShpBrStyle = button(QStringLiteral("TBtn_ShpBrStyle"), QStringLiteral("Заливка"), QString(), false);
    Shape_PopupBrStyle = dropDown(TBtn_ShpBrStyle, QStringLiteral("Shape_PopupBrStyle"));
    // Array index equals the brush style code stored in BkStyle, because the loop below passes i
    // as each entry's tag.
    const char *brushNames[8] = {"MN_ShapeBrSolid", "MN_ShapeBrClear", "MN_ShapeBrHorz",  "MN_ShapeBrVert",
                                 "MN_ShapeBrDiagF", "MN_ShapeBrDiagB", "MN_ShapeBrCross", "MN_ShapeBrCrossD"};
    const char *brushCaptions[8] = {
        "Сплошная",           "Прозрачный",         "Горизонтальная",        "Вертикальная",
        "Левая диагональ \\", "Правая диагональ /", "Горизонтальная клетка", "Диагональная клетка X"};
    const char *brushHints[8] = {"Brush style - Solid",    "Brush style - Clear",     "Brush style - Horizontal",
                                 "Brush style - Vertical", "Brush style - FDiagonal", "Brush style - правая диагональ",
                                 "Brush style - Cross",    "Brush style - DiagCross"};
    // Each entry first becomes the button's face and then applies its style. Its parent is
    // Shape_PopupBrStyle, which is the test MN_ShapeBackSolidClick uses to trust the entry's code.
    for (int i = 0; i < 8; ++i) {
        QAction *a =
            add(Shape_PopupBrStyle, QString::fromLatin1(brushNames[i]), QString::fromUtf8(brushCaptions[i]), i);
        a->setToolTip(QString::fromUtf8(brushHints[i]));
        on(a, [this, a] {
            builderSetButtonEntry(TBtn_ShpBrStyle, a);
            MN_ShapeBackSolidClick(a);
        });
    }
    // Until a selection sets otherwise, the face stands for the solid brush, so a plain click
    // applies style 0.
    builderSetButtonEntry(TBtn_ShpBrStyle, item(QStringLiteral("MN_ShapeBrSolid")));
    connect(TBtn_ShpBrStyle, &QToolButton::clicked, this,
            [this] { MN_ShapeBackSolidClick(builderButtonEntry(TBtn_ShpBrStyle)); });
    TBtn_ShpPenClr =
        button(QStringLiteral("TBtn_ShpPenClr"), QStringLiteral("Контур"), QStringLiteral("Pen color"), false);
    TBtn_ShpPenWidth = button(QStringLiteral("TBtn_ShpPenWidth"), QStringLiteral("Толщина"), QString(), false);
    Shape_PopupPenWidth = dropDown(TBtn_ShpPenWidth, QStringLiteral("Shape_PopupPenWidth"));
    const char *widthCaptions[5] = {"1 точка", "2 точки", "3 точки", "4 точки", "5 точек"};
    // Tags run from 1 to 5 and become PnWidth directly.
    for (int i = 1; i <= 5; ++i) {
        QAction *a = add(Shape_PopupPenWidth, QStringLiteral("Tool_ShapePenWidth%1").arg(i),
                         QString::fromUtf8(widthCaptions[i - 1]), i);
        a->setToolTip(i == 1 ? QStringLiteral("Width 1 pixel") : QStringLiteral("Width %1 pixels").arg(i));
        on(a, [this, a] {
            builderSetButtonEntry(TBtn_ShpPenWidth, a);
            MN_ShapePenWidth1Click(a);
        });
    }
    builderSetButtonEntry(TBtn_ShpPenWidth, item(QStringLiteral("Tool_ShapePenWidth1")));
    connect(TBtn_ShpPenWidth, &QToolButton::clicked, this,
            [this] { MN_ShapePenWidth1Click(builderButtonEntry(TBtn_ShpPenWidth)); });
    TBtn_ShpPenStyle = button(QStringLiteral("TBtn_ShpPenStyle"), QStringLiteral("Линия"), QString(), false);
    Shape_PopupPenStyle = dropDown(TBtn_ShpPenStyle, QStringLiteral("Shape_PopupPenStyle"));
    // Pen style codes 0, 2 and 3 are the only ones offered. MN_ShapePenSolidClick turns every
    // other code into 0.
    const struct
    {
        const char *name, *caption, *hint;
        int style;
    } penTools[3] = {{"Tool_ShapePenSolid", "Сплошная", "Сплошная линия", 0},
                     {"Tool_ShapePenDot", "Штриховая", "Штриховая линия", 2},
                     {"Tool_ShapePenDashDot", "Штрих-пнктирная", "Штрих-пнктирная линия", 3}};
    // Like the brush entries, each pen style entry sets the face before it is applied.
    for (const auto &p : penTools) {
        QAction *a = add(Shape_PopupPenStyle, QString::fromLatin1(p.name), QString::fromUtf8(p.caption), p.style);
        a->setToolTip(QString::fromUtf8(p.hint));
        on(a, [this, a] {
            builderSetButtonEntry(TBtn_ShpPenStyle, a);
            MN_ShapePenSolidClick(a);
        });
    }
    builderSetButtonEntry(TBtn_ShpPenStyle, item(QStringLiteral("Tool_ShapePenSolid")));
    connect(TBtn_ShpPenStyle, &QToolButton::clicked, this,
            [this] { MN_ShapePenSolidClick(builderButtonEntry(TBtn_ShpPenStyle)); });
    TBtn_LineColor =
        button(QStringLiteral("TBtn_LineColor"), QStringLiteral("Цвет линии"), QStringLiteral("Line color"), false);
    connect(TBtn_ShpBrClr, &QToolButton::clicked, this, [this] { MN_ShapeBackColorClick(); });
    connect(TBtn_ShpPenClr, &QToolButton::clicked, this, [this] { MN_ShapeLineColorClick(); });
    connect(TBtn_LineColor, &QToolButton::clicked, this, [this] { MN_LineColorClick(); });

    PropertyBar->addSeparator();
    // The three style buttons share one handler, which rebuilds the whole style bit set from all
    // three buttons' Tags.
    TBtn_TextBold = button(QStringLiteral("TBtn_TextBold"), QStringLiteral("Ж"), QStringLiteral("Bold"), true);
    TBtn_TextItalic = button(QStringLiteral("TBtn_TextItalic"), QStringLiteral("К"), QStringLiteral("Italic"), true);
    TBtn_TextUnderline =
        button(QStringLiteral("TBtn_TextUnderline"), QStringLiteral("Ч"), QStringLiteral("Underline"), true);
    for (QToolButton *b : {TBtn_TextBold, TBtn_TextItalic, TBtn_TextUnderline})
        connect(b, &QToolButton::clicked, this, [this, b] { MN_TextSimpleClick(b); });
    TBtn_TextColor =
        button(QStringLiteral("TBtn_TextColor"), QStringLiteral("Цвет"), QStringLiteral("Font color"), false);
    connect(TBtn_TextColor, &QToolButton::clicked, this, [this] { MN_TextFColorClick(); });
    TBtn_TextBkColor = button(QStringLiteral("TBtn_TextBkColor"), QStringLiteral("Фон текста"),
                              QStringLiteral("Background color"), false);
    connect(TBtn_TextBkColor, &QToolButton::clicked, this, [this] { MN_TextColorClick(); });
    TBtn_TextTransparent =
        button(QStringLiteral("TBtn_TextTransparent"), QStringLiteral("Прозр."), QStringLiteral("Transparent"), true);
    connect(TBtn_TextTransparent, &QToolButton::clicked, this,
            [this] { MN_TextTransparentClick(TBtn_TextTransparent); });
    TBtn_TextAutoSize =
        button(QStringLiteral("TBtn_TextAutoSize"), QStringLiteral("Авто"), QStringLiteral("Autosize"), true);
    connect(TBtn_TextAutoSize, &QToolButton::clicked, this, [this] { MN_TextAutoSizeClick(TBtn_TextAutoSize); });
    TBtn_TextAlign = button(QStringLiteral("TBtn_TextAlign"), QStringLiteral("Выравн."), QString(), false);
    Txt_PopupAlign = dropDown(TBtn_TextAlign, QStringLiteral("Txt_PopupAlign"));
    TBtn_TextLayout = button(QStringLiteral("TBtn_TextLayout"), QStringLiteral("Верт."), QString(), false);
    Txt_PopupLayout = dropDown(TBtn_TextLayout, QStringLiteral("Txt_PopupLayout"));
    const struct
    {
        const char *name, *caption, *hint;
        int tag;
    } alignTools[6] = {{"Tool_TxtAlignLeft", "Влево", "Left align", 1},
                       {"Tool_TxtAlignCenter", "По центру", "Center align", 2},
                       {"Tool_TxtAlignRight", "Вправо", "Right align", 3},
                       {"Tool_TxtLayoutTop", "Вверх", "Top align", 4},
                       {"Tool_TxtLayoutCenter", "По центру", "Center align", 5},
                       {"Tool_TxtLayoutBottom", "Вниз", "Bottom align", 6}};
    // Tags 1–3 are horizontal alignments, placed on TBtn_TextAlign and its popup. Tags 4–6 are
    // vertical layouts, placed on TBtn_TextLayout. MN_TextToLeftClick splits on the same boundary.
    for (const auto &t : alignTools) {
        QToolButton *b = t.tag <= 3 ? TBtn_TextAlign : TBtn_TextLayout;
        QAction *a = add(t.tag <= 3 ? Txt_PopupAlign : Txt_PopupLayout, QString::fromLatin1(t.name),
                         QString::fromUtf8(t.caption), t.tag);
        a->setToolTip(QString::fromLatin1(t.hint));
        on(a, [this, a, b] {
            builderSetButtonEntry(b, a);
            MN_TextToLeftClick(a);
        });
    }
    // Default faces are left alignment and top layout, until UpdateToolBar picks the faces from
    // the selection.
    builderSetButtonEntry(TBtn_TextAlign, item(QStringLiteral("Tool_TxtAlignLeft")));
    builderSetButtonEntry(TBtn_TextLayout, item(QStringLiteral("Tool_TxtLayoutTop")));
    connect(TBtn_TextAlign, &QToolButton::clicked, this,
            [this] { MN_TextToLeftClick(builderButtonEntry(TBtn_TextAlign)); });
    connect(TBtn_TextLayout, &QToolButton::clicked, this,
            [this] { MN_TextToLeftClick(builderButtonEntry(TBtn_TextLayout)); });
    PropertyBar->addSeparator();
    // The picture toggles share the flipSwitch mechanism with the text toggles, through
    // pictureSwitch.
    TBtn_BmpTransparent = button(QStringLiteral("TBtn_BmpTransparent"), QStringLiteral("Прозр. рис."),
                                 QStringLiteral("Transparent"), true);
    TBtn_BmpAutoSize =
        button(QStringLiteral("TBtn_BmpAutoSize"), QStringLiteral("Авто рис."), QStringLiteral("Autosize"), true);
    TBtn_BmpStretch =
        button(QStringLiteral("TBtn_BmpStretch"), QStringLiteral("Растянуть"), QStringLiteral("Stretch"), true);
    connect(TBtn_BmpTransparent, &QToolButton::clicked, this,
            [this] { MN_ImageTransparentClick(TBtn_BmpTransparent); });
    connect(TBtn_BmpAutoSize, &QToolButton::clicked, this, [this] { MN_ImageAutoSizeClick(TBtn_BmpAutoSize); });
    connect(TBtn_BmpStretch, &QToolButton::clicked, this, [this] { MN_ImageStretchClick(TBtn_BmpStretch); });

    // The palette opens from the station button; its arrow keeps the station menu.
    TBtn_SttnSelect->setPopupMode(QToolButton::MenuButtonPopup);
    connect(TBtn_SttnSelect, &QToolButton::clicked, this, [this] { TBtn_SttnSelectClick(); });
    connect(MN_Equip, &QAction::triggered, this, [this] { TBtn_SttnSelectClick(); });

    // Context menu: "Текст".
    QMenu *text = MN_Text->menu();
    // The caption entry is refreshed from the first selected text each time the submenu opens
    // (MN_TextNameClick). Clicking it writes that name into every selected text, and "Изменить..."
    // asks for a new one.
    QMenu *name = submenu(text, QStringLiteral("MN_TextName"), QStringLiteral("Имя"));
    on(add(name, QStringLiteral("MN_TextCaption"), QStringLiteral("Undefined")), [this] { MN_TextCaptionClick(); });
    on(add(name, QStringLiteral("N81"), QStringLiteral("Изменить...")), [this] { N81Click(); });
    connect(name, &QMenu::aboutToShow, this, [this] { MN_TextNameClick(); });
    QMenu *style = submenu(text, QStringLiteral("MN_TextStyle"), QStringLiteral("Стиль"));
    // The style entries are checkable with tag 0. MN_TextSimpleClick reads the bold, italic and
    // underline checks after the triggered entry has flipped its own.
    for (const auto &[n, c] :
         {std::pair{"MN_TextSimple", "Обычный"}, std::pair{"MN_TextBold", "Толстый"},
          std::pair{"MN_TextItalic", "Наклонный"}, std::pair{"MN_TextUnderline", "Подчеркнутый"}}) {
        QAction *a = add(style, QString::fromLatin1(n), QString::fromUtf8(c), 0, true);
        on(a, [this, a] { MN_TextSimpleClick(a); });
    }
    connect(style, &QMenu::aboutToShow, this, [this] { MN_TextStyleClick(); });
    // Each colour submenu holds a single "Выбрать..." entry that opens the colour dialog for that
    // property.
    on(add(submenu(text, QStringLiteral("MN_TextFColorMenu"), QStringLiteral("Цвет шрифта")),
           QStringLiteral("MN_TextFColor"), QStringLiteral("Выбрать...")),
       [this] { MN_TextFColorClick(); });
    on(add(submenu(text, QStringLiteral("MN_TextColorMenu"), QStringLiteral("Цвет фона")),
           QStringLiteral("MN_TextColor"), QStringLiteral("Выбрать...")),
       [this] { MN_TextColorClick(); });
    on(add(text, QStringLiteral("MN_Font"), QStringLiteral("Шрифт...")), [this] { MN_FontClick(); });
    // The action is passed as the sender, so flipSwitch returns its freshly flipped check as the
    // new value.
    QAction *transparent = add(text, QStringLiteral("MN_TextTransparent"), QStringLiteral("Прозрачный"), 0, true);
    on(transparent, [this, transparent] { MN_TextTransparentClick(transparent); });
    QAction *autoSize = add(text, QStringLiteral("MN_TextAutoSize"), QStringLiteral("Авторазмер"), 0, true);
    on(autoSize, [this, autoSize] { MN_TextAutoSizeClick(autoSize); });
    on(add(text, QStringLiteral("MN_TextWordWrap"), QStringLiteral("Перенос слов"), 0, true),
       [this] { MN_TextWordWrapClick(); });
    // The separator goes before tag 4, between the horizontal and the vertical choices.
    QMenu *align = submenu(text, QStringLiteral("MN_TextAlign"), QStringLiteral("Выравнивание"));
    const struct
    {
        const char *name, *caption;
        int tag;
    } alignItems[6] = {{"MN_TextToLeft", "Влево", 1},       {"MN_TextToCenter", "По центру", 2},
                       {"MN_TextToRight", "Вправо", 3},     {"MN_TextToTop", "Вверх", 4},
                       {"MN_TextToMiddle", "По центру", 5}, {"MN_TextToBottom", "Вниз", 6}};
    for (const auto &t : alignItems) {
        if (t.tag == 4)
            align->addSeparator();
        QAction *a = add(align, QString::fromLatin1(t.name), QString::fromUtf8(t.caption), t.tag, true);
        on(a, [this, a] { MN_TextToLeftClick(a); });
    }
    connect(align, &QMenu::aboutToShow, this, [this] { MN_TextAlignClick(); });
    on(add(text, QStringLiteral("MN_TextActive"), QStringLiteral("Цвет по аварии"), 0, true),
       [this] { MN_TextActiveClick(); });
    // Opening the "Текст" menu recomputes the autosize, transparent, wrap and alarm-colour checks
    // from the selection.
    connect(text, &QMenu::aboutToShow, this, [this] { MN_TextClick(); });

    // "Рисунок".
    QMenu *image = MN_Image->menu();
    QMenu *file = submenu(image, QStringLiteral("MN_ImageFile"), QStringLiteral("Файл"));
    // The file name entry has no handler; MN_ImageClick sets its caption to the last selected file
    // picture's name.
    add(file, QStringLiteral("MN_ImageFileName"), QStringLiteral("Unknown"));
    on(add(file, QStringLiteral("MN_ImageFileSet"), QStringLiteral("Выбрать...")), [this] { MN_ImageFileSetClick(); });
    QAction *imgAuto = add(image, QStringLiteral("MN_ImageAutoSize"), QStringLiteral("Авторазмер"), 0, true);
    on(imgAuto, [this, imgAuto] { MN_ImageAutoSizeClick(imgAuto); });
    QAction *imgTransparent = add(image, QStringLiteral("MN_ImageTransparent"), QStringLiteral("Прозрачный"), 0, true);
    on(imgTransparent, [this, imgTransparent] { MN_ImageTransparentClick(imgTransparent); });
    QAction *imgStretch = add(image, QStringLiteral("MN_ImageStretch"), QStringLiteral("Растянуть"), 0, true);
    on(imgStretch, [this, imgStretch] { MN_ImageStretchClick(imgStretch); });
    connect(image, &QMenu::aboutToShow, this, [this] { MN_ImageClick(); });

    // "Линия".
    QMenu *line = MN_Line->menu();
    on(add(line, QStringLiteral("MN_LineColor"), QStringLiteral("Цвет...")), [this] { MN_LineColorClick(); });
    submenu(line, QStringLiteral("MN_LineWidth"), QStringLiteral("Толщина"));

    // "Фигура".
    QMenu *shape = MN_Shape->menu();
    QMenu *back = submenu(shape, QStringLiteral("MN_ShapeBack"), QStringLiteral("Фон"));
    on(add(back, QStringLiteral("MN_ShapeBackColor"), QStringLiteral("Цвет...")), [this] { MN_ShapeBackColorClick(); });
    QMenu *backStyle = submenu(back, QStringLiteral("MN_ShapeBackStyle"), QStringLiteral("Стиль"));
    // Same order as brushNames, so the index is again the BkStyle code.
    const char *backNames[8] = {"MN_ShapeBackSolid",    "MN_ShapeBackClear",     "MN_ShapeBackHorizontal",
                                "MN_ShapeBackVertical", "MN_ShapeBackFDiagonal", "MN_ShapeBackBDiagonal",
                                "MN_ShapeBackCross",    "MN_ShapeBackDiagCross"};
    const char *backCaptions[8] = {
        "Сплошной",           "Прозрачный",         "Горизонтальная ",         "Вертикальная ",
        "Левая диагональ \\", "Правая диагональ /", "Клетка горизонтальная +", "Клетка диагональная X"};
    for (int i = 0; i < 8; ++i) {
        QAction *a = add(backStyle, QString::fromLatin1(backNames[i]), QString::fromUtf8(backCaptions[i]), i, true);
        on(a, [this, a] { MN_ShapeBackSolidClick(a); });
    }
    connect(backStyle, &QMenu::aboutToShow, this, [this] { MN_ShapeBackStyleClick(); });
    QMenu *pen = submenu(shape, QStringLiteral("MN_ShapeLine"), QStringLiteral("Линия"));
    on(add(pen, QStringLiteral("MN_ShapeLineColor"), QStringLiteral("Цвет...")), [this] { MN_ShapeLineColorClick(); });
    QMenu *penWidth = submenu(pen, QStringLiteral("MN_ShapePenWidth"), QStringLiteral("Толщина"));
    // The width entries' tags 1–5 are PnWidth values. Their checks are set on opening by
    // MN_ShapePenWidthClick.
    for (int i = 1; i <= 5; ++i) {
        QAction *a = add(penWidth, QStringLiteral("MN_ShapePenWidth%1").arg(i), QString::number(i), i, true);
        on(a, [this, a] { MN_ShapePenWidth1Click(a); });
    }
    connect(penWidth, &QMenu::aboutToShow, this, [this] { MN_ShapePenWidthClick(); });
    QMenu *penStyle = submenu(pen, QStringLiteral("MN_ShapePenStyle"), QStringLiteral("Стиль"));
    for (const auto &[n, c, st] :
         {std::tuple{"MN_ShapePenSolid", "Сплошной", 0}, std::tuple{"MN_ShapePenDot", "Штрих", 2},
          std::tuple{"MN_ShapePenDashDot", "Штрих-пунктирный", 3}}) {
        QAction *a = add(penStyle, QString::fromLatin1(n), QString::fromUtf8(c), st, true);
        on(a, [this, a] { MN_ShapePenSolidClick(a); });
    }
    connect(penStyle, &QMenu::aboutToShow, this, [this] { MN_ShapePenStyleClick(); });
    // The bevel submenu's opener, N3DClick, marks "Включить" and one width from the selected
    // rectangles and squares.
    QMenu *bevel = submenu(shape, QStringLiteral("N3D"), QStringLiteral("3D"));
    on(add(bevel, QStringLiteral("Shape3dOn"), QStringLiteral("Включить"), 0, true), [this] { Shape3dOnClick(); });
    QMenu *bevelWidth = submenu(bevel, QStringLiteral("Shape3dWidth"), QStringLiteral("Толщина"));
    for (int i = 1; i <= 5; ++i) {
        QAction *a = add(bevelWidth, QStringLiteral("Shape3d_%1").arg(i), QString::number(i), i, true);
        on(a, [this, a] { Shape3d_1Click(a); });
    }
    connect(bevel, &QMenu::aboutToShow, this, [this] { N3DClick(); });

    // "Выровнять", "Положение", "Курсур", "Клиентская область".
    QMenu *alignObjects = MN_Align->menu();
    // All six entries share MN_AlignToLeftClick, which chooses the edge or size by the sender's
    // object name.
    for (const auto &[n, c] : {std::pair{"MN_AlignToLeft", "Влево"}, std::pair{"MN_AlignToRight", "Вправо"},
                               std::pair{"MN_AlignToTop", "Вверх"}, std::pair{"MN_AlignToBottom", "Вниз"},
                               std::pair{"MN_AlignToWidth", "По ширине"}, std::pair{"MN_AlignToHeight", "По высоте"}}) {
        QAction *a = add(alignObjects, QString::fromLatin1(n), QString::fromUtf8(c));
        on(a, [this, a] { MN_AlignToLeftClick(a); });
    }
    QMenu *position = MN_Position->menu();
    // The position entries carry only text, filled with the first selected object's shown geometry
    // each time the menu opens.
    for (const char *n : {"MN_PositionX", "MN_PositionY", "MN_PositionW", "MN_PositionH"})
        add(position, QString::fromLatin1(n), QString());
    connect(position, &QMenu::aboutToShow, this, [this] { MN_PositionClick(); });
    QMenu *cursor = MN_Cursor->menu();
    QAction *plain = add(cursor, QStringLiteral("MN_CursorDefault"), QStringLiteral("Обычный"), 0, true);
    // Tag -21 is the cursor code. MN_CursorDefaultClick stores -21 for this entry, and applyLook
    // turns that code into the pointing-hand cursor.
    QAction *hand = add(cursor, QStringLiteral("MN_CursorHandPoint"), QStringLiteral("Рука"), -21, true);
    on(plain, [this, plain] { MN_CursorDefaultClick(plain); });
    on(hand, [this, hand] { MN_CursorDefaultClick(hand); });
    connect(cursor, &QMenu::aboutToShow, this, [this] { MN_CursorClick(); });
    QMenu *wh = MN_WH->menu();
    // The width and height submenus' captions show the current client range, set on opening by
    // MN_WHClick.
    on(add(submenu(wh, QStringLiteral("MN_ClientW"), QStringLiteral("Ширина")), QStringLiteral("MN_ClientWChange"),
           QStringLiteral("Изменить...")),
       [this] { MN_ClientWChangeClick(); });
    on(add(submenu(wh, QStringLiteral("MN_ClientH"), QStringLiteral("Высота")), QStringLiteral("MN_ClientHChange"),
           QStringLiteral("Изменить...")),
       [this] { MN_ClientHChangeClick(); });
    on(add(wh, QStringLiteral("N28"), QStringLiteral("Цвет...")), [this] { N28Click(); });
    connect(wh, &QMenu::aboutToShow, this, [this] { MN_WHClick(); });
}

void TSttnBuilderFrm::UpdateToolBar()
{
    // Clears the drawing-tool buttons first, so no placing tool stays active while properties are
    // shown for a selection.
    ResetCursors();
    for (QToolButton *b : {TBtn_Rect, TBtn_MultiLine, TBtn_VertLine, TBtn_HorizLine, TBtn_ResEquip, TBtn_ResPrimitive,
                           TBtn_ResAntenna, TBtn_BmpLoad, TBtn_Label, TBtn_StaticText})
        if (b)
            b->setChecked(false);
    // With no selection, or before the property bar exists, the property marks stay as they were.
    if (!SelectedListPT || SelectedListPT->empty() || !TBtn_TextBold)
        return;
    // T counts texts, P pictures and S shapes. Each mark below is judged by editMarked against the
    // size of its own group.
    int T = 0, P = 0, S = 0;
    int bold = 0, italic = 0, underline = 0, autoSize = 0, transparent = 0;
    int align[3] = {0, 0, 0}, layout[3] = {0, 0, 0};
    int pTransparent = 0, pAuto = 0, pStretch = 0;
    int brush[8] = {}, penStyle[3] = {}, penWidth[5] = {};
    forSelected(EditAny, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &) {
        const ControlProps &p = o.props;
        if (isTextKind(o.Type)) {
            ++T;
            bold += (p.TxStyle & 1) ? 1 : 0;
            italic += (p.TxStyle & 2) ? 1 : 0;
            underline += (p.TxStyle & 4) ? 1 : 0;
            autoSize += p.Autosize ? 1 : 0;
            // Alignment 1 counts as right (slot 1), 2 as centre (slot 2), and anything else as
            // left (slot 0). This matches what MN_TextToLeftClick stores.
            align[p.Alignment == 1 ? 1 : (p.Alignment == 2 ? 2 : 0)]++;
            if (o.Type == KindLabel) {
                transparent += p.Transparent ? 1 : 0;
                // Transparency and layout are counted only for labels, but they are judged against
                // T, the number of all texts.
                layout[std::clamp(p.Layout, 0, 2)]++;
            }
        } else if (isImageKind(o.Type)) {
            ++P;
            pTransparent += p.Transparent ? 1 : 0;
            pAuto += p.Autosize ? 1 : 0;
            pStretch += p.Stretch ? 1 : 0;
        } else if (o.Type >= KindRect && o.Type <= KindEllipse) {
            ++S;
            // An out-of-range brush code counts as solid.
            brush[p.BkStyle >= 0 && p.BkStyle < 8 ? p.BkStyle : 0]++;
            penStyle[p.PnStyle == 2 ? 1 : (p.PnStyle == 3 ? 2 : 0)]++;
            // Widths outside 1..4 fall into the last slot, the "5" entry. For example, PnWidth 7
            // counts in slot 4.
            penWidth[p.PnWidth >= 1 && p.PnWidth <= 4 ? p.PnWidth - 1 : 4]++;
        }
    });
    // Checks the named menu entry and returns the same value, so the matching tool button is set
    // from one decision.
    const auto mark = [this](const char *name, bool on) {
        if (QAction *a = item(QString::fromLatin1(name)))
            a->setChecked(on);
        return on;
    };
    editToggle(TBtn_TextBold, mark("MN_TextBold", editMarked(bold, T)));
    editToggle(TBtn_TextItalic, mark("MN_TextItalic", editMarked(italic, T)));
    editToggle(TBtn_TextUnderline, mark("MN_TextUnderline", editMarked(underline, T)));
    editToggle(TBtn_TextAutoSize, mark("MN_TextAutoSize", editMarked(autoSize, T)));
    editToggle(TBtn_TextTransparent, mark("MN_TextTransparent", editMarked(transparent, T)));
    // Several alignments can be marked at once. For example, with one left and one centred text, T
    // / 2 = 1 and both counts are 1. The face below then takes centre before right before left.
    const bool left = mark("MN_TextToLeft", editMarked(align[0], T));
    const bool right = mark("MN_TextToRight", editMarked(align[1], T));
    const bool centre = mark("MN_TextToCenter", editMarked(align[2], T));
    const bool top = mark("MN_TextToTop", editMarked(layout[0], T));
    const bool middle = mark("MN_TextToMiddle", editMarked(layout[1], T));
    const bool bottom = mark("MN_TextToBottom", editMarked(layout[2], T));
    editToggle(TBtn_BmpTransparent, mark("MN_ImageTransparent", editMarked(pTransparent, P)));
    editToggle(TBtn_BmpAutoSize, mark("MN_ImageAutoSize", editMarked(pAuto, P)));
    editToggle(TBtn_BmpStretch, mark("MN_ImageStretch", editMarked(pStretch, P)));
    const char *backNames[8] = {"MN_ShapeBackSolid",    "MN_ShapeBackClear",     "MN_ShapeBackHorizontal",
                                "MN_ShapeBackVertical", "MN_ShapeBackFDiagonal", "MN_ShapeBackBDiagonal",
                                "MN_ShapeBackCross",    "MN_ShapeBackDiagCross"};
    bool brushMarks[8];
    for (int i = 0; i < 8; ++i)
        brushMarks[i] = mark(backNames[i], editMarked(brush[i], S));
    const bool dot = mark("MN_ShapePenDot", editMarked(penStyle[1], S));
    const bool dashDot = mark("MN_ShapePenDashDot", editMarked(penStyle[2], S));
    mark("MN_ShapePenSolid", editMarked(penStyle[0], S));
    bool widthMarks[5];
    for (int i = 0; i < 5; ++i)
        widthMarks[i] =
            mark(QStringLiteral("MN_ShapePenWidth%1").arg(i + 1).toLatin1().constData(), editMarked(penWidth[i], S));

    // When no alignment is marked, the face keeps its previous entry. The same holds for layout.
    if (centre)
        builderSetButtonEntry(TBtn_TextAlign, item(QStringLiteral("Tool_TxtAlignCenter")));
    else if (right)
        builderSetButtonEntry(TBtn_TextAlign, item(QStringLiteral("Tool_TxtAlignRight")));
    else if (left)
        builderSetButtonEntry(TBtn_TextAlign, item(QStringLiteral("Tool_TxtAlignLeft")));
    if (bottom)
        builderSetButtonEntry(TBtn_TextLayout, item(QStringLiteral("Tool_TxtLayoutBottom")));
    else if (middle)
        builderSetButtonEntry(TBtn_TextLayout, item(QStringLiteral("Tool_TxtLayoutCenter")));
    else if (top)
        builderSetButtonEntry(TBtn_TextLayout, item(QStringLiteral("Tool_TxtLayoutTop")));
    // Brush: clear, backward diagonal, cross, diagonal cross, forward diagonal, horizontal, vertical.
    const struct
    {
        int style;
        const char *entry;
    } brushOrder[7] = {{1, "MN_ShapeBrClear"}, {5, "MN_ShapeBrDiagB"}, {6, "MN_ShapeBrCross"}, {7, "MN_ShapeBrCrossD"},
                       {4, "MN_ShapeBrDiagF"}, {2, "MN_ShapeBrHorz"},  {3, "MN_ShapeBrVert"}};
    // The first marked style in brushOrder becomes the face, and solid is used when none is
    // marked. A mixed selection therefore shows the first listed non-solid style among the marked
    // ones.
    QString brushEntry = QStringLiteral("MN_ShapeBrSolid");
    for (const auto &b : brushOrder)
        if (brushMarks[b.style]) {
            brushEntry = QString::fromLatin1(b.entry);
            break;
        }
    builderSetButtonEntry(TBtn_ShpBrStyle, item(brushEntry));
    // Dot wins over dash-dot, and solid is used when neither is marked.
    builderSetButtonEntry(TBtn_ShpPenStyle, item(dot ? QStringLiteral("Tool_ShapePenDot")
                                                     : (dashDot ? QStringLiteral("Tool_ShapePenDashDot")
                                                                : QStringLiteral("Tool_ShapePenSolid"))));
    // The face shows the smallest marked width from 2 to 5. Width 1 is the fallback, so its own
    // mark is not consulted.
    int width = 1;
    for (int i = 1; i < 5; ++i)
        if (widthMarks[i]) {
            width = i + 1;
            break;
        }
    builderSetButtonEntry(TBtn_ShpPenWidth, item(QStringLiteral("Tool_ShapePenWidth%1").arg(width)));
}

// Brings an object's control in line with its recorded properties and cursor code, then flags the
// diagram as changed. Texts go through textLook, shapes through shapeLook, and any other
// TDiagramLabel is treated as a picture.
void TSttnBuilderFrm::applyLook(EQUIP_CONTROL &o)
{
    auto *c = qobject_cast<QWidget *>(o.ObjControl.data());
    if (!c)
        return;
    const ControlProps &p = o.props;
    if (isTextKind(o.Type)) {
        auto *label = qobject_cast<TDiagramLabel *>(c);
        // A text whose control is not a TDiagramLabel returns here, before its cursor is set and
        // before flChanged is raised.
        if (!label)
            return;
        textLook(label, p, o.Type);
        // adjustSize runs after textLook so the new font, style and name decide the autosized box.
        if (p.Autosize)
            label->adjustSize();
    } else if (auto *shape = dynamic_cast<TMyShape *>(c)) {
        shapeLook(shape, p, o.Type);
        shape->update();
    } else if (auto *image = qobject_cast<TDiagramLabel *>(c)) {
        // A fitted diagram draws every picture stretched to its box, as the fit does.
        image->setScaledContents(p.Stretch || m_shownScale != 1.0);
        setObjectFilled(image, !p.Transparent);
        // An autosized, unstretched picture takes its pixmap's size, scaled to the shown zoom.
        // With no pixmap the box is left as it is.
        if (p.Autosize && !p.Stretch && !image->pixmap().isNull())
            image->resize(shownPictureSize(image->pixmap()));
    }
    // Only code -21 gives the hand cursor; every other value clears the control's own cursor.
    if (o.Cursor == -21)
        c->setCursor(Qt::PointingHandCursor);
    else
        c->unsetCursor();
    flChanged = true;
}

void TSttnBuilderFrm::setPictureFile(EQUIP_CONTROL &o, const QString &extImg)
{
    // ExtImg is set before loadPicture, which is handed the object itself.
    o.ExtImg = extImg;
    bool ok = false;
    const QPixmap pm = loadPicture(o, &ok);
    if (auto *image = qobject_cast<TDiagramLabel *>(o.ObjControl.data())) {
        // A failed load shows Img_Unknown, but ExtImg keeps the chosen name.
        image->setPixmap(ok ? pm : Img_Unknown);
        if (o.props.Autosize && !o.props.Stretch && ok)
            image->resize(shownPictureSize(pm));
    }
    // Called after the resize so the self-size flags reflect the object's autosize and stretch
    // settings.
    selfSizeEdited(o);
    flChanged = true;
}

QSize TSttnBuilderFrm::shownPictureSize(const QPixmap &pm) const
{
    // Example: a 100×40 pixmap at scale 0.5 gives 50×20. A 1×1 pixmap at 0.3 rounds to 0 and is
    // held at 1×1.
    if (m_shownScale == 1.0)
        return pm.size();
    return QSize(std::max(1, qRound(pm.width() * m_shownScale)), std::max(1, qRound(pm.height() * m_shownScale)));
}

// Texts size themselves when autosized. Pictures do so only when autosized and not stretched.
// Other kinds never size themselves.
bool TSttnBuilderFrm::sizesItself(const EQUIP_CONTROL &o)
{
    if (isTextKind(o.Type))
        return o.props.Autosize;
    return isImageKind(o.Type) && o.props.Autosize && !o.props.Stretch;
}

// Sets EditedSelfSize while the object sizes itself. When it stops and the flag was set, the flag
// is replaced by EditedW and EditedH. Example: Edited = EditedSelfSize becomes EditedW | EditedH.
// Objects that never sized themselves keep their flags.
void TSttnBuilderFrm::selfSizeEdited(EQUIP_CONTROL &o)
{
    if (sizesItself(o))
        o.Edited |= EditedSelfSize;
    else if (o.Edited & EditedSelfSize)
        o.Edited = uint8_t((o.Edited & ~EditedSelfSize) | EditedW | EditedH);
}

// ---- Colours.

void TSttnBuilderFrm::colourOperation(int cls, uint32_t ControlProps::*preset, bool line)
{
    // The dialog is preset from the first matching object's field. Nothing happens when no object
    // of the class is selected or no dialog has been provided.
    EQUIP_CONTROL *first = firstSelected(cls);
    if (!first || !ColorDialog)
        return;
    uint32_t chosen = first->props.*preset;
    // A cancelled dialog leaves every object untouched.
    if (!ColorDialog(chosen))
        return;
    forSelected(cls, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &) {
        o.props.*preset = chosen;
        // For lines the chosen colour also goes to both PnClr and BkClr, so the line's pen and
        // fill agree whichever field was asked for.
        if (line) {
            o.props.PnClr = chosen;
            o.props.BkClr = chosen;
        }
        applyLook(o);
    });
}

void TSttnBuilderFrm::MN_ShapeBackColorClick()
{
    colourOperation(EditShape, &ControlProps::BkClr, false);
}

void TSttnBuilderFrm::MN_ShapeLineColorClick()
{
    colourOperation(EditShape, &ControlProps::PnClr, false);
}

void TSttnBuilderFrm::MN_LineColorClick()
{
    // Lines are edited through BkClr with line = true, so their pen colour follows.
    colourOperation(EditLine, &ControlProps::BkClr, true);
}

void TSttnBuilderFrm::MN_TextFColorClick()
{
    colourOperation(EditText, &ControlProps::TxClr, false);
}

void TSttnBuilderFrm::MN_TextColorClick()
{
    colourOperation(EditText, &ControlProps::BkClr, false);
}

// ---- Styles and widths.

void TSttnBuilderFrm::MN_ShapeBackSolidClick(QAction *sender)
{
    // The entry's code is used only for a tool bar popup entry or a "MN_ShapeBack…" menu entry;
    // any other sender applies solid (0). The face click passes builderButtonEntry's action, whose
    // parent is Shape_PopupBrStyle.
    const int32_t style = sender && (sender->parent() == Shape_PopupBrStyle ||
                                     sender->objectName().startsWith(QLatin1String("MN_ShapeBack")))
                              ? sender->data().toInt()
                              : 0;
    forSelected(EditShape, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &) {
        o.props.BkStyle = style;
        applyLook(o);
    });
}

void TSttnBuilderFrm::MN_ShapePenWidth1Click(QAction *sender)
{
    // A null sender applies nothing. The tag, 1–5, becomes PnWidth on every selected shape.
    if (!sender)
        return;
    const int32_t width = sender->data().toInt();
    forSelected(EditShape, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &) {
        o.props.PnWidth = width;
        applyLook(o);
    });
}

void TSttnBuilderFrm::MN_ShapePenSolidClick(QAction *sender)
{
    const int32_t style = sender ? sender->data().toInt() : 0;
    forSelected(EditShape, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &) {
        // Codes other than 2 and 3 are stored as 0 (solid).
        o.props.PnStyle = style == 2 || style == 3 ? style : 0;
        applyLook(o);
    });
}

// ---- Texts.

bool TSttnBuilderFrm::flipSwitch(QObject *sender)
{
    // For a tool button the new state is the opposite of Tag, which holds the state before the
    // click. editToggle then writes both Tag and the check, overriding the button's own
    // auto-toggle.
    if (auto *b = qobject_cast<QToolButton *>(sender)) {
        const bool on = b->property("Tag").toInt() == 0;
        editToggle(b, on);
        return on;
    }
    if (auto *a = qobject_cast<QAction *>(sender)) {
        // A checkable item has flipped itself when it was triggered.
        return a->isChecked();
    }
    // Any other sender, including null, turns the switch off.
    return false;
}

void TSttnBuilderFrm::MN_TextSimpleClick(QObject *sender)
{
    int32_t style = 0;
    // A tool button is flipped first, and then the style is rebuilt from all three buttons' Tags
    // (bold 1, italic 2, underline 4). Example: bold and underline on gives 5.
    if (auto *b = qobject_cast<QToolButton *>(sender)) {
        flipSwitch(b);
        style = (TBtn_TextBold->property("Tag").toInt() ? 1 : 0) | (TBtn_TextItalic->property("Tag").toInt() ? 2 : 0) |
                (TBtn_TextUnderline->property("Tag").toInt() ? 4 : 0);
    } else {
        // From the menu, the style is rebuilt from the three entries' checks. The triggered entry
        // has already flipped its own check.
        style = (item(QStringLiteral("MN_TextBold"))->isChecked() ? 1 : 0) |
                (item(QStringLiteral("MN_TextItalic"))->isChecked() ? 2 : 0) |
                (item(QStringLiteral("MN_TextUnderline"))->isChecked() ? 4 : 0);
    }
    // Every selected text gets the same whole style, replacing its earlier bits. The handles are
    // placed again because an autosized text may change size.
    forSelected(EditText, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &s) {
        o.props.TxStyle = style;
        applyLook(o);
        selfSizeEdited(o);
        PlaceHandles(&s);
    });
}

void TSttnBuilderFrm::MN_TextTransparentClick(QObject *sender)
{
    const bool on = flipSwitch(sender);
    // Transparency is written only to labels. Other text kinds are skipped by the EditLabel
    // filter.
    forSelected(EditLabel, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &) {
        o.props.Transparent = on;
        applyLook(o);
    });
}

void TSttnBuilderFrm::MN_TextAutoSizeClick(QObject *sender)
{
    const bool on = flipSwitch(sender);
    forSelected(EditText, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &s) {
        o.props.Autosize = on;
        applyLook(o);
        selfSizeEdited(o);
        PlaceHandles(&s);
    });
}

void TSttnBuilderFrm::MN_TextToLeftClick(QAction *sender)
{
    if (!sender)
        return;
    // Tags outside 1–6 are ignored. Tags 1–3 set Alignment on all texts, as 1→0 left, 2→2 centre
    // and 3→1 right. Tags 4–6 set Layout 0–2 on labels only.
    const int tag = sender->data().toInt();
    if (tag < 1 || tag > 6)
        return;
    forSelected(tag <= 3 ? EditText : EditLabel, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &s) {
        if (tag <= 3)
            o.props.Alignment = tag == 1 ? 0 : (tag == 2 ? 2 : 1);
        else
            o.props.Layout = tag - 4;
        applyLook(o);
        selfSizeEdited(o);
        PlaceHandles(&s);
    });
}

void TSttnBuilderFrm::setSelectedTexts(const QString &text)
{
    // The control is repainted straight away after the name change, before the handles are placed
    // around it.
    forSelected(EditText, [&](EQUIP_CONTROL &o, QWidget *c, SELECTED_CONTROL &s) {
        o.props.TxName = text;
        applyLook(o);
        selfSizeEdited(o);
        c->repaint();
        PlaceHandles(&s);
    });
}

void TSttnBuilderFrm::MN_TextCaptionClick()
{
    // The caption holds the first selected text's name, set when the submenu opened, so this
    // copies that name into every selected text.
    setSelectedTexts(item(QStringLiteral("MN_TextCaption"))->text());
}

void TSttnBuilderFrm::N81Click()
{
    // The dialog is offered only when at least one text is selected and an input box has been
    // provided.
    if (!firstSelected(EditText) || !InputBox)
        return;
    QString text = item(QStringLiteral("MN_TextCaption"))->text();
    // Cancelled, nothing changes (the first text must not be written into every other one).
    if (!InputBox(QStringLiteral("Введите новое значение"), QStringLiteral("Наименование"), text))
        return;
    setSelectedTexts(text);
}

void TSttnBuilderFrm::MN_FontClick()
{
    // The style entries are cleared before the dialog, and the next opening of the style submenu
    // marks them again from the selection.
    for (const char *n : {"MN_TextSimple", "MN_TextBold", "MN_TextItalic", "MN_TextUnderline"})
        item(QString::fromLatin1(n))->setChecked(false);
    EQUIP_CONTROL *first = firstSelected(EditText);
    if (!first || !FontDialog)
        return;
    // The dialog is preset with the first text control's shown font. firstSelected only returns
    // objects whose control is a QWidget.
    QFont font = qobject_cast<QWidget *>(first->ObjControl.data())->font();
    if (!FontDialog(font))
        return;
    forSelected(EditText, [&](EQUIP_CONTROL &o, QWidget *c, SELECTED_CONTROL &s) {
        o.props.FnName = font.family();
        // The size chosen is the shown one; the diagram keeps it at its natural size.
        if (font.pointSizeF() > 0)
            o.props.FnSize = std::max(1, qRound(font.pointSizeF() / m_shownScale));
        // The font's bold, italic and underline replace the style bits; other bits of TxStyle are
        // not kept.
        o.props.TxStyle = (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0);
        applyLook(o);
        selfSizeEdited(o);
        c->repaint();
        PlaceHandles(&s);
    });
}

void TSttnBuilderFrm::MN_TextWordWrapClick()
{
    // The item's mark shows the state as the submenu opened; a triggered checkable item has flipped.
    const bool wrap = item(QStringLiteral("MN_TextWordWrap"))->isChecked();
    // Word wrap is written to labels only.
    forSelected(EditLabel, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &s) {
        o.props.WordWrap = wrap;
        applyLook(o);
        selfSizeEdited(o);
        PlaceHandles(&s);
    });
}

void TSttnBuilderFrm::MN_TextActiveClick()
{
    const bool active = item(QStringLiteral("MN_TextActive"))->isChecked();
    forSelected(EditLabel, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &) {
        // Only the alarm-colour flag changes, so no look is reapplied; the diagram is just marked
        // changed.
        o.Active = active ? 1 : 0;
        flChanged = true;
    });
}

// ---- Pictures.

void TSttnBuilderFrm::pictureSwitch(QObject *sender, bool ControlProps::*field, bool sizing)
{
    // Shared by the three picture switches. Autosize and stretch change whether the picture sizes
    // itself, so only they update the size flags and the handles.
    const bool on = flipSwitch(sender);
    forSelected(EditPicture, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &s) {
        o.props.*field = on;
        applyLook(o);
        if (sizing) {
            selfSizeEdited(o);
            PlaceHandles(&s);
        }
    });
}

void TSttnBuilderFrm::MN_ImageAutoSizeClick(QObject *sender)
{
    pictureSwitch(sender, &ControlProps::Autosize, true);
}

void TSttnBuilderFrm::MN_ImageTransparentClick(QObject *sender)
{
    pictureSwitch(sender, &ControlProps::Transparent, false);
}

void TSttnBuilderFrm::MN_ImageStretchClick(QObject *sender)
{
    pictureSwitch(sender, &ControlProps::Stretch, true);
}

void TSttnBuilderFrm::MN_ImageFileSetClick()
{
    if (!OpenPictureDialog || !m_state)
        return;
    const QString shown = item(QStringLiteral("MN_ImageFileName"))->text();
    // The dialog opens in the folder of the currently shown picture, resolved against the work
    // folder with backslashes turned into slashes.
    const QString folder =
        QFileInfo(QDir(m_state->workFolder).filePath(QString(shown).replace(QLatin1Char('\\'), QLatin1Char('/'))))
            .absolutePath();
    const QString chosen = OpenPictureDialog(QStringLiteral("Выберите файл изображения объекта"), folder);
    if (chosen.isEmpty() || !QFileInfo::exists(chosen))
        return;
    // Only file pictures take a new file. Each one gets its own copy, because
    // copyPictureIntoEquipment runs once per object, and an empty name from it leaves that object
    // unchanged.
    forSelected(EditPicture, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &s) {
        if (o.Type != KindFileImage)
            return;
        // A new free name: the old picture may be another diagram's too, so it is never replaced.
        const QString name = copyPictureIntoEquipment(chosen, false);
        if (name.isEmpty())
            return;
        setPictureFile(o, name);
        PlaceHandles(&s);
    });
}

// ---- Cursor, alignment of several objects.

void TSttnBuilderFrm::MN_CursorDefaultClick(QAction *sender)
{
    // Only the hand entry gives -21; any other sender, including null, resets to the default
    // cursor 0.
    const int32_t cursor = sender && sender->objectName() == QLatin1String("MN_CursorHandPoint") ? -21 : 0;
    forSelected(EditAny, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &) {
        o.Cursor = cursor;
        applyLook(o);
    });
}

void TSttnBuilderFrm::MN_AlignToLeftClick(QAction *sender)
{
    if (!sender)
        return;
    const QString n = sender->objectName();
    // A name matching none of the first five entries aligns heights.
    enum { Left, Right, Top, Bottom, Width, Height } what = Height;
    if (n == QLatin1String("MN_AlignToLeft"))
        what = Left;
    else if (n == QLatin1String("MN_AlignToRight"))
        what = Right;
    else if (n == QLatin1String("MN_AlignToTop"))
        what = Top;
    else if (n == QLatin1String("MN_AlignToBottom"))
        what = Bottom;
    else if (n == QLatin1String("MN_AlignToWidth"))
        what = Width;
    // Left and top align to the smallest edge. Right, bottom, width and height align to the
    // largest.
    const bool smaller = what == Left || what == Top;
    const auto edge = [what](const QRect &g) {
        switch (what) {
        case Left:
            return g.x();
        case Right:
            return g.x() + g.width();
        case Top:
            return g.y();
        case Bottom:
            return g.y() + g.height();
        case Width:
            return g.width();
        default:
            return g.height();
        }
    };
    // The reference is taken from the stored bounds, so that the aligned edges are stored equal
    // however the diagram is shown; the shown objects line up on the reference object's shown edge.
    bool any = false;
    int ref = 0;
    int refShown = 0;
    forSelected(EditAny, [&](EQUIP_CONTROL &o, QWidget *c, SELECTED_CONTROL &) {
        const int v = edge(storedBounds(o));
        // The strict comparison keeps the earliest selected object on a tie. refShown is read from
        // that same object's control, so both references come from one object.
        if (!any || (smaller ? v < ref : v > ref)) {
            ref = v;
            refShown = edge(c->geometry());
        }
        any = true;
    });
    if (!any)
        return;
    // Puts the rectangle's aligned edge (or size) at `at`.
    const auto align = [what](QRect &r, int at) {
        switch (what) {
        case Left:
            r.moveLeft(at);
            break;
        case Right:
            r.moveLeft(at - r.width());
            break;
        case Top:
            r.moveTop(at);
            break;
        case Bottom:
            r.moveTop(at - r.height());
            break;
        case Width:
            r.setWidth(at);
            break;
        default:
            r.setHeight(at);
            break;
        }
    };
    // Each object is aligned twice: its stored bounds to ref, and its control's geometry to
    // refShown.
    forSelected(EditAny, [&](EQUIP_CONTROL &o, QWidget *c, SELECTED_CONTROL &s) {
        QRect stored = storedBounds(o);
        QRect g = c->geometry();
        align(stored, ref);
        align(g, refShown);
        // The object's bounds are stored as aligned: a later fit or save does not round them apart.
        o.props = withBounds(o.props, stored);
        // Every edited flag except EditedSelfSize is cleared, because the stored bounds now carry
        // the aligned position.
        o.Edited &= EditedSelfSize;
        c->setGeometry(g);
        flChanged = true;
        PlaceHandles(&s);
    });
}

// ---- Submenu openers: their marks follow the selection each time they open.

void TSttnBuilderFrm::MN_ShapeBackStyleClick()
{
    const char *backNames[8] = {"MN_ShapeBackSolid",    "MN_ShapeBackClear",     "MN_ShapeBackHorizontal",
                                "MN_ShapeBackVertical", "MN_ShapeBackFDiagonal", "MN_ShapeBackBDiagonal",
                                "MN_ShapeBackCross",    "MN_ShapeBackDiagCross"};
    const char *toolNames[8] = {"MN_ShapeBrSolid", "MN_ShapeBrClear", "MN_ShapeBrHorz",  "MN_ShapeBrVert",
                                "MN_ShapeBrDiagF", "MN_ShapeBrDiagB", "MN_ShapeBrCross", "MN_ShapeBrCrossD"};
    for (const char *n : backNames)
        item(QString::fromLatin1(n))->setChecked(false);
    // These openers read only the front of the selection. If that object is not a shape, every
    // entry stays unmarked.
    const SELECTED_CONTROL *s = SelectedListPT && !SelectedListPT->empty() ? &SelectedListPT->front() : nullptr;
    if (!s || !s->object || !s->object->ObjControl || !editInClass(s->object->Type, EditShape))
        return;
    // Codes outside 1..7 mark the solid entry. The tool bar face is moved to the same style.
    const int32_t style = s->object->props.BkStyle >= 1 && s->object->props.BkStyle <= 7 ? s->object->props.BkStyle : 0;
    item(QString::fromLatin1(backNames[style]))->setChecked(true);
    builderSetButtonEntry(TBtn_ShpBrStyle, item(QString::fromLatin1(toolNames[style])));
}

void TSttnBuilderFrm::MN_ShapePenWidthClick()
{
    for (int i = 1; i <= 5; ++i)
        item(QStringLiteral("MN_ShapePenWidth%1").arg(i))->setChecked(false);
    const SELECTED_CONTROL *s = SelectedListPT && !SelectedListPT->empty() ? &SelectedListPT->front() : nullptr;
    if (!s || !s->object || !s->object->ObjControl || !editInClass(s->object->Type, EditShape))
        return;
    const int32_t w = s->object->props.PnWidth;
    // Widths outside 1..4 mark the "5" entry, matching UpdateToolBar's last slot.
    item(QStringLiteral("MN_ShapePenWidth%1").arg(w >= 1 && w <= 4 ? w : 5))->setChecked(true);
}

void TSttnBuilderFrm::MN_ShapePenStyleClick()
{
    for (const char *n : {"MN_ShapePenSolid", "MN_ShapePenDot", "MN_ShapePenDashDot"})
        item(QString::fromLatin1(n))->setChecked(false);
    const SELECTED_CONTROL *s = SelectedListPT && !SelectedListPT->empty() ? &SelectedListPT->front() : nullptr;
    if (!s || !s->object || !s->object->ObjControl || !editInClass(s->object->Type, EditShape))
        return;
    const int32_t st = s->object->props.PnStyle;
    // Codes other than 2 and 3 mark solid.
    item(st == 2 ? QStringLiteral("MN_ShapePenDot")
                 : (st == 3 ? QStringLiteral("MN_ShapePenDashDot") : QStringLiteral("MN_ShapePenSolid")))
        ->setChecked(true);
}

void TSttnBuilderFrm::MN_CursorClick()
{
    item(QStringLiteral("MN_CursorDefault"))->setChecked(false);
    item(QStringLiteral("MN_CursorHandPoint"))->setChecked(false);
    // The cursor marks follow the first selected object of any kind. With nothing selected both
    // stay clear.
    if (EQUIP_CONTROL *o = firstSelected(EditAny))
        item(o->Cursor == -21 ? QStringLiteral("MN_CursorHandPoint") : QStringLiteral("MN_CursorDefault"))
            ->setChecked(true);
}

void TSttnBuilderFrm::MN_TextNameClick()
{
    // With no text selected, the caption keeps whatever it showed before.
    if (EQUIP_CONTROL *o = firstSelected(EditText))
        item(QStringLiteral("MN_TextCaption"))->setText(o->props.TxName);
}

void TSttnBuilderFrm::MN_PositionClick()
{
    EQUIP_CONTROL *o = firstSelected(EditAny);
    if (!o)
        return;
    // These are the shown geometry of the control, not the stored bounds, so they change with the
    // diagram's zoom.
    const QRect g = qobject_cast<QWidget *>(o->ObjControl.data())->geometry();
    item(QStringLiteral("MN_PositionX"))->setText(QStringLiteral("X: ") + QString::number(g.x()));
    item(QStringLiteral("MN_PositionY"))->setText(QStringLiteral("Y: ") + QString::number(g.y()));
    item(QStringLiteral("MN_PositionW"))->setText(QStringLiteral("W: ") + QString::number(g.width()));
    item(QStringLiteral("MN_PositionH"))->setText(QStringLiteral("H: ") + QString::number(g.height()));
}

void TSttnBuilderFrm::MN_TextStyleClick()
{
    int n = 0, bold = 0, italic = 0, underline = 0;
    forSelected(EditText, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &) {
        ++n;
        bold += (o.props.TxStyle & 1) ? 1 : 0;
        italic += (o.props.TxStyle & 2) ? 1 : 0;
        underline += (o.props.TxStyle & 4) ? 1 : 0;
    });
    // These marks require strictly more than half. Example: with 3 texts, half is 1, so 2 bold
    // marks bold. "Обычный" is marked only when each count is below half, which for 3 texts means
    // none at all.
    const int half = n / 2;
    item(QStringLiteral("MN_TextBold"))->setChecked(n > 0 && bold > half);
    item(QStringLiteral("MN_TextItalic"))->setChecked(n > 0 && italic > half);
    item(QStringLiteral("MN_TextUnderline"))->setChecked(n > 0 && underline > half);
    item(QStringLiteral("MN_TextSimple"))->setChecked(n > 0 && bold < half && italic < half && underline < half);
}

void TSttnBuilderFrm::MN_TextAlignClick()
{
    // n counts texts for alignment and m counts labels for layout, each judged as strictly more
    // than half of its own group. Example: with 4 texts, 2 left-aligned is not more than 2, so
    // left stays unmarked.
    int n = 0, m = 0, align[3] = {}, layout[3] = {};
    forSelected(EditText, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &) {
        ++n;
        align[o.props.Alignment == 1 ? 1 : (o.props.Alignment == 2 ? 2 : 0)]++;
        if (o.Type == KindLabel) {
            ++m;
            layout[std::clamp(o.props.Layout, 0, 2)]++;
        }
    });
    item(QStringLiteral("MN_TextToLeft"))->setChecked(n > 0 && align[0] > n / 2);
    item(QStringLiteral("MN_TextToRight"))->setChecked(n > 0 && align[1] > n / 2);
    item(QStringLiteral("MN_TextToCenter"))->setChecked(n > 0 && align[2] > n / 2);
    item(QStringLiteral("MN_TextToTop"))->setChecked(m > 0 && layout[0] > m / 2);
    item(QStringLiteral("MN_TextToMiddle"))->setChecked(m > 0 && layout[1] > m / 2);
    item(QStringLiteral("MN_TextToBottom"))->setChecked(m > 0 && layout[2] > m / 2);
}

void TSttnBuilderFrm::MN_TextClick()
{
    int n = 0, m = 0, a = 0, transparent = 0, wrap = 0, active = 0;
    forSelected(EditText, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &) {
        ++n;
        a += o.props.Autosize ? 1 : 0;
        if (o.Type == KindLabel) {
            ++m;
            transparent += o.props.Transparent ? 1 : 0;
            wrap += o.props.WordWrap ? 1 : 0;
            active += o.Active ? 1 : 0;
        }
    });
    // These marks need at least one and at least half, with the label switches measured against
    // the number of labels m. Example: with 3 labels, 1 transparent passes, because 3 / 2 = 1.
    item(QStringLiteral("MN_TextAutoSize"))->setChecked(a >= 1 && n >= 1 && a >= n / 2);
    item(QStringLiteral("MN_TextTransparent"))->setChecked(transparent >= 1 && transparent >= m / 2);
    item(QStringLiteral("MN_TextWordWrap"))->setChecked(wrap >= 1 && wrap >= m / 2);
    item(QStringLiteral("MN_TextActive"))->setChecked(active >= 1 && active >= m / 2);
}

void TSttnBuilderFrm::MN_ImageClick()
{
    int p = 0, autoSize = 0, transparent = 0, stretch = 0;
    EQUIP_CONTROL *lastFile = nullptr;
    forSelected(EditPicture, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &) {
        ++p;
        autoSize += o.props.Autosize ? 1 : 0;
        transparent += o.props.Transparent ? 1 : 0;
        stretch += o.props.Stretch ? 1 : 0;
        if (o.Type == KindFileImage)
            lastFile = &o;
    });
    // Picture switches are marked only when every selected picture has them on.
    item(QStringLiteral("MN_ImageAutoSize"))->setChecked(p >= 1 && autoSize == p);
    item(QStringLiteral("MN_ImageTransparent"))->setChecked(p >= 1 && transparent == p);
    item(QStringLiteral("MN_ImageStretch"))->setChecked(p >= 1 && stretch == p);
    // The file submenu is enabled only when the last selected file picture has a name, and it
    // shows that name.
    const bool file = lastFile && !lastFile->ExtImg.isEmpty();
    item(QStringLiteral("MN_ImageFile"))->setEnabled(file);
    if (file)
        item(QStringLiteral("MN_ImageFileName"))->setText(lastFile->ExtImg);
}

// ---- Client area.

void TSttnBuilderFrm::MN_WHClick()
{
    // The captions show the current client ranges, m_hRange as width and m_vRange as height.
    item(QStringLiteral("MN_ClientW"))->setText(QStringLiteral("Ширина: ") + QString::number(m_hRange));
    item(QStringLiteral("MN_ClientH"))->setText(QStringLiteral("Высота: ") + QString::number(m_vRange));
}

void TSttnBuilderFrm::askClientSize(bool width)
{
    if (!InputBox)
        return;
    const int32_t current = width ? m_hRange : m_vRange;
    // The user may try up to five times; after the fifth refusal the dialog ends without a change.
    // Cancelling the input box ends it at once.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QString text = QString::number(current);
        if (!InputBox(QStringLiteral("Введите новое значение"),
                      width ? QStringLiteral("Ширина клиентской области:")
                            : QStringLiteral("Высота клиентской области:"),
                      text))
            return;
        // Leading blanks are dropped, anything after the number is refused.
        while (!text.isEmpty() && text.front().isSpace())
            text.remove(0, 1);
        bool ok = false;
        int32_t value = text.toInt(&ok);
        // Examples: " 800" is accepted as 800, "800 " is refused, "abc" and "" fail toInt, and
        // "-5" is refused by the sign test below.
        ok = ok && !text.isEmpty() && !text.back().isSpace();
        if (ok && value >= 0) {
            // Entering the current value changes nothing and does not mark the diagram changed.
            if (value != current) {
                width ? setRanges(value, m_vRange) : setRanges(m_hRange, value);
                flChanged = true;
            }
            return;
        }
        MsgRequest r;
        r.text = QStringLiteral("Введено некорректное значение.\rВы хотите повторить ввод нового значения?");
        r.caption = QStringLiteral("Внимание");
        r.buttons = MB_YESNO;
        r.icon = MsgIcon::Warning;
        r.topMost = true;
        // Any answer other than Yes ends without a change.
        if (MessageBoxSeam::show(r) != IDYES)
            return;
    }
}

void TSttnBuilderFrm::MN_ClientWChangeClick()
{
    askClientSize(true);
}

void TSttnBuilderFrm::MN_ClientHChangeClick()
{
    askClientSize(false);
}

void TSttnBuilderFrm::N28Click()
{
    if (!ColorDialog)
        return;
    // The dialog is preset with the client area's base colour. A cancel leaves it as it is.
    uint32_t c = m_baseColour;
    if (!ColorDialog(c))
        return;
    applyBaseColour(c);
    flChanged = true;
}

// ---- Bevels.

void TSttnBuilderFrm::N3DClick()
{
    // Only rectangles and squares are counted. With none selected, on >= off is 0 >= 0, so
    // "Включить" is marked.
    int on = 0, off = 0, widths[5] = {};
    forSelected(EditShape3d, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &) {
        (o.props.Bevel ? on : off)++;
        widths[o.props.BevelWidth >= 1 && o.props.BevelWidth <= 4 ? o.props.BevelWidth - 1 : 4]++;
    });
    item(QStringLiteral("Shape3dOn"))->setChecked(on >= off);
    // The most common width is marked; a tie goes to the smaller width, and widths outside 1..4
    // count as 5. With no shapes, width 1 is marked.
    int best = 0;
    for (int i = 1; i < 5; ++i)
        if (widths[i] > widths[best])
            best = i;
    for (int i = 0; i < 5; ++i)
        item(QStringLiteral("Shape3d_%1").arg(i + 1))->setChecked(i == best);
}

void TSttnBuilderFrm::Shape3dOnClick()
{
    // The check has already flipped when the entry is triggered. It is written to every selected
    // shape of the EditShape class.
    const bool on = item(QStringLiteral("Shape3dOn"))->isChecked();
    forSelected(EditShape, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &) {
        o.props.Bevel = on;
        applyLook(o);
    });
}

void TSttnBuilderFrm::Shape3d_1Click(QAction *sender)
{
    if (!sender)
        return;
    const int tag = sender->data().toInt();
    // The chosen width's entry is the only one left checked, before the width is written to the
    // selected rectangles and squares.
    for (int i = 1; i <= 5; ++i)
        item(QStringLiteral("Shape3d_%1").arg(i))->setChecked(i == tag);
    forSelected(EditShape3d, [&](EQUIP_CONTROL &o, QWidget *, SELECTED_CONTROL &) {
        o.props.BevelWidth = tag;
        applyLook(o);
    });
}

// ---- Double click: the object's main property, in the editor only.

void TSttnBuilderFrm::ClientPnlDblClick(QWidget *sender)
{
    // In live mode a double click edits nothing.
    if (flLiveMode)
        return;
    EQUIP_CONTROL *o = objectOf(sender);
    if (!o)
        return;
    // The drag that the first click may have begun ends without a drop.
    m_dragSource = nullptr;
    m_dragging = false;
    SELECTED_CONTROL *s = FindSelected(o);
    // The main property depends on the kind: the name for texts, the colour for shapes and lines,
    // and the picture file for file pictures. Other kinds do nothing.
    if (isTextKind(o->Type)) {
        QString text = o->props.TxName;
        if (!InputBox || !InputBox(QStringLiteral("Введите новое значение"), QStringLiteral("Наименование"), text))
            return;
        o->props.TxName = text;
        applyLook(*o);
        selfSizeEdited(*o);
        PlaceHandles(s);
    } else if (o->Type >= KindRect && o->Type <= KindHorizLine) {
        uint32_t c = o->props.BkClr;
        if (!ColorDialog || !ColorDialog(c))
            return;
        o->props.BkClr = c;
        // Kinds from KindMultiLine on are lines, whose pen takes the same colour. Shapes keep
        // their own pen colour.
        if (o->Type >= KindMultiLine)
            o->props.PnClr = c;
        applyLook(*o);
    } else if (o->Type == KindFileImage) {
        if (!OpenPictureDialog || !m_state)
            return;
        // As in MN_ImageFileSetClick, the dialog opens in the folder of the object's current
        // picture within the work folder.
        const QString folder =
            QFileInfo(
                QDir(m_state->workFolder).filePath(QString(o->ExtImg).replace(QLatin1Char('\\'), QLatin1Char('/'))))
                .absolutePath();
        const QString chosen = OpenPictureDialog(QStringLiteral("Выберите файл изображения объекта"), folder);
        if (chosen.isEmpty() || !QFileInfo::exists(chosen))
            return;
        // Copied into Equipment as the tool does: a local path could not be uploaded or opened
        // on another workstation.
        const QString name = copyPictureIntoEquipment(chosen, false);
        if (name.isEmpty())
            return;
        setPictureFile(*o, name);
        PlaceHandles(s);
    }
}

} // namespace duve
