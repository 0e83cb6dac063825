#pragma once
// The small always-on-top window shown while the server connection is lost: it blinks and tries
// the reconnect every eleventh second or when the operator clicks "Восстановить".

#include <QDialog>
#include <QTimer>
#include <functional>

class QFrame;
class QLabel;

namespace duve {

class Log;
struct TransportState;

struct ServerDisconnectHooks
{
    // TMainFrm::ReconnectToServer, called only when the main window and its socket exist.
    std::function<bool()> reconnect;
    // Warning-level colours (0x00BBGGRR) of the blinking label: text and background.
    std::function<uint32_t()> warningTextColor;
    std::function<uint32_t()> warningColor;
};

class TServerDisconnect : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kRetryTicks = 10; // a reconnect on every eleventh tick

    TServerDisconnect(TransportState &state, Log &log, QWidget *owner = nullptr);

    ServerDisconnectHooks hooks;

    void FormCreate();
    void TimerTimer();
    void Panel2MouseDown();
    void Panel2MouseUp();
    void Panel2Click();
    // The registration after a reconnect has come: the connection is back.
    void connectionRestored();

    int Tag = 0;      // blink phase
    int TimerTag = 0; // ticks since the last reconnect
    QLabel *Image = nullptr;
    QLabel *Label1 = nullptr;
    QFrame *Panel2 = nullptr;
    QTimer Timer;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    TransportState &m_state;
    // A reconnect of this window opened the socket; the registration answer tells whether it held.
    bool m_restorePending = false;
    Log &m_log;
};

} // namespace duve
