#include "archive/ui/chnnl_preview.h"

#include "archive/ui/chnnl_prnt.h"
#include "main/my_data.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

namespace duve {

namespace {

struct PreviewButtonDesign
{
    const char *name;
    const char *hint;
    int image;
    bool enabled;
};

const PreviewButtonDesign kPreviewButtons[] = {
    {"ToolBtn_Frst", "Первая страница", 22, false},
    {"ToolBtn_Prev", "Предыдущая страница", 23, false},
    {"ToolBtn_Next", "Следующая страница", 24, false},
    {"ToolBtn_Last", "Последняя страница", 25, false},
    {"ToolBtn_ZtW", "Растянуть по ширине страницы", 37, true},
    {"ToolBtn_Zin", "Реальный размер страницы", 36, true},
    {"ToolBtn_ZtF", "Страница целиком", 35, true},
    {"ToolBtn_Resize", "Изменение ширины столбцов", 38, true},
    {"ToolBtn_Prnt", "Печать", 31, true},
    {"ToolBtn_PrntSet", "Настройка принтера", 33, true},
};

constexpr int kPreviewSections = 11;

} // namespace

TPreviewForm::TPreviewForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("Предварительный просмотр и печать"));
    setWindowFlag(Qt::Window, true);
    resize(511, 398);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    QToolButton **buttons[] = {&ToolBtn_Frst, &ToolBtn_Prev, &ToolBtn_Next,   &ToolBtn_Last, &ToolBtn_ZtW,
                               &ToolBtn_Zin,  &ToolBtn_ZtF,  &ToolBtn_Resize, &ToolBtn_Prnt, &ToolBtn_PrntSet};
    for (std::size_t i = 0; i < std::size(kPreviewButtons); ++i) {
        const PreviewButtonDesign &d = kPreviewButtons[i];
        auto *b = new QToolButton(ToolBar1);
        b->setObjectName(QLatin1String(d.name));
        b->setToolTip(QString::fromUtf8(d.hint));
        b->setText(QString::fromUtf8(d.hint));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setEnabled(d.enabled);
        b->setProperty("ImageIndex", d.image);
        *buttons[i] = b;
        if (i == 4 || i == 7 || i == 8)
            ToolBar1->addSeparator();
        ToolBar1->addWidget(b);
    }
    ToolBtn_Resize->setCheckable(true);
    layout->addWidget(ToolBar1);

    m_sections = new QStandardItemModel(0, 0, this);
    HeaderControl = new QHeaderView(Qt::Horizontal, this);
    HeaderControl->setObjectName(QStringLiteral("HeaderControl"));
    HeaderControl->setModel(m_sections);
    HeaderControl->setSectionsMovable(false);
    HeaderControl->setSectionsClickable(false);
    HeaderControl->setMinimumSectionSize(10);
    HeaderControl->setDefaultSectionSize(50);
    HeaderControl->setStretchLastSection(false);
    HeaderControl->setSectionResizeMode(QHeaderView::Interactive);
    HeaderControl->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont hf(QStringLiteral("Arial"));
    hf.setPointSize(8);
    HeaderControl->setFont(hf);
    HeaderControl->setFixedHeight(17);
    for (int i = 0; i < kPreviewSections; ++i)
        addSection(QString::number(i + 1), 50);
    HeaderControl->hide();
    HeaderControl->viewport()->installEventFilter(this);
    layout->addWidget(HeaderControl);

    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setOutputFormat(QPrinter::PdfFormat); // the preview's own: never a job
    TChannelPrint::applySettings(*m_printer);
    QRPreview = new QPrintPreviewWidget(m_printer.get(), this);
    QRPreview->setObjectName(QStringLiteral("QRPreview"));
    QRPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    QRPreview->setZoomFactor(1.0);
    layout->addWidget(QRPreview, 1);
    connect(QRPreview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        if (Report)
            Report->render(*printer);
    });

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    const struct
    {
        const char *text;
        int width;
        Qt::Alignment align;
    } panels[] = {{"Страница", 70, Qt::AlignRight}, {"", 50, Qt::AlignHCenter}, {"Всего", 50, Qt::AlignRight},
                  {"", 50, Qt::AlignHCenter},       {"", 5, Qt::AlignLeft},     {"", 50, Qt::AlignLeft}};
    for (std::size_t i = 0; i < Panels.size(); ++i) {
        auto *l = new QLabel(QString::fromUtf8(panels[i].text), StatusBar);
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        l->setFixedWidth(panels[i].width);
        l->setAlignment(panels[i].align | Qt::AlignVCenter);
        if (i == 1 || i == 3 || i == 5)
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        StatusBar->addWidget(l);
        Panels[i] = l;
    }
    layout->addWidget(StatusBar);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    Menu_Title = PopupMenu->addMenu(QStringLiteral("Титул"));
    Menu_Title->setObjectName(QStringLiteral("Menu_Title"));
    Menu_Value = PopupMenu->addMenu(QStringLiteral("Значение"));
    Menu_Value->setObjectName(QStringLiteral("Menu_Value"));
    const auto item = [this](QMenu *menu, const char *name, const QString &text, int tag) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, a] { Menu_VLeftClick(a); });
        return a;
    };
    Menu_TLeft = item(Menu_Title, "Menu_TLeft", QStringLiteral("Влево"), 0);
    Menu_TCntr = item(Menu_Title, "Menu_TCntr", QStringLiteral("По центру"), 1);
    Menu_TRght = item(Menu_Title, "Menu_TRght", QStringLiteral("Вправо"), 2);
    Menu_VLeft = item(Menu_Value, "Menu_VLeft", QStringLiteral("Влево"), 10);
    Menu_VCntr = item(Menu_Value, "Menu_VCntr", QStringLiteral("По центру"), 11);
    Menu_VRght = item(Menu_Value, "Menu_VRght", QStringLiteral("Вправо"), 12);

    connect(ToolBtn_Frst, &QToolButton::clicked, this, [this] { ToolBtn_FrstClick(); });
    connect(ToolBtn_Prev, &QToolButton::clicked, this, [this] { ToolBtn_PrevClick(); });
    connect(ToolBtn_Next, &QToolButton::clicked, this, [this] { ToolBtn_NextClick(); });
    connect(ToolBtn_Last, &QToolButton::clicked, this, [this] { ToolBtn_LastClick(); });
    connect(ToolBtn_ZtW, &QToolButton::clicked, this, [this] { ToolBtn_ZtWClick(); });
    connect(ToolBtn_Zin, &QToolButton::clicked, this, [this] { ToolBtn_ZinClick(); });
    connect(ToolBtn_ZtF, &QToolButton::clicked, this, [this] { ToolBtn_ZtFClick(); });
    connect(ToolBtn_Resize, &QToolButton::clicked, this, [this] { ToolBtn_ResizeClick(); });
    connect(ToolBtn_Prnt, &QToolButton::clicked, this, [this] { ToolBtn_PrntClick(); });
    connect(ToolBtn_PrntSet, &QToolButton::clicked, this, [this] { ToolBtn_PrntSetClick(); });
    connect(HeaderControl, &QHeaderView::sectionResized, this,
            [this](int section, int, int width) { HeaderControlSectionResize(section, width); });
    connect(QRPreview, &QPrintPreviewWidget::previewChanged, this, [this] { UpdateStatus(); });

    PrinterSetupDialog = [this](QPrinter &printer) {
        QPrintDialog dlg(&printer, this);
        return dlg.exec() == QDialog::Accepted;
    };
}

