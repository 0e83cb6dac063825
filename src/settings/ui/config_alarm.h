#pragma once
// The settings dialog's alarm pages: the current-alarm filter, the alarm masks and the alarm sound.

#include "settings/alarmpages.h"
#include "settings/ui/config.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace duve {

// The pages' title (navy bold on the hint colour) and their small picture buttons.
QLabel *alarmPageTitle(QWidget *sheet, const QString &name, const QString &text);
QToolButton *alarmPageButton(QWidget *sheet, const QString &name, const QString &hint, const QVariant &icon);

// FiltrSheet "Фильтр".
class FiltrSheetPage : public QObject, public ConfigPage
{
    Q_OBJECT
public:
    explicit FiltrSheetPage(TConfigFrm &frm);

    void enter() override;
    void cancel() override;
    void apply(RegistryIniFile *reg) override;

    void FiltrCheckBtnClick();
    void FiltrUncheckBtnClick();
    void FiltrCheckTreeDblClick();
    void FiltrCheckTreeChange();
    // TConfigFrm::ApplyFiltrPage.
    void ApplyFiltrPage();

    QTreeView *FiltrCheckTreeView = nullptr;
    QToolButton *FiltrCheckBtn = nullptr;
    QToolButton *FiltrUncheckBtn = nullptr;

private:
    int selectedNode() const;
    void changed();
    void logError(const QString &text);
    TConfigFrm &m_frm;
};

// MaskSheet "Маска".
class MaskSheetPage : public QObject, public ConfigPage
{
    Q_OBJECT
public:
    explicit MaskSheetPage(TConfigFrm &frm);

    void enter() override;
    void cancel() override;
    void apply(RegistryIniFile *reg) override;

    // Returns whether the change of node is allowed.
    bool AlarmMaskTreeChanging();
    void AlarmMaskTreeChange();
    void MaskListDblClick();
    void AlarmMaskTreeMouseDown(Qt::MouseButton button);
    void MaskUpdateMenuClick();
    void FillMaskPage(bool save);
    // TConfigFrm::ApplyMaskPage.
    void ApplyMaskPage();

    // The node a row list belongs to (the tree's selected node).
    int selectedNode() const;
    // The rows as the list shows them.
    std::vector<MaskRow> rows() const;

    QTreeView *AlarmMaskTreeView = nullptr;
    QTreeWidget *MaskList = nullptr;
    QLabel *MaskStatusLbl = nullptr;
    QMenu *MaskPopupMenu = nullptr;
    QAction *MaskUpdateMenu = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void treeSelectionChanged();
    void showRows(const std::vector<MaskRow> &rows);
    void setRowImage(QTreeWidgetItem *item, int image);
    TConfigFrm &m_frm;
    // The chosen node, whose events the list shows.
    QPersistentModelIndex m_current;
    bool m_reverting = false;
};

// SoundSheet "Звук".
class SoundSheetPage : public QObject, public ConfigPage
{
    Q_OBJECT
public:
    explicit SoundSheetPage(TConfigFrm &frm);

    void enter() override;
    void cancel() override;
    void apply(RegistryIniFile *reg) override;

    void FillSoundTree();
    void SoundTypeCbBoxChange();
    void SoundChangeBtnClick();
    void SoundPlayBtnClick();
    void SoundCheckBtnClick();
    void SoundUncheckBtnClick();
    void SoundMsgTreeViewDblClick();
    void SoundMsgTreeViewChange();
    // TConfigFrm::ApplySoundPage.
    void ApplySoundPage(RegistryIniFile *reg);

    // The chooser of a WAV file; tests answer it. nullopt: closed without choosing.
    std::function<std::optional<QString>(const QString &folder, const QString &file)> chooseSoundFile;

    SoundTreeModel tree;
    SoundPageCopy copy;
    QComboBox *SoundTypeCbBox = nullptr;
    QPushButton *SoundChangeBtn = nullptr;
    QPushButton *SoundPlayBtn = nullptr;
    QToolButton *SoundCheckBtn = nullptr;
    QToolButton *SoundUncheckBtn = nullptr;
    QLabel *SoundFileName = nullptr;
    QTreeView *SoundMsgTreeView = nullptr;

private:
    int selectedNode() const;
    void markSelected(int image);
    void followMarks();
    void showKind();
    TConfigFrm &m_frm;
};

} // namespace duve
