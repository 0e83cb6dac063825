#include "mimic/ui/frm_builder.h"

#include "main/my_data.h"
#include "mimic/ui/myshape.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "views/ui/wait_small.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

static void initMimicResources()
{
    Q_INIT_RESOURCE(mimic_images);
}

namespace duve {

namespace {

const QString kBuilderAtten = QStringLiteral("Внимание");
const QColor kBuilderClientGrey(177, 177, 177);
constexpr int kBuilderMaxPixels = 100000;

QPixmap builderUnknownPicture()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(1, 1, 29, 29);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    p.drawText(QRect(1, 1, 30, 30), Qt::AlignCenter, QStringLiteral("?"));
    return pm;
}

Qt::BrushStyle builderBrushStyle(int32_t s)
{
    switch (s) {
    case 1:
        return Qt::NoBrush;
    case 2:
        return Qt::HorPattern;
    case 3:
        return Qt::VerPattern;
    case 4:
        return Qt::FDiagPattern;
    case 5:
        return Qt::BDiagPattern;
    case 6:
        return Qt::CrossPattern;
    case 7:
        return Qt::DiagCrossPattern;
    default:
        return Qt::SolidPattern;
    }
}

Qt::PenStyle builderPenStyle(int32_t s)
{
    switch (s) {
    case 1:
        return Qt::DashLine;
    case 2:
        return Qt::DotLine;
    case 3:
        return Qt::DashDotLine;
    case 4:
        return Qt::DashDotDotLine;
    case 5:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

Qt::Alignment builderTextAlignment(int32_t horizontal, int32_t vertical)
{
    Qt::Alignment a = horizontal == 1 ? Qt::AlignRight : (horizontal == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
    a |= vertical == 1 ? Qt::AlignVCenter : (vertical == 2 ? Qt::AlignBottom : Qt::AlignTop);
    return a;
}

// The diagram's objects are child widgets of one panel, thousands in a large diagram. The
// toolkit's own accessibility walk looks the panel's whole child list through for every child it
// is asked for, and every object's name through all its siblings: a screen reader reading a large
// diagram held the window for seconds. The panel keeps its list of objects while the list does not
// change, and an object answers with its own text or hint.
// The factory is asked about every object the program shows, thousands of them while a diagram
// loads: the panels are looked up in a set, not by a property.
QSet<const QObject *> &diagramPanels()
{
    static QSet<const QObject *> panels;
    return panels;
}

bool isDiagramPanel(const QObject *o)
{
    return o && diagramPanels().contains(o);
}

bool onDiagramPanel(const QObject *o)
{
    return o && o->isWidgetType() && isDiagramPanel(o->parent());
}

class DiagramPanelAccessible : public QAccessibleWidget
{
public:
    explicit DiagramPanelAccessible(QWidget *panel) : QAccessibleWidget(panel, QAccessible::Pane) {}

    int childCount() const override { return int(objects().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> &list = objects();
        return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        QWidget *w = child ? qobject_cast<QWidget *>(child->object()) : nullptr;
        objects();
        return w ? m_index.value(w, -1) : -1;
    }

private:
    // The shown child widgets as the toolkit lists them, made again when the children change (the
    // panel's child list is shared with the copy kept until it changes).
    const QList<QWidget *> &objects() const
    {
        const QObjectList &now = widget()->children();
        if (m_seen.constData() != now.constData() || m_seen.size() != now.size()) {
            m_seen = now;
            m_objects.clear();
            m_index.clear();
            for (QObject *o : now) {
                auto *w = qobject_cast<QWidget *>(o);
                if (!w || w->isWindow() || w->objectName() == QLatin1String("qt_rubberband"))
                    continue;
                m_index.insert(w, int(m_objects.size()));
                m_objects.push_back(w);
            }
        }
        return m_objects;
    }
    mutable QObjectList m_seen;
    mutable QList<QWidget *> m_objects;
    mutable QHash<const QWidget *, int> m_index;
};

class DiagramObjectAccessible : public QAccessibleWidget
{
public:
    explicit DiagramObjectAccessible(QWidget *object) : QAccessibleWidget(object, roleOf(object)) {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        if (!widget()->accessibleName().isEmpty())
            return widget()->accessibleName();
        if (const auto *label = qobject_cast<const TDiagramLabel *>(widget()); label && !label->text().isEmpty())
            return label->text();
        return widget()->toolTip();
    }
    // No object is another's label.
    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation) const override
    {
        return {};
    }

private:
    static QAccessible::Role roleOf(const QWidget *w)
    {
        const auto *label = qobject_cast<const TDiagramLabel *>(w);
        return label && !label->text().isEmpty() ? QAccessible::StaticText : QAccessible::Graphic;
    }
};

QAccessibleInterface *diagramAccessible(const QString &, QObject *o)
{
    if (o && o->isWidgetType() && isDiagramPanel(o))
        return new DiagramPanelAccessible(static_cast<QWidget *>(o));
    if (onDiagramPanel(o))
        return new DiagramObjectAccessible(static_cast<QWidget *>(o));
    return nullptr;
}

} // namespace

TSttnBuilderFrm::TSttnBuilderFrm(MimicState *state, QWidget *owner) : QWidget(owner), m_state(state)
{
    initMimicResources();
    setObjectName(QStringLiteral("SttnBuilderFrm"));
    setWindowTitle(QStringLiteral("Builder: ES has not unselected"));
    resize(769, 496);
    Img_Unknown = builderUnknownPicture();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ControlBar1 = new QToolBar(this);
    ControlBar1->setObjectName(QStringLiteral("ControlBar1"));
    PropertyBar = new QToolBar(this);
    PropertyBar->setObjectName(QStringLiteral("PropertyBar"));
    // The chart bar's narrow face and small pictures in two rows: every button shows whole at the
    // editor's opening width instead of hiding behind the overflow arrow.
    QFont barFont(QStringLiteral("Arial"));
    barFont.setPixelSize(12);
    for (QToolBar *bar : {ControlBar1, PropertyBar}) {
        bar->setFont(barFont);
        bar->setIconSize(QSize(16, 16));
        layout->addWidget(bar);
    }

    TBtn_SttnSelect = new QToolButton(ControlBar1);
    TBtn_SttnSelect->setObjectName(QStringLiteral("TBtn_SttnSelect"));
    TBtn_SttnSelect->setText(QStringLiteral("ЗС"));
    TBtn_SttnSelect->setPopupMode(QToolButton::InstantPopup);
    SttnPopupMenu = new QMenu(TBtn_SttnSelect);
    SttnPopupMenu->setObjectName(QStringLiteral("SttnPopupMenu"));
    TBtn_SttnSelect->setMenu(SttnPopupMenu);
    ControlBar1->addWidget(TBtn_SttnSelect);

    UserListBtn = new QToolButton(ControlBar1);
    UserListBtn->setObjectName(QStringLiteral("UserListBtn"));
    // A drop-down like the station's: its arrow beside the caption, not under it.
    UserListBtn->setPopupMode(QToolButton::MenuButtonPopup);
    UserListMenu = new QMenu(UserListBtn);
    UserListMenu->setObjectName(QStringLiteral("UserListMenu"));
    Administrator = UserListMenu->addAction(QStringLiteral("Administrator"));
    Administrator->setObjectName(QStringLiteral("Administrator"));
    UserSeparator = UserListMenu->addSeparator();
    UserListBtn->setMenu(UserListMenu);
    ControlBar1->addWidget(UserListBtn);
    connect(Administrator, &QAction::triggered, this, [this] { AdministratorClick(Administrator); });
    AdministratorClick(Administrator);

    TBtn_SaveToFile = new QToolButton(ControlBar1);
    TBtn_SaveToFile->setObjectName(QStringLiteral("TBtn_SaveToFile"));
    TBtn_SaveToFile->setText(QStringLiteral("Сохранить"));
    TBtn_SaveToFile->setToolTip(QStringLiteral("Save station mimic"));
    connect(TBtn_SaveToFile, &QToolButton::clicked, this, [this] { TBtn_SaveToFileClick(); });
    ControlBar1->addWidget(TBtn_SaveToFile);
    TBtn_LoadFromFile = new QToolButton(ControlBar1);
    TBtn_LoadFromFile->setObjectName(QStringLiteral("TBtn_LoadFromFile"));
    TBtn_LoadFromFile->setText(QStringLiteral("Загрузить"));
    TBtn_LoadFromFile->setToolTip(QStringLiteral("Mimic loading from external file"));
    connect(TBtn_LoadFromFile, &QToolButton::clicked, this, [this] { TBtn_LoadFromFileClick(); });
    ControlBar1->addWidget(TBtn_LoadFromFile);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("ScrollContent"));
    Panel_Top = new QWidget(content);
    Panel_Top->setObjectName(QStringLiteral("Panel_Top"));
    Panel_Top->resize(5, 5);
    Panel_Left = new QWidget(content);
    Panel_Left->setObjectName(QStringLiteral("Panel_Left"));
    Panel_Left->resize(5, 5);
    ClientPnl = new QWidget(content);
    ClientPnl->setObjectName(QStringLiteral("ClientPnl"));
    diagramPanels().insert(ClientPnl);
    connect(ClientPnl, &QObject::destroyed, [](QObject *panel) { diagramPanels().remove(panel); });
    static const bool accessible = [] {
        QAccessible::installFactory(diagramAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    ScrollBox->setWidget(content);
    layout->addWidget(ScrollBox, 1);

    WaitPnl = new QLabel(QStringLiteral("  Удаление объектов  "), ClientPnl);
    WaitPnl->setObjectName(QStringLiteral("WaitPnl"));
    WaitPnl->setTextFormat(Qt::PlainText);
    WaitPnl->setAlignment(Qt::AlignCenter);
    WaitPnl->setFrameShape(QFrame::Panel);
    WaitPnl->hide();

    OpenDialog = [this] {
        const QString start = m_state ? m_state->workFolder : QString();
        return QFileDialog::getOpenFileName(this, QStringLiteral("Выберите файл для загрузки"), start,
                                            QStringLiteral("Station ini files (sttn_*.ini) (*.ini);;All (*.*) (*)"));
    };
    setupLive();
    buildEditor();
    FormCreate();
    FillStationMenu();
}

TSttnBuilderFrm::~TSttnBuilderFrm()
{
    // A dying window saves nothing and asks nothing: its threads stop with it.
    try {
        FormRequestPT.reset();
        stopThreads();
        m_pendingWalks.clear();
        ActiveWaitingThread.reset();
        flChanged = false;
        DeleteControls();
        if (m_state && m_state->SttnBuilderFrm == this) {
            m_state->SttnBuilderFrm = nullptr;
            if (m_state->hideBuilderButton)
                m_state->hideBuilderButton();
        }
    } catch (...) {
    }
    delete m_progress.data();
}

void TSttnBuilderFrm::FormCreate()
{
    const MainSettings *s = m_state ? m_state->settings : nullptr;
    const QColor window =
        s && s->OwnerDraw ? QColor(rgbFromColorRef(s->OwnerDrColor)) : QApplication::palette().color(QPalette::Button);
    for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(ControlBar1),
                       static_cast<QWidget *>(PropertyBar), Panel_Left, Panel_Top})
        setPanelColour(w, window);
    setPanelColour(ClientPnl, s && s->OwnerDraw ? window : kBuilderClientGrey);
    setPanelColour(ScrollBox->widget(), window);
    relayout();
}

void TSttnBuilderFrm::setPanelColour(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

QColor TSttnBuilderFrm::colour(uint32_t value) const
{
    if (value == clNone)
        return QColor(Qt::transparent);
    if (value & 0x80000000u) {
        // System colours follow the palette.
        const QPalette p = QApplication::palette();
        switch (value & 0xFF) {
        case 5:
            return p.color(QPalette::Base);
        case 6:
        case 8:
            return p.color(QPalette::Text);
        case 9:
            return p.color(QPalette::WindowText);
        case 13:
            return p.color(QPalette::Highlight);
        case 14:
            return p.color(QPalette::HighlightedText);
        case 16:
            return p.color(QPalette::Dark);
        case 17:
            return p.color(QPalette::PlaceholderText);
        case 18:
            return p.color(QPalette::ButtonText);
        case 20:
            return p.color(QPalette::Light);
        case 23:
            return p.color(QPalette::ToolTipText);
        case 24:
            return p.color(QPalette::ToolTipBase);
        default:
            return p.color(QPalette::Button);
        }
    }
    return QColor(rgbFromColorRef(value));
}

void TSttnBuilderFrm::relayout()
{
    QWidget *content = ScrollBox->widget();
    const int left = Panel_Left->width();
    const int top = Panel_Top->height();
    const QSize viewport = ScrollBox->viewport()->size();
    const int w = std::max({m_hRange, viewport.width() - left, 200});
    const int h = std::max({m_vRange, viewport.height() - top, 200});
    Panel_Top->setGeometry(0, 0, left + w, top);
    Panel_Left->setGeometry(0, top, left, h);
    ClientPnl->setGeometry(left, top, w, h);
    content->resize(left + w, top + h);
}

void TSttnBuilderFrm::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (flLiveMode && !ControlListPT.empty())
        CenterDiagram();
    relayout();
    liveResized();
}

bool TSttnBuilderFrm::isSharedEditor() const
{
    return m_state && m_state->SttnBuilderFrm == this;
}

QString TSttnBuilderFrm::chosenUser() const
{
    const QAction *item = UserListBtn->defaultAction();
    if (!item || item == Administrator)
        return QString();
    return item->text();
}

QString TSttnBuilderFrm::stationCaption() const
{
    const EquipObjectPtr s = sttnPT.lock();
    return s ? s->Name : QStringLiteral("unknown");
}

void TSttnBuilderFrm::FillStationMenu()
{
    SttnPopupMenu->clear();
    if (!m_state || !m_state->model)
        return;
    const ObjectTypePtr stations = m_state->model->FindType(0);
    const EquipObjectPtr shown = sttnPT.lock();
    if (stations && stations->Objects) {
        for (const EquipObjectPtr &s : *stations->Objects) {
            const QString caption = QStringLiteral("ЗС ") + s->Name + QStringLiteral(" #") + QString::number(s->Number);
            QAction *item = SttnPopupMenu->addAction(caption);
            item->setToolTip(caption);
            item->setData(s->Number);
            connect(item, &QAction::triggered, this, [this, item] { MenuStationClick(item); });
            if (shown && shown->Number == s->Number) {
                TBtn_SttnSelect->setText(caption);
                TBtn_SttnSelect->setToolTip(caption);
            }
        }
    }
    if (m_state->transport && m_state->transport->UserRole.load() != 0 && isSharedEditor() && m_state->requestUserList)
        m_state->requestUserList();
}

void TSttnBuilderFrm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    FillStationMenu();
    relayout();
}

void TSttnBuilderFrm::MenuStationClick(QAction *item)
{
    if (!item)
        return;
    try {
        TBtn_SttnSelect->setText(item->text());
        TBtn_SttnSelect->setToolTip(item->text());
        ShowStation(nullptr, item->data().toInt());
    } catch (...) {
    }
}

void TSttnBuilderFrm::ShowStation(QWidget *, int32_t station)
{
    shownStation = station;
    EquipObjectPtr shown = sttnPT.lock();
    if (shown && shown->Number == station && flLiveMode && !ControlListPT.empty())
        return;
    if (shown && shown->Number != station) {
        // Unsaved changes belong to the station shown: asked before its objects go. A save keeps
        // that station (the writer works on its objects); the other is chosen again afterwards.
        if (flChanged && !flLiveMode) {
            if (askSaveChanges(MB_YESNO) == IDYES) {
                TBtn_SaveToFileClick();
                for (QAction *item : SttnPopupMenu->actions())
                    if (item->data().toInt() == shown->Number) {
                        TBtn_SttnSelect->setText(item->text());
                        TBtn_SttnSelect->setToolTip(item->text());
                    }
                shownStation = shown->Number;
                return;
            }
            flChanged = false;
        }
        DeleteControls();
    }
    sttnPT.reset();
    shown.reset();
    QString file;
    if (m_state && m_state->model) {
        if (const ObjectTypePtr stations = m_state->model->FindType(0); stations && stations->Objects)
            shown = stations->Objects->withNumber(station).empty() ? nullptr
                                                                   : stations->Objects->withNumber(station).front();
    }
    const QString login = m_state && m_state->userName ? m_state->userName() : QString();
    if (shown) {
        sttnPT = shown;
        setWindowTitle(QStringLiteral("Стркутура ЗС ") + shown->Name + QStringLiteral(" Пользователь: ") + login);
        file = QDir(m_state->equipmentFolder()).filePath(diagramFileName(station));
        for (QAction *item : SttnPopupMenu->actions())
            if (item->data().toInt() == station) {
                TBtn_SttnSelect->setText(item->text());
                TBtn_SttnSelect->setToolTip(item->text());
                break;
            }
        if (!flLiveMode) {
            setWindowTitle(QStringLiteral("Конструктор: ЗС ") + shown->Name + QStringLiteral(" Пользователь: ") +
                           login);
            // The properties palette shows the station's devices.
            preparePalette(*shown);
        }
    }
    // A live window reads its station's local common file when there is one; otherwise the
    // loader chooses and fetches the file.
    if (!flLiveMode || !QFileInfo::exists(file))
        file.clear();
    if (shown)
        StartLoad(file);
}

int TSttnBuilderFrm::askSaveChanges(int buttons)
{
    MsgRequest r;
    r.text = QStringLiteral("Вы изменили отображение по выбранной ЗС.\rСохранить изменения?");
    r.caption = kBuilderAtten;
    r.buttons = buttons;
    r.icon = MsgIcon::Question;
    r.topMost = true;
    return MessageBoxSeam::show(r);
}

bool TSttnBuilderFrm::settleChanges(const PendingLoad &next, int buttons)
{
    if (!flChanged)
        return true;
    const int answer = askSaveChanges(buttons);
    if (answer == IDNO) {
        flChanged = false;
        return true;
    }
    if (answer == IDYES) {
        // The load follows the save and its upload: begun beside them, it would fetch the
        // server's old copy before the new one is there and put it over the edits.
        const EquipObjectPtr station = sttnPT.lock();
        TBtn_SaveToFileClick();
        if (FormSavePT && station && station->Number == next.station)
            m_loadAfterSave = next;
    }
    // "Отменить", or a save that could not start, leaves the edits in the window, still marked.
    return false;
}

void TSttnBuilderFrm::StartLoad(const QString &fileName)
{
    if (flFileBusy || !m_state || !m_state->transport)
        return;
    const EquipObjectPtr station = sttnPT.lock();
    if (!settleChanges(PendingLoad{station ? station->Number : 0, fileName, false}, MB_YESNO))
        return;
    flChanged = false;
    if (!station)
        return;
    DiagramWorker::retire(std::move(FormLoadPT));
    FormLoadPT = std::make_unique<TFormLoad>(*m_state, *this, station->Number, fileName);
    flFileBusy = true;
    FormLoadPT->Resume();
}

void TSttnBuilderFrm::StartSave(bool upload)
{
    if (flFileBusy || !m_state || !m_state->transport)
        return;
    const EquipObjectPtr station = sttnPT.lock();
    if (!station)
        return;
    if (m_refusedStations.contains(station->Number)) {
        m_state->logLine(LOG_ERROR, QStringLiteral("TSttnBuilderFrm::StartSave refused for station %1: its diagram "
                                                   "was not loaded")
                                        .arg(station->Number));
        MessageBoxSeam::show(QStringLiteral("Схема этой ЗС не загружена: в ней слишком много объектов.\r"
                                            "Сохранение отменено."),
                             kBuilderAtten, MB_OK, MsgIcon::Warning);
        return;
    }
    ControlListPT.sort([](const EQUIP_CONTROL &a, const EQUIP_CONTROL &b) { return a.ZOrder < b.ZOrder; });
    if (!ControlListPT.empty() && ControlListPT.front().ZOrder > 0)
        ControlListPT.reverse();
    const QString name = saveFileName(*station);
    if (name.isEmpty()) {
        const QString user = saveUser();
        m_state->logLine(LOG_ERROR, QStringLiteral("TSttnBuilderFrm::StartSave refused diagram name for user [") +
                                        user + QStringLiteral("]"));
        MessageBoxSeam::show(QStringLiteral("Недопустимое имя файла схемы ЗС для пользователя '") + user +
                                 QStringLiteral("'.\rConfiguration is not saved."),
                             kBuilderAtten, MB_OK, MsgIcon::Warning);
        return;
    }
    DiagramWorker::retire(std::move(FormSavePT));
    FormSavePT = std::make_unique<TFormSave>(*m_state, *this, station->Number, name, upload);
    flFileBusy = true;
    FormSavePT->Resume();
}

QString TSttnBuilderFrm::saveUser() const
{
    // The file the loader would read: the operator's own, the chosen user's, or the common one.
    if (m_state->flUserDiagram.load() != 0)
        return m_state->userName ? m_state->userName() : QString();
    return isSharedEditor() ? chosenUser() : QString();
}

QString TSttnBuilderFrm::saveFileName(const EquipObject &station) const
{
    return diagramFileName(station.Number, saveUser());
}

void TSttnBuilderFrm::writeWithoutStation()
{
    if (flFileBusy || !m_state || !m_state->transport)
        return;
    DiagramWorker::retire(std::move(FormSavePT));
    FormSavePT = std::make_unique<TFormSave>(*m_state, *this, 0, QStringLiteral("sttn_XXX.ini"), false);
    flFileBusy = true;
    FormSavePT->Resume();
}

void TSttnBuilderFrm::DeleteControls()
{
    hideLiveMarkers();
    const QPoint scroll(ScrollBox->horizontalScrollBar()->value(), ScrollBox->verticalScrollBar()->value());
    const QSize client = ScrollBox->viewport()->size();
    WaitPnl->setGeometry(client.width() / 2 + scroll.x() - 108, client.height() / 2 + scroll.y() - 22, 216, 44);
    if (isVisible()) {
        WaitPnl->show();
        WaitPnl->raise();
        WaitPnl->repaint();
    }
    // The editor lets go of the objects first: the selection and the copy buffer.
    selShape->hide();
    if (SelectedListPT && !SelectedListPT->empty())
        SelectControl(nullptr, 0, true);
    ClearCopyList();
    for (EQUIP_CONTROL &o : ControlListPT) {
        if (o.ObjControl) {
            delete o.ObjControl.data();
            o.ObjControl = nullptr;
        }
        o.clr_1.reset();
        o.clr_2.reset();
    }
    ControlListPT.clear();
    m_pictures.clear();
    m_loadPictureKeys.clear();
    BoundLeft = BoundRight = BoundTop = BoundBottom = 0;
    // The next objects come at their natural size.
    m_shownScale = 1.0;
    m_naturalRanges = m_placedRanges = QSize(m_hRange, m_vRange);
    WaitPnl->hide();
}

bool TSttnBuilderFrm::CanUpdateStatus() const
{
    return flLiveMode && !flRebuild && !flFileBusy;
}

void TSttnBuilderFrm::SetLiveMode(bool live)
{
    flLiveMode = live;
    ControlBar1->setVisible(!live);
    PropertyBar->setVisible(!live);
}

void TSttnBuilderFrm::CenterDiagram()
{
    const QSize client = ScrollBox->viewport()->size();
    int left = (client.width() - (BoundLeft + BoundRight)) / 2;
    int top = (client.height() - (BoundTop + BoundBottom)) / 2;
    Panel_Left->resize(left < 6 ? 5 : left, Panel_Left->height());
    Panel_Top->resize(Panel_Top->width(), top < 6 ? 5 : top);
    relayout();
}

void TSttnBuilderFrm::applyBaseColour(uint32_t value)
{
    m_baseColour = value;
    const MainSettings *s = m_state ? m_state->settings : nullptr;
    const QColor c = s && s->OwnerDraw ? QColor(rgbFromColorRef(s->OwnerDrColor)) : colour(value);
    setPanelColour(ClientPnl, c);
    setPanelColour(Panel_Top, c);
    setPanelColour(Panel_Left, c);
}

QPixmap TSttnBuilderFrm::loadPicture(const EQUIP_CONTROL &item, bool *ok) const
{
    *ok = false;
    QString source;
    QString key;
    if (!item.ExtImg.isEmpty() && m_panelHeld && m_loadPictureKeys.contains(item.ExtImg)) {
        // A load looks at each file once: the objects after the first share what it found.
        key = m_loadPictureKeys.value(item.ExtImg);
        if (key.isEmpty())
            return {};
    } else if (!item.ExtImg.isEmpty()) {
        // Only a plain name in the "Equipment" folder is ever read.
        const QString name = externalPictureName(item.ExtImg);
        const auto remember = qScopeGuard([&] {
            if (m_panelHeld)
                m_loadPictureKeys.insert(item.ExtImg, key);
        });
        if (name.isEmpty() || !m_state)
            return {};
        source = QDir(m_state->equipmentFolder()).filePath(name);
        const QFileInfo info(source);
        if (!info.exists())
            return {};
        // A file fetched again or replaced is read again.
        key = source + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch()) +
              QLatin1Char('|') + QString::number(info.size());
    } else {
        if (item.Type == KindEquipImage)
            source = QStringLiteral(":/mimic/IMG_EQUIP%1").arg(item.props.TypeImg);
        else if (item.Type == KindSwitchImage)
            source = QStringLiteral(":/mimic/IMG_SW%1").arg(item.props.TypeImg);
        else
            source = QStringLiteral(":/mimic/IMG_ANTENNA");
        key = source;
    }
    if (const auto it = m_pictures.constFind(key); it != m_pictures.cend()) {
        *ok = !it->isNull();
        return *it;
    }
    QPixmap pm;
    *ok = pm.load(source);
    m_pictures.insert(key, pm);
    return pm;
}

