#pragma once
// The settings dialog's two archive query pages: the alarm archive ("Архив": stations, types and
// equipment) and the command archive ("Команды": stations), each with a begin and an end date and
// time. Apply on either page checks the window and the selection, asks, and starts the archive
// reader that fills the alarm window's list; the dialog's wait indicator turns until the reader
// reports its end.

#include "settings/ui/config.h"

#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;
class QTreeView;

namespace duve {

class ArchiveListView;
class ArchiveQueries;
class ArchiveViewProxy;

struct ArchivePagesHost
{
    // The readers' starter and the alarm window's lists (null while there is none).
    std::function<ArchiveQueries *()> queries;
    std::function<ArchiveListView *()> listView;
    const QDate *ServerDate = nullptr;
    // The workstation's zone (local time fields).
    std::function<QTimeZone()> zone;
};

class ArchiveQueryPage : public QObject, public ConfigPage
{
public:
    ArchiveQueryPage(TConfigFrm &frm, bool commands, ArchivePagesHost host, ArchiveViewProxy *view);

    void enter() override;
    void apply(RegistryIniFile *reg) override;

    void ApplyArhivPage();
    void ApplyCommndPage();
    // The tree's marks.
    void CheckBtnClick();
    void UncheckBtnClick();
    void CheckTreeDblClick(int node);
    // The arrows of a field (BegDateEdt ... CommndEndTimeEdt).
    void BegTimeUpDnClick(QLineEdit *field, bool up);
    void BegDateUpDnClick(QLineEdit *field, bool up);
    void BegDateEdtChange();

    TConfigFrm &frm;
    const bool commands;
    ArchivePagesHost host;
    StationTreeModel &tree;
    QLineEdit *BegDateEdt = nullptr;
    QLineEdit *BegTimeEdt = nullptr;
    QLineEdit *EndDateEdt = nullptr;
    QLineEdit *EndTimeEdt = nullptr;
    QTreeView *TreeView = nullptr;
    QToolButton *CheckBtn = nullptr;
    QToolButton *UncheckBtn = nullptr;
    QLabel *TimeLbl = nullptr; // AlarmTimeLbl or CommndTimeLbl

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void fillTree();
    QLineEdit *dateEdit(QWidget *parent, const char *name, const QString &text);
    QLineEdit *timeEdit(QWidget *parent, const char *name, const QString &text);
    QWidget *arrows(QWidget *parent, const char *name, QLineEdit *field, bool date);
    bool readWindow(bool log, int32_t &begin, int32_t &end);
    bool ask(int32_t begin, int32_t end);
    void refuse(const QString &text);
    int selectedNode() const;
    void markDown(int node, bool on);
    void markUp(int node);
    void markAncestors(int node);
    void checkFlat();
    QTimeZone zone() const;
    ArchiveViewProxy *m_view;
};

// Builds both pages into their sheets.
void addArchivePages(TConfigFrm &frm, ArchivePagesHost host);
ArchiveQueryPage *archivePageOf(TConfigFrm &frm, bool commands);

// The time switch: both labels take label and the four date and time pairs are converted to the
// new display (toGmt: server time).
void switchArchiveQueryTimes(TConfigFrm &frm, bool toGmt, const QString &label);

} // namespace duve
