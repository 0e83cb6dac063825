/*
 * Implements the editor's property palette: a floating tool window with a tab holding the
 * station's device tree and two binding tabs (first and alternate device, parameter and value),
 * together with the editor-side code that makes, fills and answers it. preparePalette fills the
 * type list and the tree for a station and stores the station number in Tag, which the device
 * lookups filter by. A WM_TOOLS_UPDATE event reaches WmToolsUpdate, which reads the bindings the
 * selected objects share into the combo boxes while Updating is set. The user's device and
 * parameter choices go to the editor through SetSelectedEquipment and SetSelectedParameter.
 * Colour, transparency and switch-picture choices are written straight into the matching entries
 * of the selected objects' value lists, and flChanged is set.
 */
#include "mimic/ui/builder_palette.h"

#include "main/my_data.h"
#include "mimic/ui/frm_builder.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace duve {

namespace {

// The tree node's device: type and number (keys, never pointers).
constexpr int kPaletteTypeRole = Qt::UserRole + 1;
// The tree nodes carry their device as type and number in these roles, and SttnTreeViewDblClick
// looks the device up again in the model.
constexpr int kPaletteNumberRole = Qt::UserRole + 2;

bool paletteColourKind(int32_t kind)
{
    // A range of kind constants, so the result depends on their numeric order.
    return kind >= KindRect && kind <= KindHorizLine;
}

bool paletteResourceKind(int32_t kind)
{
    // KindImage, plus the range from KindEquipImage to KindAntennaImage: kinds whose value picture
    // comes from the switch-picture resource menu.
    return kind == KindImage || (kind >= KindEquipImage && kind <= KindAntennaImage);
}

} // namespace

