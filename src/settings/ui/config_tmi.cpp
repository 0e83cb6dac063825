// The chart page: colour, range and grids of the charts, the time-out and the archive page size.

#include "settings/ui/config_tmi.h"

#include "main/my_data.h"
#include "model/objtypes.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "settings/chartpage.h"
#include "settings/ui/config_min_max.h"
#include "telemetry/chartfeed.h"
#include "telemetry/ui/diag_chart.h"
#include "telemetry/ui/diag_frm.h"
#include "transport/log.h"
#include "transport/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <set>

namespace duve {

namespace {

// Builds and drives the chart settings page: for a chosen equipment type and one of its charted
// parameters, the chart colour and Y range, plus the left and right grid switches, the time-out
// between two measurements and the archive page size. Edits are kept in the New* fields and
// panelColor and set one bit of the frame's ChangeFlags per kind of change (the kBit constants).
// limitsRule and bitsRule turn those bits into the state of Apply, Cancel and the two combos.
// ApplyTmiPage consumes the bits in a fixed order, storing values in the settings, writing colour
// and range to the registry file and pushing grids, colours and ranges into each open chart window
// reached through the host callbacks. m_filling is raised around programmatic combo and field
// updates so the handlers ignore them.
constexpr int kBitColour = 1;
constexpr int kBitMin = 2;
constexpr int kBitMax = 4;
constexpr int kBitLeft = 8;
constexpr int kBitRight = 16;
constexpr int kBitTimeout = 32;
constexpr int kBitRecCount = 64;

const QString kTimeoutTooShort = QStringLiteral("Таймаут между двумя ТМИ измерениями должен быть не меньше 1 сек.");

QString threeDigits(int32_t v)
{
    // Pads to at least three digits: 5 gives "005"; wider values are not cut, so 1234 stays
    // "1234".
    return QStringLiteral("%1").arg(v, 3, 10, QLatin1Char('0'));
}

QString fourDigits(int32_t v)
{
    // Pads to at least four digits: 50 gives "0050".
    return QStringLiteral("%1").arg(v, 4, 10, QLatin1Char('0'));
}

void tmiPageBox(const QString &text, MsgIcon icon)
{
    // Every box of this page is top-most with the same attention caption.
    MsgRequest box;
    box.text = text;
    box.caption = msgText(MsgId::sAtten);
    box.icon = icon;
    box.topMost = true;
    MessageBoxSeam::show(box);
}

bool chartsHaveStrips(const TDiagnosticFrm *w)
{
    // A null window counts as having no strips.
    return w && !w->chartList.empty();
}

// The type's charted parameters in list order, with their place in the list.
std::vector<std::pair<int, ParameterPtr>> chartedOf(const ObjectType &type)
{
    std::vector<std::pair<int, ParameterPtr>> out;
    if (!type.TmiPrm)
        return out;
    // Expired weak entries and parameters without archiveFlag are skipped, but the place still
    // counts every entry. Example: list [a archived, b not, c archived] gives (0, a) and (2, c).
    for (std::size_t i = 0; i < type.TmiPrm->size(); ++i)
        if (const ParameterPtr p = (*type.TmiPrm)[i].lock(); p && p->archiveFlag)
            out.emplace_back(int(i), p);
    return out;
}

// The parameter's place in the type's chart list (what a window's right-axis list holds) and its
// series index (its place among the charted ones).
int listPlaceOf(const ObjectType &type, const TParameter *p)
{
    // -1 when the type has no chart list or the parameter is not in it.
    if (!type.TmiPrm)
        return -1;
    for (std::size_t i = 0; i < type.TmiPrm->size(); ++i)
        if ((*type.TmiPrm)[i].lock().get() == p)
            return int(i);
    return -1;
}

int seriesOf(TDiagChart &chart, const ObjectType &type, const TParameter &p)
{
    // index counts the charted parameters before p, its expected series position.
    int index = 0;
    for (const auto &[place, q] : chartedOf(type)) {
        (void)place;
        if (q.get() == &p)
            break;
        ++index;
    }
    const QString title = SeriesTitle(p);
    // The expected position is used when its title matches; otherwise every series is searched by
    // title, since a chart may hold fewer series than charted parameters. Example: p is third
    // charted (index 2) but the chart has two series; the search finds it at 1.
    if (index < chart.seriesCount() && chart.seriesTitle(index) == title)
        return index;
    for (int i = 0; i < chart.seriesCount(); ++i)
        if (chart.seriesTitle(i) == title)
            return i;
    // -1 when no series carries the parameter's title.
    return -1;
}

bool stripOfType(const EQ_ARHIV &e, int32_t typeNumber)
{
    const EquipObjectPtr o = e.object.lock();
    // A strip counts only when its object is still alive, is of that type and has a chart.
    return o && o->TypeEQ == typeNumber && e.cntrl.Graphics;
}

TDiagnosticFrm *ownChartsOf(const EquipObject &o)
{
    // qobject_cast gives null when the object has no window or one of another class.
    return qobject_cast<TDiagnosticFrm *>(o.TmiDiagFrm.data());
}

} // namespace

TmiPage::TmiPage(TConfigFrm &f, TmiPageHost h) : QObject(&f), frm(f), host(std::move(h))
{
    // The types are filled with nothing kept, so no type is selected yet.
    build();
    fillTypes(-1, -1);
    // The first type is selected quietly and then handled once directly, so its parameters are
    // loaded.
    if (!TmiType && TypesCb->count() > 0) {
        m_filling = true;
        TypesCb->setCurrentIndex(0);
        m_filling = false;
        TypesCbChange();
    }
    // Loading the first type may set bits; clearing them makes construction count as no change.
    frm.ChangeFlags = 0;
}

// The finders are dropped and their threads waited for (they never wait for the window).
TmiPage::~TmiPage() = default;

void TmiPage::build()
{
    QWidget *sheet = frm.operatorSheet(PAGE_TMI);
    auto *l = static_cast<QVBoxLayout *>(sheet->layout());
    auto *title = new QLabel(QStringLiteral("Настройка графического представления ТМИ-парамеров"), sheet);
    title->setObjectName(QStringLiteral("TmiTitleLbl"));
    title->setAlignment(Qt::AlignCenter);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    l->addWidget(title);

    auto *grid = new QGridLayout;
    auto *typeLbl = new QLabel(QStringLiteral("Тип оборудования"), sheet);
    TypesCb = new QComboBox(sheet);
    TypesCb->setObjectName(QStringLiteral("TypesCb"));
    auto *paramLbl = new QLabel(QStringLiteral("Параметр"), sheet);
    ParametrsCb = new QComboBox(sheet);
    ParametrsCb->setObjectName(QStringLiteral("ParametrsCb"));
    grid->addWidget(typeLbl, 0, 0);
    grid->addWidget(TypesCb, 0, 1);
    grid->addWidget(paramLbl, 1, 0);
    grid->addWidget(ParametrsCb, 1, 1);
    l->addLayout(grid);

    auto *row = new QHBoxLayout;
    ColorPnl = new QFrame(sheet);
    ColorPnl->setObjectName(QStringLiteral("ColorPnl"));
    ColorPnl->setFixedSize(57, 45);
    ColorPnl->setFrameStyle(QFrame::Panel | QFrame::Raised);
    ColorPnl->setLineWidth(2);
    ColorPnl->setAutoFillBackground(true);
    ColorPnl->setToolTip(QStringLiteral("Цвет графика параметра"));
    // The event filter makes the colour frame act as a button.
    ColorPnl->installEventFilter(this);
    row->addWidget(ColorPnl);

    auto *limits = new QGroupBox(QStringLiteral("Ограничения"), sheet);
    limits->setObjectName(QStringLiteral("GroupBox1"));
    auto *ll = new QGridLayout(limits);
    MaxEdit = new QLineEdit(limits);
    MaxEdit->setObjectName(QStringLiteral("MaxEdit"));
    MinEdit = new QLineEdit(limits);
    MinEdit->setObjectName(QStringLiteral("MinEdit"));
    AutoBtn = new QPushButton(QStringLiteral("Авто"), limits);
    AutoBtn->setObjectName(QStringLiteral("AutoBtn"));
    AutoBtn->setToolTip(QStringLiteral("Поиск в архиве минимального и максимального значений"));
    AutoBtn->setAutoDefault(false);
    // Auto is enabled only once ParametrsCbChange finds a valid parameter.
    AutoBtn->setEnabled(false);
    ll->addWidget(new QLabel(QStringLiteral("Максимум"), limits), 0, 0);
    ll->addWidget(MaxEdit, 0, 1);
    ll->addWidget(new QLabel(QStringLiteral("Минимум"), limits), 1, 0);
    ll->addWidget(MinEdit, 1, 1);
    ll->addWidget(AutoBtn, 0, 2, 2, 1);
    row->addWidget(limits, 1);

    auto *grids = new QGroupBox(QStringLiteral("Cетка"), sheet);
    grids->setObjectName(QStringLiteral("GroupBox2"));
    auto *gl = new QVBoxLayout(grids);
    LeftAxisChB = new QCheckBox(QStringLiteral("Левая ось координат"), grids);
    LeftAxisChB->setObjectName(QStringLiteral("LeftAxisChB"));
    // Left grid on and right off by default; chartGridsOf falls back to the same pair when the
    // page is absent.
    LeftAxisChB->setChecked(true);
    RightAxisChB = new QCheckBox(QStringLiteral("Правая ось координат"), grids);
    RightAxisChB->setObjectName(QStringLiteral("RightAxisChB"));
    gl->addWidget(LeftAxisChB);
    gl->addWidget(RightAxisChB);
    row->addWidget(grids);
    l->addLayout(row);

    auto *counts = new QGridLayout;
    TimeOutLbl = new QLineEdit(sheet);
    TimeOutLbl->setObjectName(QStringLiteral("TimeOutLbl"));
    TimeOutLbl->setMaxLength(3);
    TimeOutLbl->setFixedWidth(40);
    // The validator admits up to three digits or spaces; readCountField decides whether the text
    // is a number.
    TimeOutLbl->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]{0,3}")), TimeOutLbl));
    RecCountEdt = new QLineEdit(sheet);
    RecCountEdt->setObjectName(QStringLiteral("RecCountEdt"));
    RecCountEdt->setMaxLength(4);
    RecCountEdt->setFixedWidth(40);
    RecCountEdt->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]{0,4}")), RecCountEdt));
    counts->addWidget(new QLabel(QStringLiteral("Максимальный таймаут между двумя ТМИ измерениями (сек.)"), sheet), 0,
                      0);
    counts->addWidget(TimeOutLbl, 0, 1);
    counts->addWidget(new QLabel(QStringLiteral("Максимальное число записей для запроса чтения архива ТМИ"), sheet), 1,
                      0);
    counts->addWidget(RecCountEdt, 1, 1);
    l->addLayout(counts);

    MinMaxLoadShape = new QFrame(sheet);
    MinMaxLoadShape->setObjectName(QStringLiteral("MinMaxLoadShape"));
    MinMaxLoadShape->setFrameStyle(QFrame::Box | QFrame::Plain);
    MinMaxLoadShape->setFixedHeight(30);
    MinMaxLoadShape->setAutoFillBackground(true);
    QPalette sp = MinMaxLoadShape->palette();
    sp.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    sp.setColor(QPalette::WindowText, Qt::gray);
    MinMaxLoadShape->setPalette(sp);
    auto *sl = new QHBoxLayout(MinMaxLoadShape);
    sl->setContentsMargins(2, 2, 2, 2);
    MinMaxLoadLbl = new QLabel(QStringLiteral("Loading from..."), MinMaxLoadShape);
    MinMaxLoadLbl->setObjectName(QStringLiteral("MinMaxLoadLbl"));
    MinMaxLoadLbl->setAlignment(Qt::AlignCenter);
    QFont bf(QStringLiteral("Arial"));
    bf.setPointSize(12);
    bf.setBold(true);
    MinMaxLoadLbl->setFont(bf);
    QPalette lp = MinMaxLoadLbl->palette();
    lp.setColor(QPalette::WindowText, Qt::black);
    MinMaxLoadLbl->setPalette(lp);
    sl->addWidget(MinMaxLoadLbl);
    // The loading banner starts hidden.
    MinMaxLoadShape->hide();
    MinMaxLoadLbl->hide();
    l->addStretch(1);
    l->addWidget(MinMaxLoadShape);

    // The guarded handlers ignore index and text changes made while m_filling is raised.
    connect(TypesCb, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            TypesCbChange();
    });
    connect(ParametrsCb, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            ParametrsCbChange();
    });
    connect(MaxEdit, &QLineEdit::textChanged, this, [this] {
        if (!m_filling)
            MaxEditChange();
    });
    connect(MinEdit, &QLineEdit::textChanged, this, [this] {
        if (!m_filling)
            MinEditChange();
    });
    connect(LeftAxisChB, &QCheckBox::clicked, this, [this] { LeftAxisChBClick(); });
    connect(RightAxisChB, &QCheckBox::clicked, this, [this] { RightAxisChBClick(); });
    // Both count fields share one handler, which tells them apart by the sender.
    connect(TimeOutLbl, &QLineEdit::textChanged, this, [this] { TimeOutLblChange(TimeOutLbl); });
    connect(RecCountEdt, &QLineEdit::textChanged, this, [this] { TimeOutLblChange(RecCountEdt); });
    connect(AutoBtn, &QPushButton::clicked, this, [this] { AutoBtnClick(); });
}

