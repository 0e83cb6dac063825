/*
 * Shows a waiting dialog with a coloured header, a centred message, an optional Да/Нет button row
 * and a progress bar driven by Timer. showFor stores a copy of the pending request and the text,
 * then shows the window. Showing runs FormShow, which wraps the text and starts the timer. Each
 * TimerTimer tick moves the bar on, and a full bar ends the wait. Non-spontaneous hides and closes
 * clear the copy and stop the timer. runQuestion reuses the same window modally with the buttons
 * visible, and askQuestion reaches it through MessageBoxSeam.
 */
#include "views/ui/wait.h"

#include "platform/msgbox.h"
#include "transport/messages.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace duve {

namespace {
// Subtracted from the label's width to get the wrap limit: with the fixed 429 pixels, lines may be
// 349 pixels wide.
constexpr int kWrapMargin = 80;
// Both the bar's starting value and its increment per tick: from 5 to 100 takes 19 ticks, and the
// twentieth tick ends the wait.
constexpr int kBarStep = 5;
} // namespace

TWaitingFrm::TWaitingFrm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("WaitingFrm"));
    setWindowTitle(QStringLiteral("Ожидание ответа..."));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setFixedWidth(429);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // With a fixed-size constraint the dialog follows its contents' size hint, so adjustSize in
    // FormShow can grow the height to fit the wrapped lines.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *head = new QLabel(QStringLiteral("ORBILON"), this);
    head->setObjectName(QStringLiteral("Panel2"));
    head->setFixedHeight(33);
    head->setAlignment(Qt::AlignCenter);
    head->setAutoFillBackground(true);
    QPalette hp = head->palette();
    hp.setColor(QPalette::Window, QColor(0x00, 0x80, 0xC0));
    hp.setColor(QPalette::WindowText, Qt::white);
    head->setPalette(hp);
    head->setFont(QFont(QStringLiteral("Arial Black"), -1));
    QFont hf = head->font();
    hf.setPixelSize(19);
    head->setFont(hf);
    layout->addWidget(head);

    Label = new QLabel(QStringLiteral("Message"), this);
    Label->setObjectName(QStringLiteral("Label"));
    Label->setAlignment(Qt::AlignCenter);
    Label->setAutoFillBackground(true);
    Label->setBackgroundRole(QPalette::ToolTipBase);
    Label->setForegroundRole(QPalette::ToolTipText);
    QFont lf(QStringLiteral("Arial"));
    lf.setPixelSize(15);
    lf.setBold(true);
    Label->setFont(lf);
    Label->setFixedWidth(429);
    layout->addWidget(Label);

    auto *panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto *p1 = new QVBoxLayout(panel1);
    p1->setContentsMargins(0, 3, 0, 3);
    ButtonPnl = new QWidget(panel1);
    ButtonPnl->setObjectName(QStringLiteral("ButtonPnl"));
    ButtonPnl->setFixedHeight(33);
    auto *bl = new QHBoxLayout(ButtonPnl);
    bl->addStretch();
    QFont bf(QStringLiteral("Arial"));
    bf.setPixelSize(15);
    bf.setBold(true);
    BitBtn1 = new QPushButton(ButtonPnl);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(ButtonPnl);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // The buttons and their panel stay hidden except while runQuestion is running.
    for (QPushButton *b : {BitBtn1, BitBtn2}) {
        b->setFixedSize(111, 25);
        b->setFont(bf);
        b->hide();
        bl->addWidget(b);
    }
    bl->addStretch();
    ButtonPnl->hide();
    p1->addWidget(ButtonPnl);
    ProgressBar = new QProgressBar(panel1);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setFixedHeight(15);
    ProgressBar->setTextVisible(false);
    p1->addWidget(ProgressBar);
    layout->addWidget(panel1);

    // done() ends a running exec(); runQuestion turns Accepted into IDYES and everything else into
    // IDNO.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    Timer.onTimer = [this] { TimerTimer(); };
    awaited = Control();
}

