#pragma once
// The main window's series menu: which extra parameters the active chart window shows on the
// right axis. The toolbar owns the menu and its drop-down button; these are its commands.

#include <QPointer>
#include <functional>

class QAction;
class QMenu;
class QToolButton;

namespace duve {

class TDiagnosticFrm;

class DiagSeriesMenu
{
public:
    QPointer<QToolButton> SeriesTB;
    QPointer<QMenu> SeriesMenu;
    QPointer<QAction> SeriesALL; // "Все"
    // The active chart window, or null.
    std::function<TDiagnosticFrm *()> chartWindow;

    // sender: SeriesALL or a parameter's item (caption its series title, data its number).
    void SeriesALLClick(QAction *sender);
    // Re-applies SeriesTB's item.
    void SeriesTBClick();
    // The sub-items of an extra parameter's item: select (0), add (2), remove (3).
    void SelectPrmClick(QAction *sub);
    void AddPrmClick(QAction *sub);
    void RemovePrmClick(QAction *sub);
    // SeriesTB's item.
    QAction *current() const;

private:
    void take(QAction *item);
};

// A parameter item's add and remove sub-items, or null when it has fewer than four.
QAction *addItemOf(QAction *item);
QAction *removeItemOf(QAction *item);

} // namespace duve
