#pragma once
// The small progress window of a longer update (the alarm icon recolouring).

#include "main/my_data.h"

#include <QDialog>
#include <QProgressBar>
#include <QVBoxLayout>

namespace duve {

class TWaitFrm : public QDialog, public RecolorProgress
{
public:
    explicit TWaitFrm(QWidget *owner, const QString &caption) : QDialog(owner)
    {
        setObjectName(QStringLiteral("WaitFrm"));
        setWindowTitle(caption);
        auto *layout = new QVBoxLayout(this);
        ProgressBar = new QProgressBar(this);
        ProgressBar->setRange(0, 100);
        ProgressBar->setValue(0);
        layout->addWidget(ProgressBar);
        show();
    }
    void step() override { ProgressBar->setValue(ProgressBar->value() + 1); }
    void finish() override
    {
        ProgressBar->setValue(ProgressBar->maximum());
        close();
    }
    QProgressBar *ProgressBar = nullptr;
};

} // namespace duve