void TSttnBuilderFrm::textLook(TDiagramLabel *label, const ControlProps &p, int32_t kind) const
{
    label->setText(p.TxName);
    // Font and colours are given to the object only where they differ from what it has: a font or
    // palette of its own costs each of thousands of objects a copy and a round of change events.
    QFont font = label->font();
    if (!p.FnName.isEmpty())
        font.setFamily(p.FnName);
    if (p.FnSize > 0) {
        if (m_shownScale != 1.0)
            font.setPointSizeF(std::max(1.0, p.FnSize * m_shownScale));
        else
            font.setPointSize(p.FnSize);
    }
    font.setBold(p.TxStyle & 1);
    font.setItalic(p.TxStyle & 2);
    font.setUnderline(p.TxStyle & 4);
    if (font != label->font())
        label->setFont(font);
    const QColor text = colour(p.TxClr);
    const QColor back = colour(p.BkClr);
    if (label->palette().color(QPalette::WindowText) != text || label->palette().color(QPalette::Window) != back) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, text);
        pal.setColor(QPalette::Window, back);
        label->setPalette(pal);
    }
    if (kind == KindLabel) {
        setObjectFilled(label, !p.Transparent);
        label->setWordWrap(p.WordWrap);
        label->setAlignment(builderTextAlignment(p.Alignment, p.Layout));
    } else {
        setObjectFilled(label, true);
        label->setFramed(true);
        label->setAlignment(builderTextAlignment(p.Alignment, 0));
    }
}

