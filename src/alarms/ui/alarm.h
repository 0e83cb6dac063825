#pragma once
// The alarm window. The main window docks it at the bottom; the alarm issue fills its lists.

#include <QWidget>

class QTabWidget;
class QTreeWidget;
class QToolButton;

namespace duve {

class TAlarmFrm : public QWidget
{
public:
    explicit TAlarmFrm(QWidget *parent = nullptr);

    QTabWidget *PageControl = nullptr;
    QWidget *CurrentSht = nullptr;
    QTreeWidget *MessageList = nullptr;
    QToolButton *SoundBlockBtn = nullptr;
};

} // namespace duve