TPreviewForm::~TPreviewForm() = default;

void TPreviewForm::logFailure(const char *where, const std::exception &e)
{
    if (logError)
        logError(QStringLiteral("TPreviewForm::") + QLatin1String(where) + QLatin1Char(' ') +
                 QString::fromLocal8Bit(e.what()));
}

void TPreviewForm::SetImages(const ImageList *images)
{
    if (!images)
        return;
    for (QToolButton *b : ToolBar1->findChildren<QToolButton *>()) {
        const QVariant index = b->property("ImageIndex");
        if (index.isValid() && index.toInt() < images->count())
            b->setIcon(QIcon(QPixmap::fromImage(images->image(index.toInt()))));
    }
}

int TPreviewForm::sectionCount() const
{
    return m_sections->columnCount();
}

void TPreviewForm::setSection(int i, const QString &text, int width)
{
    if (i < 0 || i >= sectionCount())
        return;
    m_sections->setHeaderData(i, Qt::Horizontal, text);
    HeaderControl->resizeSection(i, width);
}

void TPreviewForm::addSection(const QString &text, int width)
{
    const int i = sectionCount();
    m_sections->insertColumn(i);
    setSection(i, text, width);
}

void TPreviewForm::removeLastSection()
{
    if (sectionCount() > 0)
        m_sections->removeColumn(sectionCount() - 1);
}

