#pragma once
// The report and preview forms, created once after the main window; the archive issue fills them.

#include "archive/ui/chnnl_prnt.h"

#include <QWidget>

namespace duve {

class TQRDiagPrintFrm : public QWidget
{
public:
    explicit TQRDiagPrintFrm(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("QRDiagPrintFrm"));
    }
};

class TQRDiagPreviewFrm : public QWidget
{
public:
    explicit TQRDiagPreviewFrm(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("QRDiagPreviewFrm"));
    }
};

} // namespace duve