void TSttnBuilderFrm::shapeLook(TMyShape *shape, const ControlProps &p, int32_t kind) const
{
    shape->setBrush(p.BkClr == clNone ? QBrush(Qt::NoBrush) : QBrush(colour(p.BkClr), builderBrushStyle(p.BkStyle)));
    shape->setPen(QPen(colour(p.PnClr), p.PnWidth, builderPenStyle(p.PnStyle)));
    shape->Setwd3d(p.BevelWidth);
    // Only rectangles and squares keep a bevel.
    shape->Setfl3d(p.Bevel && (kind == KindRect || kind == KindSquare));
    // The base colour the live view returns to.
    shape->setBaseColour(p.BkClr);
}

bool TSttnBuilderFrm::createControl(EQUIP_CONTROL &item)
{
    ControlProps &p = item.props;
    // Bounds from a file are kept within what a diagram can show.
    p.X = std::clamp(p.X, -kBuilderMaxPixels, kBuilderMaxPixels);
    p.Y = std::clamp(p.Y, -kBuilderMaxPixels, kBuilderMaxPixels);
    p.W = std::clamp(p.W, 0, kBuilderMaxPixels);
    p.H = std::clamp(p.H, 0, kBuilderMaxPixels);
    p.PnWidth = std::clamp(p.PnWidth, 0, 100);
    p.FnSize = std::min(p.FnSize, 500);
    QWidget *control = nullptr;
    if (isTextKind(item.Type)) {
        auto *label = new TDiagramLabel(ClientPnl);
        textLook(label, p, item.Type);
        label->setGeometry(p.X, p.Y, p.W, p.H);
        if (p.Autosize)
            label->adjustSize();
        control = label;
    } else if (isShapeKind(item.Type)) {
        auto *shape = new TMyShape(ClientPnl, TMyShape::Shown);
        shape->setShape(shapeFormOf(item.Type));
        shapeLook(shape, p, item.Type);
        shape->setGeometry(p.X, p.Y, p.W, p.H);
        control = shape;
    } else if (isImageKind(item.Type)) {
        auto *image = new TDiagramLabel(ClientPnl);
        bool ok = false;
        const QPixmap pm = loadPicture(item, &ok);
        if (item.ExtImg.isEmpty())
            image->setPictureNumber(item.props.TypeImg);
        if (ok) {
            image->setPixmap(pm);
            image->setScaledContents(p.Stretch);
            setObjectFilled(image, !p.Transparent);
            image->setGeometry(p.X, p.Y, p.W, p.H);
            if (p.Autosize && !p.Stretch)
                image->resize(pm.size());
        } else {
            // The placeholder, centred, never sized to itself or stretched.
            image->setPixmap(Img_Unknown);
            image->setAlignment(Qt::AlignCenter);
            image->setGeometry(p.X, p.Y, p.W, p.H);
        }
        control = image;
    }
    if (!control)
        return false;
    control->setObjectName(QStringLiteral("Obj_") + QString::number(item.ZOrder));
    if (item.Cursor == -21)
        control->setCursor(Qt::PointingHandCursor);
    if (const ParameterPtr prm = item.prmPT_1.lock()) {
        QString hint = prm->displayName;
        while (hint.startsWith(QLatin1Char('+')) || hint.startsWith(QLatin1Char('-')))
            hint.remove(0, 1);
        control->setToolTip(hint);
    }
    control->show();
    item.ObjControl = control;
    const QRect r = control->geometry();
    // The record takes the bounds of a text or picture sized to itself. Made at the natural size:
    // the editor shows a new object on a fitted diagram itself (makeNewObject).
    p = withBounds(p, r);
    item.Edited = 0;
    BoundRight = std::max(BoundRight, r.x() + r.width());
    BoundBottom = std::max(BoundBottom, r.y() + r.height());
    if (BoundLeft == 0 || BoundLeft > r.x())
        BoundLeft = r.x();
    if (BoundTop == 0 || BoundTop > r.y())
        BoundTop = r.y();
    return true;
}