void TPreviewForm::showReport()
{
    QRPreview->updatePreview();
    UpdateStatus();
}

int TPreviewForm::pageCount() const
{
    return QRPreview->pageCount();
}

int TPreviewForm::currentPage() const
{
    return QRPreview->pageCount() > 0 ? QRPreview->currentPage() : 0;
}

void TPreviewForm::UpdateStatus()
{
    const int page = currentPage();
    const int count = pageCount();
    Panels[1]->setText(QString::number(page));
    Panels[3]->setText(QString::number(count));
    ToolBtn_Frst->setEnabled(page > 1);
    ToolBtn_Prev->setEnabled(page > 1);
    ToolBtn_Next->setEnabled(page < count);
    ToolBtn_Last->setEnabled(page < count);
}

void TPreviewForm::ToolBtn_FrstClick()
{
    QRPreview->setCurrentPage(1);
    UpdateStatus();
}

void TPreviewForm::ToolBtn_PrevClick()
{
    if (currentPage() > 1)
        QRPreview->setCurrentPage(currentPage() - 1);
    UpdateStatus();
}

void TPreviewForm::ToolBtn_NextClick()
{
    if (currentPage() < pageCount())
        QRPreview->setCurrentPage(currentPage() + 1);
    UpdateStatus();
}

void TPreviewForm::ToolBtn_LastClick()
{
    if (pageCount() > 0)
        QRPreview->setCurrentPage(pageCount());
    UpdateStatus();
}

void TPreviewForm::zoomPressed(QToolButton *pressed)
{
    for (QToolButton *b : {ToolBtn_ZtW, ToolBtn_Zin, ToolBtn_ZtF})
        b->setEnabled(b != pressed);
}

void TPreviewForm::ToolBtn_ZtWClick()
{
    QRPreview->fitToWidth();
    zoomPressed(ToolBtn_ZtW);
}

void TPreviewForm::ToolBtn_ZinClick()
{
    QRPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
    QRPreview->setZoomFactor(1.0);
    zoomPressed(ToolBtn_Zin);
}

void TPreviewForm::ToolBtn_ZtFClick()
{
    QRPreview->fitInView();
    zoomPressed(ToolBtn_ZtF);
}

void TPreviewForm::ToolBtn_ResizeClick()
{
    HeaderControl->setVisible(HeaderControl->isHidden());
    ToolBtn_Resize->setChecked(!HeaderControl->isHidden());
}

