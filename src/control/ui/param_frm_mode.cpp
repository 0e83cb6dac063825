// The parameter window's operations on the whole device: the operating mode menu, the
// synchronisation and summary requests (all three run by the control cycle under the device's
// block), the device's connection tool, and the hints shown at once over the tool buttons.

#include "control/connecttool.h"
#include "control/ui/param_frm.h"
#include "main/my_data.h"
#include "platform/msgbox.h"
#include "transport/log.h"
#include "transport/messages.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>

namespace duve {

namespace {

// These are indexes into host->editImages and are used only when that list exists.
constexpr int kExplorerImage = 20;
// The editing buttons' pictures: edit, send, confirm and undo.
constexpr int kEditImage = 0;
constexpr int kSendImage = 1;
constexpr int kApplyImage = 2;
constexpr int kUndoImage = 3;

// Tool buttons and pictures show their hints as soon as the mouse moves over them.
class InstantHint : public QObject
{
public:
    // The filter is parented to the window, so it is deleted with it. One instance serves every
    // tool button.
    InstantHint(TParamtr_Frm *window) : QObject(window), m_window(window) {}

protected:
    // Only mouse moves over widgets are forwarded. Returning false leaves each event to its
    // widget.
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::MouseMove)
            if (auto *w = qobject_cast<QWidget *>(watched))
                m_window->Work_BtnMouseMove(w, static_cast<QMouseEvent *>(e)->globalPosition().toPoint());
        return false;
    }

private:
    TParamtr_Frm *m_window;
};

} // namespace

void TParamtr_Frm::buildModeTools()
{
    // Each menu item is paired with its hint text and its picture index in editImages.
    const std::pair<QAction *, std::pair<const char *, int>> items[] = {{NotInstall_Menu, {"Объект не установлен", 5}},
                                                                        {Standby_Menu, {"Технологический режим", 11}},
                                                                        {Work_Menu, {"Рабочий режим", 6}},
                                                                        {Blocked_Menu, {"Объект заблокирован", 9}},
                                                                        {Unknown_Menu, {"Неизвестный режим", 12}}};
    Work_PpMenu->setToolTipsVisible(true);
    for (const auto &[item, look] : items) {
        item->setToolTip(QString::fromUtf8(look.first));
        if (host && host->editImages)
            item->setIcon(QPixmap::fromImage(host->editImages->image(look.second)));
        // All five items share one handler, which is told which item fired. Blocked_Menu and
        // Unknown_Menu end in the "mode undefined" message.
        connect(item, &QAction::triggered, this, [this, a = item] { NotInstall_MenuClick(a); });
    }
    if (host && host->editImages) {
        // The face starts with the working mode's picture. This runs only when images exist.
        Work_Btn->setIcon(Work_Menu->icon());
        Explorer_Btn->setIcon(QPixmap::fromImage(host->editImages->image(kExplorerImage)));
        Edit_Btn->setIcon(QPixmap::fromImage(host->editImages->image(kEditImage)));
        Save_Btn->setIcon(QPixmap::fromImage(host->editImages->image(kSendImage)));
        Apply_Btn->setIcon(QPixmap::fromImage(host->editImages->image(kApplyImage)));
        Undo_Btn->setIcon(QPixmap::fromImage(host->editImages->image(kUndoImage)));
    }
    // The mode button is as wide as its longest mode name with the picture and the menu arrow.
    int widest = 0;
    for (const QAction *a : Work_PpMenu->actions())
        widest = std::max(widest, Work_Btn->fontMetrics().horizontalAdvance(a->text()));
    // For example, a widest name of 100 px with a 16 px icon gives 100 + 16 + 44 = 160 px wide.
    // The width is never less than 120 and the height is fixed at 30. Being fixed, the width does
    // not change when NotInstall_MenuClick puts another name on the face.
    Work_Btn->setFixedSize(QSize(std::max(120, widest + Edit_ToolBar->iconSize().width() + 44), 30));
    // The button's face opens the menu: only a mode chosen there, and shown on the face at once,
    // is ever sent.
    connect(Work_Btn, &QToolButton::clicked, this, [this] {
        Work_Btn->setChecked(true);
        // The menu opens under the button's lower-left corner.
        popupMenu(Work_PpMenu, Work_Btn->mapToGlobal(QPoint(0, Work_Btn->height())));
    });
    connect(SaveInBase_Btn, &QToolButton::clicked, this, [this] {
        SaveInBase_BtnClick();
        // Unchecking right after the request makes the checkable button behave like a push button.
        SaveInBase_Btn->setChecked(false);
    });
    connect(Explorer_Btn, &QToolButton::clicked, this, [this] { Explorer_BtnClick(); });

    auto *hint = new InstantHint(this);
    for (QWidget *w :
         std::initializer_list<QWidget *>{SetWindowImg, Work_Btn, SaveInBase_Btn, Edit_Btn, Save_Btn, Apply_Btn,
                                          Undo_Btn, CmdDownBtn, CmdUpBtn, SetCheckImg, RecBtn}) {
        // Without mouse tracking, these widgets get MouseMove only while a button is held, and the
        // instant hint would not fire.
        w->setMouseTracking(true);
        w->installEventFilter(hint);
    }
}