void TSttnBuilderFrm::ApplyDiagramSize(int32_t width, int32_t height)
{
    m_hRange = std::clamp(width, 0, 2 * kBuilderMaxPixels);
    m_vRange = std::clamp(height, 0, 2 * kBuilderMaxPixels);
    m_naturalRanges = m_placedRanges = QSize(m_hRange, m_vRange);
    relayout();
    const QScopedValueRollback sizing(m_loadSizing, true);
    liveSized();
}

void TSttnBuilderFrm::readControl(EQUIP_CONTROL &item)
{
    // What the save writes becomes the object's stored bounds: later fits leave them alone.
    item.props = withBounds(item.props, storedBounds(item));
    // A size that follows an edit and was not stored yet is taken when the object stops sizing itself.
    item.Edited &= EditedSelfSize;
}

QRect TSttnBuilderFrm::naturalRect(const QRect &shown) const
{
    return QRect(qRound(shown.x() / m_shownScale), qRound(shown.y() / m_shownScale),
                 qRound(shown.width() / m_shownScale), qRound(shown.height() / m_shownScale));
}

QRect TSttnBuilderFrm::storedBounds(const EQUIP_CONTROL &item) const
{
    const ControlProps &p = item.props;
    QRect r(p.X, p.Y, p.W, p.H);
    const auto *w = qobject_cast<const QWidget *>(item.ObjControl.data());
    if (!w || !item.Edited)
        return r;
    // Only the fields the operator changed are taken from the control: an untouched one keeps
    // what was read, however often the diagram was fitted since.
    const QRect shown = naturalRect(w->geometry());
    if (item.Edited & EditedX)
        r.moveLeft(shown.x());
    if (item.Edited & EditedY)
        r.moveTop(shown.y());
    if (item.Edited & EditedW)
        r.setWidth(shown.width());
    if (item.Edited & EditedH)
        r.setHeight(shown.height());
    return r;
}

