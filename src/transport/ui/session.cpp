/*
 * Builds one server session and wires its parts together through hooks: packets feed the
 * dispatcher, the replies sit on the dispatcher, and the link and the registration reach the login
 * window and the connection-lost window only through the lambdas set here. The login window lives
 * as long as the session. The connection-lost window is made on first need and deleted once the
 * connection is back.
 */
#include "transport/ui/session.h"

#include "main/names.h"
#include "main/settings.h"
#include "platform/winmsg.h"
#include "transport/state.h"
#include "transport/tcpthread.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace duve {

// Members are built in the header's declaration order, and dispatcher and replies take earlier
// members, so those members must stay declared before them.
TSession::TSession(TransportState &state, Log &log, ClientSocket &socket, MainSettings &settings,
                   QPointer<QObject> mainWindow, QObject *parent)
    : QObject(parent), packets(log, state), dispatcher(state, log, packets), replies(dispatcher, mainWindow),
      link(state, log, socket, mainWindow), registration(state, log, mainWindow), m_state(state), m_log(log),
      m_settings(settings), m_mainWindow(mainWindow)
{
    replies.install();
    registration.install(replies);
    replies.reconnect = [this] { return link.ReconnectToServer(); };
    // Connected means an active, connected socket and an existing client thread; the registration
    // shares this test.
    connectedTest = [this] { return link.socket().active() && link.socket().connected() && link.hasClientThread(); };
    registration.reconnect = [this] { return link.ReconnectToServer(); };
    registration.connected = connectedTest;
    registration.clientThreadRunning = [this] { return link.hasClientThread(); };

    IdentifyFrm = new TIdentifyFrm(state, log, link, settings);

    ServerLinkHooks &lh = link.hooks;
    lh.serverIp = [this] { return m_settings.IniData.ServerIP; };
    // A port of 0 or less in the settings becomes 3002.
    lh.serverPort = [this] { return m_settings.IniData.ServerPort > 0 ? m_settings.IniData.ServerPort : 3002; };
    lh.tmiTimeout = [this] { return m_settings.IniData.TmiTimeout; };
    lh.loginTagSet = [this] { return IdentifyFrm && IdentifyFrm->Tag != 0; };
    lh.resetLoginWindow = [this] {
        if (IdentifyFrm)
            IdentifyFrm->resetToLogin();
    };
    lh.showServerDisconnect = [this] { showServerDisconnect(); };
    lh.showServerDisconnectIfHidden = [this] {
        if (ServerDisconnect && ServerDisconnect->isHidden())
            ServerDisconnect->show();
    };

    RegistrationHooks &rh = registration.hooks;
    rh.loginExists = [this] { return !IdentifyFrm.isNull(); };
    rh.loginVisible = [this] { return IdentifyFrm && IdentifyFrm->isVisible(); };
    rh.loginRejected = [this] {
        IdentifyFrm->ProgressBar->setVisible(false);
        IdentifyFrm->ProgressBar->setValue(0);
        IdentifyFrm->ApplyBtn->setText(QStringLiteral("Применить"));
        IdentifyFrm->PswdEdt->setFocus();
    };
    rh.loginAccepted = [this] { IdentifyFrm->PrmLoadCmBx->setEnabled(false); };
    rh.showLoginProgress = [this] {
        IdentifyFrm->SetPanelMode(1);
        IdentifyFrm->show();
        IdentifyFrm->raise();
    };
    rh.hideLogin = [this] {
        if (!IdentifyFrm)
            return;
        IdentifyFrm->hide();
        IdentifyFrm->ProgressBar->setVisible(false);
        IdentifyFrm->ProgressBar->setValue(0);
    };
    rh.dataReceived = [this] { IdentifyFrm->DataReceived(); };
    rh.setupOdbcDataSource = [this] { IdentifyFrm->SetupOdbcDataSource(); };
    rh.attemptCount = [this] { return IdentifyFrm->AttemptCount; };
    rh.setAttemptCount = [this](int n) { IdentifyFrm->AttemptCount = n; };
    rh.loginTag = [this] { return IdentifyFrm->Tag; };
    rh.setLoginTag = [this](int t) { IdentifyFrm->Tag = t; };
    rh.setLoadingMode = [this](int m) { IdentifyFrm->LoadingMode = m; };
    rh.profileName = [this] {
        // Once the login window is deleted, the built-in profile name stands in for the combo box
        // text.
        return IdentifyFrm ? IdentifyFrm->PrmLoadCmBx->currentText() : TIdentifyFrm::kProfileName;
    };
    rh.saveIni = [this] { return m_settings.IniData.SaveIni; };
    rh.serverAddress = [this] { return m_settings.IniData.ServerIP; };
    rh.hideServerDisconnect = [this] {
        // connectionRestored runs before the window is hidden and deleted, so a pending reconnect
        // is logged as restored.
        if (ServerDisconnect)
            ServerDisconnect->connectionRestored();
        hideServerDisconnect();
    };
    rh.makeTimeText = [this](int64_t time, QString &text) {
        // tm is scratch space only; a non-zero MakeTimeText result means the text was filled.
        std::tm tm{};
        return MakeTimeText(time, text, &tm, m_settings.IniData.GmtTime) != 0;
    };
    rh.stopClientThreadRun = [this] { link.stopClientThread(); };
    rh.terminateApplication = [this] {
        if (terminateApplication)
            terminateApplication();
    };
    // Until the alarm window takes it over, its refresh is the alarm table request.
    rh.refreshAlarmWindow = [this] {
        if (m_state.flRegistered && replies.GetAlarmTable)
            replies.GetAlarmTable();
    };

    IdentifyFrm->hooks.quitApplication = [this] {
        if (terminateApplication)
            terminateApplication();
    };
}

TSession::~TSession()
{
    // Both windows are made without a parent, so the session deletes them; a window that is
    // already gone reads as null, and deleting null does nothing.
    delete ServerDisconnect.data();
    delete IdentifyFrm.data();
}

bool TSession::runLogin()
{
    IdentifyFrm->SetPanelMode(0);
    return IdentifyFrm->exec() == QDialog::Accepted;
}

void TSession::showServerDisconnect()
{
    // The window is made only on first need, with its hooks set once; later calls just show the
    // existing window.
    if (!ServerDisconnect) {
        ServerDisconnect = new TServerDisconnect(m_state, m_log);
        ServerDisconnect->hooks.reconnect = [this] { return link.ReconnectToServer(); };
        ServerDisconnect->hooks.warningColor = [this] { return m_settings.StatusColors[ST_WARNING]; };
        ServerDisconnect->hooks.warningTextColor = [this] { return m_settings.StatusTextColors[ST_WARNING]; };
    }
    ServerDisconnect->show();
}

void TSession::hideServerDisconnect()
{
    if (!ServerDisconnect)
        return;
    // Stopping the timer first keeps any blink or reconnect tick from running before the deferred
    // deletion; the null pointer makes the next loss build a fresh window with its counters at
    // zero.
    ServerDisconnect->Timer.stop();
    ServerDisconnect->hide();
    ServerDisconnect->deleteLater();
    ServerDisconnect = nullptr;
}

} // namespace duve
