#pragma once
// The about box: the program's name, the system it serves and its version.

#include <QDialog>

class QLabel;
class QPushButton;

namespace duve {

class TAboutFrm : public QDialog
{
public:
    explicit TAboutFrm(QWidget *owner);
    void FormCreate();

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label4 = nullptr;
    QPushButton *Button1 = nullptr;
};

} // namespace duve