// accepted holds the last space whose prefix still fits. Example, at 10 pixels per character with
// a limit of 55: "aa bb cc" accepts the space at 2 ("aa " is 30). The next prefix, "aa bb " at 60,
// breaks after "aa ", leaving "bb cc" (50), which fits, so the result is "aa \nbb cc".
QString TWaitingFrm::wrapText(const QString &text, const QFontMetrics &metrics, int limit)
{
    // Measured as shown: a "|" keeps words together but comes out as a space.
    const auto width = [&metrics](const QString &part) {
        return metrics.horizontalAdvance(QString(part).replace(QLatin1Char('|'), QLatin1Char(' ')));
    };
    QString lines;
    QString rest = text;
    int accepted = -1; // the last space that still fits, in rest
    int from = 0;
    for (;;) {
        const int space = rest.indexOf(QLatin1Char(' '), from);
        if (space < 0)
            break;
        // The measured prefix includes the space itself, so a trailing space counts toward the
        // limit.
        if (width(rest.left(space + 1)) > limit && accepted >= 0) {
            lines += rest.left(accepted + 1) + QLatin1Char('\n');
            rest = rest.mid(accepted + 1);
            accepted = -1;
            from = 0;
            continue;
        }
        // A first word wider than the limit stays on its line: the walk always moves on.
        accepted = space;
        from = space + 1;
    }
    // The last word is measured too: a line that it would carry past the limit ends before it.
    if (accepted >= 0 && width(rest) > limit) {
        lines += rest.left(accepted + 1) + QLatin1Char('\n');
        rest = rest.mid(accepted + 1);
    }
    lines += rest;
    // Bars are turned into spaces only after every width has been measured.
    lines.replace(QLatin1Char('|'), QLatin1Char(' '));
    return lines;
}

void TWaitingFrm::FormShow()
{
    ProgressBar->setValue(kBarStep);
    const QString lines = wrapText(Label->text(), QFontMetrics(Label->font()), Label->width() - kWrapMargin);
    // The padding lines above and below give blank margins around the message.
    Label->setText(QStringLiteral(" \n ") + lines + QStringLiteral("\n "));
    Timer.start();
    // The label's new line count changes its height, so the dialog is resized to match.
    adjustSize();
}

void TWaitingFrm::TimerTimer()
{
    // Until the bar is full, a tick only advances it.
    if (ProgressBar->value() < ProgressBar->maximum()) {
        ProgressBar->setValue(ProgressBar->value() + kBarStep);
        return;
    }
    awaited = Control();
    Timer.stop();
    // A modal question ends as if Нет was pressed.
    if (isModal())
        done(QDialog::Rejected);
    else
        close();
}

void TWaitingFrm::FormHide()
{
    awaited = Control();
    Timer.stop();
    ProgressBar->setValue(0);
    Label->setText(QStringLiteral("Msg"));
}

void TWaitingFrm::FormClose()
{
    awaited = Control();
    Timer.stop();
}

void TWaitingFrm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TWaitingFrm::hideEvent(QHideEvent *e)
{
    QDialog::hideEvent(e);
    // Hides that come from the window system keep the pending copy, the bar and the timer; only
    // hides made by the program reset them.
    if (!e->spontaneous())
        FormHide();
}

void TWaitingFrm::closeEvent(QCloseEvent *e)
{
    FormClose();
    QDialog::closeEvent(e);
}

void TWaitingFrm::showFor(const Control &request, const QString &text)
{
    awaited = request;
    Label->setText(text);
    // A second request while visible swaps the copy and text but does not restart the bar or the
    // timer.
    if (isVisible()) {
        raise();
        return;
    }
    // Centred on the owner the first time; afterwards where the operator left it.
    if (QWidget *p = parentWidget() ? parentWidget()->window() : nullptr; p && !property("placed").toBool()) {
        move(p->geometry().center() - rect().center());
        setProperty("placed", true);
    }
    show();
    raise();
}

int TWaitingFrm::runQuestion(const QString &text)
{
    Label->setText(text);
    BitBtn1->setText(msgText(MsgId::sYes));
    BitBtn2->setText(msgText(MsgId::sNo));
    BitBtn1->show();
    BitBtn2->show();
    // Нет is both the default and focused, so Enter answers Нет.
    BitBtn2->setDefault(true);
    BitBtn2->setFocus();
    ButtonPnl->show();
    // exec() shows the window, which runs FormShow, so the timer also runs during a question.
    const int result = exec();
    // The buttons and the default are restored so a later showFor shows the plain waiting window.
    ButtonPnl->hide();
    BitBtn1->hide();
    BitBtn2->hide();
    BitBtn2->setDefault(false);
    return result == QDialog::Accepted ? IDYES : IDNO;
}

bool TWaitingFrm::askQuestion(const QString &text)
{
    MsgRequest r;
    r.text = text;
    r.caption = windowTitle();
    r.buttons = MB_YESNO;
    r.icon = MsgIcon::Question;
    r.topMost = true;
    r.defaultButton = IDNO;
    return MessageBoxSeam::ask(r, [this](const MsgRequest &q) { return runQuestion(q.text); }) == IDYES;
}

} // namespace duve
