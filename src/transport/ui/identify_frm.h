#pragma once
// The login window: user, password and server address, the connection test and the connect; then
// the same window shows the rows of the start-up loading with a time-out bar and a repeat button.

#include "model/propload.h"
#include "transport/records.h"

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QTreeView;
class QWidget;

namespace duve {

class LoadingRowsModel;
class Log;
class ServerLink;
struct MainSettings;
struct TransportState;

// What the window needs of the main window and the start-up. Every hook may be unset.
struct IdentifyHooks
{
    std::function<int()> loadState;
    std::function<int()> loadWaitCount;
    std::function<void(int)> setLoadWaitCount;
    std::function<void()> loadSettings; // TMainFrm::LoadIniData in first-load mode
    std::function<void()> quitApplication;
    // The close-during-loading question, asked through the main window's waiting window; true to quit.
    std::function<bool(const QString &text)> askQuit;
    std::function<void(const QString &user, const QString &password)> setDatabaseLogin; // TmiDB's parameters
    std::function<void()> setupOdbcDataSource; // unset: the user's data source "SQLtmi" is set up
};

class TIdentifyFrm : public QDialog, public LoadingSteps
{
    Q_OBJECT
public:
    static inline const QString kProfileName = QStringLiteral("ОРБИЛОН-М");

    TIdentifyFrm(TransportState &state, Log &log, ServerLink &link, MainSettings &settings, QWidget *owner = nullptr);
    ~TIdentifyFrm() override;

    IdentifyHooks hooks;

    void FormCreate();
    void SetPanelMode(int mode);
    void ApplyBtnClick();
    void PingFinished();
    void TimerTimer();
    void Btn_RepeatClick();
    void DataReceived();
    void AddLoadingStep(const QString &caption, int total) override;
    void UpdateLoadingStep(int done) override;
    void EndLoadingStep(int result) override;
    void showIfHidden() override;
    void SaveCheckBoxClick();
    void CancelBtnClick();
    void LoginPnlDblClick();
    void LoadingPnlDblClick();
    void SetupOdbcDataSource();

    // Back to the login panel after a broken connect (the connection-loss handling).
    void resetToLogin();
    // Shown by the main window's user button: the current login, edits disabled, on top.
    void showCurrentLogin();

    int LoadingMode = 0;
    int AttemptCount = 0;
    int Tag = 0;
    int PrmLoadLblTag = 0;

    QWidget *LoginPnl = nullptr;
    QWidget *LoadingPnl = nullptr;
    QLabel *UserLbl = nullptr;
    QLabel *PswLbl = nullptr;
    QLabel *IpServerLbl = nullptr;
    QLabel *PrmLoadLbl = nullptr;
    QLineEdit *UserEdt = nullptr;
    QLineEdit *PswdEdt = nullptr;
    QLineEdit *IpServerEdt = nullptr;
    QComboBox *PrmLoadCmBx = nullptr;
    QToolButton *PrmLoadBtn = nullptr;
    QCheckBox *SaveCheckBox = nullptr;
    QLabel *TestLbl = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QPushButton *ApplyBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QTreeView *LoadingList = nullptr;
    LoadingRowsModel *LoadingRows = nullptr; // what LoadingList shows
    QLabel *Note = nullptr;
    QProgressBar *TimeoutBar = nullptr;
    QPushButton *Btn_Repeat = nullptr;
    QTimer Timer;
    QIcon LoadingImage[2];

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void reject() override;

private:
    void showNote(const QString &text);
    static constexpr int kFrameMs = 40;
    bool m_framePending = false; // the newest loading row and note are shown at the next frame
    QString m_pendingNote;
    void buildControls();
    void fillFromSettings();
    void stepProgress();
    void connected(bool ok);
    bool FormClose();
    QString serverAddressText() const;

    TransportState &m_state;
    Log &m_log;
    ServerLink &m_link;
    MainSettings &m_settings;
    bool m_testing = false;
};

} // namespace duve
