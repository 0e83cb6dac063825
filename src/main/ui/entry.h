#pragma once
// The program entry and the application object.

#include <QApplication>
#include <functional>

namespace duve {

// Catches what escapes an event handler: the exception is logged and shown once; an out-of-memory
// or logic error ends the program, since the state it leaves behind cannot be trusted.
class DuveApplication : public QApplication
{
public:
    DuveApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
    std::function<void(const QString &)> onException; // TMainFrm::AppException

    // Handles one caught exception; returns normally only when the program may go on.
    void handleException(const QString &what, bool fatal);

private:
    bool m_shown = false;
};

// Shows the core's message boxes as real ones, on the GUI thread whoever asks.
void installMessageBoxHandler();

int WinMain(int argc, char **argv);

} // namespace duve