TSttnBuilderToolsFrm::TSttnBuilderToolsFrm(MimicState *state, QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), m_state(state)
{
    setObjectName(QStringLiteral("SttnBuilderToolsFrm"));
    setWindowTitle(QStringLiteral("ЗС неопределена"));
    setMinimumSize(200, 300);
    resize(280, 460);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);

    // The first tab holds the station's device tree. A double-click on a device acts through
    // SttnTreeViewDblClick.
    TSheetEquip = new QWidget;
    TSheetEquip->setObjectName(QStringLiteral("TSheetEquip"));
    auto *equipLayout = new QVBoxLayout(TSheetEquip);
    SttnTreeView = new QTreeWidget(TSheetEquip);
    SttnTreeView->setObjectName(QStringLiteral("SttnTreeView"));
    SttnTreeView->setHeaderHidden(true);
    SttnTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SttnTreeView->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("ЗС неопределена")}));
    equipLayout->addWidget(SttnTreeView);
    connect(SttnTreeView, &QTreeWidget::itemDoubleClicked, this, [this] { SttnTreeViewDblClick(); });
    PageControl1->addTab(TSheetEquip, QStringLiteral("ЗС"));

    // The two binding pages are built in one loop. Their object names end in "1" or "2", their
    // widgets go into bind[k], and every handler receives k, so one handler serves both pages.
    for (int k = 0; k < 2; ++k) {
        const QString n = QString::number(k + 1);
        auto *page = new QWidget;
        page->setObjectName(k == 0 ? QStringLiteral("TSheetControl") : QStringLiteral("TSheetNext"));
        auto *v = new QVBoxLayout(page);
        Binding &b = bind[k];
        // These helpers capture page and n by reference and are used only within this iteration.
        const auto combo = [&](const QString &name) {
            auto *c = new QComboBox(page);
            c->setObjectName(name + n);
            return c;
        };
        const auto pushButton = [&](const QString &name, const QString &text) {
            auto *p = new QPushButton(text, page);
            p->setObjectName(name + n);
            return p;
        };
        b.CBox_Type = combo(QStringLiteral("CBox_Type"));
        b.CBox_Num = combo(QStringLiteral("CBox_Num"));
        b.Btn_ClearEquip = pushButton(QStringLiteral("Btn_ClearEquip"), QStringLiteral("X"));
        // The clear buttons stay narrow so that the lists beside them show the whole device or
        // parameter name.
        b.Btn_ClearEquip->setFixedWidth(28);
        b.CBox_Param = combo(QStringLiteral("CBox_Param"));
        b.Btn_ClearParam = pushButton(QStringLiteral("Btn_ClearParam"), QStringLiteral("X"));
        b.Btn_ClearParam->setFixedWidth(28);
        b.CBox_Value = combo(QStringLiteral("CBox_Value"));
        b.Btn_Clr = pushButton(QStringLiteral("Btn_Clr"), QStringLiteral("Цвет"));
        b.Btn_Res = pushButton(QStringLiteral("Btn_Res"), QStringLiteral("Ресурс"));
        b.Btn_File = pushButton(QStringLiteral("Btn_File"), QStringLiteral("Рисунок"));
        b.Clr_Shape = new QFrame(page);
        b.Clr_Shape->setObjectName(QStringLiteral("Clr_Shape") + n);
        b.Clr_Shape->setFixedSize(40, 20);
        b.Clr_Shape->setAutoFillBackground(true);
        b.Res_Image = new QLabel(page);
        b.Res_Image->setObjectName(QStringLiteral("Res_Image") + n);
        b.Res_Image->setFixedSize(48, 48);
        b.TransparentBox = new QCheckBox(QStringLiteral("Прозрачный фон"), page);
        b.TransparentBox->setObjectName(QStringLiteral("TransparentBox") + n);
        auto *equipRow = new QHBoxLayout;
        equipRow->addWidget(b.CBox_Num, 1);
        equipRow->addWidget(b.Btn_ClearEquip);
        v->addWidget(b.CBox_Type);
        v->addLayout(equipRow);
        auto *group = new QGroupBox(QStringLiteral("Параметр"), page);
        auto *g = new QVBoxLayout(group);
        auto *paramRow = new QHBoxLayout;
        paramRow->addWidget(b.CBox_Param, 1);
        paramRow->addWidget(b.Btn_ClearParam);
        g->addLayout(paramRow);
        g->addWidget(b.CBox_Value);
        auto *show = new QHBoxLayout;
        show->addWidget(b.Btn_Clr);
        show->addWidget(b.Btn_Res);
        show->addWidget(b.Btn_File);
        show->addWidget(b.Clr_Shape);
        show->addWidget(b.Res_Image);
        g->addLayout(show);
        g->addWidget(b.TransparentBox);
        v->addWidget(group);
        // Only the first page gets the add button, which opens the second page. Only the second
        // page gets the delete button.
        if (k == 0) {
            Btn_Add1 = new QPushButton(QStringLiteral("Добавить объект"), page);
            Btn_Add1->setObjectName(QStringLiteral("Btn_Add1"));
            v->addWidget(Btn_Add1);
            connect(Btn_Add1, &QPushButton::clicked, this, [this] { Btn_Add1Click(); });
        } else {
            Btn_Del2 = new QPushButton(QStringLiteral("Удалить объект"), page);
            Btn_Del2->setObjectName(QStringLiteral("Btn_Del2"));
            v->addWidget(Btn_Del2);
            connect(Btn_Del2, &QPushButton::clicked, this, [this] { Btn_Del2Click(); });
        }
        v->addStretch(1);
        // The activated signal fires only on a user's choice. The setCurrentIndex calls made while
        // filling therefore never run these handlers.
        connect(b.CBox_Type, &QComboBox::activated, this, [this, k] { CBox_Type1Change(k); });
        connect(b.CBox_Num, &QComboBox::activated, this, [this, k] { CBox_Num1Change(k); });
        connect(b.CBox_Param, &QComboBox::activated, this, [this, k] { CBox_Param1Change(k); });
        connect(b.CBox_Value, &QComboBox::activated, this, [this, k] { CBox_Value1Change(k); });
        connect(b.Btn_Clr, &QPushButton::clicked, this, [this, k] { Btn_Clr1Click(k); });
        connect(b.Btn_Res, &QPushButton::clicked, this, [this, k] { Btn_Res1Click(k); });
        connect(b.Btn_File, &QPushButton::clicked, this, [this, k] { Btn_File1Click(k); });
        connect(b.TransparentBox, &QCheckBox::clicked, this, [this, k] { TransparentBox1Click(k); });
        connect(b.Btn_ClearEquip, &QPushButton::clicked, this, [this, k] { Btn_ClearEquip1Click(k); });
        connect(b.Btn_ClearParam, &QPushButton::clicked, this, [this, k] { Btn_ClearParam1Click(k); });
        PageControl1->addTab(page, k == 0 ? QStringLiteral("Объект") : QStringLiteral("Объект 2"));
        (k == 0 ? TSheetControl : TSheetNext) = page;
        // The displays start hidden. Choosing a parameter shows those that fit the selected
        // objects' kinds.
        hideDisplays(k);
    }
    // Both binding tabs stay hidden until WmToolsUpdate finds a selection.
    setTabShown(TSheetControl, false);
    setTabShown(TSheetNext, false);

    ImgSwitchMenu = new QMenu(this);
    ImgSwitchMenu->setObjectName(QStringLiteral("ImgSwitchMenu"));
    // The switch-picture menu has six entries. Each action's data holds its tag, and the same tag
    // names its resource picture ":/mimic/IMG_SW<tag>".
    const struct
    {
        const char *name, *caption;
        int tag;
    } switches[6] = {{"N01", "Коаксиальный - положение неопределено", 0},
                     {"SWCoacsial", "Коаксиальный - положение 1", 1},
                     {"N21", "Коаксиальный - положение 2", 2},
                     {"N02", "Волноводный - положение неопределено", 3},
                     {"SwWave", "Волноводный - положение 1", 5},
                     {"N22", "Волноводный - положение 2", 4}};
    for (const auto &s : switches) {
        // The separator splits the menu into its two groups of three.
        if (s.tag == 3)
            ImgSwitchMenu->addSeparator()->setObjectName(QStringLiteral("N8"));
        QAction *a = ImgSwitchMenu->addAction(QIcon(QPixmap(QStringLiteral(":/mimic/IMG_SW%1").arg(s.tag))),
                                              QString::fromUtf8(s.caption));
        a->setObjectName(QString::fromLatin1(s.name));
        a->setData(s.tag);
        connect(a, &QAction::triggered, this, [this, a] { N01Click(a); });
    }
    // Converts the stored colour value to RGB for the dialog and back again. If the dialog is
    // cancelled, it returns false and leaves the value unchanged.
    ColorDialog = [this](uint32_t &value) {
        const QColor c = QColorDialog::getColor(QColor(rgbFromColorRef(value)), this);
        if (!c.isValid())
            return false;
        value = colorRefFromRgb(c.rgb());
        return true;
    };
}

