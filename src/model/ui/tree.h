#pragma once
// The network tree window. The main window docks it at the left; the model's issue fills the trees.

#include <QWidget>

class QTabWidget;
class QTreeWidget;
class QAction;

namespace duve {

class TTreeFrm : public QWidget
{
public:
    explicit TTreeFrm(QWidget *parent = nullptr);
    void selectNetworkPage();

    QTabWidget *TreePageCntrl = nullptr;
    QWidget *NetworkSht = nullptr;
    QTreeWidget *NetworkTree = nullptr;
    QTreeWidget *TypeTree = nullptr;
    QAction *BaseMenu = nullptr; // configuration transfer commands, shown by the "ShowGetBase" setting
};

} // namespace duve