// Device mode codes map as 0 to NotInstall_Menu, 1 to Work_Menu, 2 to Standby_Menu, and any other
// code to Unknown_Menu. Blocked_Menu is never returned here.
QAction *TParamtr_Frm::modeItem(int32_t mode) const
{
    switch (mode) {
    case 0:
        return NotInstall_Menu;
    case 1:
        return Work_Menu;
    case 2:
        return Standby_Menu;
    default:
        return Unknown_Menu;
    }
}

// The check marks are reset to the device's current mode first, so they stay right even when
// mayChange then refuses. The item-to-code mapping below is the reverse of modeItem.
void TParamtr_Frm::NotInstall_MenuClick(QAction *item)
{
    const EquipObjectPtr o = objectPT.lock();
    if (!o || !cycle || !item)
        return;
    try {
        // A triggered item toggles its own mark: the marks keep showing the device's mode.
        for (QAction *a : {NotInstall_Menu, Standby_Menu, Work_Menu, Blocked_Menu, Unknown_Menu})
            a->setChecked(a == modeItem(o->Mode));
        if (!cycle->mayChange())
            return;
        int32_t mode = -1;
        if (item == NotInstall_Menu)
            mode = 0;
        else if (item == Work_Menu)
            mode = 1;
        else if (item == Standby_Menu)
            mode = 2;
        if (mode < 0) {
            MsgRequest box;
            box.text = msgText(MsgId::sPrmModeUndf);
            box.caption = msgText(MsgId::sAtten);
            box.icon = MsgIcon::Information;
            box.topMost = true;
            MessageBoxSeam::show(box);
            return;
        }
        // The face and chosenMode follow the choice even when it equals the device's mode. For
        // example, with Mode 1 and Work_Menu picked, the face updates, chosenMode becomes 1, and
        // no request is sent.
        Work_BtnItem = item;
        Work_Btn->setText(item->text());
        Work_Btn->setIcon(item->icon());
        Work_Btn->setChecked(true);
        cycle->chosenMode = mode;
        if (item != modeItem(o->Mode))
            cycle->Work_BtnClick();
    } catch (const std::exception &e) {
        logLine(LOG_ERROR, QStringLiteral("Error TParamtr_Frm::Work_BtnClick ") + QString::fromLocal8Bit(e.what()));
    }
}

void TParamtr_Frm::Work_BtnClick()
{
    // The button is marked checked even when there is no cycle to forward to.
    Work_Btn->setChecked(true);
    if (cycle)
        cycle->Work_BtnClick();
}

void TParamtr_Frm::SaveInBase_BtnClick()
{
    if (cycle)
        cycle->SaveInBase_BtnClick();
}

void TParamtr_Frm::SendSummaryControl(int step)
{
    if (cycle)
        cycle->SendSummaryControl(step);
}

// This starts ProgressTmr, puts the bar at 2, and turns the telemetry time label's text magenta.
void TParamtr_Frm::summaryRequested()
{
    ProgressTmr.start();
    ProgressBar->setValue(2);
    QPalette p = TmiTime_Lbl->palette();
    p.setColor(QPalette::WindowText, Qt::magenta);
    TmiTime_Lbl->setPalette(p);
}

void TParamtr_Frm::Explorer_BtnClick()
{
    try {
        const EquipObjectPtr o = objectPT.lock();
        // The pointer passed here is null when the device object no longer exists.
        const ConnectOutcome outcome = OpenConnectTool(o.get());
        // The button is disabled only for the Undefined and NoAddress outcomes. Nothing here
        // enables it again.
        if (outcome == ConnectOutcome::Undefined || outcome == ConnectOutcome::NoAddress)
            Explorer_Btn->setEnabled(false);
    } catch (const std::exception &e) {
        logLine(LOG_ERROR,
                QStringLiteral("TParamtr_Frm::Explorer_BtnClick error: ") + QString::fromLocal8Bit(e.what()));
    }
}

// Qt's hover delay is skipped: each move shows the widget's own tooltip again at the pointer.
// Widgets without a tooltip are left alone.
void TParamtr_Frm::Work_BtnMouseMove(QWidget *sender, const QPoint &globalPos)
{
    if (!sender || sender->toolTip().isEmpty())
        return;
    QToolTip::showText(globalPos, sender->toolTip(), sender);
}

} // namespace duve
