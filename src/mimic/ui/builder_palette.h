#pragma once
// The diagram editor's properties palette: binds the selected objects to a station's devices, their
// parameters and, per named value, the colour, transparency or switch picture an object shows; and
// offers the station's equipment for binding or for finding its objects. It reads and writes the
// objects only through the editor, and hears of selection changes by WM_TOOLS_UPDATE, whose
// argument is a key, so it never reaches a deleted object.

#include "mimic/mimicstate.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace duve {

class TSttnBuilderFrm;

class TSttnBuilderToolsFrm : public QWidget
{
public:
    explicit TSttnBuilderToolsFrm(MimicState *state, QWidget *owner = nullptr);
    ~TSttnBuilderToolsFrm() override;

    // One binding's controls (index 0: "Объект", 1: "Объект 2").
    struct Binding
    {
        QComboBox *CBox_Type = nullptr;
        QComboBox *CBox_Num = nullptr;
        QPushButton *Btn_ClearEquip = nullptr;
        QComboBox *CBox_Param = nullptr;
        QPushButton *Btn_ClearParam = nullptr;
        QComboBox *CBox_Value = nullptr;
        QPushButton *Btn_Clr = nullptr;
        QPushButton *Btn_Res = nullptr;
        QPushButton *Btn_File = nullptr;
        QFrame *Clr_Shape = nullptr;
        QLabel *Res_Image = nullptr;
        QCheckBox *TransparentBox = nullptr;
        uint32_t swatch = 0xC0C0C0; // the swatch's colour (silver until a value's colour shows)
    };

    QTabWidget *PageControl1 = nullptr;
    QWidget *TSheetEquip = nullptr;
    QWidget *TSheetControl = nullptr;
    QWidget *TSheetNext = nullptr;
    QTreeWidget *SttnTreeView = nullptr;
    Binding bind[2];
    QPushButton *Btn_Add1 = nullptr;
    QPushButton *Btn_Del2 = nullptr;
    QMenu *ImgSwitchMenu = nullptr;
    bool Updating = false;
    int32_t Tag = 0; // the station shown
    // The colour dialog, preset with the current colour; false when cancelled. Tests replace it.
    std::function<bool(uint32_t &colour)> ColorDialog;

    void FillEquipNumbers(const ObjectTypePtr &type, QComboBox *box);
    void FillParameters(const ObjectTypePtr &type, QComboBox *box);
    void WmToolsUpdate(qintptr wParam, qintptr lParam);
    void CBox_Type1Change(int k);
    void CBox_Num1Change(int k);
    void CBox_Param1Change(int k);
    void CBox_Value1Change(int k);
    void Btn_Clr1Click(int k);
    void TransparentBox1Click(int k);
    void Btn_Res1Click(int k);
    void N01Click(QAction *item);
    void Btn_File1Click(int k);
    void Btn_ClearEquip1Click(int k);
    void Btn_ClearParam1Click(int k);
    void Btn_Add1Click();
    void Btn_Del2Click();
    void SttnTreeViewDblClick();
    // The station's devices as a tree under the station's node (ShowStation).
    void fillStationTree(const EquipObject &station);
    void setTabShown(QWidget *page, bool shown);
    bool tabShown(QWidget *page) const;

    // What the combo boxes' chosen items stand for, found again in the model by their keys.
    ObjectTypePtr chosenType(int k) const;
    EquipObjectPtr chosenDevice(int k) const;
    ParameterPtr chosenParameter(int k) const;
    bool chosenValue(int k, int32_t *value) const;

protected:
    bool event(QEvent *e) override;

private:
    TSttnBuilderFrm *editor() const;
    void hideDisplays(int k);
    void informNoValue();
    void showSwatch(int k, uint32_t colour, bool solid);
    void setValueColour(int k, int32_t colour);
    MimicState *m_state = nullptr;
};

} // namespace duve
