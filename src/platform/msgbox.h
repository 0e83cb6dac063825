#pragma once
// The message-box seam. Core code asks its questions here; the program installs a handler that
// shows a real box on the GUI thread, tests queue the answers they want (setNextAnswer).

#include <QString>
#include <functional>

namespace duve {

enum class MsgIcon { None, Information, Warning, Error, Question };

// Button sets and answers keep the platform's numbering (IDOK 1 ... IDNO 7).
enum MsgButtons { MB_OK = 0, MB_OKCANCEL = 1, MB_YESNOCANCEL = 3, MB_YESNO = 4, MB_RETRYCANCEL = 5 };
enum MsgAnswer { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

struct MsgRequest
{
    QString text;
    QString caption;
    int buttons = MB_OK;
    MsgIcon icon = MsgIcon::None;
    bool topMost = false;
    // The answer of the button that Enter presses (IDNO ...); 0 leaves it on the first button.
    int defaultButton = 0;
};

class MessageBoxSeam
{
public:
    using Handler = std::function<int(const MsgRequest &)>;

    // Shows a box (or asks the installed handler) and returns the answer. From a worker thread
    // the program's handler runs the box on the GUI thread and waits for it.
    static int show(const MsgRequest &request);
    static int show(const QString &text, const QString &caption, int buttons = MB_OK,
                    MsgIcon icon = MsgIcon::None);

    // Shows an information box without waiting for it: for worker threads that the GUI thread
    // may be joining. The box goes to the GUI thread's queue (shown and recorded at once when
    // there is no application); no answer is taken.
    static void showDetached(const MsgRequest &request);

    static void setHandler(Handler handler);

    // A question that a window of the program's own asks (the waiting window's question): recorded
    // and answered like a box, with the window shown instead of a standard box when the program
    // has installed its handler.
    static int ask(const MsgRequest &request, const Handler &window);

    // Tests: the answers the next boxes get, in order; with none queued a box answers IDOK
    // (or IDYES for a yes/no set). Every shown box is recorded.
    static void setNextAnswer(int answer);
    static QList<MsgRequest> shown();
    static void reset();
};

} // namespace duve
