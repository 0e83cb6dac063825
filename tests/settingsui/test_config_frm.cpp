// The settings dialog's frame by its controls: leaving a page with changes, the buttons, Apply's
// common end, the operator on an administrator page, the wait indicator, and the log and palette pages.

#include "main/links.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "settings/ui/config.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace duve;

namespace {

// Records every call the dialog makes on a page so tests can count entries, cancels and applies.
// With fail set, apply throws after counting, which lets a test check that Apply still finishes
// its common steps when a page refuses.
class RecordingPage : public ConfigPage
{
public:
    void enter() override { ++entered; }
    void cancel() override { ++cancelled; }
    void apply(RegistryIniFile *reg) override
    {
        ++applied;
        // Operator pages are expected to receive a registry object here and administrator pages
        // none, so the tests read this flag to tell which path Apply took.
        hadRegistry = reg != nullptr;
        if (fail)
            throw std::runtime_error("refused");
    }
    // Collects, in order, the request codes the dialog reports as timed out, so a test can check
    // that a wait times out exactly once.
    void requestTimedOut(int32_t code) override { timedOut.push_back(code); }
    int entered = 0, cancelled = 0, applied = 0;
    bool hadRegistry = false;
    bool fail = false;
    std::vector<int32_t> timedOut;
};

class ConfigFrame : public ::testing::Test
{
protected:
    // Builds a fresh dialog over a temporary settings folder with the message box seam reset. The
    // host callbacks report a connected queue and client thread, and record each waiting text,
    // each log image switch and each alarm refresh, so tests watch side effects through the
    // fixture's fields. User role 1 lets administrator pages open; the operator test sets 0.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SettingsStore::setRootFolder(dir.filePath(QStringLiteral("config")));
        MessageBoxSeam::reset();
        settings.MainWin.RegistryRoot = QStringLiteral("SOFTWARE\\KESTREL\\P");
        state.UserRole = 1;
        ConfigHost h;
        h.transport = &state;
        h.log = &log;
        h.settings = &settings;
        h.model = &model;
        // The dialog asks for its start folder through this callback, and the log page test
        // expects the file chooser to open in the folder it returns.
        h.startDir = [this] { return dir.path(); };
        h.awaitLink = [this] {
            AwaitLink l;
            l.queue.connected = [] { return true; };
            l.clientThread = [] { return true; };
            l.showWaiting = [this](const Control &, const QString &text) { waiting << text; };
            return l;
        };
        h.linkCommandsShown = [] { return true; };
        h.showLogImg = [this](bool on) { logImg.push_back(on); };
        h.refreshAlarms = [this] { ++refreshed; };
        frm = std::make_unique<TConfigFrm>(std::move(h));
    }
    void TearDown() override
    {
        // The dialog is destroyed before the log writer is stopped and the settings root is
        // cleared, since it holds pointers to the log, state and settings fields below.
        frm.reset();
        log.stopWriter();
        log.waitWriterEnded();
        SettingsStore::setRootFolder(QString());
        MessageBoxSeam::reset();
    }
    // Installs a recording page on an operator sheet and keeps a raw pointer. The dialog takes
    // ownership, so the pointer is valid only until the dialog is reset.
    RecordingPage *recordOperatorPage(int page)
    {
        auto p = std::make_unique<RecordingPage>();
        RecordingPage *raw = p.get();
        frm->setOperatorPage(page, std::move(p));
        return raw;
    }
    RecordingPage *recordAdminPage(int page)
    {
        auto p = std::make_unique<RecordingPage>();
        RecordingPage *raw = p.get();
        frm->setAdminPage(page, std::move(p));
        return raw;
    }
    // Changing the current index emits the same signal a user's tab click would, and that signal
    // drives the dialog's leave-page check.
    void clickTab(QTabWidget *control, int index) { control->setCurrentIndex(index); }

