#pragma once
// The list report's preview window: the report's pages, page buttons, zoom, print and printer
// set-up, and a column header strip that mirrors the report's column slots: dragging a section
// edge changes the printed width of that column, a right click aligns its title or values.

#include <QPointer>
#include <QWidget>
#include <array>
#include <exception>
#include <functional>
#include <memory>

class QAction;
class QHeaderView;
class QLabel;
class QMenu;
class QPrinter;
class QPrintPreviewWidget;
class QStandardItemModel;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace duve {

class ImageList;
class TChannelPrint;

class TPreviewForm : public QWidget
{
public:
    explicit TPreviewForm(QWidget *parent = nullptr);
    ~TPreviewForm() override;

    QToolBar *ToolBar1 = nullptr;
    QToolButton *ToolBtn_Frst = nullptr;
    QToolButton *ToolBtn_Prev = nullptr;
    QToolButton *ToolBtn_Next = nullptr;
    QToolButton *ToolBtn_Last = nullptr;
    QToolButton *ToolBtn_ZtW = nullptr;
    QToolButton *ToolBtn_Zin = nullptr;
    QToolButton *ToolBtn_ZtF = nullptr;
    QToolButton *ToolBtn_Resize = nullptr;
    QToolButton *ToolBtn_Prnt = nullptr;
    QToolButton *ToolBtn_PrntSet = nullptr;
    QHeaderView *HeaderControl = nullptr;
    QPrintPreviewWidget *QRPreview = nullptr;
    QStatusBar *StatusBar = nullptr;
    std::array<QLabel *, 6> Panels{};
    QMenu *PopupMenu = nullptr;
    QMenu *Menu_Title = nullptr;
    QMenu *Menu_Value = nullptr;
    QAction *Menu_TLeft = nullptr;
    QAction *Menu_TCntr = nullptr;
    QAction *Menu_TRght = nullptr;
    QAction *Menu_VLeft = nullptr;
    QAction *Menu_VCntr = nullptr;
    QAction *Menu_VRght = nullptr;

    // While off, header changes do not touch the report.
    bool HeaderSync = false;
    QPointer<TChannelPrint> Report;
    // The printer set-up dialog on the given printer; true when confirmed. Tests replace it.
    std::function<bool(QPrinter &)> PrinterSetupDialog;
    // Failures for the application-errors log.
    std::function<void(const QString &)> logError;

    // Button pictures from the chart tools' image list.
    void SetImages(const ImageList *images);

    // The header strip's sections, one per report slot.
    int sectionCount() const;
    void setSection(int i, const QString &text, int width);
    void addSection(const QString &text, int width);
    void removeLastSection();

    // Generates the report's pages and shows them.
    void showReport();
    int pageCount() const;
    int currentPage() const;

    void UpdateStatus();
    void ToolBtn_FrstClick();
    void ToolBtn_PrevClick();
    void ToolBtn_NextClick();
    void ToolBtn_LastClick();
    void ToolBtn_ZtWClick();
    void ToolBtn_ZinClick();
    void ToolBtn_ZtFClick();
    void ToolBtn_ResizeClick();
    void ToolBtn_PrntClick();
    void ToolBtn_PrntSetClick();
    void HeaderControlSectionResize(int section, int width);
    void HeaderControlMouseUp(Qt::MouseButton button, int x);
    void Menu_VLeftClick(QAction *item);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void zoomPressed(QToolButton *pressed);
    void logFailure(const char *where, const std::exception &e);

    std::unique_ptr<QPrinter> m_printer;
    QStandardItemModel *m_sections = nullptr;
};

} // namespace duve
