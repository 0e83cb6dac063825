#include "model/ui/tree.h"

#include <QAction>
#include <QHeaderView>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace duve {

TTreeFrm::TTreeFrm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TreeFrm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TreePageCntrl = new QTabWidget(this);
    TreePageCntrl->setObjectName(QStringLiteral("TreePageCntrl"));
    NetworkSht = new QWidget;
    NetworkSht->setObjectName(QStringLiteral("NetworkSht"));
    auto *netLayout = new QVBoxLayout(NetworkSht);
    netLayout->setContentsMargins(0, 0, 0, 0);
    NetworkTree = new QTreeWidget(NetworkSht);
    NetworkTree->setObjectName(QStringLiteral("NetworkTree"));
    NetworkTree->header()->hide();
    netLayout->addWidget(NetworkTree);
    TypeTree = new QTreeWidget;
    TypeTree->setObjectName(QStringLiteral("TypeTree"));
    TypeTree->header()->hide();
    TreePageCntrl->addTab(NetworkSht, QStringLiteral("Сеть"));
    TreePageCntrl->addTab(TypeTree, QStringLiteral("Типы"));
    layout->addWidget(TreePageCntrl);
    BaseMenu = new QAction(this);
    BaseMenu->setObjectName(QStringLiteral("BaseMenu"));
    BaseMenu->setVisible(false);
}

void TTreeFrm::selectNetworkPage()
{
    TreePageCntrl->setCurrentWidget(NetworkSht);
}

} // namespace duve
