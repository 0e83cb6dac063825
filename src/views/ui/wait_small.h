#pragma once
// The small progress window of a longer update (the docking switch, the alarm icon recolouring):
// its users set the caption and drive the bar, and free it at the end.

#include "main/my_data.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>

namespace duve {

class TWaitFrm : public QDialog, public RecolorProgress
{
public:
    explicit TWaitFrm(QWidget *owner, const QString &caption = QStringLiteral("Внимание")) : QDialog(owner)
    {
        setObjectName(QStringLiteral("WaitFrm"));
        setWindowTitle(caption);
        setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowStaysOnTopHint);
        setFixedSize(396, 37);
        Image1 = new QLabel(this);
        Image1->setObjectName(QStringLiteral("Image1"));
        Image1->setGeometry(0, 0, 35, 37);
        Image1->setScaledContents(true);
        Image1->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(35, 37));
        ProgressBar = new QProgressBar(this);
        ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
        ProgressBar->setGeometry(40, 8, 345, 21);
        ProgressBar->setRange(0, 100);
        ProgressBar->setValue(5);
        if (owner)
            move(owner->window()->geometry().center() - rect().center());
        show();
    }
    void step() override { ProgressBar->setValue(ProgressBar->value() + 1); }
    void finish() override
    {
        ProgressBar->setValue(ProgressBar->maximum());
        close();
    }
    QLabel *Image1 = nullptr;
    QProgressBar *ProgressBar = nullptr;
};

} // namespace duve
