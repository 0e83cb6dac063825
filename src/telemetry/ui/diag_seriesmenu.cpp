/*
 * Drives the series menu and its tool button for the active chart window. Each parameter item's
 * submenu holds add and remove sub-items at positions 2 and 3, and these are enabled opposite to
 * each other to show whether the parameter is displayed. The tool button keeps the last chosen
 * item in its menuItem property and shows that item's icon, so a click on the button applies the
 * same choice again. Items go through showRightSeries, while add and remove go through
 * addViewParam and removeViewParam.
 */
#include "telemetry/ui/diag_seriesmenu.h"

#include "telemetry/chartfeed.h"
#include "telemetry/ui/diag_frm.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <algorithm>

namespace duve {

namespace {

// Returns the sub-item at index of a parameter item's submenu only when that submenu holds more
// than three actions. Otherwise it returns null, so items without add and remove sub-items are
// left alone.
QAction *subItem(QAction *item, int index)
{
    if (!item || !item->menu())
        return nullptr;
    const QList<QAction *> subs = item->menu()->actions();
    return subs.size() > 3 ? subs[index] : nullptr;
}

// The parameter item a sub-item belongs to.
QAction *parentItem(QAction *sub)
{
    if (!sub)
        return nullptr;
    auto *menu = qobject_cast<QMenu *>(sub->parent());
    return menu ? menu->menuAction() : nullptr;
}

} // namespace

QAction *addItemOf(QAction *item)
{
    return subItem(item, 2);
}

QAction *removeItemOf(QAction *item)
{
    return subItem(item, 3);
}

QAction *DiagSeriesMenu::current() const
{
    // The item last passed to take, read back from the tool button's menuItem property; null
    // before any item is taken.
    return SeriesTB ? qobject_cast<QAction *>(SeriesTB->property("menuItem").value<QObject *>()) : nullptr;
}

void DiagSeriesMenu::take(QAction *item)
{
    if (!SeriesTB || !item)
        return;
    SeriesTB->setProperty("menuItem", QVariant::fromValue<QObject *>(item));
    SeriesTB->setIcon(item->icon());
}

void DiagSeriesMenu::SeriesALLClick(QAction *sender)
{
    TDiagnosticFrm *w = chartWindow ? chartWindow() : nullptr;
    take(sender);
    if (!w || !sender)
        return;
    const std::vector<const TParameter *> P = w->seriesParams();
    if (P.empty())
        return;
    const bool all = sender == SeriesALL.data();
    // The add and remove items follow what is shown.
    if (SeriesMenu)
        for (QAction *item : SeriesMenu->actions()) {
            if (item == SeriesALL.data() || item->isSeparator())
                continue;
            // An item counts as shown when it names an extra parameter (axis 2 or more) and either
            // all is chosen or it is the sender. Its add sub-item is enabled exactly when remove
            // is not.
            const bool extra = std::any_of(P.begin(), P.end(), [item](const TParameter *p) {
                return p->axis >= 2 && SeriesTitle(*p) == item->text();
            });
            const bool shown = extra && (all || item == sender);
            if (QAction *add = addItemOf(item))
                add->setEnabled(!shown);
            if (QAction *remove = removeItemOf(item))
                remove->setEnabled(shown);
        }
    w->showRightSeries(all ? QString() : sender->text());
}

void DiagSeriesMenu::SeriesTBClick()
{
    try {
        SeriesALLClick(current() ? current() : SeriesALL.data());
    } catch (...) {
    }
}

void DiagSeriesMenu::SelectPrmClick(QAction *sub)
{
    try {
        if (QAction *item = parentItem(sub))
            SeriesALLClick(item);
    } catch (...) {
    }
}

void DiagSeriesMenu::AddPrmClick(QAction *sub)
{
    TDiagnosticFrm *w = chartWindow ? chartWindow() : nullptr;
    QAction *item = parentItem(sub);
    if (!w || !item || w->seriesParams().empty())
        return;
    if (QAction *add = addItemOf(item))
        add->setEnabled(false);
    if (QAction *remove = removeItemOf(item))
        remove->setEnabled(true);
    w->addViewParam(item->text());
    // The button shows the all item once two or more parameters are viewed, and the item itself
    // when it is the only one. With none viewed, the button keeps its icon.
    if (w->viewParams.size() > 1)
        take(SeriesALL);
    else if (w->viewParams.size() == 1)
        take(item);
}

void DiagSeriesMenu::RemovePrmClick(QAction *sub)
{
    TDiagnosticFrm *w = chartWindow ? chartWindow() : nullptr;
    QAction *item = parentItem(sub);
    if (!w || !item || w->seriesParams().empty())
        return;
    if (QAction *add = addItemOf(item))
        add->setEnabled(true);
    if (QAction *remove = removeItemOf(item))
        remove->setEnabled(false);
    w->removeViewParam(item->text());
}

} // namespace duve
