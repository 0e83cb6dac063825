/*
 * Tests the main window's start-up and shutdown parts: building the work folder from a start
 * folder and a local data folder, queueing the logout on close, the docked layout and timers of a
 * freshly built window, the close question answered through the message box seam, the handling of
 * unhandled exceptions, and reading the station type file from the source tree. Folder tests work
 * in a temporary directory. Window tests point the settings store at a temporary config folder and
 * reset the message box seam around each test, so saved settings and recorded answers don't carry
 * into later tests.
 */
#include "alarms/ui/alarm.h"
#include "app/entry.h"
#include "app/main_frm.h"
#include "main/main_frm.h"
#include "model/typefile.h"
#include "model/ui/tree.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "views/ui/myTileMap.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Parent folders are made first because opening a file for writing does not create missing
// folders. A failed ASSERT here only returns from the helper, not from the calling test.
void touch(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// An unreadable or missing file gives an empty array, so it never equals a non-empty expected
// content.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class MainFrmFolders : public ::testing::Test
{
protected:
    // The start and local folders are sibling subfolders of one temporary directory, and both
    // exist before each test.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_start = m_dir.filePath("start");
        m_local = m_dir.filePath("local");
        QDir().mkpath(m_start);
        QDir().mkpath(m_local);
    }
    // The expected work folder is two levels below the local folder; the fallback test blocks the
    // first of these levels with a file.
    QString appFolder() const { return m_local + "/KESTREL/АРМ клиента ОРБИЛОН"; }
    QTemporaryDir m_dir;
    QString m_start;
    QString m_local;
};

} // namespace

TEST_F(MainFrmFolders, WorkFolderIsMadeAndStartFilesCopied)
{
    touch(m_start + "/Equipment/T000.equipment", "station");
    touch(m_start + "/alarmsnd.wav", "RIFF");
    // Both the equipment file and the sound file are copied into the newly made work folder,
    // keeping their relative paths.
    const WorkFolderResult r = prepareWorkFolder(m_start, m_local);
    EXPECT_EQ(r.workFolder, appFolder());
    EXPECT_FALSE(r.fellBack);
    EXPECT_TRUE(r.equipmentOk);
    EXPECT_EQ(contents(appFolder() + "/Equipment/T000.equipment"), "station");
    EXPECT_EQ(contents(appFolder() + "/alarmsnd.wav"), "RIFF");
}

TEST_F(MainFrmFolders, ExistingFilesAreKeptAndMissingOnesIgnored)
{
    touch(appFolder() + "/Equipment/T000.equipment", "mine");
    touch(m_start + "/Equipment/T000.equipment", "station");
    const WorkFolderResult r = prepareWorkFolder(m_start, m_local);
    EXPECT_EQ(contents(appFolder() + "/Equipment/T000.equipment"), "mine");
    EXPECT_TRUE(r.copied.isEmpty()); // no sound file anywhere: nothing, and no complaint
    EXPECT_FALSE(QFile::exists(appFolder() + "/alarmsnd.wav"));
}

TEST_F(MainFrmFolders, UnusableLevelsFallBackToTheStartFolder)
{
    touch(m_start + "/alarmsnd.wav", "RIFF");
    // No local data folder at all.
    WorkFolderResult r = prepareWorkFolder(m_start, QString());
    // With no local folder the start folder itself is the work folder, and its Equipment folder is
    // still usable.
    EXPECT_EQ(r.workFolder, m_start);
    EXPECT_TRUE(r.equipmentOk);

    // A level that can be neither found nor created: a file stands in its way.
    touch(m_local + "/KESTREL", "not a folder");
    r = prepareWorkFolder(m_start, m_local);
    EXPECT_EQ(r.workFolder, m_start);
    // fellBack marks that a local folder was given but could not be used, and nothing is copied in
    // that case.
    EXPECT_TRUE(r.fellBack);
    EXPECT_TRUE(r.copied.isEmpty());

    // The start folder's own "Equipment" cannot be made either: fatal, with the operator's text.
    QDir(m_start + "/Equipment").removeRecursively();
    // The earlier calls created Equipment under the start folder, so it is removed before a file
    // is put in its place.
    touch(m_start + "/Equipment", "not a folder");
    r = prepareWorkFolder(m_start, m_local);
    EXPECT_FALSE(r.equipmentOk);
    // The error text separates the path from the surrounding words with carriage returns.
    EXPECT_EQ(equipmentFolderErrorText("/x/Equipment"),
              QStringLiteral("Ошибка создания рабочего каталога \r/x/Equipment\rПриложение будет завершено."));
}

