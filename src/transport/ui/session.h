#pragma once
// The server session of the main window in one place: the reply dispatcher with its session
// replies, the connection handling, the registration, the login window and the connection-lost
// window, connected to each other. The main window owns one and forwards its window messages.

#include "main/dispatch.h"
#include "main/register.h"
#include "main/replies.h"
#include "transport/log.h"
#include "transport/servr.h"
#include "transport/ui/identify_frm.h"
#include "transport/ui/servr_frm.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace duve {

struct MainSettings;

class TSession : public QObject
{
    Q_OBJECT
public:
    // mainWindow receives the posted messages (WM_SOCK_ERROR, WM_USER_REGISTERTN ...) and hands
    // them to ReceiveSocketError and InvalidUserName.
    TSession(TransportState &state, Log &log, ClientSocket &socket, MainSettings &settings,
             QPointer<QObject> mainWindow, QObject *parent = nullptr);
    ~TSession() override;

    TmiPacketList packets;
    ReplyDispatcher dispatcher;
    SessionReplies replies;
    ServerLink link;
    UserRegistration registration;
    QPointer<TIdentifyFrm> IdentifyFrm;
    QPointer<TServerDisconnect> ServerDisconnect;

    // The modal login: true once a registration was accepted.
    bool runLogin();
    void ReadTimerTimer() { dispatcher.ReadTimerTimer(); }
    void ReceiveSocketError(qintptr wParam, qintptr lParam) { link.ReceiveSocketError(wParam, lParam); }
    void InvalidUserName() { registration.InvalidUserName(); }
    bool ReconnectToServer() { return link.ReconnectToServer(); }

    // The request link for QueueRequest: the reconnect when the connection is down.
    std::function<bool()> connectedTest;

    // Shows the connection-lost window, creating it when missing.
    void showServerDisconnect();
    void hideServerDisconnect();

    // The program ends (three rejected logins, a quit from the login window).
    std::function<void()> terminateApplication;

private:
    TransportState &m_state;
    Log &m_log;
    MainSettings &m_settings;
    QPointer<QObject> m_mainWindow;
};

} // namespace duve