ControlProps TSttnBuilderFrm::withBounds(ControlProps p, const QRect &r)
{
    p.X = r.x();
    p.Y = r.y();
    p.W = r.width();
    p.H = r.height();
    return p;
}

void TSttnBuilderFrm::markEdited(EQUIP_CONTROL &item, const QRect &was, const QRect &now)
{
    if (now.x() != was.x())
        item.Edited |= EditedX;
    if (now.y() != was.y())
        item.Edited |= EditedY;
    if (now.width() != was.width())
        item.Edited |= EditedW;
    if (now.height() != was.height())
        item.Edited |= EditedH;
}

void TSttnBuilderFrm::setSaved(bool saved)
{
    // A failed write leaves the edits it held unsaved; later edits stay marked by themselves.
    if (saved) {
        m_changedAtSave = flChanged;
        flChanged = false;
    } else {
        flChanged = flChanged || m_changedAtSave;
    }
}

DiagramBase TSttnBuilderFrm::diagramBase()
{
    DiagramBase b;
    b.hasColor = true;
    // The diagram's own colour: the colour scheme only paints over it.
    b.Color = m_baseColour;
    b.Count = int32_t(ControlListPT.size());
    b.Width = m_hRange == m_placedRanges.width() ? m_naturalRanges.width() : qRound(m_hRange / m_shownScale);
    b.Height = m_vRange == m_placedRanges.height() ? m_naturalRanges.height() : qRound(m_vRange / m_shownScale);
    // What the save writes is the natural size the shown ranges now stand for.
    m_naturalRanges = QSize(b.Width, b.Height);
    m_placedRanges = QSize(m_hRange, m_vRange);
    return b;
}