TEST(MainFrmClose, LogoutGoesFirstAndIsNotAwaited)
{
    TransportState state;
    state.setLogin("Oper", "secret");
    state.SessionID = 77;
    // A request with code 25 for session 77 is already both queued and awaited before the logout.
    Control other = Control::make(25, state.nextRequestId(), 77);
    state.ToWriteQueue.push_back(other);
    state.AwaitList.push_back(other);
    queueLogout(state);
    ASSERT_EQ(state.ToWriteQueue.size(), 2u);
    // The logout is put in front of the request that was already queued, so it is sent first.
    const Control &logout = state.ToWriteQueue.front();
    EXPECT_EQ(logout.code(), 3);
    // Its id is the next one after the id nextRequestId gave to the earlier request.
    EXPECT_EQ(logout.id(), 2);
    EXPECT_EQ(logout.sessionId(), 77);
    // Login and password sit in 16-character fields at offsets 12 and 28.
    EXPECT_EQ(logout.text(12, 16), QStringLiteral("Oper"));
    EXPECT_EQ(logout.text(28, 16), QStringLiteral("secret"));
    // The logout is not added to the await list, so closing never waits for an answer to it.
    EXPECT_EQ(state.AwaitList.size(), 1u);
}

namespace {

class MainFrmWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SettingsStore::setRootFolder(m_dir.filePath("config"));
        MessageBoxSeam::reset();
        // The work folder is made under this local folder, which the docked-window test checks.
        m_hooks.localDataFolder = m_dir.filePath("local");
        m_hooks.changeCurrentFolder = false;
    }
    // The root folder and seam are cleared, so tests run after this one don't write into the
    // deleted temporary directory.
    void TearDown() override
    {
        SettingsStore::setRootFolder(QString());
        MessageBoxSeam::reset();
    }
    // This is the settings file behind the profile the window saves to on close.
    QString profileFile() const { return SettingsStore::filePathFor("SOFTWARE\\KESTREL\\ОРБИЛОН-М"); }

    QTemporaryDir m_dir;
    TransportState m_state;
    MainFrmHooks m_hooks;
};

} // namespace

