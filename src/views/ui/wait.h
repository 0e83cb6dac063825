#pragma once
// The waiting window: follows one pending server request (a copy of it is kept, the dispatcher
// hides the window when the answer with its code comes) and closes itself after about 20 seconds.
// The same window serves as a Да/Нет question.

#include "control/seamtimer.h"
#include "transport/records.h"

#include <QDialog>

class QFontMetrics;
class QLabel;
class QProgressBar;
class QPushButton;

namespace duve {

class TWaitingFrm : public QDialog
{
public:
    explicit TWaitingFrm(QWidget *owner = nullptr);

    // The pending copy: all zero while nothing is awaited.
    Control awaited{};

    // A sender's use: the request it queued and the text; shown on top without moving. Shown again
    // while visible it takes the new copy and text and goes on with its bar and timer.
    void showFor(const Control &request, const QString &text);
    // The question use: Да and Нет, Нет the default; true for Да. Asked through the message-box
    // seam, which shows this window in the running program; the time-out answers Нет.
    bool askQuestion(const QString &text);
    // Shows the question window modally and returns its answer (IDYES or IDNO).
    int runQuestion(const QString &text);

    void FormShow();
    void TimerTimer();
    void FormHide();
    void FormClose();

    // The message broken into lines no wider than limit pixels; "|" comes out as a space.
    static QString wrapText(const QString &text, const QFontMetrics &metrics, int limit);

    QLabel *Label = nullptr;
    QWidget *ButtonPnl = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QProgressBar *ProgressBar = nullptr;
    SeamTimer Timer{1000};

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
};

} // namespace duve
