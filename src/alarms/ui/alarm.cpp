#include "alarms/ui/alarm.h"

#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace duve {

TAlarmFrm::TAlarmFrm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AlarmFrm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SoundBlockBtn = new QToolButton(this);
    SoundBlockBtn->setObjectName(QStringLiteral("SoundBlockBtn"));
    SoundBlockBtn->setText(QStringLiteral("♪"));
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setCornerWidget(SoundBlockBtn);
    CurrentSht = new QWidget;
    CurrentSht->setObjectName(QStringLiteral("CurrentSht"));
    auto *pageLayout = new QVBoxLayout(CurrentSht);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    MessageList = new QTreeWidget(CurrentSht);
    MessageList->setObjectName(QStringLiteral("MessageList"));
    MessageList->setHeaderLabels({QStringLiteral("Время"), QStringLiteral("Объект"), QStringLiteral("Событие")});
    MessageList->setRootIsDecorated(false);
    pageLayout->addWidget(MessageList);
    PageControl->addTab(CurrentSht, QStringLiteral("Текущие"));
    layout->addWidget(PageControl);
}

} // namespace duve
