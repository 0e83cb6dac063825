// The live view of a station diagram: objects coloured by their devices' alarms, blocks and modes,
// texts, shapes and pictures following the values, the pointer's hint and frames, the status menu,
// the state requests after a load and the fitting of the diagram into the window.

#include "alarms/alarmlist.h"
#include "mimic/ui/frm_builder.h"
#include "mimic/ui/myshape.h"
#include "platform/winmsg.h"
#include "transport/log.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

namespace duve {

// Shows a loaded station diagram live, following its devices' state. Window messages carry a
// device type in wParam and a station and device number packed into lParam. liveMessage routes
// them to handlers that find every object bound to that device and recolour, retext or repicture
// it. Alarm status sets text colours and shape fills from the settings' status colour rows.
// Equipment status passes the bound parameter's value through the object's colour table, for both
// the first and the second binding. setupLive must run first: it builds the test button, the frame
// bars, the timers, the status menu and the pointer filter that the rest uses.
int TSttnBuilderFrm::BlinkTicks = 0;

namespace {

// The picture a switch or file picture shows for a value's entry: a switch's built-in position
// picture, or the diagram folder's picture of that number; null when there is none.
QPixmap liveValuePicture(int32_t kind, int32_t colour, const QString &folder)
{
    QPixmap pm;
    // For a switch picture the entry's value is a position from 0 to 5; any other value leaves the
    // pixmap null.
    if (kind == KindSwitchImage) {
        if (colour >= 0 && colour <= 5)
            pm.load(QStringLiteral(":/mimic/IMG_SW%1").arg(colour));
    } else if (const QString path = valuePicturePath(folder, colour); !path.isEmpty()) {
        // Other kinds load whatever path valuePicturePath gives for the entry; an empty path
        // leaves the pixmap null.
        pm.load(path);
    }
    return pm;
}

// Intervals in milliseconds that setupLive gives to Timer and TimerResize.
constexpr int kLiveBlinkMs = 300;
constexpr int kLiveBlinkSpanMs = 3000;
constexpr int kLiveResizeMs = 500;

// lParam packs the station into bits 16 to 31 and the device number into bits 0 to 15. For
// example, 0x00030012 gives station 3 and number 18.
int32_t liveStationOf(qintptr lParam)
{
    return int32_t((quint64(lParam) >> 16) & 0xFFFF);
}

int32_t liveNumberOf(qintptr lParam)
{
    return int32_t(quint64(lParam) & 0xFFFF);
}

// Binding keys compare as the messages carry them: cut to 16 bits.
bool liveIs(const EquipObjectPtr &e, int32_t type, int32_t number)
{
    // A null device never matches. A type of 0x10005 matches a device of type 5, because only the
    // low 16 bits of each side count.
    return e && (e->TypeEQ & 0xFFFF) == (type & 0xFFFF) && (e->Number & 0xFFFF) == (number & 0xFFFF);
}

bool liveShapeKind(int32_t kind)
{
    // This relies on the shape kinds forming one unbroken range from KindRect to KindEllipse.
    return kind >= KindRect && kind <= KindEllipse;
}

bool liveLineKind(int32_t kind)
{
    return kind == KindVertLine || kind == KindHorizLine;
}

// Kinds that stand for their device: shapes, equipment pictures and picture files.
bool liveRepresents(int32_t kind)
{
    return liveShapeKind(kind) || kind == KindEquipImage || kind == KindFileImage;
}

// Passes the pointer's moves and presses over the diagram and its objects to the live view's
// handlers. It watches the panels itself; the objects pass their events through the editor's
// filter, which hands them on here in the live view.
class LiveMouseFilter : public QObject
{
public:
    explicit LiveMouseFilter(TSttnBuilderFrm *w) : QObject(w), m_w(w) {}

    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // Only these reach the window: the others also come while it is being destroyed.
        const QEvent::Type type = e->type();
        if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress)
            return false;
        auto *panel = qobject_cast<QWidget *>(watched);
        if (!panel)
            return false;
        // In the editing view every event passes on untouched.
        if (!m_w->flLiveMode)
            return false;
        // The cast is sound because only mouse moves and presses get this far.
        auto *me = static_cast<QMouseEvent *>(e);
        // A child passes what it ignores up to the panel: it was handled on the child.
        if (panel == m_w->ClientPnl) {
            QWidget *child = panel->childAt(me->position().toPoint());
            if (child && child != panel)
                return false;
        }
        if (e->type() == QEvent::MouseMove)
            m_w->ClientPnlMouseMove(panel, me->globalPosition().toPoint());
        else
            m_w->LiveMouseDown(panel, me->button(), me->modifiers(), me->globalPosition().toPoint());
        // The event is never consumed, so the panels and objects still run their own handling
        // after the live view's.
        return false;
    }

private:
    TSttnBuilderFrm *m_w;
};