bool TmiPage::eventFilter(QObject *watched, QEvent *event)
{
    // Press sinks the frame and release raises it; the click counts only when the button is
    // released inside the frame.
    if (watched == ColorPnl) {
        if (event->type() == QEvent::MouseButtonPress) {
            ColorPnl->setFrameShadow(QFrame::Sunken);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            ColorPnl->setFrameShadow(QFrame::Raised);
            if (ColorPnl->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
                ColorPnlClick();
        }
    }
    // The event is always passed on, never consumed.
    return QObject::eventFilter(watched, event);
}

void TmiPage::setPanel(uint32_t colour)
{
    // panelColor holds the value that ApplyTmiPage stores; rgbFromColorRef converts it for the
    // palette.
    panelColor = colour;
    QPalette p = ColorPnl->palette();
    p.setColor(QPalette::Window, QColor::fromRgb(rgbFromColorRef(colour)));
    ColorPnl->setPalette(p);
}

// The type list: every type with parameters, sorted by name; the kept type chosen again with
// its parameter index.
void TmiPage::fillTypes(int32_t keepType, int keepParam)
{
    // Combos and limit fields are cleared under m_filling, and the selection, panel and Auto
    // button are reset before the list is rebuilt.
    m_filling = true;
    TypesCb->clear();
    ParametrsCb->clear();
    MaxEdit->clear();
    MinEdit->clear();
    m_filling = false;
    AutoBtn->setEnabled(false);
    ColorPnl->setPalette(QPalette());
    panelColor = 0;
    TmiType = nullptr;
    TmiParam = nullptr;
    std::vector<ObjectTypePtr> types;
    // Types without parameters are skipped; with no model the list stays empty.
    if (frm.host.model)
        for (const ObjectTypePtr &t : frm.host.model->ObjectTypeList)
            if (t && t->Params)
                types.push_back(t);
    // stable_sort keeps the model's order for types with equal names.
    std::stable_sort(types.begin(), types.end(),
                     [](const ObjectTypePtr &a, const ObjectTypePtr &b) { return a->Name < b->Name; });
    m_filling = true;
    int keepIndex = -1;
    for (const ObjectTypePtr &t : types) {
        // The item data holds the raw pointer, but selection is resolved through m_types by index.
        TypesCb->addItem(t->Name, QVariant::fromValue<qulonglong>(qulonglong(t.get())));
        if (t->TypeNum == keepType)
            keepIndex = TypesCb->count() - 1;
    }
    // Without a kept type, no type is shown as selected.
    TypesCb->setCurrentIndex(-1);
    m_filling = false;
    m_types = types;
    // For the kept type, FillParametersCombo selects the first parameter; the kept parameter index
    // then replaces it when in range and different. Example: keepParam 3 with five parameters
    // selects index 3; keepParam 7 leaves index 0.
    if (keepIndex >= 0) {
        m_filling = true;
        TypesCb->setCurrentIndex(keepIndex);
        m_filling = false;
        TmiType = types[std::size_t(keepIndex)];
        FillParametersCombo();
        if (keepParam >= 0 && keepParam < ParametrsCb->count() && keepParam != ParametrsCb->currentIndex()) {
            m_filling = true;
            ParametrsCb->setCurrentIndex(keepParam);
            m_filling = false;
            ParametrsCbChange();
        }
    }
}

ObjectTypePtr TmiPage::typeAt(int index) const
{
    // Any index outside m_types, -1 included, gives null.
    if (index < 0 || index >= int(m_types.size()))
        return nullptr;
    return m_types[std::size_t(index)];
}

void TmiPage::FillParametersCombo()
{
    try {
        m_filling = true;
        MaxEdit->clear();
        MinEdit->clear();
        m_filling = false;
        // The type shown in the combo wins; when none is shown, the current TmiType is kept.
        if (const ObjectTypePtr t = typeAt(TypesCb->currentIndex()))
            TmiType = t;
        if (TmiType && TmiType->Params) {
            m_filling = true;
            ParametrsCb->clear();
            m_filling = false;
            TmiParam = nullptr;
            // m_params matches the combo items one for one, so a combo index selects the
            // parameter.
            m_params.clear();
            for (const auto &[place, p] : chartedOf(*TmiType)) {
                (void)place;
                ParametrsCb->addItem(chartParamItemText(*p));
                m_params.push_back(p);
            }
            // The first parameter is selected quietly, and ParametrsCbChange then runs exactly
            // once, even when the list is empty.
            if (ParametrsCb->count() > 0) {
                m_filling = true;
                ParametrsCb->setCurrentIndex(0);
                m_filling = false;
            }
            ParametrsCbChange();
        }
        const MainSettings *s = frm.host.settings;
        // Both count fields are reloaded from the settings each time, or show zero when there are
        // none.
        TimeOutLbl->setText(threeDigits(s ? s->IniData.TmiTimeout : 0));
        RecCountEdt->setText(fourDigits(s ? s->IniData.TmiRecCount : 0));
    } catch (...) {
        // m_filling is lowered again if an exception left it raised.
        m_filling = false;
    }
}

void TmiPage::TypesCbChange()
{
    try {
        const ObjectTypePtr t = typeAt(TypesCb->currentIndex());
        // No type at the combo index (such as -1 after a clear) leaves the page unchanged.
        if (!t)
            return;
        TmiType = t;
        FillParametersCombo();
    } catch (...) {
    }
}

void TmiPage::ParametrsCbChange()
{
    try {
        const int i = ParametrsCb->currentIndex();
        // An invalid index disables Auto but keeps the previous TmiParam.
        if (i >= 0 && i < int(m_params.size()) && m_params[std::size_t(i)]) {
            TmiParam = m_params[std::size_t(i)];
            showParam();
            AutoBtn->setEnabled(true);
            return;
        }
        AutoBtn->setEnabled(false);
    } catch (...) {
    }
}

// The parameter's colour and limits in the panel and the fields; the change handlers then find
// nothing changed.
void TmiPage::showParam()
{
    if (!TmiParam)
        return;
    setPanel(uint32_t(TmiParam->chartColour));
    // Integer parameters have their limits truncated: a stored 12.7 shows and counts as 12.
    NewMax = chartLimitIsFraction(*TmiParam) ? TmiParam->chartMax : double(int32_t(TmiParam->chartMax));
    NewMin = chartLimitIsFraction(*TmiParam) ? TmiParam->chartMin : double(int32_t(TmiParam->chartMin));
    MaxEdit->setText(chartLimitText(*TmiParam, TmiParam->chartMax));
    MinEdit->setText(chartLimitText(*TmiParam, TmiParam->chartMin));
}

// Rule A: limits and colour lock the type and parameter while they are pending.
void TmiPage::limitsRule()
{
    // Any pending bit, a grid or count bit included, locks both combos.
    const bool pending = frm.ChangeFlags != 0;
    frm.ApplyBtn->setEnabled(pending);
    frm.CancelBtn->setEnabled(pending);
    TypesCb->setEnabled(!pending);
    ParametrsCb->setEnabled(!pending);
}

// Rule B: the time-out, page size and grids leave the combos alone.
void TmiPage::bitsRule(int bit, bool set)
{
    // Setting a bit enables Apply and Cancel; clearing one disables them only when no bit remains.
    // The combos are never touched.
    if (set) {
        frm.ChangeFlags |= bit;
        frm.ApplyBtn->setEnabled(true);
        frm.CancelBtn->setEnabled(true);
        return;
    }
    frm.ChangeFlags &= ~bit;
    if (frm.ChangeFlags == 0) {
        frm.ApplyBtn->setEnabled(false);
        frm.CancelBtn->setEnabled(false);
    }
}

void TmiPage::limitChanged(bool maximum)
{
    if (!TmiParam)
        return;
    QLineEdit *edit = maximum ? MaxEdit : MinEdit;
    const int bit = maximum ? kBitMax : kBitMin;
    try {
        const TParameter &p = *TmiParam;
        const bool fraction = chartLimitIsFraction(p);
        // readChartLimit may throw on bad text; the catch then reports the error, and the New
        // value and the flag keep their previous state.
        const double v = readChartLimit(p, edit->text());
        (maximum ? NewMax : NewMin) = v;
        const double stored = maximum ? p.chartMax : p.chartMin;
        // Integer parameters compare after truncation: stored 10 and typed 10.4 count as
        // unchanged.
        const bool differs = fraction ? v != stored : int32_t(v) != int32_t(stored);
        if (differs)
            frm.ChangeFlags |= bit;
        else
            frm.ChangeFlags &= ~bit;
        limitsRule();
        // For fractions the !(>=) form also treats a NaN as below; the edited field turns yellow
        // when the maximum is under the minimum.
        const bool below = fraction ? !(NewMax >= NewMin) : int32_t(NewMax) < int32_t(NewMin);
        QPalette pal = edit->palette();
        pal.setColor(QPalette::Base, below ? QColor(Qt::yellow) : QApplication::palette().color(QPalette::Base));
        edit->setPalette(pal);
        edit->setProperty("yellow", below);
    } catch (...) {
        tmiPageBox(maximum ? QStringLiteral("Ошибка определения максимума")
                           : QStringLiteral("Ошибка определения минимума"),
                   MsgIcon::Warning);
    }
}

void TmiPage::MaxEditChange()
{
    limitChanged(true);
}

void TmiPage::MinEditChange()
{
    limitChanged(false);
}

void TmiPage::ColorPnlClick()
{
    if (!TmiParam) {
        tmiPageBox(msgText(MsgId::sCfgTmiSelct), MsgIcon::Information);
        return;
    }
    // Without a colour chooser the click does nothing.
    if (!frm.chooseColor)
        return;
    const std::optional<QColor> c = frm.chooseColor(QColor::fromRgb(rgbFromColorRef(uint32_t(TmiParam->chartColour))));
    if (!c)
        return;
    // Only the low 24 bits of the converted value are kept.
    const uint32_t chosen = colorRefFromRgb(c->rgb()) & 0xFFFFFF;
    setPanel(chosen);
    // The bit follows the stored colour, so a colour picked twice stays picked.
    if (chosen != uint32_t(TmiParam->chartColour))
        frm.ChangeFlags |= kBitColour;
    else
        frm.ChangeFlags &= ~kBitColour;
    limitsRule();
}

void TmiPage::LeftAxisChBClick()
{
    // The bit is set while the box differs from the applied state, so a second click clears it.
    bitsRule(kBitLeft, LeftAxisChB->isChecked() != LeftGridShown);
}

void TmiPage::RightAxisChBClick()
{
    bitsRule(kBitRight, RightAxisChB->isChecked() != RightGridShown);
}

void TmiPage::TimeOutLblChange(QLineEdit *sender)
{
    if (m_filling || !sender)
        return;
    MainSettings *s = frm.host.settings;
    const bool recCount = sender == RecCountEdt;
    // readCountField gives no value for text that is not a number.
    const std::optional<int32_t> v = readCountField(sender->text());
    QString refusal;
    // A bad number, or a time-out under 1, is refused with a box, and the field is reset to the
    // stored value. Example: a time-out of "0" against a stored 10 brings back "010". A page size
    // of 0 is accepted.
    if (!v)
        refusal = QStringLiteral("'%1' is not a valid integer value").arg(sender->text());
    else if (!recCount && *v < 1)
        // A time-out of 0 would make every current alarm stale at the next check.
        refusal = kTimeoutTooShort;
    if (!refusal.isEmpty()) {
        tmiPageBox(refusal, MsgIcon::Warning);
        const int32_t setting = s ? (recCount ? s->IniData.TmiRecCount : s->IniData.TmiTimeout) : 0;
        sender->setText(recCount ? fourDigits(setting) : threeDigits(setting));
        return;
    }
    if (recCount) {
        NewRecCount = *v;
        // Without settings there is nothing to compare with, so the bit is always set.
        bitsRule(kBitRecCount, !s || NewRecCount != s->IniData.TmiRecCount);
    } else {
        NewTmiTimeout = *v;
        bitsRule(kBitTimeout, !s || NewTmiTimeout != s->IniData.TmiTimeout);
    }
}

void TmiPage::chooseType(int32_t typeNumber)
{
    // An unknown type number leaves the selection unchanged.
    for (int i = 0; i < int(m_types.size()); ++i)
        if (m_types[std::size_t(i)]->TypeNum == typeNumber) {
            m_filling = true;
            TypesCb->setCurrentIndex(i);
            m_filling = false;
            TypesCbChange();
            return;
        }
}

void TmiPage::enter()
{
    frm.ApplyBtn->setEnabled(false);
    // The current type number and parameter index are kept across the refill.
    const int32_t keepType = TmiType ? TmiType->TypeNum : -1;
    const int keepParam = ParametrsCb->currentIndex();
    fillTypes(keepType, keepParam);
    formShow();
}

void TmiPage::formShow()
{
    // A type and then a parameter are selected when missing, so the page always shows one when it
    // can.
    if (!TmiType && TypesCb->count() > 0) {
        m_filling = true;
        TypesCb->setCurrentIndex(0);
        m_filling = false;
        TypesCbChange();
    }
    if (TmiType && !TmiParam && !m_params.empty() && m_params.front()) {
        m_filling = true;
        ParametrsCb->setCurrentIndex(0);
        m_filling = false;
        ParametrsCbChange();
    }
    if (TmiType && TmiParam) {
        showParam();
        // Entering the page drops any pending bits once the parameter is shown again.
        frm.ChangeFlags = 0;
        limitsRule();
    }
}

void TmiPage::cancel()
{
    const MainSettings *s = frm.host.settings;
    // The flags are read first because restoring the fields fires their handlers, which clear the
    // bits as the restored values match the settings again.
    const int32_t flags = frm.ChangeFlags;
    if (s && (flags & kBitRecCount))
        RecCountEdt->setText(fourDigits(s->IniData.TmiRecCount));
    if (s && (flags & kBitTimeout))
        TimeOutLbl->setText(threeDigits(s->IniData.TmiTimeout));
    // A set grid bit means the box differs from the applied state, so flipping it restores that
    // state.
    if (flags & kBitRight)
        RightAxisChB->setChecked(!RightAxisChB->isChecked());
    if (flags & kBitLeft)
        LeftAxisChB->setChecked(!LeftAxisChB->isChecked());
    if (TmiParam) {
        // The panel always returns to the stored colour; limits are reloaded only when one was
        // edited.
        setPanel(uint32_t(TmiParam->chartColour));
        if (flags & (kBitMin | kBitMax))
            showParam();
    }
    TypesCb->setEnabled(true);
    ParametrsCb->setEnabled(true);
}

void TmiPage::apply(RegistryIniFile *reg)
{
    ApplyTmiPage(reg);
    // The combos are unlocked once apply has run.
    TypesCb->setEnabled(true);
    ParametrsCb->setEnabled(true);
}

void TmiPage::ApplyTmiPage(RegistryIniFile *reg)
{
    MainSettings *s = frm.host.settings;
    int32_t &flags = frm.ChangeFlags;
    // Bits are consumed in a fixed order (page size, time-out, grids, colour, range); each step
    // clears its bit and returns as soon as no bit is left.
    if (flags & kBitRecCount) {
        if (s)
            s->IniData.TmiRecCount = NewRecCount;
        flags &= ~kBitRecCount;
        if (flags == 0)
            return;
    }
    if (flags & kBitTimeout) {
        // A time-out under 1 is refused here as well, and the field and NewTmiTimeout fall back to
        // the stored value under m_filling.
        if (s && NewTmiTimeout >= 1) {
            s->IniData.TmiTimeout = NewTmiTimeout;
        } else if (s) {
            // Never dropped in silence: the operator is told and the field shows the kept value.
            tmiPageBox(kTimeoutTooShort, MsgIcon::Warning);
            m_filling = true;
            TimeOutLbl->setText(threeDigits(s->IniData.TmiTimeout));
            m_filling = false;
            NewTmiTimeout = s->IniData.TmiTimeout;
        }
        flags &= ~kBitTimeout;
        if (flags == 0)
            return;
    }
    if (flags & (kBitLeft | kBitRight)) {
        // The applied grid state is updated first, so later checkbox clicks compare against it.
        RightGridShown = RightAxisChB->isChecked();
        LeftGridShown = LeftAxisChB->isChecked();
        const bool left = flags & kBitLeft;
        const bool right = flags & kBitRight;
        const auto grid = [&](TDiagChart *c) {
            if (!c)
                return;
            if (right)
                c->yAxis2->grid()->setVisible(RightGridShown);
            if (left)
                c->yAxis->grid()->setVisible(LeftGridShown);
            // A queued replot lets several changes to one chart draw once.
            c->replot(QCustomPlot::rpQueuedReplot);
        };
        const auto strips = [&](TDiagnosticFrm *w) {
            if (w)
                for (EQ_ARHIV &e : w->chartList)
                    grid(e.cntrl.Graphics);
        };
        if (host.channelCharts)
            strips(host.channelCharts());
        // Every strip of the objects' own chart windows, those of other objects in them too.
        std::set<TDiagnosticFrm *> own;
        // Types numbered below 60000 with parameters and objects are scanned; the set makes each
        // window be handled once, even when objects share it.
        if (frm.host.model)
            for (const ObjectTypePtr &t : frm.host.model->ObjectTypeList)
                if (t && t->TypeNum < 60000 && t->Params && t->Objects)
                    for (const EquipObjectPtr &o : *t->Objects)
                        if (TDiagnosticFrm *w = o ? ownChartsOf(*o) : nullptr; w && own.insert(w).second)
                            strips(w);
        if (host.arhivCharts)
            strips(host.arhivCharts().first);
        if (host.extraCharts)
            for (const auto &[w, type] : host.extraCharts())
                strips(w);
        flags &= ~(kBitLeft | kBitRight);
        if (flags == 0)
            return;
    }
    if ((flags & kBitColour) && TmiParam && TmiType) {
        const uint32_t oldColour = uint32_t(TmiParam->chartColour);
        const uint32_t newColour = panelColor;
        TmiParam->chartColour = int32_t(newColour);
        // The swatch the chart menus show for the parameter.
        if (NetworkModel *m = frm.host.model) {
            // The chart menu swatch is updated only when the parameter's index falls inside
            // chartImages.
            const int swatch = TmiParam->chartImageIndex;
            if (swatch >= 0 && swatch < int(m->chartImages.size()))
                m->chartImages[std::size_t(swatch)] = int32_t(newColour);
        }
        try {
            // The colour is written to the given file, or to a temporary one at the registry root;
            // any write error is swallowed. Section "SUB_TYPE_" plus the subtype, key name plus
            // "_color".
            std::unique_ptr<RegistryIniFile> own;
            RegistryIniFile *r = reg;
            if (!r && s) {
                own = std::make_unique<RegistryIniFile>(s->MainWin.RegistryRoot);
                r = own.get();
            }
            if (r)
                r->writeInteger(QStringLiteral("SUB_TYPE_") + TmiType->SubType,
                                TmiParam->key + QStringLiteral("_color"), int32_t(newColour));
        } catch (...) {
        }
        recolor(oldColour, newColour);
        flags &= ~kBitColour;
        if (flags == 0)
            return;
    }
    if (flags & (kBitMin | kBitMax))
        ApplyTmiRange(reg);
}

void TmiPage::recolor(uint32_t oldColour, uint32_t newColour)
{
    (void)oldColour; // the points are drawn with their series' pen: they all take the new colour
    const ObjectType &type = *TmiType;
    const TParameter &p = *TmiParam;
    const QColor colour = QColor::fromRgb(rgbFromColorRef(newColour));
    const int place = listPlaceOf(type, &p);
    const auto strip = [&](TDiagnosticFrm &w, TDiagChart *c) {
        if (!c)
            return;
        // A parameter on the right axis (axis above 1) recolours that axis only when the window
        // shows just this parameter; the left axis is always recoloured.
        if (p.axis > 1) {
            if (w.viewParams.size() == 1 && w.viewParams.front() == place)
                c->yAxis2->setBasePen(QPen(colour, c->yAxis2->basePen().widthF()));
        } else {
            c->yAxis->setBasePen(QPen(colour, c->yAxis->basePen().widthF()));
        }
        // The parameter's series keeps its pen width and takes the new colour.
        const int series = seriesOf(*c, type, p);
        if (series >= 0) {
            QPen pen = c->graph(series)->pen();
            pen.setColor(colour);
            c->graph(series)->setPen(pen);
        }
        c->replot(QCustomPlot::rpQueuedReplot);
    };
    // Each object's own window is handled once, and only strips of this type are recoloured.
    std::set<TDiagnosticFrm *> own;
    if (type.Params && type.Objects)
        for (const EquipObjectPtr &o : *type.Objects)
            if (TDiagnosticFrm *w = o ? ownChartsOf(*o) : nullptr; chartsHaveStrips(w) && own.insert(w).second)
                for (EQ_ARHIV &e : w->chartList)
                    if (stripOfType(e, type.TypeNum))
                        strip(*w, e.cntrl.Graphics);
    // An archive window is recoloured only while its selected type is this one.
    const auto archive = [&](TDiagnosticFrm *w, int32_t selected) {
        if (selected == type.TypeNum && chartsHaveStrips(w))
            for (EQ_ARHIV &e : w->chartList)
                strip(*w, e.cntrl.Graphics);
    };
    if (host.extraCharts)
        for (const auto &[w, selected] : host.extraCharts())
            archive(w, selected);
    if (host.arhivCharts) {
        const auto [w, selected] = host.arhivCharts();
        archive(w, selected);
    }
    if (host.channelCharts)
        if (TDiagnosticFrm *w = host.channelCharts(); chartsHaveStrips(w))
            for (EQ_ARHIV &e : w->chartList)
                if (stripOfType(e, type.TypeNum))
                    strip(*w, e.cntrl.Graphics);
}

void TmiPage::ApplyTmiRange(RegistryIniFile *reg)
{
    int32_t &flags = frm.ChangeFlags;
    // With no parameter or type, the range bits are dropped without writing.
    if (!TmiParam || !TmiType) {
        flags &= ~(kBitMin | kBitMax);
        return;
    }
    TParameter &p = *TmiParam;
    const bool fraction = chartLimitIsFraction(p);
    // Integer parameters store truncated limits: NewMax 99.9 is kept and written as "99".
    p.chartMax = fraction ? NewMax : double(int32_t(NewMax));
    p.chartMin = fraction ? NewMin : double(int32_t(NewMin));
    const auto text = [fraction](double v) {
        // Fractions are written with 15 significant digits; write errors are swallowed.
        return fraction ? QString::number(v, 'g', 15) : QString::number(int32_t(v));
    };
    try {
        std::unique_ptr<RegistryIniFile> own;
        RegistryIniFile *r = reg;
        if (!r && frm.host.settings) {
            own = std::make_unique<RegistryIniFile>(frm.host.settings->MainWin.RegistryRoot);
            r = own.get();
        }
        const QString section = QStringLiteral("SUB_TYPE_") + TmiType->SubType;
        if (r) {
            r->writeString(section, p.key + QStringLiteral("_min"), text(p.chartMin));
            r->writeString(section, p.key + QStringLiteral("_max"), text(p.chartMax));
        }
    } catch (...) {
    }
    rescale();
    flags &= ~(kBitMin | kBitMax);
}

void TmiPage::rescale()
{
    const ObjectType &type = *TmiType;
    const TParameter &chosen = *TmiParam;
    // A parameter with axis above 1 sets the right axis range, otherwise the left one.
    const bool right = chosen.axis > 1;
    const auto setRange = [&](TDiagChart *c, const RunningRange &r, bool onRight) {
        if (!c)
            return;
        (onRight ? c->yAxis2 : c->yAxis)->setRange(r.lo, r.hi);
        c->replot(QCustomPlot::rpQueuedReplot);
    };
    // The objects' own chart windows, station by station.
    NetworkModel *m = frm.host.model;
    // Type 0 supplies the stations; objects are grouped by station, and each station gets a fresh
    // range.
    const ObjectTypePtr stations = m ? m->FindType(0) : nullptr;
    if (type.TmiPrm && type.Objects && stations && stations->Objects) {
        for (const EquipObjectPtr &station : *stations->Objects) {
            if (!station)
                continue;
            RunningRange range;
            for (const EquipObjectPtr &o : *type.Objects) {
                if (!o || o->Station != station->Number)
                    continue;
                TDiagnosticFrm *w = ownChartsOf(*o);
                if (!chartsHaveStrips(w))
                    continue;
                // A range still at 0 and 0 is taken as empty, so it is filled from the first
                // window found for the station and reused for the rest. The right axis takes the
                // right-axis parameters listed in that window (all of them when the list is
                // empty); the left axis takes those on axis 1.
                if (range.lo == 0 && range.hi == 0) {
                    for (const auto &[place, q] : chartedOf(type)) {
                        if (right) {
                            if (q->axis > 1 &&
                                (w->viewParams.empty() ||
                                 std::find(w->viewParams.begin(), w->viewParams.end(), place) != w->viewParams.end()))
                                takeParamRange(range, *q);
                        } else if (q->axis == 1) {
                            takeParamRange(range, *q);
                        }
                    }
                }
                // Parameters with axis below 1 change no range.
                if (chosen.axis < 1)
                    continue;
                for (EQ_ARHIV &e : w->chartList)
                    if (stripOfType(e, type.TypeNum))
                        setRange(e.cntrl.Graphics, range, right);
            }
        }
    }
    // The archive windows: the main one, the satellite-link one and the first per-type one.
    const auto window = [&](TDiagnosticFrm *w) {
        if (!w)
            return;
        RunningRange range;
        bool marked = true;
        // Only the first strip of the type is examined (see the break at the loop end); active
        // series of parameters on the chosen axis widen the range.
        for (EQ_ARHIV &e : w->chartList) {
            if (!stripOfType(e, type.TypeNum))
                continue;
            TDiagChart *c = e.cntrl.Graphics;
            for (const auto &[place, q] : chartedOf(type)) {
                (void)place;
                if (q->axis != chosen.axis)
                    continue;
                for (int i = 0; i < c->seriesCount(); ++i) {
                    const QString title = c->seriesTitle(i);
                    if (c->active(i) && SeriesTakes(title, q->title)) {
                        takeParamRange(range, *q);
                        break;
                    }
                    // The chosen parameter's series is hidden: its window keeps its axes.
                    if (!c->active(i) && SeriesTakes(title, chosen.title)) {
                        marked = false;
                        break;
                    }
                }
                if (!marked)
                    break;
            }
            break;
        }
        // A window whose chosen series is hidden keeps its axes.
        if (!marked)
            return;
        for (EQ_ARHIV &e : w->chartList)
            if (stripOfType(e, type.TypeNum))
                setRange(e.cntrl.Graphics, range, right);
    };
    if (host.arhivCharts) {
        const auto [w, selected] = host.arhivCharts();
        if (selected == type.TypeNum && chartsHaveStrips(w))
            window(w);
    }
    if (host.channelCharts)
        if (TDiagnosticFrm *w = host.channelCharts(); chartsHaveStrips(w))
            window(w);
    if (host.extraCharts)
        for (const auto &[w, selected] : host.extraCharts())
            if (w && selected == type.TypeNum) {
                window(w);
                break;
            }
}

TmiPage *addTmiPage(TConfigFrm &frm, TmiPageHost host)
{
    auto page = std::make_unique<TmiPage>(frm, std::move(host));
    // Owned by the frame's page table; the QObject side only receives the controls' signals.
    page->setParent(nullptr);
    TmiPage *raw = page.get();
    frm.setOperatorPage(PAGE_TMI, std::move(page));
    return raw;
}

TmiPage *tmiPageOf(TConfigFrm &frm)
{
    // Null when no page, or a page of another class, sits in the TMI slot.
    return dynamic_cast<TmiPage *>(frm.operatorPage(PAGE_TMI));
}

std::pair<bool, bool> chartGridsOf(TConfigFrm *frm)
{
    TmiPage *p = frm ? tmiPageOf(*frm) : nullptr;
    // Without a page, the same defaults as build() are given: left grid on, right off.
    if (!p)
        return {true, false};
    return {p->LeftAxisChB->isChecked(), p->RightAxisChB->isChecked()};
}

} // namespace duve
