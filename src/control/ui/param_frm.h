#pragma once
// The parameter window of one device; the unbound one exists from the start. The control issue fills it.

#include "model/objtypes.h"

#include <QWidget>
#include <memory>

namespace duve {

class TParamtr_Frm : public QWidget
{
public:
    explicit TParamtr_Frm(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("Paramtr_Frm"));
        Edit_ControlBar = new QWidget(this);
        Edit_ControlBar->setObjectName(QStringLiteral("Edit_ControlBar"));
    }

    // Shows the object's parameters; null and the network's own types are refused.
    void SetObjectType(const EquipObjectPtr &o)
    {
        if (!o || o->TypeEQ >= TYPE_NETWORK)
            return;
        object = o;
        setWindowTitle(o->Name);
    }
    bool IsCommandListEmpty() const { return pendingEdits == 0; }
    // Binds the window to its object; the owner moves it to its list of bound windows.
    void SetWindowImgClick() { bound = true; }
    void Edit_BtnClick() { editing = !editing; }
    bool isEditing() const { return editing; }

    std::weak_ptr<EquipObject> object;
    int pendingEdits = 0;
    bool bound = false;
    QWidget *Edit_ControlBar = nullptr;

private:
    bool editing = false;
};

} // namespace duve