TEST_F(MainFrmWindow, OpensWithItsWindowsDocked)
{
    TMainFrm frm(m_state, m_hooks);
    ASSERT_FALSE(frm.closingAtStart());
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("АРМ оператора DUvE"));
    EXPECT_EQ(frm.shell.WorkFolder, m_dir.filePath("local") + "/KESTREL/АРМ клиента ОРБИЛОН");
    EXPECT_EQ(frm.shell.settings.MainWin.RegistryRoot, QStringLiteral("SOFTWARE\\KESTREL\\ОРБИЛОН-М"));
    ASSERT_TRUE(frm.TreeFrm && frm.AlarmFrm && frm.KartaFrm && frm.MyData);
    EXPECT_EQ(frm.TreeFrm->parentWidget(), frm.Pnl_Tree);
    EXPECT_EQ(frm.AlarmFrm->parentWidget(), frm.Pnl_Alarm);
    EXPECT_EQ(frm.KartaFrm->parentWidget(), frm.Pnl_Client);
    EXPECT_EQ(frm.TreeFrm->windowTitle(), QStringLiteral("Сеть удаленных объектов"));
    EXPECT_TRUE(frm.ToolBtn_Tree->isChecked());
    EXPECT_TRUE(frm.ToolBtn_Alarm->isChecked());
    EXPECT_FALSE(frm.ToolBtn_Child->isChecked());
    EXPECT_TRUE(frm.ReadTimer.isActive());
    // The read timer polls the receive side every 20 ms.
    EXPECT_EQ(frm.ReadTimer.interval(), 20);
    EXPECT_FALSE(frm.EquipCheckTmr.isActive());
    EXPECT_FALSE(frm.ToolBar_Diag->isEnabled());
    EXPECT_TRUE(frm.windowState() & Qt::WindowMaximized);
    // Zoom levels 3 to 5, the current one (4) checked.
    const QList<QAction *> levels = frm.MenuLevelSelect->actions();
    ASSERT_EQ(levels.size(), 3);
    EXPECT_EQ(levels[0], frm.MenuLevelFirst);
    EXPECT_EQ(levels[0]->text(), "3");
    EXPECT_TRUE(levels[1]->isChecked());
    EXPECT_EQ(frm.Label_MapCurZ->text(), "4");
    EXPECT_TRUE(frm.AlarmFrm->MsgListView->model()
                    ->headerData(0, Qt::Horizontal)
                    .toString()
                    .startsWith(QStringLiteral("Время [")));
    // The label's pixmap is compared with image 2 of the tree's alarm images, converted to the
    // pixmap's format so only the pixels are compared.
    EXPECT_EQ(frm.SeverityImg[2]->pixmap().toImage(),
              frm.MyData->AlarmImg_Tree.image(2).convertToFormat(frm.SeverityImg[2]->pixmap().toImage().format()));

    frm.resize(1000, 700);
    frm.show();
    // If DUVE_SHOT is set, a screenshot of the shown window is saved to that path.
    if (!qEnvironmentVariableIsEmpty("DUVE_SHOT"))
        frm.grab().save(qEnvironmentVariable("DUVE_SHOT"));
}

TEST_F(MainFrmWindow, OperatorsDatabaseLoginSurvivesLaterLoads)
{
    TMainFrm frm(m_state, m_hooks);
    EXPECT_EQ(frm.MyData->loginUser(), QStringLiteral("tmiusr"));
    frm.MyData->setLogin("oper", "pw");
    // With the operator registered, reloading the settings with either argument must not overwrite
    // the login the operator set.
    m_state.flRegistered = true;
    frm.LoadIniData(1);
    frm.LoadIniData(0);
    EXPECT_EQ(frm.MyData->loginUser(), QStringLiteral("oper"));
}

TEST_F(MainFrmWindow, CloseAnsweredNoChangesNothing)
{
    TMainFrm frm(m_state, m_hooks);
    MessageBoxSeam::setNextAnswer(IDNO);
    // Answering No cancels the close: nothing is queued and the read timer keeps running.
    EXPECT_FALSE(frm.close());
    EXPECT_TRUE(m_state.ToWriteQueue.empty());
    EXPECT_EQ(MessageBoxSeam::shown().last().text, QStringLiteral("Завершить работу приложения?"));
    EXPECT_EQ(MessageBoxSeam::shown().last().caption, QStringLiteral("Внимание"));
    EXPECT_TRUE(frm.ReadTimer.isActive());
}

TEST_F(MainFrmWindow, CloseAnsweredYesQueuesOneLogoutAndSavesOnlyAfterStartUp)
{
    {
        TMainFrm frm(m_state, m_hooks);
        // A request is already queued, so the check below shows that the logout goes ahead of it.
        m_state.ToWriteQueue.push_back(Control::make(25, 1, 0));
        MessageBoxSeam::setNextAnswer(IDYES);
        EXPECT_TRUE(frm.close());
        ASSERT_EQ(m_state.ToWriteQueue.size(), 2u);
        EXPECT_EQ(m_state.ToWriteQueue.front().code(), 3);
        EXPECT_FALSE(frm.ReadTimer.isActive());
    }
    // Closed before the start-up finished: the settings stay as they were.
    EXPECT_FALSE(QFile::exists(profileFile()) &&
                 RegistryIniFile("SOFTWARE\\KESTREL\\ОРБИЛОН-М").valueExists("MainWin", "CurrentZ"));

    TransportState state;
    TMainFrm frm(state, m_hooks);
    // Setting flLoaded marks start-up as finished, so close now saves CurrentZ to the profile.
    state.flLoaded = true;
    frm.shell.settings.MainWin.CurrentZ = 5;
    MessageBoxSeam::setNextAnswer(IDYES);
    EXPECT_TRUE(frm.close());
    EXPECT_EQ(RegistryIniFile("SOFTWARE\\KESTREL\\ОРБИЛОН-М").readInteger("MainWin", "CurrentZ", 0), 5);
}