    QTemporaryDir dir;
    TransportState state;
    // Declared after dir and state so both exist when the log is built from them, because members
    // are constructed in declaration order.
    Log log{state, dir.path()};
    MainSettings settings;
    NetworkModel model;
    std::unique_ptr<TConfigFrm> frm;
    QStringList waiting;
    std::vector<bool> logImg;
    int refreshed = 0;
};

TEST_F(ConfigFrame, TheWindowAndItsPages)
{
    EXPECT_EQ(frm->windowTitle(), QStringLiteral("Параметры"));
    EXPECT_TRUE(frm->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(frm->isModal());
    auto *title = frm->findChild<QLabel *>(QStringLiteral("TitlePnl"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("    Настройка параметров функционирования"));
    EXPECT_EQ(frm->findChild<QPushButton *>(QStringLiteral("OkBtn"))->text(), QStringLiteral("Выйти"));
    EXPECT_EQ(frm->findChild<QPushButton *>(QStringLiteral("ApplyBtn"))->text(), QStringLiteral("Применить"));
    EXPECT_EQ(frm->findChild<QPushButton *>(QStringLiteral("CancelBtn"))->text(), QStringLiteral("Отменить"));
    const QStringList tabs = {"Телеметрия", "Звук", "Архив", "Фильтр", "Протокол", "Команды", "Маска", "Палитра"};
    for (int i = 0; i < tabs.size(); ++i) {
        EXPECT_EQ(frm->PageControl->tabText(i), tabs[i]);
        // Only the log page's tab is hidden on the operator control; every other tab stays
        // visible.
        EXPECT_EQ(frm->PageControl->isTabVisible(i), i != PAGE_LOG) << i;
    }
    EXPECT_EQ(frm->AdminPageCntrl->tabText(PAGE_USER), QStringLiteral("Пользователи"));
    EXPECT_FALSE(frm->AdminPageCntrl->isTabVisible(PAGE_SCRIPTS));
    EXPECT_FALSE(frm->AdminPageCntrl->isVisibleTo(frm.get()));
    // The wait indicator's frame counter starts at 1, matching the WAIT_1 name checked in the wait
    // test.
    EXPECT_EQ(frm->WaitFrame, 1);
    // A sheet without its page shows its caption.
    auto *caption = frm->operatorSheet(PAGE_SOUND)->findChild<QLabel *>(QStringLiteral("SoundSheetCaption"));
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), QStringLiteral("Звук"));
}

