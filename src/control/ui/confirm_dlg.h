#pragma once
// ConfirmDlg: the parameter window's question before a control request goes out, captioned
// "Внимание", its question icon and message on a white panel above the "Да" and "Нет" buttons,
// "Нет" the default.

#include <QDialog>

class QLabel;
class QPushButton;

namespace duve {

class TConfirmDlg : public QDialog
{
public:
    explicit TConfirmDlg(QWidget *parent = nullptr);

    // Sizes the dialog to the message and asks; true for "Да".
    bool ask(const QString &message);

    QLabel *Confirm_Img = nullptr;
    QLabel *Message_Lbl = nullptr;
    QPushButton *Yes_Btn = nullptr;
    QPushButton *No_Btn = nullptr;
};

} // namespace duve