void TSttnBuilderFrm::showProgress(const QString &caption, int maximum)
{
    if (!m_progress) {
        m_progress = new TWaitFrm(this, caption);
    } else {
        m_progress->ProgressBar->setValue(m_progress->ProgressBar->maximum());
        m_progress->setWindowTitle(caption);
    }
    m_progress->ProgressBar->setRange(0, std::max(1, maximum));
    m_progress->ProgressBar->setValue(0);
    m_progressValue = 0;
    m_progressShown.invalidate();
}

// The bar moves at most every 100 ms, the steps between carried along: the toolkit's bar paints
// itself at once on each step it shows, and a step comes with every batch of objects a load makes.
void TSttnBuilderFrm::stepProgress(int steps)
{
    if (!m_progress || !m_progress->isVisible())
        return;
    m_progressValue += steps;
    constexpr qint64 kProgressMs = 100;
    const qint64 since = m_progressShown.isValid() ? m_progressShown.elapsed() : kProgressMs;
    if (since >= kProgressMs) {
        showProgressValue();
    } else if (!m_progressQueued) {
        m_progressQueued = true;
        QTimer::singleShot(kProgressMs - since, this, [this] {
            m_progressQueued = false;
            showProgressValue();
        });
    }
}

void TSttnBuilderFrm::showProgressValue()
{
    if (!m_progress || !m_progress->isVisible())
        return;
    m_progress->ProgressBar->setValue(m_progressValue);
    m_progressShown.start();
}