TSttnBuilderToolsFrm::~TSttnBuilderToolsFrm() = default;

TSttnBuilderFrm *TSttnBuilderToolsFrm::editor() const
{
    // The editor is looked up through the shared state on every call. The result is null when
    // there is no editor or the object is of another class.
    return m_state ? dynamic_cast<TSttnBuilderFrm *>(m_state->SttnBuilderFrm.data()) : nullptr;
}

bool TSttnBuilderToolsFrm::event(QEvent *e)
{
    // Exceptions from the update are swallowed so they cannot escape the event loop. The event
    // counts as handled either way.
    if (int(e->type()) == WM_TOOLS_UPDATE) {
        const auto *m = static_cast<WindowMessageEvent *>(e);
        try {
            WmToolsUpdate(m->wParam(), m->lParam());
        } catch (...) {
        }
        return true;
    }
    return QWidget::event(e);
}

void TSttnBuilderToolsFrm::setTabShown(QWidget *page, bool shown)
{
    // Tabs are hidden rather than removed, so the pages keep their widgets and their places.
    PageControl1->setTabVisible(PageControl1->indexOf(page), shown);
}

bool TSttnBuilderToolsFrm::tabShown(QWidget *page) const
{
    return PageControl1->isTabVisible(PageControl1->indexOf(page));
}

ObjectTypePtr TSttnBuilderToolsFrm::chosenType(int k) const
{
    const QComboBox *box = bind[k].CBox_Type;
    // The result is null when no type is chosen or there is no model. The item data holds the type
    // number.
    if (box->currentIndex() < 0 || !m_state || !m_state->model)
        return nullptr;
    return m_state->model->FindType(box->currentData().toInt());
}

EquipObjectPtr TSttnBuilderToolsFrm::chosenDevice(int k) const
{
    const ObjectTypePtr type = chosenType(k);
    const QComboBox *box = bind[k].CBox_Num;
    if (!type || !type->Objects || box->currentIndex() < 0)
        return nullptr;
    // The device is found by the palette's station (Tag) and the number held in the item data.
    return type->Objects->find(Tag, box->currentData().toInt());
}

ParameterPtr TSttnBuilderToolsFrm::chosenParameter(int k) const
{
    const ObjectTypePtr type = chosenType(k);
    const QComboBox *box = bind[k].CBox_Param;
    if (!type || !type->Params || box->currentIndex() < 0)
        return nullptr;
    // The parameter is found by the key string stored as the item data by FillParameters.
    return findParameter(*type->Params, box->currentData().toString());
}

bool TSttnBuilderToolsFrm::chosenValue(int k, int32_t *value) const
{
    const QComboBox *box = bind[k].CBox_Value;
    // Returns false when no value is chosen, and *value is left untouched. Callers preset it to 0.
    if (box->currentIndex() < 0)
        return false;
    *value = box->currentData().toInt();
    return true;
}

void TSttnBuilderToolsFrm::FillEquipNumbers(const ObjectTypePtr &type, QComboBox *box)
{
    // A type without devices leaves the box as it was. Only devices whose Station equals Tag are
    // listed.
    if (!type || !box || !type->hasObjects())
        return;
    box->clear();
    // The index is reset after the clear and again after filling, so no device appears chosen.
    box->setCurrentIndex(-1);
    QList<QPair<QString, int32_t>> items;
    for (const EquipObjectPtr &e : *type->Objects)
        if (e->Station == Tag)
            items.append({e->Name + QStringLiteral(" #") + QString::number(e->Number), e->Number});
    // The list is sorted, as the device names read.
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &i : items)
        box->addItem(i.first, i.second);
    box->setCurrentIndex(-1);
}

void TSttnBuilderToolsFrm::FillParameters(const ObjectTypePtr &type, QComboBox *box)
{
    // A type without parameters leaves the box as it was. Otherwise the value box and displays of
    // the box's own binding are reset too; any box other than bind[1]'s counts as binding 0.
    if (!type || !box || !type->Params || type->Params->empty())
        return;
    box->clear();
    box->setCurrentIndex(-1);
    const int k = box == bind[1].CBox_Param ? 1 : 0;
    bind[k].CBox_Value->clear();
    hideDisplays(k);
    for (const ParameterPtr &p : *type->Params) {
        QString text = p->displayName;
        QString indent;
        // Leading '+' and '-' signs are stripped. Each '-' adds three blanks of indent, while '+'
        // is only removed. For example, "--+Level" is listed as six blanks and "Level".
        while (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-'))) {
            if (text.front() == QLatin1Char('-'))
                indent += QStringLiteral("   ");
            text.remove(0, 1);
        }
        box->addItem(indent + text, p->key);
    }
    box->setCurrentIndex(-1);
}

