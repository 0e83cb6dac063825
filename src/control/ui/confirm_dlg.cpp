/*
 * Builds and runs the modal yes/no question the parameter window asks before it acts. The
 * constructor lays out a white top panel holding the standard question icon and the message label,
 * above a right-aligned row with the two buttons. "Да" accepts the dialog and "Нет" rejects it.
 * ask() puts the text in, focuses "Нет", fits the size to the message and blocks in exec() until
 * one of them is pressed.
 */
#include "control/ui/confirm_dlg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace duve {

TConfirmDlg::TConfirmDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConfirmDlg"));
    setWindowTitle(QStringLiteral("Внимание"));
    // Kept above other windows, so the question is not lost behind the parameter window, which
    // also stays on top.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *top = new QFrame(this);
    top->setObjectName(QStringLiteral("Top_Pnl"));
    top->setAutoFillBackground(true);
    QPalette pal = top->palette();
    pal.setColor(QPalette::Window, Qt::white);
    top->setPalette(pal);
    Confirm_Img = new QLabel(top);
    Confirm_Img->setObjectName(QStringLiteral("Confirm_Img"));
    // The icon uses the style's message-box size, so it matches the platform's own message boxes.
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    Confirm_Img->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(iconSize));
    Confirm_Img->setAlignment(Qt::AlignTop);
    Message_Lbl = new QLabel(top);
    Message_Lbl->setObjectName(QStringLiteral("Message_Lbl"));
    // Plain text, so markup-like characters in a message are shown as written and not interpreted.
    Message_Lbl->setTextFormat(Qt::PlainText);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(16, 16, 16, 16);
    topLayout->setSpacing(12);
    topLayout->addWidget(Confirm_Img);
    topLayout->addWidget(Message_Lbl, 1);

    Yes_Btn = new QPushButton(QStringLiteral("Да"), this);
    Yes_Btn->setObjectName(QStringLiteral("Yes_Btn"));
    No_Btn = new QPushButton(QStringLiteral("Нет"), this);
    No_Btn->setObjectName(QStringLiteral("No_Btn"));
    // "Нет" is the default button, so pressing Enter without choosing refuses the request.
    No_Btn->setDefault(true);
    connect(Yes_Btn, &QPushButton::clicked, this, &QDialog::accept);
    connect(No_Btn, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Yes_Btn);
    buttons->addWidget(No_Btn);
    buttons->setContentsMargins(8, 8, 8, 8);

    // The outer layout has zero margins and spacing, so the white panel reaches the dialog's edges
    // and only the button row has its own margins.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top, 1);
    layout->addLayout(buttons);
}

bool TConfirmDlg::ask(const QString &message)
{
    // The message table writes line breaks as "\r".
    QString text = message;
    // "\r\n" is replaced before lone "\r", so a Windows line end becomes one break. Replacing in
    // the other order would give two breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Message_Lbl->setText(text);
    // Focus goes back to "Нет" on every ask, because the same dialog may be asked again after a
    // "Да".
    No_Btn->setFocus();
    // Resizes to the new text before exec(), so a long message from an earlier ask does not leave
    // the dialog oversized.
    adjustSize();
    return exec() == QDialog::Accepted;
}

} // namespace duve
