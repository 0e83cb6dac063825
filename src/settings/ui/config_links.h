#pragma once
// The settings dialog's links page "Тракты": the server's satellite links by name with the ends of
// the chosen one, the creation of a link from two free modems (ADD_LINE) and the deletion of the
// chosen one (DEL_LINE), and the answers applied to the link list and its views.

#include "settings/linkanswers.h"
#include "settings/ui/config.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace duve {

struct LinksPageHost
{
    ChannelList *links = nullptr;
    // The presentation of the link list (the main window's).
    std::function<void()> UpdateChannelsView;
    std::function<bool(CHANNEL &link)> DeleteChannelView;
    std::function<void()> backToTwoPerRow;
    // The chart toolbar's create button offers "Создать графики текущей диагностики" while the
    // link window is the current one.
    std::function<void()> offerLinkCharts;
};

class TLinksPage : public ConfigPage
{
public:
    TLinksPage(TConfigFrm &frm, LinksPageHost host);

    void enter() override;
    void cancel() override;
    void apply(RegistryIniFile *reg) override;
    void requestTimedOut(int32_t code) override;

    void SetLinkPageViewMode();
    void SetLinkPageCreateMode();
    void FillLinkCombos();
    void RequestLinkTable();
    void ChannNumbrBoxChange();
    void FirstSttnCbBoxChange(QComboBox *sender);
    void FirstMdmCbBoxChange(QComboBox *sender);
    void ChannCreateBtnClick();
    void ChannDelBtnClick();
    void ApplyChannelsPage();
    // The answers, for the request each matched (null: the pending one, as the time-out has it).
    void OnLinkCreateAnswer(int32_t result, int32_t timedOut, const Control *request);
    void OnLinkDeleteAnswer(int32_t result, int32_t timedOut, const Control *request);

    // "M1 [T #3]": the modem's name, its type's name unless the name holds it, its number.
    static QString modemLabel(const EquipObject &modem, const ObjectType *type);

    LinksPageHost host;
    QLabel *Label30 = nullptr;
    QComboBox *ChannNumbrBox = nullptr;
    QLineEdit *ChannNumMskEdit = nullptr;
    QLineEdit *MasterSttnEdt = nullptr;
    QLineEdit *MasterMdmEdt = nullptr;
    QLineEdit *SlaveSttnEdt = nullptr;
    QLineEdit *SlaveMdmEdt = nullptr;
    QComboBox *FirstSttnCbBox = nullptr;
    QComboBox *FirstMdmCbBox = nullptr;
    QComboBox *SecndSttnCbBox = nullptr;
    QComboBox *SecndMdmCbBox = nullptr;
    QPushButton *ChannCreateBtn = nullptr;
    QPushButton *ChannDelBtn = nullptr;

private:
    bool admin() const;
    LinkAnswerContext context();
    // The station or modem of a combo's chosen entry, or null.
    EquipObjectPtr chosenObject(const QComboBox *box) const;
    void fillStations(bool withPrefix);
    // Answers act on their request; the pending copy is cleared only when it is that request.
    void forget(const Control *request);

    TConfigFrm &m_frm;
};

// Builds the page into its sheet and hands it to the dialog.
TLinksPage *addLinksPage(TConfigFrm &frm, LinksPageHost host);

} // namespace duve