void TSttnBuilderFrm::hideProgress()
{
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
}

void TSttnBuilderFrm::holdObjectPaint(bool hold)
{
    if (hold == m_panelHeld)
        return;
    m_panelHeld = hold;
    m_loadPictureKeys.clear();
#if QT_CONFIG(gestures)
    // The scroll area's pan gesture has the toolkit look, for every event of every widget inside
    // it, through the gestures of all its parents: a fifth of what making an object costs. No
    // panel being built is panned; the gesture is back when the load ends.
    if (hold)
        ScrollBox->viewport()->ungrabGesture(Qt::PanGesture);
    else
        ScrollBox->viewport()->grabGesture(Qt::PanGesture);
#endif
    // Painted once, its objects with it, when the load has made them all.
    if (!hold)
        ClientPnl->update();
}

void TSttnBuilderFrm::diagramLoaded(int32_t station, bool whole)
{
    if (whole)
        m_refusedStations.remove(station);
    else
        m_refusedStations.insert(station);
}

void TSttnBuilderFrm::makingObjects(bool begin)
{
    if (!m_panelHeld)
        return;
    // Each object shown asks to be painted later. With thousands of objects on the panel the
    // toolkit then looks, for each one, through every object above it: the panel is painted once
    // instead when the load ends. What was asked before the batch is delivered first.
    if (begin)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    else
        QCoreApplication::removePostedEvents(nullptr, QEvent::UpdateLater);
}

bool TSttnBuilderFrm::event(QEvent *e)
{
    if (liveMessage(e))
        return true;
    const int type = int(e->type());
    if (type == WM_FORM_LOADED || type == WM_FORM_SAVED) {
        const auto *m = static_cast<WindowMessageEvent *>(e);
        if (type == WM_FORM_LOADED)
            WmFormLoaded(m->lParam());
        else
            WmFormSaved(m->lParam());
        return true;
    }
    return QWidget::event(e);
}

void TSttnBuilderFrm::WmFormLoaded(qintptr thread)
{
    try {
        if (!FormLoadPT || FormLoadPT->token() != thread)
            return;
        FormLoadPT->join();
        FormLoadPT.reset();
        flFileBusy = FormSavePT != nullptr;
        holdObjectPaint(false);
        hideProgress();
        liveLoaded();
        if (flLiveMode && !ControlListPT.empty())
            CenterDiagram();
        if (m_fitAfterLoad)
            ScaleClick();
    } catch (...) {
    }
}

void TSttnBuilderFrm::WmFormSaved(qintptr thread)
{
    try {
        if (!FormSavePT || FormSavePT->token() != thread)
            return;
        FormSavePT->join();
        m_lastSaveWritten = FormSavePT->written();
        m_lastSaveKept = FormSavePT->saved();
        FormSavePT.reset();
        flFileBusy = FormLoadPT != nullptr;
        hideProgress();
        // Edits written here that the server did not take stay unsaved: the next load asks for
        // them again. (A failed write has marked them already.)
        if (m_lastSaveWritten && !m_lastSaveKept)
            setSaved(false);
        const std::optional<PendingLoad> next = std::exchange(m_loadAfterSave, std::nullopt);
        const EquipObjectPtr station = sttnPT.lock();
        if (next && m_lastSaveKept && station && station->Number == next->station) {
            if (next->manual)
                chooseManualScaling();
            if (next->refresh)
                UpdateNamesClick(next->fromMenu);
            else
                StartLoad(next->fileName);
        }
    } catch (...) {
    }
}