void TSttnBuilderToolsFrm::hideDisplays(int k)
{
    Binding &b = bind[k];
    for (QWidget *w :
         std::initializer_list<QWidget *>{b.Btn_Clr, b.Btn_Res, b.Btn_File, b.Clr_Shape, b.Res_Image, b.TransparentBox})
        w->hide();
}

void TSttnBuilderToolsFrm::showSwatch(int k, uint32_t colour, bool solid)
{
    Binding &b = bind[k];
    // The raw colour is kept in swatch so that the colour dialog and the transparency box can
    // start from it. A plain frame marks an actual stored colour; a sunken one marks the 0xC0C0C0
    // placeholder. The "Solid" property mirrors this choice.
    b.swatch = colour;
    QPalette p = b.Clr_Shape->palette();
    p.setColor(QPalette::Window, QColor(rgbFromColorRef(colour)));
    b.Clr_Shape->setPalette(p);
    b.Clr_Shape->setFrameStyle(QFrame::Box | (solid ? QFrame::Plain : QFrame::Sunken));
    b.Clr_Shape->setProperty("Solid", solid);
}

void TSttnBuilderToolsFrm::informNoValue()
{
    MsgRequest r;
    r.text = QStringLiteral("Выберите значениe параметра для настройки.");
    r.caption = QStringLiteral("Внимание");
    r.buttons = MB_OK;
    r.icon = MsgIcon::Information;
    r.topMost = true;
    MessageBoxSeam::show(r);
}

void TSttnBuilderToolsFrm::WmToolsUpdate(qintptr wParam, qintptr)
{
    // Updating stays true for the whole rebuild, so CBox_Param1Change does not write back to the
    // editor. Every exit clears it through finish.
    Updating = true;
    for (int k = 0; k < 2; ++k) {
        bind[k].Clr_Shape->hide();
        bind[k].Res_Image->hide();
        bind[k].Res_Image->clear();
        bind[k].TransparentBox->hide();
    }
    const auto finish = [this] {
        Updating = false;
        if (tabShown(TSheetControl))
            PageControl1->setCurrentWidget(TSheetControl);
    };
    // A wParam outside -2..1 only hides the displays and resets the flag.
    if (wParam < -2 || wParam > 1) {
        finish();
        return;
    }
    TSttnBuilderFrm *ed = editor();
    // With no editor, no selection list or an empty selection, both bindings are cleared and both
    // tabs hidden.
    const bool empty = !ed || !ed->SelectedListPT || ed->SelectedListPT->empty();
    const auto clearBinding = [this](int k) {
        Binding &b = bind[k];
        b.CBox_Type->setCurrentIndex(-1);
        b.CBox_Num->clear();
        b.CBox_Param->clear();
        b.CBox_Value->clear();
    };
    if (empty) {
        clearBinding(0);
        clearBinding(1);
        setTabShown(TSheetControl, false);
        setTabShown(TSheetNext, false);
        finish();
        return;
    }
    setTabShown(TSheetControl, true);
    // The bindings all selected objects share: none where two differ.
    EquipObjectPtr E[2];
    ParameterPtr P[2];
    bool conflictE[2] = {false, false}, conflictP[2] = {false, false};
    bool anySecond = false;
    for (const SELECTED_CONTROL &s : *ed->SelectedListPT) {
        if (!s.object)
            continue;
        // Locking an expired weak binding gives null, which counts as unbound.
        const EquipObjectPtr e[2] = {s.object->equPT_1.lock(), s.object->equPT_2.lock()};
        const ParameterPtr p[2] = {s.object->prmPT_1.lock(), s.object->prmPT_2.lock()};
        // The second tab is shown when any selected object has an alternate device, even when
        // those devices conflict.
        anySecond |= bool(e[1]);
        for (int k = 0; k < 2; ++k) {
            if (e[k]) {
                if (E[k] && E[k] != e[k])
                    conflictE[k] = true;
                E[k] = e[k];
            }
            if (p[k]) {
                if (P[k] && P[k] != p[k])
                    conflictP[k] = true;
                P[k] = p[k];
            }
        }
    }
    for (int k = 0; k < 2; ++k) {
        if (conflictE[k])
            E[k].reset();
        if (conflictP[k])
            P[k].reset();
    }
    for (int k = 0; k < 2; ++k) {
        Binding &b = bind[k];
        if (k == 1) {
            setTabShown(TSheetNext, E[1] || anySecond);
            // Adding a second binding is allowed only while there is no shared alternate device.
            Btn_Add1->setEnabled(!E[1]);
            if (E[1]) {
                b.CBox_Type->clear();
                // The second tab's type list is copied from the first, because preparePalette
                // fills only bind[0].
                for (int i = 0; i < bind[0].CBox_Type->count(); ++i)
                    b.CBox_Type->addItem(bind[0].CBox_Type->itemText(i), bind[0].CBox_Type->itemData(i));
            }
        }
        if (!E[k]) {
            clearBinding(k);
            continue;
        }
        const ObjectTypePtr type = E[k]->myType.lock();
        b.CBox_Type->setCurrentIndex(b.CBox_Type->findData(E[k]->TypeEQ));
        if (type && type->Params && !type->Params->empty()) {
            // Parameters are filled before devices. FillParameters clears the values and displays,
            // then CBox_Param1Change refills the values and shows the displays that fit the
            // selected kinds.
            FillParameters(type, b.CBox_Param);
            if (P[k]) {
                // An unknown key gives index -1, so chosenParameter returns null and the handler
                // returns early.
                b.CBox_Param->setCurrentIndex(b.CBox_Param->findData(P[k]->key));
                CBox_Param1Change(k);
            }
        }
        if (type && type->hasObjects()) {
            FillEquipNumbers(type, b.CBox_Num);
            b.CBox_Num->setCurrentIndex(b.CBox_Num->findData(E[k]->Number));
        }
    }
    finish();
}