// Builds one edge of a frame: a hidden, background-filled strip that lets mouse events through to
// whatever lies beneath it, so it never takes a move or press itself.
QWidget *liveBar(QWidget *parent, const char *name, const QColor &colour)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QLatin1String(name));
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, colour);
    bar->setPalette(p);
    bar->setAutoFillBackground(true);
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar->hide();
    return bar;
}

} // namespace

// Creates the live view's controls and hooks, and must run before any other method here.
void TSttnBuilderFrm::setupLive()
{
    TBtn_Test = new QToolButton(ControlBar1);
    TBtn_Test->setObjectName(QStringLiteral("TBtn_Test"));
    TBtn_Test->setText(QStringLiteral("Тест"));
    TBtn_Test->setToolTip(QStringLiteral("Test the station mimic"));
    TBtn_Test->setCheckable(true);
    connect(TBtn_Test, &QToolButton::clicked, this, [this] { TBtn_TestClick(); });
    ControlBar1->addWidget(TBtn_Test);

    // Two frames of four bars each, one teal and one green, all children of ClientPnl;
    // hideLiveMarkers hides all eight.
    const QColor teal(0, 128, 128);
    tryLeft = liveBar(ClientPnl, "tryLeft", teal);
    tryTop = liveBar(ClientPnl, "tryTop", teal);
    tryRight = liveBar(ClientPnl, "tryRight", teal);
    tryBottom = liveBar(ClientPnl, "tryBottom", teal);
    selLeft = liveBar(ClientPnl, "selLeft", Qt::green);
    selTop = liveBar(ClientPnl, "selTop", Qt::green);
    selRight = liveBar(ClientPnl, "selRight", Qt::green);
    selBottom = liveBar(ClientPnl, "selBottom", Qt::green);

    Timer.setInterval(kLiveBlinkMs);
    connect(&Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    TimerResize.setInterval(kLiveResizeMs);
    connect(&TimerResize, &QTimer::timeout, this, [this] { TimerResizeTimer(); });

    EquipStatusMenu = new QMenu(this);
    EquipStatusMenu->setObjectName(QStringLiteral("EquipStatusMenu"));
    UpdateNames = EquipStatusMenu->addAction(QStringLiteral("Обновить схему"));
    UpdateNames->setObjectName(QStringLiteral("UpdateNames"));
    connect(UpdateNames, &QAction::triggered, this, [this] { UpdateNamesClick(true); });
    MN_SttnBuilder = EquipStatusMenu->addAction(QStringLiteral("Конструктор"));
    MN_SttnBuilder->setObjectName(QStringLiteral("MN_SttnBuilder"));
    connect(MN_SttnBuilder, &QAction::triggered, this, [this] { MN_SttnBuilderClick(); });
    AlarmMenu = EquipStatusMenu->addMenu(QStringLiteral("События объекта"));
    AlarmMenu->setObjectName(QStringLiteral("AlarmMenu"));
    AlrmFiltrZsMenu = AlarmMenu->addAction(QStringLiteral("Фильтр по ЗС"));
    AlrmFiltrZsMenu->setObjectName(QStringLiteral("AlrmFiltrZsMenu"));
    // Both filter actions share one handler, which tells them apart by the action it is passed.
    connect(AlrmFiltrZsMenu, &QAction::triggered, this, [this] { AlrmFiltrMenuClick(AlrmFiltrZsMenu); });
    AlrmFiltrMenu = AlarmMenu->addAction(QStringLiteral("Фильтр по объекту"));
    AlrmFiltrMenu->setObjectName(QStringLiteral("AlrmFiltrMenu"));
    connect(AlrmFiltrMenu, &QAction::triggered, this, [this] { AlrmFiltrMenuClick(AlrmFiltrMenu); });
    AlarmMenu->addSeparator();
    // Copying the picture is not offered.
    N14 = EquipStatusMenu->addAction(QStringLiteral("Print"));
    N14->setObjectName(QStringLiteral("N14"));
    N14->setVisible(false);
    connect(N14, &QAction::triggered, this, [this] { N14Click(); });
    N16 = EquipStatusMenu->addAction(QStringLiteral("Копировать в буфер"));
    N16->setObjectName(QStringLiteral("N16"));
    N16->setVisible(false);
    connect(N16, &QAction::triggered, this, [this] { N14Click(); });
    N17 = EquipStatusMenu->addMenu(QStringLiteral("Перейти к"));
    N17->setObjectName(QStringLiteral("N17"));
    N23 = N17->addAction(QStringLiteral("Карта сети"));
    N23->setObjectName(QStringLiteral("N23"));
    connect(N23, &QAction::triggered, this, [this] { N23Click(); });
    TmiCharts = N17->addAction(QStringLiteral("Графики телеметрии"));
    TmiCharts->setObjectName(QStringLiteral("TmiCharts"));
    TmiCharts->setProperty("Tag", 0);
    TmiCharts->setEnabled(false);
    connect(TmiCharts, &QAction::triggered, this, [this] { TmiChartsClick(); });
    Scale = EquipStatusMenu->addMenu(QStringLiteral("Масштабирование"));
    Scale->setObjectName(QStringLiteral("Scale"));
    Scale_Manual = Scale->addAction(QStringLiteral("Ручное"));
    Scale_Manual->setObjectName(QStringLiteral("Scale_Manual"));
    Scale_Manual->setCheckable(true);
    connect(Scale_Manual, &QAction::triggered, this, [this] { Scale_ManualClick(); });
    Scale_Automatic = Scale->addAction(QStringLiteral("Автоматическое"));
    Scale_Automatic->setObjectName(QStringLiteral("Scale_Automatic"));
    Scale_Automatic->setCheckable(true);
    connect(Scale_Automatic, &QAction::triggered, this, [this] { Scale_AutomaticClick(); });
    // The checked scaling item follows the saved MnemonicScale setting. Without state or settings,
    // manual scaling is checked.
    const bool automatic = m_state && m_state->settings && m_state->settings->MainWin.MnemonicScale;
    Scale_Manual->setChecked(!automatic);
    Scale_Automatic->setChecked(automatic);
    m_manualChosen = !automatic;
    // Menus open through popupMenu, which by default shows the menu at the given point without
    // blocking.
    popupMenu = [](QMenu *menu, const QPoint &at) { menu->popup(at); };

    auto *filter = new LiveMouseFilter(this);
    m_liveFilter = filter;
    // Mouse tracking makes moves arrive with no button held, so ClientPnlMouseMove sees plain
    // pointer moves.
    for (QWidget *w : {ClientPnl, Panel_Left, Panel_Top}) {
        w->setMouseTracking(true);
        w->installEventFilter(filter);
    }
}

// Gives 0 when there is no state or no transport.
int32_t TSttnBuilderFrm::sessionId() const
{
    return m_state && m_state->transport ? m_state->transport->SessionID.load() : 0;
}

// Gives false when there is no state or no transport. The update loops check it on every object so
// they stop early while the program shuts down.
bool TSttnBuilderFrm::closing() const
{
    return m_state && m_state->transport && m_state->transport->flClosing.load();
}

// Searches the object list in order and returns the first entry whose control is the one given;
// null input or an unknown control gives null.
EQUIP_CONTROL *TSttnBuilderFrm::objectOf(const QObject *control)
{
    if (!control)
        return nullptr;
    for (EQUIP_CONTROL &o : ControlListPT)
        if (o.ObjControl == control)
            return &o;
    return nullptr;
}

void TSttnBuilderFrm::setTextColours(QWidget *control, int32_t row)
{
    // Rows 0 to 6 index both StatusColors and StatusTextColors; any other row, or a missing
    // control or settings, changes nothing.
    if (!control || !m_state || !m_state->settings || row < 0 || row > 6)
        return;
    const QColor back = colour(m_state->settings->StatusColors[row]);
    const QColor text = colour(m_state->settings->StatusTextColors[row]);
    QPalette p = control->palette();
    // Written only when they differ: repeated messages repaint nothing.
    bool changed = false;
    // A control not yet marked filled is written even when its colour already matches, so it gets
    // its filled mark.
    if (p.color(QPalette::Window) != back || !objectFilled(control)) {
        p.setColor(QPalette::Window, back);
        changed = true;
    }
    if (p.color(QPalette::WindowText) != text) {
        p.setColor(QPalette::WindowText, text);
        changed = true;
    }
    if (changed) {
        control->setPalette(p);
        setObjectFilled(control, true);
    }
}

void TSttnBuilderFrm::setShapeFill(QWidget *control, uint32_t value)
{
    // Controls that are not TMyShape are ignored.
    auto *shape = dynamic_cast<TMyShape *>(control);
    if (!shape)
        return;
    QBrush brush = shape->brush();
    // clNone clears the fill. An existing brush keeps its pattern and changes only its colour.
    if (value == clNone) {
        if (brush.style() != Qt::NoBrush)
            shape->setBrush(QBrush(Qt::NoBrush));
        return;
    }
    const QColor c = colour(value);
    // A transparent fill becomes solid again.
    if (brush.style() == Qt::NoBrush)
        shape->setBrush(QBrush(c, Qt::SolidPattern));
    else if (brush.color() != c) {
        brush.setColor(c);
        shape->setBrush(brush);
    }
}

// Recolours, from the device's status row, every object whose first binding is this device. Texts
// are recoloured only when Active. Shapes are refilled only when no first parameter is bound,
// since a bound parameter's value decides their fill instead.
void TSttnBuilderFrm::UpdateAlarmStatus(int32_t type, int32_t number)
{
    try {
        if (!m_state || !m_state->settings)
            return;
        for (EQUIP_CONTROL &o : ControlListPT) {
            if (closing())
                break;
            // Each object has its own catch, so one failure does not stop the objects after it.
            try {
                const EquipObjectPtr e = o.equPT_1.lock();
                if (!liveIs(e, type, number) || !o.ObjControl)
                    continue;
                // Clearing Flags tells UpdateAlarmStatusAll that this object's device has already
                // been refreshed in the current walk.
                o.Flags = 0;
                const int32_t row = statusRow(*e, sessionId());
                auto *w = qobject_cast<QWidget *>(o.ObjControl.data());
                if (isTextKind(o.Type)) {
                    if (o.Active)
                        setTextColours(w, row);
                } else if (liveShapeKind(o.Type) && o.prmPT_1.expired()) {
                    setShapeFill(w, m_state->settings->StatusColors[row]);
                }
            } catch (...) {
            }
        }
    } catch (const std::exception &ex) {
        if (m_state && !closing())
            m_state->logLine(LOG_ERROR, QStringLiteral("TSttnBuilderFrm::UpdateAlarmStatus(int) Error: ") +
                                            QString::fromLocal8Bit(ex.what()));
    }
}

// Marks every object with a first binding, then refreshes each marked device. For objects A, B and
// C bound to X, X and Y, A refreshes X and clears both A and B; B is skipped; C refreshes Y.
void TSttnBuilderFrm::UpdateAlarmStatusAll()
{
    if (ControlListPT.empty())
        return;
    try {
        for (EQUIP_CONTROL &o : ControlListPT)
            if (!o.equPT_1.expired())
                o.Flags = 1;
        const EquipObject *last = nullptr;
        for (EQUIP_CONTROL &o : ControlListPT) {
            if (closing())
                break;
            const EquipObjectPtr e = o.equPT_1.lock();
            // last also skips a device that repeats on the very next object.
            if (e && e.get() != last && o.Flags != 0) {
                last = e.get();
                UpdateAlarmStatus(e->TypeEQ, e->Number);
            }
        }
    } catch (...) {
    }
}

// Applies the device's current parameter values to every object bound to it, through the first
// binding and then the second. recolour records whether any text or shape changed, so alarm
// colours can be laid over them once more at the end.
void TSttnBuilderFrm::UpdateEquipStatus(int32_t type, int32_t number)
{
    bool recolour = false;
    const QString folder = m_state ? m_state->equipmentFolder() : QString();
    for (EQUIP_CONTROL &o : ControlListPT) {
        if (closing())
            break;
        try {
            auto *w = qobject_cast<QWidget *>(o.ObjControl.data());
            auto *label = qobject_cast<TDiagramLabel *>(w);
            if (const EquipObjectPtr e = o.equPT_1.lock(); liveIs(e, type, number)) {
                UpdateAlarmStatus(type, number);
                o.Flags ^= 1;
                const ParameterPtr p = o.prmPT_1.lock();
                // A value is looked up only when the object has a widget and a bound parameter.
                const PrmBuffer *v = w && p ? boundValue(*e, *p) : nullptr;
                if (v) {
                    const std::optional<int32_t> n = valueNumber(*p, *v);
                    const COLOR_VAL *entry =
                        n && o.clr_1 && !o.clr_1->empty()
                            ? matchingEntry(o.clr_1.get(), *n, o.Type == KindSwitchImage || o.Type == KindFileImage)
                            : nullptr;
                    // The label keeps the head of its caption and swaps in the new value text. An
                    // inactive label carries that text in its tooltip instead of its caption.
                    if (o.Type == KindLabel && label) {
                        recolour = true;
                        const QString old = o.Active ? label->text() : label->toolTip();
                        const QString text = captionHead(old) + valueText(*p, *v);
                        if (o.Active) {
                            if (label->text() != text) {
                                label->setText(text);
                                // With Autosize set, the label is resized only when its text
                                // actually changed.
                                if (o.props.Autosize)
                                    label->adjustSize();
                            }
                        } else {
                            label->setToolTip(text);
                        }
                    } else if (liveShapeKind(o.Type) || liveLineKind(o.Type)) {
                        recolour = true;
                        auto *shape = dynamic_cast<TMyShape *>(w);
                        // A matching entry gives the fill colour, and for lines the pen colour
                        // too, and adds the entry's name to the hint. With no match the shape
                        // returns to its base colour.
                        if (entry) {
                            setShapeFill(w, uint32_t(entry->colour));
                            if (liveLineKind(o.Type) && shape) {
                                QPen pen = shape->pen();
                                const QColor c = colour(uint32_t(entry->colour));
                                if (pen.color() != c) {
                                    pen.setColor(c);
                                    shape->setPen(pen);
                                }
                            }
                            w->setToolTip(namedHint(w->toolTip(), entry->name));
                        } else {
                            setShapeFill(w, shape ? shape->baseColour() : 0u);
                        }
                    } else if ((o.Type == KindSwitchImage || o.Type == KindFileImage) && label) {
                        if (entry) {
                            const QPixmap pm = liveValuePicture(o.Type, entry->colour, folder);
                            if (!pm.isNull())
                                label->setPixmap(pm);
                            w->setToolTip(namedHint(w->toolTip(), entry->name));
                        } else {
                            // With no matching entry the object falls back to its own picture.
                            showOwnPicture(o, label);
                        }
                    }
                }
            }
            if (const EquipObjectPtr e = o.equPT_2.lock(); liveIs(e, type, number)) {
                // A device that is not installed shows nothing by its second binding; the other
                // objects are still updated.
                if (e->Mode == 0) {
                    UpdateAlarmStatus(type, number);
                    continue;
                }
                // The second binding's entries are matched without the extra argument the first
                // binding passes for picture kinds.
                o.Flags ^= 2;
                const ParameterPtr p = o.prmPT_2.lock();
                const PrmBuffer *v = w && p ? boundValue(*e, *p) : nullptr;
                if (!v)
                    continue;
                const std::optional<int32_t> n = valueNumber(*p, *v);
                const COLOR_VAL *entry = n && o.clr_2 && !o.clr_2->empty() ? matchingEntry(o.clr_2.get(), *n) : nullptr;
                if (isTextKind(o.Type) && label) {
                    if (o.Active) {
                        recolour = true;
                        // The second binding changes the caption of active text objects only;
                        // inactive ones are left as they are.
                        const QString text = captionHead(label->text()) + valueText(*p, *v, true);
                        if (label->text() != text) {
                            label->setText(text);
                            if (o.props.Autosize && o.Type == KindLabel)
                                label->adjustSize();
                        }
                    }
                } else if (liveShapeKind(o.Type)) {
                    recolour = true;
                    const auto *shape = dynamic_cast<const TMyShape *>(w);
                    setShapeFill(w, entry ? uint32_t(entry->colour) : (shape ? shape->baseColour() : 0u));
                } else if ((o.Type == KindSwitchImage || o.Type == KindFileImage) && label) {
                    if (entry) {
                        // The picture is reloaded only when the value's number differs from
                        // LastValue, or when LastValue is 1000; LastValue then records the number
                        // shown.
                        if (o.LastValue == 1000 || o.LastValue != *n) {
                            const QPixmap pm = liveValuePicture(o.Type, entry->colour, folder);
                            if (!pm.isNull())
                                label->setPixmap(pm);
                            o.LastValue = *n;
                        }
                    } else {
                        showOwnPicture(o, label);
                    }
                }
            }
        } catch (...) {
        }
    }
    // Alarm colours go on again after the walk, because value updates may have overwritten them.
    if (recolour)
        UpdateAlarmStatus(type, number);
}

// Restores an object's own picture when no value picture applies. A switch picture uses the
// label's picture number, limited to 0 to 5. A picture file reloads its picture through
// loadPicture.
void TSttnBuilderFrm::showOwnPicture(EQUIP_CONTROL &o, TDiagramLabel *label)
{
    if (o.Type == KindSwitchImage) {
        const int tag = label->pictureNumber();
        QPixmap pm;
        if (tag >= 0 && tag <= 5 && pm.load(QStringLiteral(":/mimic/IMG_SW%1").arg(tag)))
            label->setPixmap(pm);
        return;
    }
    // A picture file without a value picture shows its own picture.
    bool ok = false;
    const QPixmap pm = loadPicture(o, &ok);
    // The label is set only when the loaded picture differs, judged by cache key, which avoids
    // needless repaints.
    if (ok && label->pixmap().cacheKey() != pm.cacheKey())
        label->setPixmap(pm);
}

// Marks bit 1 for objects with a first binding and bit 2 for those with a second, then refreshes
// the devices in list order. A device equal to the one refreshed just before is skipped.
void TSttnBuilderFrm::UpdateEquipStatusAll()
{
    if (ControlListPT.empty())
        return;
    try {
        for (EQUIP_CONTROL &o : ControlListPT)
            o.Flags = (o.equPT_1.expired() ? 0 : 1) | (o.equPT_2.expired() ? 0 : 2);
        const EquipObject *last = nullptr;
        for (EQUIP_CONTROL &o : ControlListPT) {
            if (closing())
                break;
            if (const EquipObjectPtr e = o.equPT_1.lock(); e && e.get() != last && (o.Flags & 1)) {
                last = e.get();
                UpdateEquipStatus(e->TypeEQ, e->Number);
            }
            if (const EquipObjectPtr e = o.equPT_2.lock(); e && e.get() != last && (o.Flags & 2)) {
                last = e.get();
                UpdateEquipStatus(e->TypeEQ, e->Number);
            }
        }
    } catch (...) {
    }
}

void TSttnBuilderFrm::WmTmiReceive(qintptr wParam, qintptr lParam)
{
    try {
        // Messages that arrive while flFileBusy is set are dropped.
        if (flFileBusy)
            return;
        // With a station loaded, only messages for that station, compared on the low 16 bits,
        // update a device. With no station loaded, a message with zero type and zero number
        // refreshes everything.
        if (const EquipObjectPtr s = sttnPT.lock()) {
            if ((s->Number & 0xFFFF) == liveStationOf(lParam))
                UpdateEquipStatus(int32_t(wParam), liveNumberOf(lParam));
        } else if (wParam == 0 && liveNumberOf(lParam) == 0) {
            UpdateEquipStatusAll();
        }
    } catch (const std::exception &ex) {
        if (m_state && !closing())
            m_state->logLine(LOG_ERROR, QStringLiteral("TSttnBuilderFrm::WmTmiReceive Error: ") +
                                            QString::fromLocal8Bit(ex.what()));
    }
}

void TSttnBuilderFrm::WmEquipBlockReceive(qintptr wParam, qintptr lParam)
{
    // Unlike the alarm and value paths, this handler does not stop for a closing transport.
    const EquipObjectPtr s = sttnPT.lock();
    if (!s || !m_state || !m_state->settings)
        return;
    if (ControlListPT.empty() || (s->Number & 0xFFFF) != liveStationOf(lParam))
        return;
    // The block was granted to this session: row 6 at once, whatever the device's record says yet.
    for (EQUIP_CONTROL &o : ControlListPT) {
        const EquipObjectPtr e = o.equPT_1.lock();
        if (!liveIs(e, int32_t(wParam), liveNumberOf(lParam)) || !o.ObjControl)
            continue;
        auto *w = qobject_cast<QWidget *>(o.ObjControl.data());
        if (isTextKind(o.Type) && o.Active)
            setTextColours(w, kRowBlockedHere);
        else if (liveShapeKind(o.Type) && o.prmPT_1.expired())
            setShapeFill(w, m_state->settings->StatusColors[kRowBlockedHere]);
    }
}

// A message for this station refreshes one device. A message for any other station with zero type
// and zero number refreshes every device.
void TSttnBuilderFrm::WmAlarmStatus(qintptr wParam, qintptr lParam)
{
    const EquipObjectPtr s = sttnPT.lock();
    if (!s)
        return;
    if ((s->Number & 0xFFFF) == liveStationOf(lParam))
        UpdateAlarmStatus(int32_t(wParam), liveNumberOf(lParam));
    else if (wParam == 0 && liveNumberOf(lParam) == 0)
        UpdateAlarmStatusAll();
}

// Returns true for the three live message types so the caller treats them as handled; every other
// event is left alone. The cast relies on those three types always arriving as WindowMessageEvent.
bool TSttnBuilderFrm::liveMessage(QEvent *e)
{
    const int type = int(e->type());
    if (type != WM_BLOCK_RECEIVE && type != WM_TMI_RECEIVE && type != WM_ALARM_STATUS)
        return false;
    const auto *m = static_cast<WindowMessageEvent *>(e);
    if (type == WM_BLOCK_RECEIVE)
        WmEquipBlockReceive(m->wParam(), m->lParam());
    else if (type == WM_TMI_RECEIVE)
        WmTmiReceive(m->wParam(), m->lParam());
    else
        WmAlarmStatus(m->wParam(), m->lParam());
    return true;
}

// Resets each first-bound object's colours to resetStatusRow's row. Unlike UpdateAlarmStatus, only
// labels and static texts are recoloured here, not every text kind.
void TSttnBuilderFrm::ClierObjectsStatus()
{
    if (!m_state || !m_state->settings)
        return;
    for (EQUIP_CONTROL &o : ControlListPT) {
        if (closing())
            break;
        try {
            const EquipObjectPtr e = o.equPT_1.lock();
            if (!e || !o.ObjControl)
                continue;
            const int32_t row = resetStatusRow(*e, sessionId());
            auto *w = qobject_cast<QWidget *>(o.ObjControl.data());
            if ((o.Type == KindLabel || o.Type == KindStaticText) && o.Active)
                setTextColours(w, row);
            else if (liveShapeKind(o.Type) && o.prmPT_1.expired())
                setShapeFill(w, m_state->settings->StatusColors[row]);
        } catch (...) {
        }
    }
}

void TSttnBuilderFrm::TBtn_TestClick()
{
    flLiveMode = !flLiveMode;
    TBtn_Test->setChecked(flLiveMode);
    // Entering the live view lays the alarm colours first, then the values. The value pass
    // reapplies alarm colours wherever it changed a text or shape.
    if (flLiveMode) {
        UpdateAlarmStatusAll();
        UpdateEquipStatusAll();
    }
}

// Refreshes all objects after a load when CanUpdateStatus allows it, then starts a state request
// for the loaded station.
void TSttnBuilderFrm::liveLoaded()
{
    if (CanUpdateStatus()) {
        UpdateAlarmStatusAll();
        UpdateEquipStatusAll();
        if (const EquipObjectPtr s = sttnPT.lock(); s && m_state) {
            // One walk per window: a new load replaces the running one.
            FormRequestPT.reset();
            // The old request is destroyed before the new one is built, so two are never alive at
            // once; Resume then starts it.
            FormRequestPT = std::make_unique<TFormRequest>(*m_state, s->Number);
            FormRequestPT->Resume();
        }
    }
}

// Stops the blink timer, hides all eight frame bars and forgets the hovered, blinking and picked
// objects.
void TSttnBuilderFrm::hideLiveMarkers()
{
    Timer.stop();
    for (QWidget *bar : {tryLeft, tryTop, tryRight, tryBottom, selLeft, selTop, selRight, selBottom})
        if (bar)
            bar->hide();
    HoverControl = nullptr;
    BlinkControl = nullptr;
    PickedControl = nullptr;
}

} // namespace duve