void TPreviewForm::ToolBtn_PrntClick()
{
    if (!Report)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    int pages = -1;
    QString reason;
    try {
        pages = Report->Print();
    } catch (const std::exception &e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    QGuiApplication::restoreOverrideCursor();
    // A job that could not start must not look printed.
    if (pages < 0) {
        if (logError)
            logError(QStringLiteral("TPreviewForm::ToolBtn_PrntClick Error: печать не начата ") + reason);
        MsgRequest box;
        box.text = QStringLiteral("Печать списка не выполнена: принтер недоступен.");
        box.caption = QStringLiteral("Внимание");
        box.icon = MsgIcon::Warning;
        box.topMost = true;
        MessageBoxSeam::show(box);
    }
}

void TPreviewForm::ToolBtn_PrntSetClick()
{
    if (!Report)
        return;
    try {
        QPrinter fallback(QPrinter::HighResolution);
        QPrinter &printer = Report->Printer ? *Report->Printer : fallback;
        if (!PrinterSetupDialog || !PrinterSetupDialog(printer))
            return;
        if (printer.printerName() != Report->PrinterName) {
            Report->PrinterName = printer.printerName();
            Report->Preview();
        }
    } catch (const std::exception &e) {
        logFailure("ToolBtn_PrntSetClick", e);
    }
}

void TPreviewForm::HeaderControlSectionResize(int section, int width)
{
    if (!HeaderSync || !Report || section < 0 || section >= TChannelPrint::kSlots)
        return;
    try {
        QLabel *title = Report->ColumnLabels[std::size_t(section)].title;
        QLabel *value = Report->ColumnLabels[std::size_t(section)].value;
        const int d = title->width() - width;
        title->resize(title->width() - d, title->height());
        value->resize(value->width() - d, value->height());
        for (int j = section + 1; j < TChannelPrint::kSlots; ++j) {
            for (QLabel *l : {Report->ColumnLabels[std::size_t(j)].title, Report->ColumnLabels[std::size_t(j)].value})
                l->move(l->x() - d, l->y());
        }
        // Posted: the report is generated again once the header has finished its resize.
        PostMessage(QPointer<QObject>(Report.data()), WM_PREVIEW_UPDATE);
        if (currentPage() > pageCount()) {
            QRPreview->setCurrentPage(pageCount());
            UpdateStatus();
        }
    } catch (const std::exception &e) {
        logFailure("HeaderControlSectionResize", e);
    }
}

void TPreviewForm::HeaderControlMouseUp(Qt::MouseButton button, int x)
{
    if (button != Qt::RightButton || !Report)
        return;
    try {
        int right = 0;
        int clicked = -1;
        for (int i = 0; i < sectionCount(); ++i) {
            right += HeaderControl->sectionSize(i);
            if (right >= x) {
                clicked = i;
                break;
            }
        }
        if (clicked < 0 || clicked >= TChannelPrint::kSlots)
            return;
        Menu_Title->menuAction()->setData(clicked);
        Menu_Value->menuAction()->setData(clicked);
        const TChannelPrint::ColumnSlot &s = Report->ColumnLabels[std::size_t(clicked)];
        const auto tick = [](const QLabel *l, QAction *left, QAction *centre, QAction *rightItem) {
            const Qt::Alignment a = l->alignment() & Qt::AlignHorizontal_Mask;
            left->setChecked(a == Qt::AlignLeft);
            centre->setChecked(a == Qt::AlignHCenter);
            rightItem->setChecked(a == Qt::AlignRight);
        };
        tick(s.title, Menu_TLeft, Menu_TCntr, Menu_TRght);
        tick(s.value, Menu_VLeft, Menu_VCntr, Menu_VRght);
        PopupMenu->popup(QCursor::pos());
    } catch (const std::exception &e) {
        logFailure("HeaderControlMouseUp", e);
    }
}

void TPreviewForm::Menu_VLeftClick(QAction *item)
{
    if (!Report || !item)
        return;
    try {
        // A triggered checkable item has flipped already: ticked before means unticked now.
        if (!item->isChecked()) {
            item->setChecked(true);
            return;
        }
        const int slot = Menu_Title->menuAction()->data().toInt();
        if (slot < 0 || slot >= TChannelPrint::kSlots)
            return;
        const int tag = item->data().toInt();
        QLabel *l =
            tag >= 10 ? Report->ColumnLabels[std::size_t(slot)].value : Report->ColumnLabels[std::size_t(slot)].title;
        const Qt::Alignment align[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
        l->setAlignment(align[tag % 10] | (l->alignment() & Qt::AlignVertical_Mask));
        Report->Preview();
    } catch (const std::exception &e) {
        logFailure("Menu_VLeftClick", e);
    }
}

void TPreviewForm::showEvent(QShowEvent *e)
{
    HeaderControl->hide();
    ToolBtn_Resize->setChecked(false);
    ToolBtn_Resize->setEnabled(true);
    QWidget::showEvent(e);
}

void TPreviewForm::closeEvent(QCloseEvent *e)
{
    HeaderSync = false;
    QWidget::closeEvent(e);
}

bool TPreviewForm::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == HeaderControl->viewport() && e->type() == QEvent::MouseButtonRelease) {
        const auto *m = static_cast<QMouseEvent *>(e);
        HeaderControlMouseUp(m->button(), int(m->position().x()));
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace duve