void TSttnBuilderToolsFrm::CBox_Type1Change(int k)
{
    Binding &b = bind[k];
    // A new type empties the device, parameter and value lists and resets the swatch, then refills
    // the lists for that type. The editor is not told.
    b.CBox_Num->clear();
    b.CBox_Param->clear();
    b.CBox_Value->clear();
    showSwatch(k, 0xC0C0C0, false);
    if (const ObjectTypePtr type = chosenType(k)) {
        FillEquipNumbers(type, b.CBox_Num);
        FillParameters(type, b.CBox_Param);
    }
}

void TSttnBuilderToolsFrm::CBox_Num1Change(int k)
{
    const EquipObjectPtr device = chosenDevice(k);
    // The editor hears only of the user's own choices. During WmToolsUpdate's rebuild, or with no
    // device, nothing is sent.
    if (device && !Updating)
        if (TSttnBuilderFrm *ed = editor())
            ed->SetSelectedEquipment(device, k);
}

void TSttnBuilderToolsFrm::CBox_Param1Change(int k)
{
    Binding &b = bind[k];
    hideDisplays(k);
    const ParameterPtr prm = chosenParameter(k);
    if (!prm)
        return;
    b.CBox_Value->clear();
    if (prm->namedValues && !prm->namedValues->isEmpty()) {
        for (const TParameterValue &v : *prm->namedValues)
            b.CBox_Value->addItem(QStringLiteral("[%1] %2").arg(v.value, 2, 10, QLatin1Char('0')).arg(v.name), v.value);
        b.CBox_Value->setCurrentIndex(-1);
        if (TSttnBuilderFrm *ed = editor(); ed && ed->SelectedListPT)
            for (const SELECTED_CONTROL &s : *ed->SelectedListPT) {
                if (!s.object)
                    continue;
                const int32_t kind = s.object->Type;
                // Displays are shown by the kind of each selected object in turn, so a later
                // object can hide a display an earlier one showed. Multi-part lines are excluded
                // from the colour displays although they lie in the colour range.
                if (paletteResourceKind(kind)) {
                    b.Btn_Res->show();
                    b.Res_Image->show();
                    b.Clr_Shape->hide();
                } else if (paletteColourKind(kind) && kind != KindMultiLine) {
                    b.Btn_Clr->show();
                    showSwatch(k, 0xC0C0C0, false);
                    b.Clr_Shape->show();
                    b.TransparentBox->setChecked(false);
                    b.TransparentBox->show();
                    b.Res_Image->hide();
                } else if (kind == KindFileImage) {
                    b.Btn_File->show();
                    b.Res_Image->show();
                    b.Clr_Shape->hide();
                }
            }
    }
    // The parameter reaches the editor even when it has no named values.
    if (!Updating)
        if (TSttnBuilderFrm *ed = editor())
            ed->SetSelectedParameter(prm, k);
}

void TSttnBuilderToolsFrm::CBox_Value1Change(int k)
{
    Binding &b = bind[k];
    int32_t value = 0;
    TSttnBuilderFrm *ed = editor();
    // Shows the stored setting of the chosen value, taken from the first selected object whose
    // list holds a defined entry for it. The break ends the walk there.
    if (!chosenValue(k, &value) || !ed || !ed->SelectedListPT || ed->SelectedListPT->empty())
        return;
    // Each binding's displays follow its own buttons.
    for (const SELECTED_CONTROL &s : *ed->SelectedListPT) {
        if (!s.object)
            continue;
        const std::shared_ptr<CtrlValList> &list = k == 0 ? s.object->clr_1 : s.object->clr_2;
        if (!list)
            continue;
        const auto it = std::find_if(list->begin(), list->end(),
                                     [value](const COLOR_VAL &v) { return v.defined && v.value == value; });
        if (it == list->end())
            continue;
        const int32_t kind = s.object->Type;
        if (kind >= KindRect && kind <= KindHorizLine) {
            if (b.Btn_Clr->isVisibleTo(this)) {
                b.TransparentBox->show();
                // A stored colour of -1 means transparent: the swatch shows the placeholder and
                // the box is ticked.
                if (it->colour == -1) {
                    showSwatch(k, 0xC0C0C0, true);
                    b.TransparentBox->setChecked(true);
                } else {
                    showSwatch(k, uint32_t(it->colour), true);
                    b.TransparentBox->setChecked(false);
                }
                b.Clr_Shape->show();
            } else {
                b.TransparentBox->hide();
            }
        } else if (kind == KindSwitchImage && b.Btn_Res->isVisibleTo(this)) {
            // For switch pictures, the entry's number is the resource tag.
            b.Res_Image->setPixmap(QPixmap(QStringLiteral(":/mimic/IMG_SW%1").arg(it->colour)));
        } else if (kind == KindFileImage && b.Btn_File->isVisibleTo(this) && m_state) {
            // A file picture is named IMG_ plus the number padded to three digits, with any
            // extension; the first file that loads is used. For example, 5 gives "IMG_005.*".
            const QString name = QStringLiteral("IMG_%1").arg(it->colour, 3, 10, QLatin1Char('0'));
            QPixmap pm;
            const QDir dir(m_state->equipmentFolder());
            for (const QString &f : dir.entryList({name + QStringLiteral(".*")}, QDir::Files))
                if (pm.load(dir.filePath(f)))
                    break;
            b.Res_Image->setPixmap(pm);
        }
        break;
    }
}

