#pragma once
// The program entry and the application object.

#include <QApplication>
#include <functional>
#include <memory>

class QMessageBox;

namespace duve {

struct MsgRequest;

// Catches what escapes an event handler: the exception is logged and shown once; an out-of-memory
// or logic error ends the program, since the state it leaves behind cannot be trusted.
class DuveApplication : public QApplication
{
public:
    DuveApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
    std::function<void(const QString &)> onException; // TMainFrm::AppException

private:
    bool m_shown = false;
};

// One exception that no handler caught: logged every time, shown the first time; a fatal one is
// shown too and then ends the process with EXIT_FAILURE. Returns only when the program may go on.
void handleUnhandledException(const QString &what, bool fatal, bool &shown,
                              const std::function<void(const QString &)> &log);

// Shows the core's message boxes as real ones, on the GUI thread whoever asks.
void installMessageBoxHandler();
// The box shown for a request, with its buttons and default button, not yet shown.
std::unique_ptr<QMessageBox> buildMessageBox(const MsgRequest &request);
// Installs Qt's own Russian texts; false (and a warning) when the translation is not installed.
bool loadQtTranslation(QCoreApplication &app);

struct MainFrmHooks;
// The workstation's own login and start-up: the login window, then the same window as the modal
// progress dialog of the start-up.
MainFrmHooks operatorHooks();

int WinMain(int argc, char **argv);

} // namespace duve