TEST_F(MainFrmWindow, CancelledLoginEndsWithoutSavingOrLogout)
{
    int logins = 0;
    // The login hook runs once during construction. Returning LoginCancelled makes the window
    // close at start without creating the alarm window, and the later close then asks nothing and
    // queues no logout.
    m_hooks.runLogin = [&](TMainFrm &) {
        ++logins;
        return int(TMainFrm::LoginCancelled);
    };
    TMainFrm frm(m_state, m_hooks);
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(frm.closingAtStart());
    EXPECT_TRUE(m_state.flClosing);
    EXPECT_FALSE(frm.AlarmFrm);
    EXPECT_TRUE(frm.close());
    EXPECT_TRUE(m_state.ToWriteQueue.empty());
    EXPECT_TRUE(MessageBoxSeam::shown().isEmpty());
}

TEST_F(MainFrmWindow, DestructionDrainsTheReceiveQueue)
{
    // A unique_ptr lets the window be destroyed after the receive queue has been filled.
    auto frm = std::make_unique<TMainFrm>(m_state, m_hooks);
    m_state.ToReadQueue.push_back(FROM_NET::fromBytes(QByteArray(40, '\1')));
    m_state.ToReadQueue.push_back(FROM_NET::fromBytes(QByteArray(12, '\2')));
    frm.reset();
    EXPECT_TRUE(m_state.ToReadQueue.empty());
    EXPECT_TRUE(m_state.flClosing);
}

TEST(MainFrmExceptions, LoggedEveryTimeShownOnce)
{
    MessageBoxSeam::reset();
    QStringList logged;
    bool shown = false;
    const auto log = [&](const QString &t) { logged << t; };
    // The shown flag is shared between calls: the first call shows the box and sets the flag, so
    // later calls only log.
    handleUnhandledException("bad value", false, shown, log);
    handleUnhandledException("bad again", false, shown, log);
    EXPECT_EQ(logged, (QStringList{"bad value", "bad again"}));
    ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(MessageBoxSeam::shown()[0].text, QStringLiteral("TMainFrm::AppException: bad value"));
    MessageBoxSeam::reset();
}

TEST(MainFrmExceptionsDeathTest, OutOfMemoryOrLogicErrorEndsTheProgram)
{
    // The threadsafe style runs the death test in a fresh run of the test binary instead of a
    // plain fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    bool shown = true;
    // The fatal flag ends the process with EXIT_FAILURE. Because shown is already true and the log
    // function is empty, only the exit itself is checked.
    EXPECT_EXIT(handleUnhandledException("out of memory", true, shown, {}), ::testing::ExitedWithCode(EXIT_FAILURE),
                "");
}

TEST(MainFrmStartFiles, StationTypeFileReads)
{
    NetworkModel model;
    // Type number 0 is read from the data folder in the source tree.
    model.equipmentDir = QStringLiteral(DUVE_SOURCE_DIR "/data");
    ObjectType type;
    type.TypeNum = 0;
    ReadTypeFile(model, type);
    ASSERT_TRUE(type.Alarms.has_value());
    ASSERT_EQ(type.Alarms->size(), 3u);
    EXPECT_EQ(type.Alarms->at(1).name, QStringLiteral("Авария электропитания"));
    ASSERT_NE(type.findReturnCode(1), nullptr);
    EXPECT_EQ(type.findReturnCode(1)->text, QStringLiteral("Станция не отвечает"));
    QFile wav(QStringLiteral(DUVE_SOURCE_DIR "/data/alarmsnd.wav"));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray head = wav.read(12);
    // A WAVE file's first 12 bytes hold "RIFF" at offset 0 and "WAVE" at offset 8.
    EXPECT_TRUE(head.startsWith("RIFF") && head.endsWith("WAVE"));
}
