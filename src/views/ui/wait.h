#pragma once
// The wait window: shown while a request is awaited; keeps a copy of that request.

#include "transport/records.h"

#include <QDialog>

namespace duve {

class TWaitingFrm : public QDialog
{
public:
    explicit TWaitingFrm(QWidget *parent = nullptr) : QDialog(parent)
    {
        setObjectName(QStringLiteral("WaitingFrm"));
        hide();
    }
    Control awaited{};
};

} // namespace duve
