#pragma once
// The report and preview forms, created once after the main window; the archive issue fills them.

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

class TChannelPrint : public QWidget
{
public:
    explicit TChannelPrint(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("ChannelPrint"));
    }
};

class TPreviewForm : public QWidget
{
public:
    explicit TPreviewForm(QWidget *parent = nullptr) : QWidget(parent) { setObjectName(QStringLiteral("PreviewForm")); }
};

} // namespace duve