void TSttnBuilderToolsFrm::setValueColour(int k, int32_t colour)
{
    int32_t value = 0;
    TSttnBuilderFrm *ed = editor();
    if (!chosenValue(k, &value) || !ed || !ed->SelectedListPT)
        return;
    // Only colour kinds are written, multi-part lines included. Every defined entry with the
    // chosen value gets the colour, and -1 stands for transparent.
    for (const SELECTED_CONTROL &s : *ed->SelectedListPT) {
        if (!s.object || !paletteColourKind(s.object->Type))
            continue;
        const std::shared_ptr<CtrlValList> &list = k == 0 ? s.object->clr_1 : s.object->clr_2;
        if (!list)
            continue;
        for (COLOR_VAL &v : *list)
            if (v.defined && v.value == value) {
                v.colour = colour;
                ed->flChanged = true;
            }
    }
}

void TSttnBuilderToolsFrm::Btn_Clr1Click(int k)
{
    int32_t value = 0;
    if (!chosenValue(k, &value)) {
        informNoValue();
        return;
    }
    // The dialog starts from the current swatch. Cancelling changes nothing.
    uint32_t c = bind[k].swatch;
    if (!ColorDialog || !ColorDialog(c))
        return;
    showSwatch(k, c, true);
    bind[k].TransparentBox->setChecked(false);
    bind[k].TransparentBox->show();
    setValueColour(k, int32_t(c));
}

void TSttnBuilderToolsFrm::TransparentBox1Click(int k)
{
    int32_t value = 0;
    if (!chosenValue(k, &value)) {
        informNoValue();
        return;
    }
    const bool ticked = bind[k].TransparentBox->isChecked();
    if (ticked) {
        // Ticking shows the placeholder but keeps the old colour in swatch, so unticking writes
        // that colour back. For example, with swatch 0x0000FF, a tick stores -1 and an untick
        // stores 0x0000FF again.
        const uint32_t kept = bind[k].swatch;
        showSwatch(k, 0xC0C0C0, true);
        bind[k].swatch = kept;
    }
    setValueColour(k, ticked ? -1 : int32_t(bind[k].swatch));
}

void TSttnBuilderToolsFrm::Btn_Res1Click(int k)
{
    int32_t value = 0;
    if (!chosenValue(k, &value)) {
        informNoValue();
        return;
    }
    // The menu opens at the button's top-left corner, and N01Click handles the choice.
    ImgSwitchMenu->popup(bind[k].Btn_Res->mapToGlobal(QPoint(0, 0)));
}

void TSttnBuilderToolsFrm::N01Click(QAction *item)
{
    if (!item)
        return;
    // The binding is taken from the tab shown, because the menu action does not carry k.
    const int k = PageControl1->currentWidget() == TSheetNext ? 1 : 0;
    int32_t value = 0;
    TSttnBuilderFrm *ed = editor();
    if (!chosenValue(k, &value) || !ed || !ed->SelectedListPT)
        return;
    // The chosen tag is stored as the entry's colour of every switch picture, and the preview
    // shows it.
    const int32_t picture = item->data().toInt();
    for (const SELECTED_CONTROL &s : *ed->SelectedListPT) {
        if (!s.object || s.object->Type != KindSwitchImage)
            continue;
        const std::shared_ptr<CtrlValList> &list = k == 0 ? s.object->clr_1 : s.object->clr_2;
        if (!list)
            continue;
        for (COLOR_VAL &v : *list)
            if (v.defined && v.value == value) {
                v.colour = picture;
                ed->flChanged = true;
            }
    }
    bind[k].Res_Image->setPixmap(QPixmap(QStringLiteral(":/mimic/IMG_SW%1").arg(picture)));
}

void TSttnBuilderToolsFrm::Btn_File1Click(int k)
{
    int32_t value = 0;
    if (!chosenValue(k, &value))
        informNoValue();
}

void TSttnBuilderToolsFrm::Btn_ClearEquip1Click(int k)
{
    Binding &b = bind[k];
    b.CBox_Num->setCurrentIndex(-1);
    b.CBox_Param->setCurrentIndex(-1);
    b.CBox_Value->clear();
    hideDisplays(k);
    if (TSttnBuilderFrm *ed = editor()) {
        ed->SetSelectedEquipment(nullptr, k);
        ed->SetSelectedParameter(nullptr, k);
    }
}

