#pragma once
// The parameter window of one device; the unbound one exists from the start. The control issue fills it.

#include <QWidget>

namespace duve {

class TParamtr_Frm : public QWidget
{
public:
    explicit TParamtr_Frm(QWidget *parent = nullptr) : QWidget(parent) { setObjectName(QStringLiteral("Paramtr_Frm")); }
};

} // namespace duve
