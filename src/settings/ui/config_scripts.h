#pragma once
// The administrator's scripts page of the settings dialog: a station's control scripts listed,
// a script's description read from its file, its parameter values entered and checked, and the
// station asked to run it.

#include "main/links.h"
#include "settings/ui/config.h"

#include <QObject>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace duve {

// What the page uses besides the dialog's host.
struct ScriptsHost
{
    // ScriptListPT of the answers; null: no list.
    std::optional<ScriptList> *scripts = nullptr;
    // The working folder's "Equipment" folder, where the description files are written.
    std::function<QString()> equipmentFolder;
    // An input box: caption, prompt, default; nullopt on Cancel.
    std::function<std::optional<QString>(const QString &, const QString &, const QString &)> inputQuery;
};

class ScriptsPage : public QObject, public ConfigPage
{
public:
    ScriptsPage(TConfigFrm &frm, ScriptsHost host);

    ScriptsHost host;

    QComboBox *ScriptsBox = nullptr;
    QComboBox *ScriptsListCBox = nullptr;
    QPushButton *ScriptsUpdateBtn = nullptr;
    QTabWidget *ScriptPages = nullptr;
    QPlainTextEdit *ScriptsMemo = nullptr;
    QTableWidget *ScriptsGrid = nullptr;
    QListWidget *ScriptPrmValueList = nullptr;
    QPushButton *ScriptGetBtn = nullptr;
    QPushButton *ScriptsRunBtn = nullptr;
    // ScriptsBox.Tag and ScriptsListCBox.Tag: the station and the script shown (0 for none).
    int32_t ScriptsBoxTag = 0;
    int32_t ScriptsListTag = 0;

    void enter() override;
    void stationsRenamed() override;

    // The network tree's "Циклограммы..." on a station.
    void ScriptsMenuClick(int32_t station);

    void ScriptsBoxChange();
    void ScriptsUpdateBtnClick();
    void OnScriptsUpdated(int32_t station);
    void ClearScriptPage(bool withList);
    void FillScriptList();
    bool ScriptValuesEntered() const;
    void ScriptsRunBtnClick();

    void ScriptsListCBoxChange();
    void ScriptGetBtnClick();
    void RequestScriptNote(int item, bool ask);
    void OnScriptNoteUpdated(int32_t station);
    void FillScriptsGrid();

    // Grid rows count from 1, as the grid's rows under its header.
    bool ScriptsGridSelectCell(int column, int row);
    void ScriptsGridDblClick();
    void ScriptsGridSetEditText(int column, int row, const QString &text);
    void ScriptPrmValueListClickCheck(QListWidgetItem *item);

    int rowCount() const { return int(m_rows.size()) + 1; }
    bool rowEntered(int row) const;
    QString cellText(int column, int row) const;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct Row
    {
        ParameterPtr param;
        bool entered = false;
    };

    void build(QWidget *sheet);
    void syncStationCombo();
    EquipObjectPtr chosenStation() const;
    QString chosenStationText() const;
    _SCRIPT *chosenScript();
    bool isAdministrator() const;
    bool undoQuestion() const;
    bool send(const Control &request, const QString &waitText, const QString &logText);
    void setCell(int column, int row, const QString &text);
    void setRows(int count);
    void runButtonRule();
    void accepted(int row, const QString &text);
    void warn(const QString &text) const;

    TConfigFrm &m_frm;
    std::vector<Row> m_rows;
    bool m_filling = false;
};

// Builds the scripts page into its sheet; the dialog owns it.
ScriptsPage *addScriptsPage(TConfigFrm &frm, ScriptsHost host);

} // namespace duve