// Leaving a page, the buttons and Apply's common end, case by case.
TEST_F(ConfigFrame, ChangesAreAskedForKeptOrDroppedAndApplyEndsTheSameEveryWay)
{
    // The two tab actions differ in whether changes are pending: with changes the dialog asks
    // before leaving the page, and without them it switches silently.
    enum Action { TabArhiv, TabFiltr, Ok, Apply, Cancel };
    struct Case
    {
        const char *what;
        int page;        // PageControl's page on view before
        int32_t changes; // ChangeFlags before
        bool failing;    // the page's apply throws
        Action action;
        int answer;           // the question's answer (0: none asked)
        int pageAfter;        // PageControl's page after
        int32_t changesAfter; // ChangeFlags after
        bool applyEnabled;
        bool cancelEnabled;
        bool visible; // the dialog still shown
        int boxes;    // boxes shown
        int cancelled;
    };
    // Worked trace of the second case: the sound page is shown with ChangeFlags 2, and clicking
    // the filter tab asks the question. The answer Yes cancels the sound page once, clears the
    // flags to 0, disables both buttons and leaves the filter page current.
    const Case cases[] = {
        {"No keeps the page and its changes", PAGE_SOUND, 1, false, TabFiltr, IDNO, PAGE_SOUND, 1, true, true, true, 1,
         0},
        {"Yes cancels and enters the new page", PAGE_SOUND, 2, false, TabFiltr, IDYES, PAGE_FILTR, 0, false, false,
         true, 1, 1},
        {"no changes: no question", PAGE_SOUND, 0, false, TabArhiv, 0, PAGE_ARHIV, 0, true, false, true, 0, 0},
        {"Выйти with changes stays", PAGE_SOUND, 4, false, Ok, 0, PAGE_SOUND, 4, true, true, true, 1, 0},
        {"Выйти without changes hides", PAGE_SOUND, 0, false, Ok, 0, PAGE_SOUND, 0, true, true, false, 0, 0},
        {"Apply clears the changes and Cancel", PAGE_SOUND, 3, false, Apply, 0, PAGE_SOUND, 0, true, false, true, 0, 0},
        {"Apply after a refusal ends the same", PAGE_SOUND, 3, true, Apply, 0, PAGE_SOUND, 0, true, false, true, 0, 0},
        {"Cancel with nothing pending disables both", PAGE_SOUND, 0, false, Cancel, 0, PAGE_SOUND, 0, false, false,
         true, 0, 0},
        {"Cancel restores the page", PAGE_SOUND, 1, false, Cancel, 0, PAGE_SOUND, 0, false, false, true, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rebuilds the dialog and the message box seam, so counters and shown boxes
        // start from zero. The fixture's own SetUp already ran once before the loop, and calling
        // it again replaces that dialog.
        SetUp();
        RecordingPage *sound = recordOperatorPage(PAGE_SOUND);
        sound->fail = c.failing;
        frm->showOperatorPage(c.page);
        frm->ChangeFlags = c.changes;
        // Both buttons are forced on so that each case shows whether its action disables them or
        // leaves them as they were.
        frm->ApplyBtn->setEnabled(true);
        frm->CancelBtn->setEnabled(true);
        // A zero answer queues nothing, as in the case where Выйти is pressed with changes pending
        // and a box is still shown.
        if (c.answer)
            MessageBoxSeam::setNextAnswer(c.answer);
        switch (c.action) {
        case TabArhiv:
            clickTab(frm->PageControl, PAGE_ARHIV);
            break;
        case TabFiltr:
            clickTab(frm->PageControl, PAGE_FILTR);
            break;
        case Ok:
            frm->OkBtn->click();
            break;
        case Apply:
            frm->ApplyBtn->click();
            EXPECT_EQ(sound->applied, 1);
            EXPECT_TRUE(sound->hadRegistry);
            // On the operator path Apply records which page it applied and restores the arrow
            // cursor.
            EXPECT_EQ(frm->AppliedPage, c.page);
            EXPECT_EQ(frm->cursor().shape(), Qt::ArrowCursor);
            break;
        case Cancel:
            frm->CancelBtn->click();
            break;
        }
        EXPECT_EQ(frm->PageControl->currentIndex(), c.pageAfter);
        EXPECT_EQ(frm->ChangeFlags, c.changesAfter);
        EXPECT_EQ(frm->ApplyBtn->isEnabled(), c.applyEnabled);
        EXPECT_EQ(frm->CancelBtn->isEnabled(), c.cancelEnabled);
        EXPECT_EQ(frm->isVisible(), c.visible);
        EXPECT_EQ(MessageBoxSeam::shown().size(), qsizetype(c.boxes));
        EXPECT_EQ(sound->cancelled, c.cancelled);
        // The box from Выйти is counted but its text is not checked here. Only the leave-page
        // question is checked, and its default button is No, so pressing Enter keeps the changes.
        if (c.boxes && c.action != Ok) {
            const MsgRequest &q = MessageBoxSeam::shown().front();
            EXPECT_EQ(q.text, QStringLiteral("Сделаны изменения, которые нужно отменить или применить.\rСменить "
                                             "страницу с отменой изменений?"));
            EXPECT_EQ(q.caption, QStringLiteral("Внимание"));
            EXPECT_EQ(q.defaultButton, IDNO);
        }
        // Torn down here so the next case's SetUp starts clean; the fixture's TearDown still runs
        // once more after the loop.
        TearDown();
    }
}

// On an administrator page Apply passes no registry, leaves the cursor that was set before it and
// keeps Cancel enabled, unlike the operator path in the case table.
TEST_F(ConfigFrame, ApplyInAdministratorModeLeavesCursorAndCancel)
{
    RecordingPage *scripts = recordAdminPage(PAGE_SCRIPTS);
    frm->showAdminPage(PAGE_SCRIPTS);
    EXPECT_EQ(scripts->entered, 1);
    frm->setCursor(Qt::CrossCursor);
    frm->ChangeFlags = 1;
    frm->CancelBtn->setEnabled(true);
    frm->ApplyBtn->setEnabled(true);
    frm->ApplyBtn->click();
    EXPECT_EQ(scripts->applied, 1);
    EXPECT_FALSE(scripts->hadRegistry);
    EXPECT_EQ(frm->ChangeFlags, 0);
    EXPECT_TRUE(frm->CancelBtn->isEnabled());
    EXPECT_EQ(frm->cursor().shape(), Qt::CrossCursor);
    // With neither control shown only the common end runs.
    frm->AdminPageCntrl->hide();
    frm->ChangeFlags = 1;
    // Called directly because with the control hidden no page is current. The page is not applied
    // again, yet ChangeFlags is cleared and Cancel is disabled.
    frm->ApplyBtnClick();
    EXPECT_EQ(scripts->applied, 1);
    EXPECT_EQ(frm->ChangeFlags, 0);
    EXPECT_FALSE(frm->CancelBtn->isEnabled());
}

TEST_F(ConfigFrame, AnOperatorOnAnAdministratorPageGetsTheTelemetryPage)
{
    // Role 0 makes the user an operator, for whom administrator pages are not opened.
    state.UserRole = 0;
    RecordingPage *users = recordAdminPage(PAGE_USER);
    frm->showOperatorPage(PAGE_MASK);
    // For an administrator the links page queues a request and shows a wait text. Here nothing is
    // queued or shown, and the operator control returns to the telemetry page in place of the mask
    // page shown just before.
    frm->showAdminPage(PAGE_CHANNELS);
    EXPECT_TRUE(state.ToWriteQueue.empty());
    EXPECT_TRUE(waiting.isEmpty());
    EXPECT_TRUE(frm->PageControl->isVisibleTo(frm.get()));
    EXPECT_FALSE(frm->AdminPageCntrl->isVisibleTo(frm.get()));
    EXPECT_EQ(frm->PageControl->currentIndex(), PAGE_TMI);
    frm->showAdminPage(PAGE_USER);
    // The user page is not entered at all.
    EXPECT_EQ(users->entered, 0);
    EXPECT_EQ(frm->PageControl->currentIndex(), PAGE_TMI);
}

TEST_F(ConfigFrame, AnAdministratorEnteringTheLinksPageAsksForTheLinkTable)
{
    state.SessionID = 4;
    frm->showAdminPage(PAGE_CHANNELS);
    ASSERT_EQ(state.ToWriteQueue.size(), 1u);
    EXPECT_EQ(state.ToWriteQueue.front().code(), GET_LINES_TABLE);
    // The dialog keeps the request it is waiting on; the wait test sets this field directly to the
    // same effect.
    EXPECT_EQ(frm->PendingRequest.code(), GET_LINES_TABLE);
    EXPECT_EQ(waiting.size(), 1);
    // Shown again while visible: one entry, one request.
    frm->showAdminPage(PAGE_CHANNELS);
    // Entering again while the page is shown still queues a second request.
    EXPECT_EQ(state.ToWriteQueue.size(), 2u);
}

TEST_F(ConfigFrame, TheWaitIndicatorCyclesAndALinkWaitTimesOutOnce)
{
    RecordingPage *links = recordAdminPage(PAGE_CHANNELS);
    // Set by hand so the indicator has a link request to time out.
    frm->PendingRequest = Control::make(ADD_LINE, 3, 1);
    frm->startWaitIndicator(ADD_LINE);
    EXPECT_TRUE(frm->WaitImg->isVisibleTo(frm.get()));
    EXPECT_TRUE(frm->WaitTmr.isActive());
    EXPECT_EQ(frm->waitFrameName(), QStringLiteral("WAIT_1"));
    QStringList names;
    // Each tick advances the frame, and after WAIT_8 the name wraps back to WAIT_1, giving eight
    // frames per cycle.
    for (int i = 0; i < 8; ++i) {
        frm->WaitTmrTimer();
        names << frm->waitFrameName();
    }
    EXPECT_EQ(names, (QStringList{"WAIT_2", "WAIT_3", "WAIT_4", "WAIT_5", "WAIT_6", "WAIT_7", "WAIT_8", "WAIT_1"}));
    // Together with the eight ticks above, this makes 299 ticks, one short of the time-out.
    for (int i = 8; i < 299; ++i)
        frm->WaitTmrTimer();
    EXPECT_TRUE(links->timedOut.empty());
    // The 300th tick reports the pending request's code to the links page.
    frm->WaitTmrTimer();
    EXPECT_EQ(links->timedOut, std::vector<int32_t>{ADD_LINE});
    frm->stopWaitIndicator();
    EXPECT_FALSE(frm->WaitImg->isVisibleTo(frm.get()));
    EXPECT_FALSE(frm->WaitTmr.isActive());
    // A load's wait with the link request still pending does not report it.
    frm->startWaitIndicator();
    for (int i = 0; i < 301; ++i)
        frm->WaitTmrTimer();
    EXPECT_EQ(links->timedOut.size(), 1u);
}

TEST_F(ConfigFrame, TheLogPageEditsACopyAndApplyStartsLogging)
{
    const QString file = dir.filePath(QStringLiteral("duve.txt"));
    log.LogData.fileName = file;
    log.LogData.categories = 0;
    QFile(file).open(QIODevice::WriteOnly);
    // The log tab is hidden on the control, yet showing the page directly loads it from the log's
    // current settings: the stored name, logging off and nothing to apply.
    frm->showOperatorPage(PAGE_LOG);
    QWidget *sheet = frm->operatorSheet(PAGE_LOG);
    auto *edit = sheet->findChild<QLineEdit *>(QStringLiteral("LogFileEdit"));
    auto *on = sheet->findChild<QCheckBox *>(QStringLiteral("LogCheckBox"));
    auto *errors = sheet->findChild<QCheckBox *>(QStringLiteral("ApiErrorRdBtn"));
    auto *commands = sheet->findChild<QCheckBox *>(QStringLiteral("SendCommndRdBtn"));
    ASSERT_TRUE(edit && on && errors && commands);
    EXPECT_EQ(edit->text(), file);
    EXPECT_FALSE(on->isChecked());
    EXPECT_FALSE(frm->ApplyBtn->isEnabled());

    // The errors box sets bit 4. A second click clears it again, because the page compares against
    // its loaded copy rather than counting clicks.
    errors->click();
    EXPECT_EQ(frm->ChangeFlags, 4);
    EXPECT_TRUE(frm->ApplyBtn->isEnabled());
    errors->click();
    EXPECT_EQ(frm->ChangeFlags, 0);
    // Undone changes leave the buttons as they were.
    EXPECT_TRUE(frm->ApplyBtn->isEnabled());

    const QString other = dir.filePath(QStringLiteral("other.txt"));
    QString askedFolder;
    // The file chooser is a replaceable callback on the dialog. It receives the host's start
    // folder and returns an optional path, so a test can answer without a real dialog.
    frm->chooseLogFile = [&](const QString &folder, const QString &) -> std::optional<QString> {
        askedFolder = folder;
        return other;
    };
    sheet->findChild<QPushButton *>(QStringLiteral("LogFileBtn"))->click();
    EXPECT_EQ(askedFolder, dir.path());
    EXPECT_EQ(edit->text(), other);
    // A new file name sets bit 1.
    EXPECT_EQ(frm->ChangeFlags, 1);
    on->click();
    commands->click();
    errors->click();
    // Worked bits: the file name gives 1, the on box gives 2, and the commands and errors boxes
    // share 4, so 1 | 2 | 4 is 7.
    EXPECT_EQ(frm->ChangeFlags, 7);

    // Apply copies the edited settings into the live log, switches the log image on once through
    // the host and starts the writer on the new file.
    frm->ApplyBtn->click();
    EXPECT_EQ(frm->ChangeFlags, 0);
    EXPECT_FALSE(frm->ApplyBtn->isEnabled());
    EXPECT_FALSE(frm->CancelBtn->isEnabled());
    EXPECT_EQ(logImg, std::vector<bool>{true});
    EXPECT_EQ(log.LogData.on.load(), 1);
    EXPECT_EQ(log.LogData.categories.load(), 32 | 512 | 1024);
    EXPECT_EQ(log.fileName(), other);
    EXPECT_TRUE(log.writerRunning());

    // Cancel shows the settings again.
    commands->click();
    EXPECT_EQ(frm->ChangeFlags, 4);
    frm->CancelBtn->click();
    EXPECT_TRUE(commands->isChecked());
    EXPECT_EQ(frm->ChangeFlags, 0);
}

TEST_F(ConfigFrame, ThePalettePageFollowsTheTablesAndApplyRefreshesTheAlarms)
{
    frm->showOperatorPage(PAGE_COLOR);
    QWidget *sheet = frm->operatorSheet(PAGE_COLOR);
    auto *majorBack = sheet->findChild<QLabel *>(QStringLiteral("ClrMajorBack"));
    auto *majorText = sheet->findChild<QLabel *>(QStringLiteral("ClrMajorText"));
    auto *preset = sheet->findChild<QPushButton *>(QStringLiteral("ClrDefaultBtn"));
    ASSERT_TRUE(majorBack && majorText && preset);
    // Nothing stored: the built-in colours, which differ from the preset.
    EXPECT_EQ(majorText->palette().color(QPalette::Window), QColor(255, 0, 255));
    EXPECT_TRUE(preset->isEnabled());

    std::optional<QColor> answer = QColor(0, 128, 0);
    // The colour chooser is a replaceable callback that returns an optional colour. A click on a
    // back label asks it and shows the answer as the paired text label's background.
    frm->chooseColor = [&](const QColor &) { return answer; };
    QTest::mouseClick(majorBack, Qt::LeftButton);
    EXPECT_EQ(majorText->palette().color(QPalette::Window), QColor(0, 128, 0));
    EXPECT_EQ(frm->ChangeFlags, 1);
    EXPECT_TRUE(frm->ApplyBtn->isEnabled());
    // The stored colour again: nothing to apply.
    answer = QColor(255, 0, 255);
    QTest::mouseClick(majorBack, Qt::LeftButton);
    EXPECT_EQ(frm->ChangeFlags, 0);
    EXPECT_FALSE(frm->ApplyBtn->isEnabled());
    EXPECT_FALSE(frm->CancelBtn->isEnabled());

    answer = QColor(0, 128, 0);
    QTest::mouseClick(majorBack, Qt::LeftButton);
    frm->ApplyBtn->click();
    // The green value 128 sits in the middle byte, giving 0x008000 whichever order the red and
    // blue bytes are packed in.
    EXPECT_EQ(settings.StatusColors[ST_MAJOR], 0x008000u);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(frm->ChangeFlags, 0);
    // Apply without a change still saves and refreshes.
    frm->ApplyBtn->click();
    EXPECT_EQ(refreshed, 2);
}

} // namespace