void TSttnBuilderToolsFrm::Btn_ClearParam1Click(int k)
{
    Binding &b = bind[k];
    b.CBox_Param->setCurrentIndex(-1);
    b.CBox_Value->clear();
    hideDisplays(k);
    if (TSttnBuilderFrm *ed = editor())
        ed->SetSelectedParameter(nullptr, k);
}

void TSttnBuilderToolsFrm::Btn_Add1Click()
{
    setTabShown(TSheetNext, true);
    Binding &a = bind[0];
    Binding &b = bind[1];
    const auto copyItems = [](QComboBox *from, QComboBox *to) {
        to->clear();
        for (int i = 0; i < from->count(); ++i)
            to->addItem(from->itemText(i), from->itemData(i));
    };
    copyItems(a.CBox_Type, b.CBox_Type);
    copyItems(a.CBox_Num, b.CBox_Num);
    copyItems(a.CBox_Param, b.CBox_Param);
    b.CBox_Value->clear();
    b.CBox_Type->setCurrentIndex(a.CBox_Type->currentIndex());
    b.CBox_Num->setCurrentIndex(-1);
    b.CBox_Param->setCurrentIndex(-1);
    hideDisplays(1);
    a.TransparentBox->hide();
    PageControl1->setCurrentWidget(TSheetNext);
}

void TSttnBuilderToolsFrm::Btn_Del2Click()
{
    MsgRequest r;
    r.text = QStringLiteral("Вы хотите отменить привязку по альтернативному оборудованию для выделенных объектов?");
    r.caption = QStringLiteral("Внимание");
    r.buttons = MB_YESNO;
    r.icon = MsgIcon::Question;
    r.topMost = true;
    // No is the default. On Yes, every selected object loses its alternate device, parameter and
    // value list.
    r.defaultButton = IDNO;
    if (MessageBoxSeam::show(r) != IDYES)
        return;
    setTabShown(TSheetNext, false);
    TSttnBuilderFrm *ed = editor();
    if (!ed || !ed->SelectedListPT)
        return;
    for (const SELECTED_CONTROL &s : *ed->SelectedListPT) {
        if (!s.object)
            continue;
        s.object->equPT_2.reset();
        s.object->prmPT_2.reset();
        s.object->clr_2.reset();
        ed->flChanged = true;
    }
}

void TSttnBuilderToolsFrm::fillStationTree(const EquipObject &station)
{
    // The root is named after the station. Each type numbered 1..59999 adds one child per device
    // at that station. Without a model, only the root is shown.
    SttnTreeView->clear();
    auto *root = new QTreeWidgetItem(QStringList{QStringLiteral("ЗС ") + station.Name});
    SttnTreeView->addTopLevelItem(root);
    if (!m_state || !m_state->model)
        return;
    for (const ObjectTypePtr &type : m_state->model->ObjectTypeList) {
        if (type->TypeNum < 1 || type->TypeNum > 59999 || !type->hasObjects())
            continue;
        for (const EquipObjectPtr &e : type->Objects->withStation(station.Number)) {
            auto *node =
                new QTreeWidgetItem(root, QStringList{e->Name + QStringLiteral(" #") + QString::number(e->Number)});
            node->setData(0, kPaletteTypeRole, e->TypeEQ);
            node->setData(0, kPaletteNumberRole, e->Number);
        }
    }
    root->setExpanded(true);
}

void TSttnBuilderToolsFrm::SttnTreeViewDblClick()
{
    QTreeWidgetItem *node = SttnTreeView->currentItem();
    TSttnBuilderFrm *ed = editor();
    // The root has no parent and is ignored.
    if (!node || !node->parent() || !ed || !m_state || !m_state->model)
        return;
    const ObjectTypePtr type = m_state->model->FindType(node->data(0, kPaletteTypeRole).toInt());
    const EquipObjectPtr device =
        type && type->Objects ? type->Objects->find(Tag, node->data(0, kPaletteNumberRole).toInt()) : nullptr;
    if (!device)
        return;
    if (ed->SelectedListPT && !ed->SelectedListPT->empty()) {
        MsgRequest r;
        r.text =
            QStringLiteral("Назначить данное оборудование '") + node->text(0) +
            QStringLiteral("' для всех выделенных объектов?\rНет -\tпоказать объекты связанные с этим оборудованием.");
        r.caption = QStringLiteral("Внимание");
        r.buttons = MB_YESNO;
        r.icon = MsgIcon::Question;
        r.topMost = true;
        // Yes binds the device as the first binding of every selected object by running the same
        // handlers a user's choice would. A type or number missing from the lists ends the call
        // silently. No, or an empty selection, selects the objects bound to the device.
        if (MessageBoxSeam::show(r) == IDYES) {
            Binding &b = bind[0];
            const int t = b.CBox_Type->findData(device->TypeEQ);
            if (t < 0)
                return;
            b.CBox_Type->setCurrentIndex(t);
            CBox_Type1Change(0);
            const int n = b.CBox_Num->findData(device->Number);
            if (n < 0)
                return;
            b.CBox_Num->setCurrentIndex(n);
            CBox_Num1Change(0);
            return;
        }
    }
    ed->SelectByEquipment(device);
}

// ---- The editor's side: the palette made and filled for a station, and the calls it makes.