void TSttnBuilderFrm::loaderAnswer(bool received, int32_t result)
{
    if (FormLoadPT)
        FormLoadPT->fileAnswer(received, result, isSharedEditor());
}

bool TSttnBuilderFrm::saverAnswer(int32_t result)
{
    if (!FormSavePT)
        return false;
    FormSavePT->uploadAnswer(result);
    return true;
}

void TSttnBuilderFrm::stopThreads()
{
    // A thread whose question is open below this call (a nested event loop) ends after it.
    DiagramWorker::retire(std::move(FormLoadPT));
    DiagramWorker::retire(std::move(FormSavePT));
    FormRequestPT.reset();
    m_loadAfterSave.reset();
    flFileBusy = false;
}

void TSttnBuilderFrm::waitForSave()
{
    if (!FormSavePT)
        return;
    // The save's own questions (time-out, refusal) come up inside this loop.
    QPointer<TSttnBuilderFrm> self(this);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!self || !self->FormSavePT)
            loop.quit();
    });
    poll.start();
    loop.exec();
}

void TSttnBuilderFrm::closeForExit(bool upload)
{
    QPointer<TSttnBuilderFrm> self(this);
    // A save already under way ends first, as one asked for here; nothing is loaded after it.
    // Without a connection its upload is given up: what it wrote here is asked for again below.
    m_loadAfterSave.reset();
    if (FormSavePT && !upload)
        FormSavePT->giveUpUpload();
    waitForSave();
    if (!self)
        return;
    if (flChanged && askSaveChanges(MB_YESNO) == IDYES) {
        m_lastSaveWritten = m_lastSaveKept = false;
        if (sttnPT.lock())
            StartSave(upload);
        else
            TBtn_SaveToFileClick();
        const bool started = FormSavePT != nullptr;
        waitForSave();
        if (!self)
            return;
        const EquipObjectPtr station = sttnPT.lock();
        if (started && station && m_lastSaveWritten && !(upload && m_lastSaveKept)) {
            const QString name = saveFileName(*station);
            MessageBoxSeam::show(QStringLiteral("Схема ЗС сохранена только на этом рабочем месте:\r") +
                                     QDir(m_state->equipmentFolder()).filePath(name) +
                                     QStringLiteral("\rНа сервер она не передана."),
                                 kBuilderAtten, MB_OK, MsgIcon::Warning);
        }
    }
    // Answered: the close asks nothing more.
    flChanged = false;
    close();
}

void TSttnBuilderFrm::closeEvent(QCloseEvent *e)
{
    // A selection walk ends at its next object.
    m_pendingWalks.clear();
    if (ActiveWaitingThread)
        ActiveWaitingThread->stop();
    if (isSharedEditor()) {
        if (m_state && m_state->SttnBuilderToolsFrm)
            if (auto *palette = qobject_cast<QWidget *>(m_state->SttnBuilderToolsFrm.data()))
                palette->hide();
        if (flChanged && askSaveChanges(MB_YESNO) == IDYES)
            TBtn_SaveToFileClick();
        flChanged = false;
        // The editor goes with its close, but stays open while a load or save runs.
        if (flFileBusy) {
            e->ignore();
            return;
        }
        e->accept();
        deleteLater();
        return;
    }
    e->ignore();
    hide();
}

void TSttnBuilderFrm::FillUserListMenu()
{
    const QString remembered = UserListBtn->text();
    const QList<QAction *> items = UserListMenu->actions();
    for (QAction *item : items)
        if (item != Administrator && item != UserSeparator) {
            UserListMenu->removeAction(item);
            item->deleteLater();
        }
    const QStringList users = m_state && m_state->userList ? m_state->userList() : QStringList();
    if (!users.contains(remembered))
        UserListBtn->setDefaultAction(Administrator);
    for (const QString &name : users) {
        QAction *item = UserListMenu->addAction(name);
        item->setToolTip(name);
        connect(item, &QAction::triggered, this, [this, item] { AdministratorClick(item); });
        if (name == remembered) {
            UserListBtn->setDefaultAction(item);
            UserListBtn->setToolTip(QStringLiteral("Station mimic for ") + name);
        }
    }
    UserListBtn->setMenu(UserListMenu);
}

void TSttnBuilderFrm::AdministratorClick(QAction *item)
{
    if (!item)
        return;
    UserListBtn->setDefaultAction(item);
    UserListBtn->setMenu(UserListMenu);
    UserListBtn->setToolTip(QStringLiteral("Station mimic for ") + item->text());
    if (sttnPT.lock() || item != Administrator)
        setWindowTitle(QStringLiteral("Конструктор: ЗС ") + stationCaption() + QStringLiteral(" User: ") +
                       item->text());
}

void TSttnBuilderFrm::TBtn_SaveToFileClick()
{
    if (sttnPT.lock()) {
        StartSave();
        return;
    }
    MsgRequest r;
    r.text = QStringLiteral("ЗС неопределена\rДа\t- конфигурация будет сохранена в файл sttn_XXX.ini\r"
                            "Нет\t- отмена сохранения конфигурации\r");
    r.caption = kBuilderAtten;
    r.buttons = MB_YESNO;
    r.icon = MsgIcon::Question;
    r.topMost = true;
    if (MessageBoxSeam::show(r) == IDYES)
        writeWithoutStation();
}

void TSttnBuilderFrm::TBtn_LoadFromFileClick()
{
    if (!sttnPT.lock()) {
        // A diagram read from a file belongs to a station.
        MessageBoxSeam::show(QStringLiteral("ЗС неопределена"), kBuilderAtten, MB_OK, MsgIcon::Warning);
        return;
    }
    const QString path = OpenDialog ? OpenDialog() : QString();
    if (path.isEmpty())
        return;
    StartLoad(path);
}

} // namespace duve
