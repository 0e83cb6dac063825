/*
 * Runs the connection-lost window: a one-second timer blinks the label between the hook warning
 * colours and the standard button colours. On every eleventh tick it tries the same reconnect as a
 * click on the Panel2 frame, whose mouse events the event filter turns into press, release and
 * click. A reconnect that opens the socket only marks a restore as pending until
 * connectionRestored.
 */
#include "transport/ui/servr_frm.h"

#include "transport/log.h"
#include "transport/state.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <utility>

namespace duve {

namespace {
QColor fromColorRef(uint32_t c)
{
    // Red is the low byte: 0x123456 gives red 0x56, green 0x34 and blue 0x12.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

QFont arialBold15()
{
    QFont f(QStringLiteral("Arial"), 15);
    f.setBold(true);
    return f;
}
} // namespace

TServerDisconnect::TServerDisconnect(TransportState &state, Log &log, QWidget *owner)
    : QDialog(owner), m_state(state), m_log(log)
{
    setObjectName(QStringLiteral("ServerDisconnect"));
    setWindowTitle(QStringLiteral("Внимание"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    Tag = 0;

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout();
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setToolTip(QStringLiteral("Сбой связи с сервером"));
    Image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    Label1 = new QLabel(QStringLiteral("Ошибка подключения"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(arialBold15());
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setAutoFillBackground(true);
    top->addWidget(Image);
    top->addWidget(Label1, 1);
    layout->addLayout(top);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setLineWidth(2);
    Panel2->setCursor(Qt::PointingHandCursor);
    auto *pl = new QHBoxLayout(Panel2);
    auto *caption = new QLabel(QStringLiteral("Восстановить"), Panel2);
    caption->setFont(arialBold15());
    caption->setAlignment(Qt::AlignCenter);
    // Presses on the caption fall through to Panel2, so its event filter sees clicks anywhere on
    // the panel.
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    pl->addWidget(caption);
    Panel2->installEventFilter(this);
    layout->addWidget(Panel2);

    Timer.setInterval(1000);
    connect(&Timer, &QTimer::timeout, this, &TServerDisconnect::TimerTimer);
    FormCreate();
    Timer.start();
}

void TServerDisconnect::FormCreate()
{
    TimerTag = 0;
}

void TServerDisconnect::TimerTimer()
{
    Tag = Tag == 0 ? 1 : 0;
    QPalette p = Label1->palette();
    if (Tag == 1) {
        p.setColor(QPalette::WindowText, fromColorRef(hooks.warningTextColor ? hooks.warningTextColor() : 0xFFFFFF));
        p.setColor(QPalette::Window, fromColorRef(hooks.warningColor ? hooks.warningColor() : 0xFF0000));
    } else {
        const QPalette standard = QApplication::palette();
        p.setColor(QPalette::WindowText, standard.color(QPalette::ButtonText));
        p.setColor(QPalette::Window, standard.color(QPalette::Button));
    }
    Label1->setPalette(p);
    // TimerTag counts 1 to 11; the eleventh tick resets it and calls Panel2Click, so with the 1000
    // ms interval a reconnect is tried about every eleven seconds.
    if (++TimerTag > kRetryTicks) {
        TimerTag = 0;
        Panel2Click();
    }
}

void TServerDisconnect::Panel2MouseDown()
{
    Panel2->setFrameShadow(QFrame::Sunken);
}

void TServerDisconnect::Panel2MouseUp()
{
    Panel2->setFrameShadow(QFrame::Raised);
}

void TServerDisconnect::Panel2Click()
{
    // Exceptions from the log or the reconnect hook are swallowed, so a failed timer attempt stays
    // inside this tick and the later ticks still run.
    try {
        if (!m_state.flClosing)
            m_log.line(-1, QStringLiteral("Принудительное восстановление соединения с сервером."));
        // An open socket is not yet a connection: a server may take it and then refuse or never
        // answer. The line waits for the registration answer.
        if (m_state.flLoaded && hooks.reconnect && hooks.reconnect() && !m_state.flClosing)
            m_restorePending = true;
    } catch (...) {
    }
}

void TServerDisconnect::connectionRestored()
{
    // exchange clears the flag, so one pending reconnect logs at most one restore line, and a
    // registration without a pending reconnect logs nothing.
    if (std::exchange(m_restorePending, false) && !m_state.flClosing)
        m_log.line(-1, QStringLiteral("Соединение с сервером восстановлено."));
}

bool TServerDisconnect::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == Panel2) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            Panel2MouseDown();
            return true;
        case QEvent::MouseButtonRelease: {
            Panel2MouseUp();
            const auto *m = static_cast<QMouseEvent *>(e);
            // Press and release are both consumed; the click fires only when the button is let go
            // over the panel, and a release elsewhere just raises the frame again.
            if (Panel2->rect().contains(m->position().toPoint()))
                Panel2Click();
            return true;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace duve