void TSttnBuilderFrm::preparePalette(const EquipObject &station)
{
    if (!m_state)
        return;
    // The palette is made once and reused for each station shown.
    auto *palette = dynamic_cast<TSttnBuilderToolsFrm *>(m_state->SttnBuilderToolsFrm.data());
    if (!palette) {
        // Made without an owner: it lives for the rest of the run beside whichever editor is open.
        palette = new TSttnBuilderToolsFrm(m_state);
        // Closing only hides the window, so the pointer kept in the shared state stays valid.
        palette->setAttribute(Qt::WA_DeleteOnClose, false);
        m_state->SttnBuilderToolsFrm = palette;
    }
    // Tag is 0 while the palette is refilled. It becomes the station number before the lists and
    // tree are filled.
    palette->Tag = 0;
    palette->show();
    const QString login = m_state->userName ? m_state->userName() : QString();
    setWindowTitle(QStringLiteral("Конструктор: ЗС ") + station.Name + QStringLiteral(" Пользователь: ") + login);
    palette->setWindowTitle(QStringLiteral("ЗС ") + station.Name);
    palette->Tag = station.Number;
    for (int k = 0; k < 2; ++k) {
        palette->bind[k].CBox_Type->clear();
        palette->bind[k].CBox_Num->clear();
        palette->bind[k].CBox_Param->clear();
        palette->bind[k].CBox_Value->clear();
    }
    palette->setTabShown(palette->TSheetControl, false);
    palette->setTabShown(palette->TSheetNext, false);
    palette->Btn_Add1->setEnabled(true);
    // The types listed are those numbered 1..59999 with at least one device at the station, sorted
    // by name. Only the first binding's list is filled; the second gets a copy when it is opened.
    if (m_state->model) {
        QList<QPair<QString, int32_t>> types;
        for (const ObjectTypePtr &type : m_state->model->ObjectTypeList)
            if (type->TypeNum >= 1 && type->TypeNum <= 59999 && type->hasObjects() &&
                !type->Objects->withStation(station.Number).empty())
                types.append({type->Name, type->TypeNum});
        std::sort(types.begin(), types.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &t : types)
            palette->bind[0].CBox_Type->addItem(t.first, t.second);
        palette->bind[0].CBox_Type->setCurrentIndex(-1);
    }
    palette->fillStationTree(station);
}

void TSttnBuilderFrm::TBtn_SttnSelectClick()
{
    const EquipObjectPtr station = sttnPT.lock();
    if (!station || !m_state)
        return;
    // The palette is prepared only when none exists. Otherwise it is shown and raised as it is,
    // without refilling.
    if (!m_state->SttnBuilderToolsFrm)
        preparePalette(*station);
    if (auto *palette = qobject_cast<QWidget *>(m_state->SttnBuilderToolsFrm.data())) {
        palette->show();
        palette->raise();
    }
}

void TSttnBuilderFrm::SelectByEquipment(const EquipObjectPtr &equipment)
{
    if (!equipment)
        return;
    try {
        // The former selection goes at once, so that the walk cannot clear what is selected here.
        if (SelectedListPT && !SelectedListPT->empty())
            SelectControl(nullptr, 0, true);
        // Every object with a control, bound to the device through either binding, joins the
        // selection.
        for (EQUIP_CONTROL &o : ControlListPT)
            if ((o.equPT_1.lock() == equipment || o.equPT_2.lock() == equipment) && o.ObjControl)
                SelectControl(&o, 1, true);
    } catch (...) {
    }
}

void TSttnBuilderFrm::SetSelectedEquipment(const EquipObjectPtr &equipment, int binding)
{
    if (!SelectedListPT || (binding != 0 && binding != 1))
        return;
    // Each selected object gets the device, and a null device clears the binding. The diagram is
    // marked changed even when the device is the same.
    for (SELECTED_CONTROL &s : *SelectedListPT) {
        if (!s.object)
            continue;
        (binding == 0 ? s.object->equPT_1 : s.object->equPT_2) = equipment;
        flChanged = true;
    }
}

void TSttnBuilderFrm::SetSelectedParameter(const ParameterPtr &parameter, int binding)
{
    if (!SelectedListPT || (binding != 0 && binding != 1))
        return;
    for (SELECTED_CONTROL &s : *SelectedListPT) {
        if (!s.object)
            continue;
        std::weak_ptr<TParameter> &slot = binding == 0 ? s.object->prmPT_1 : s.object->prmPT_2;
        std::shared_ptr<CtrlValList> &list = binding == 0 ? s.object->clr_1 : s.object->clr_2;
        // A different parameter empties the value list, because its entries belong to the old
        // parameter. For example, choosing B after A drops A's three entries and adds B's values
        // with colour 0, while choosing A again keeps A's colours.
        if (slot.lock() != parameter && list)
            list->clear();
        slot = parameter;
        flChanged = true;
        if (!parameter || !parameter->namedValues || parameter->namedValues->isEmpty())
            continue;
        if (!list)
            list = std::make_shared<CtrlValList>();
        // The same parameter chosen again keeps its colours: entries are made once per value.
        if (!list->empty())
            continue;
        for (const TParameterValue &v : *parameter->namedValues)
            list->push_back(COLOR_VAL{true, v.value, v.name, 0});
    }
}

} // namespace duve
