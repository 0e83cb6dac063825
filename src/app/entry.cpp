/*
 * Starts the Qt application, routes the core's message-box requests to real QMessageBox dialogs on
 * the GUI thread, and turns exceptions that escape event handlers into a logged warning or a fatal
 * exit. WinMain creates the main frame, then builds the four report forms one per event-loop turn,
 * or all at once when a list print asks first. After the loop it stops the client thread, may show
 * a closing box, and destroys the forms before the main frame.
 */
#include "app/entry.h"

#include "alarms/ui/alarm.h"
#include "app/main_frm.h"
#include "archive/ui/chnnl_preview.h"
#include "archive/ui/chnnl_prnt.h"
#include "archive/ui/diag_prnt.h"
#include "platform/msgbox.h"
#include "transport/ui/session.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace duve {

namespace {

// Pairs a Qt standard button with the answer code handed back to the requester.
struct BoxButton
{
    QMessageBox::StandardButton button;
    int answer;
};

// One table serves both building the box and reading the pressed button back, so the two always
// agree; an unknown set falls back to a lone Ok.
QList<BoxButton> buttonsOf(int set)
{
    switch (set) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

int showBox(const MsgRequest &r)
{
    const std::unique_ptr<QMessageBox> box = buildMessageBox(r);
    const int pressed = box->exec();
    for (const BoxButton &b : buttonsOf(r.buttons)) {
        if (pressed == b.button)
            return b.answer;
    }
    // A result matching none of the listed buttons counts as No for a Yes/No box and as Cancel for
    // any other set.
    return r.buttons == MB_YESNO ? IDNO : IDCANCEL;
}

} // namespace

std::unique_ptr<QMessageBox> buildMessageBox(const MsgRequest &r)
{
    auto box = std::make_unique<QMessageBox>();
    // Box texts carry names and messages from the server: never read as markup.
    box->setTextFormat(Qt::PlainText);
    QString text = r.text;
    // CRLF is replaced before lone CR, since the other order would turn each CRLF into two line
    // breaks: "a\r\nb\rc" becomes "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box->setText(text);
    box->setWindowTitle(r.caption);
    switch (r.icon) {
    case MsgIcon::Information:
        box->setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Error:
        box->setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::Question:
        box->setIcon(QMessageBox::Question);
        break;
    case MsgIcon::None:
        break;
    }
    if (r.topMost)
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
    const QList<BoxButton> buttons = buttonsOf(r.buttons);
    QMessageBox::StandardButtons set;
    for (const BoxButton &b : buttons)
        set |= b.button;
    box->setStandardButtons(set);
    // A defaultButton that matches no answer in the set leaves Qt's own default.
    for (const BoxButton &b : buttons) {
        if (b.answer == r.defaultButton)
            box->setDefaultButton(b.button);
    }
    return box;
}

bool loadQtTranslation(QCoreApplication &app)
{
    // Qt's own texts (standard buttons, file and input dialogs) in the interface's language.
    auto *translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qWarning("Qt's Russian translation (qtbase_ru.qm) is missing; standard buttons stay in English");
        // The translator is parented to the app, but one that failed to load is deleted at once
        // rather than kept unused until exit.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void installMessageBoxHandler()
{
    MessageBoxSeam::setHandler([](const MsgRequest &r) {
        // A BlockingQueuedConnection from the GUI thread to itself would deadlock, so a GUI-thread
        // request shows the box directly.
        if (QThread::currentThread() == qApp->thread())
            return showBox(r);
        int answer = IDCANCEL;
        // The asking thread waits until the GUI thread has shown the box, so capturing answer and
        // r by reference stays valid; answer keeps IDCANCEL if the call cannot be queued.
        QMetaObject::invokeMethod(
            qApp, [&] { answer = showBox(r); }, Qt::BlockingQueuedConnection);
        return answer;
    });
}

DuveApplication::DuveApplication(int &argc, char **argv) : QApplication(argc, argv)
{}

bool DuveApplication::notify(QObject *receiver, QEvent *event)
{
    // Catch order matters: bad_alloc and logic_error derive from std::exception, so catching that
    // first would make them non-fatal. After a non-fatal exception the event counts as not
    // handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc &) {
        handleUnhandledException(QStringLiteral("out of memory"), true, m_shown, onException);
    } catch (const std::logic_error &e) {
        handleUnhandledException(QString::fromUtf8(e.what()), true, m_shown, onException);
    } catch (const std::exception &e) {
        handleUnhandledException(QString::fromUtf8(e.what()), false, m_shown, onException);
    } catch (...) {
        handleUnhandledException(QStringLiteral("unknown exception"), false, m_shown, onException);
    }
    return false;
}

void handleUnhandledException(const QString &what, bool fatal, bool &shown,
                              const std::function<void(const QString &)> &log)
{
    const QString text = QStringLiteral("TMainFrm::AppException: ") + what;
    // Everything that could throw sits inside this try, so a failing log or box still reaches the
    // exit of a fatal case.
    try {
        if (log)
            log(what);
        qCritical("%s", qUtf8Printable(text));
        // Only the first non-fatal exception gets a box; a fatal one always gets one before the
        // process ends.
        if (!shown || fatal) {
            shown = true;
            MsgRequest box;
            box.text = fatal ? text + QStringLiteral("\r") + QStringLiteral("Приложение будет закрыто.") : text;
            box.caption = QStringLiteral("Внимание");
            box.icon = fatal ? MsgIcon::Error : MsgIcon::Warning;
            MessageBoxSeam::show(box);
        }
    } catch (...) {
    }
    // std::_Exit ends the process at once, without running destructors or atexit handlers.
    if (fatal)
        std::_Exit(EXIT_FAILURE);
}

MainFrmHooks operatorHooks()
{
    MainFrmHooks hooks;
    hooks.runLogin = [](TMainFrm &frm) {
        return frm.Session && frm.Session->runLogin() ? TMainFrm::LoginOk : TMainFrm::LoginCancelled;
    };
    hooks.runStartUp = [](TMainFrm &frm) { frm.runStartUpDialog(); };
    return hooks;
}

int WinMain(int argc, char **argv)
{
    DuveApplication app(argc, argv);
    QApplication::setApplicationName(kAppTitle);
    loadQtTranslation(app);
    installMessageBoxHandler();

    TransportState transport;
    auto mainFrm = std::make_unique<TMainFrm>(transport, operatorHooks());
    if (mainFrm->closingAtStart())
        return 0;
    app.onException = [&](const QString &what) { mainFrm->AppException(what); };
    // The report forms, after the main window (and so after the start-up): one a turn once the
    // main window shows, since together they held the window for a turn too long; a print command
    // before then makes the rest at once.
    std::unique_ptr<TQRDiagPrintFrm> printFrm;
    std::unique_ptr<TQRDiagPreviewFrm> previewFrm;
    std::unique_ptr<TChannelPrint> channelPrint;
    std::unique_ptr<TPreviewForm> previewForm;
    // Makes the next form; true once all are made and bound.
    const auto makeNextForm = [&] {
        if (!printFrm)
            printFrm = std::make_unique<TQRDiagPrintFrm>();
        else if (!previewFrm)
            previewFrm = std::make_unique<TQRDiagPreviewFrm>();
        else if (!channelPrint)
            channelPrint = std::make_unique<TChannelPrint>();
        else if (!previewForm) {
            previewForm = std::make_unique<TPreviewForm>();
            mainFrm->bindListPrint(channelPrint.get(), previewForm.get());
        }
        return previewForm != nullptr;
    };
    mainFrm->makeListPrint = [&] {
        // A print before all forms exist builds the rest in one go, at most four calls from none.
        while (!makeNextForm()) {
        }
    };
    std::function<void()> nextForm = [&] {
        // Reschedules itself with a zero timer, so the forms take four turns of the loop; the
        // timer is tied to mainFrm and is dropped if mainFrm goes first.
        if (!makeNextForm())
            QTimer::singleShot(0, mainFrm.get(), nextForm);
    };

    // A start-up that ended the program (a No to a time-out question ...) leaves no loop to run.
    if (!mainFrm->terminated()) {
        mainFrm->show();
        QTimer::singleShot(0, mainFrm.get(), nextForm);
        app.exec();
    }
    // makeListPrint and onException capture WinMain's locals, so both are cleared before those
    // locals are destroyed.
    mainFrm->makeListPrint = nullptr;
    // A confirmed close has stopped the client thread already, which writes the queued logout last.
    mainFrm->stopClientThread();
    app.onException = nullptr;
    if (mainFrm->farewellDue()) {
        MsgRequest box;
        box.text = kAppClosed;
        box.caption = kAtten;
        box.icon = MsgIcon::Information;
        MessageBoxSeam::show(box);
    }
    // Forms go first, in reverse order of creation, and the main frame, which was given pointers
    // to two of them, goes last.
    previewForm.reset();
    channelPrint.reset();
    previewFrm.reset();
    printFrm.reset();
    mainFrm.reset();
    return 0;
}

} // namespace duve
