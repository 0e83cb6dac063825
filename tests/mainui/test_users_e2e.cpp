// The users page through the real main window against the simulator: the administrator lists the
// users, sees and sets rights per station, creates, re-passwords and deletes a user; an operator
// reaches none of it. Passwords stay out of the log, the page's pending copy and the wait window.

#include "main/users.h"
#include "platform/cp1251.h"
#include "settings/ui/config.h"
#include "settings/userpage.h"
#include "sim/sim_users.h"
#include "support/tmidb.h"
#include "support/workstation.h"
#include "transport/queue.h"
#include "views/ui/wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace duve;

namespace {

// Helpers for the user-management tests. They find the configuration window's widgets by object
// name, count and fetch the requests the simulator has received, check byte ranges of a request
// for zeros, and search every message box shown through the seam.
class UsersE2E : public test::WorkstationE2E
{
protected:
    // Each test that needs it calls this before building TMainFrm, so the window logs in with
    // these credentials. AnOperatorReachesNoneOfIt skips it and runs as the fixture's default
    // user.
    void asAdmin()
    {
        userName = QStringLiteral("admin");
        password = QStringLiteral("demo-admin");
    }
    // Uses EXPECT because ASSERT cannot appear in a function that returns a value. A widget that
    // is not found records a failure naming it and yields null.
    template <class T> T *w(TConfigFrm &c, const char *name)
    {
        T *found = c.findChild<T *>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Counts the requests with this code from index from onward. Passing the size taken before an
    // action counts only what that action caused: with from = 10 and one USER_TABLE at index 12,
    // the result is 1.
    int countOf(int32_t code, std::size_t from = 0) const
    {
        // auto drops any reference, so this is a snapshot. Requests arriving while the loop runs
        // do not move its bound.
        const auto all = sim.requests();
        int n = 0;
        for (std::size_t i = from; i < all.size(); ++i)
            n += all[i].code == code;
        return n;
    }
    // Scans from the newest request, so it returns the latest with this code, or nullopt if there
    // is none. Most callers pump on has_value() first.
    std::optional<sim::ReceivedRequest> lastOf(int32_t code) const
    {
        const auto all = sim.requests();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->code == code)
                return *it;
        return std::nullopt;
    }
    // Checks the half-open range [from, to), clipped to the array's size. Bytes past the end count
    // as zero, and an empty range gives true.
    static bool zeroBytes(const QByteArray &b, int from, int to)
    {
        for (int i = from; i < to && i < b.size(); ++i)
            if (b[i] != 0)
                return false;
        return true;
    }
    // Unlike the QByteArray overload, this one does not clip, so to must stay within the Control's
    // bytes.
    static bool zeroBytes(const Control &c, int from, int to)
    {
        for (int i = from; i < to; ++i)
            if (c.bytes[std::size_t(i)] != 0)
                return false;
        return true;
    }
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to run the
    // page's handler as a user's choice would. If the text is missing, the ASSERT ends this helper
    // and the test records a failure.
    void choose(QComboBox *box, const QString &text)
    {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << qPrintable(text);
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    // Matches column 0 exactly, and only among top-level items. Returns null when no row matches.
    static QTreeWidgetItem *rowOf(QTreeWidget *view, const QString &caption)
    {
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            if (view->topLevelItem(i)->text(0) == caption)
                return view->topLevelItem(i);
        return nullptr;
    }
    // Searches every box shown since the last MessageBoxSeam::reset(), not only the newest, and
    // matches a substring.
    static bool boxShown(const QString &part)
    {
        for (const MsgRequest &r : MessageBoxSeam::shown())
            if (r.text.contains(part))
                return true;
        return false;
    }
    // Opens the page as the administrator does and waits for the server's users.
    TConfigFrm &openUsers(TMainFrm &frm)
    {
        // Opens the configuration window through the toolbar action, as a click would.
        frm.ToolBtn_Config->trigger();
        TConfigFrm &c = *frm.ConfigFrm;
        EXPECT_TRUE(c.isVisible());
        // The combo box is full once it holds one entry per user in the simulator's book.
        EXPECT_TRUE(pump([&] { return w<QComboBox>(c, "ViewType_CmbBox")->count() == int(sim.userBook().size()); }));
        return c;
    }
};

TEST_F(UsersE2E, TheAdministratorManagesUsersAndTheirStationRights)
{
    asAdmin();
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    // Every line of every category goes to the file: a password must be in none of them.
    const QString logFile = dir.filePath(QStringLiteral("users-log.txt"));
    frm.log().setFileName(logFile);
    frm.log().LogData.categories = 0x7FF;
    frm.log().LogData.on = 1;
    frm.log().startWriter();
    frm.log().wake();
    ASSERT_TRUE(frm.ConfigFrm);
    ASSERT_TRUE(frm.userReplies->page);

    // Taken before the page opens, so the count below sees only the USER_TABLE request that
    // opening sends.
    const std::size_t before = sim.requests().size();
    TConfigFrm &c = openUsers(frm);
    EXPECT_EQ(countOf(USER_TABLE, before), 1);
    auto *users = w<QComboBox>(c, "ViewType_CmbBox");
    // No user is chosen right after the list arrives.
    EXPECT_EQ(users->currentIndex(), -1);
    auto *stations = w<QTreeWidget>(c, "UserList_View");
    EXPECT_EQ(stations->topLevelItemCount(), 4);
    EXPECT_FALSE(w<QWidget>(c, "UserPageCntrl")->findChild<QWidget *>(QStringLiteral("UserPageSttn"))->isHidden());

    // A choice asks for that user's rights; every demo station is open to the demo operator.
    choose(users, QStringLiteral("operator"));
    // The rights request carries the chosen name in 16 bytes at offset 12.
    ASSERT_TRUE(pump([&] { return lastOf(USER_GRANT_TABLE)->text(12, 16) == QStringLiteral("operator"); }));
    ASSERT_TRUE(pump([&] { return stations->topLevelItem(0)->text(1) == QStringLiteral("Да"); }));
    EXPECT_EQ(stations->topLevelItem(0)->text(2), QStringLiteral("Да"));

    // Creation: the box of seven lines, then name, password and flag where the server reads them.
    w<QPushButton>(c, "UserCreateBtn")->click();
    ASSERT_FALSE(MessageBoxSeam::shown().isEmpty());
    // Six carriage returns separate the seven lines of the creation box.
    EXPECT_EQ(MessageBoxSeam::shown().back().text.count(QLatin1Char('\r')), 6);
    auto *nameEdit = w<QLineEdit>(c, "UserCreateEdit");
    auto *first = w<QLineEdit>(c, "PswrdFirstEdit");
    auto *second = w<QLineEdit>(c, "PswrdSecndEdit");
    EXPECT_TRUE(nameEdit->isVisible());
    // In create mode the name edit replaces the user combo box.
    EXPECT_FALSE(users->isVisible());
    EXPECT_EQ(first->echoMode(), QLineEdit::Password);
    nameEdit->setText(QStringLiteral("newuser1"));
    first->setText(QStringLiteral("secret1"));
    second->setText(QStringLiteral("secret1"));
    c.ApplyBtn->click();
    ASSERT_TRUE(pump([&] { return lastOf(ADD_USER).has_value(); }));
    const sim::ReceivedRequest add = *lastOf(ADD_USER);
    EXPECT_EQ(add.text(12, 16), QStringLiteral("newuser1"));
    EXPECT_EQ(add.text(28, 16), QStringLiteral("secret1"));
    // Bytes 44 to 48 hold the flag. It stays zero here, while
    // ApplyRefusesWhatTheServerWouldStoreOtherwise gets 1 there with AdminRdBtn.
    EXPECT_TRUE(zeroBytes(add.record, 44, 48));
    // The wait window's copy never held the password.
    ASSERT_TRUE(frm.WaitingFrm);
    // Bytes 28 to 44 are where ADD_USER carries the password, as checked just above.
    EXPECT_TRUE(zeroBytes(frm.WaitingFrm->awaited, 28, 44));
    ASSERT_TRUE(pump([&] { return users->findText(QStringLiteral("newuser1")) >= 0; }));
    EXPECT_FALSE(nameEdit->isVisible());
    EXPECT_TRUE(users->isVisible());
    EXPECT_TRUE(frm.shell.UserList.contains(QStringLiteral("newuser1")));
    ASSERT_TRUE(sim.findUser(QStringLiteral("newuser1")).has_value());
    EXPECT_EQ(sim.findUser(QStringLiteral("newuser1"))->password, QStringLiteral("secret1"));
    // Once the answer is handled, the page holds no pending request: its code reads 0.
    EXPECT_EQ(frm.userReplies->page->pending.code(), 0);

    // The same name again: the server refuses, create mode stays.
    w<QPushButton>(c, "UserCreateBtn")->click();
    // The name differs from newuser1 only in case, yet the simulator refuses it as existing. Both
    // the specific box and the generic negative-result box appear.
    nameEdit->setText(QStringLiteral("NewUser1"));
    first->setText(QStringLiteral("secret2"));
    second->setText(QStringLiteral("secret2"));
    c.ApplyBtn->click();
    ASSERT_TRUE(pump([&] { return boxShown(QStringLiteral("пользователь уже существует")); }));
    EXPECT_TRUE(boxShown(QStringLiteral("Отрицательный результат выполнения запроса.")));
    EXPECT_TRUE(nameEdit->isVisible());
    EXPECT_TRUE(c.CancelBtn->isEnabled());
    // Cancel leaves create mode and brings the combo box back.
    c.CancelBtn->click();
    EXPECT_FALSE(nameEdit->isVisible());

    // A new password: the name at 12, the password at 44, nothing at 28.
    choose(users, QStringLiteral("newuser1"));
    // The check box switches the page into password mode for the chosen user.
    w<QCheckBox>(c, "PswrdChckBox")->click();
    // Typed into each field after a click on it, at the widget with the focus.
    ASSERT_TRUE(activate(&c));
    for (QLineEdit *field : {first, second}) {
        QTest::mouseClick(field, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), field);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("newpass1"));
    }
    EXPECT_TRUE(c.ApplyBtn->isEnabled());
    c.ApplyBtn->click();
    ASSERT_TRUE(pump([&] { return lastOf(CHANGE_PASSWORD).has_value(); }));
    const sim::ReceivedRequest pw = *lastOf(CHANGE_PASSWORD);
    EXPECT_EQ(pw.text(12, 16), QStringLiteral("newuser1"));
    // In CHANGE_PASSWORD the password field starts at 44, and the 28 to 44 range that ADD_USER
    // uses for the password stays zero.
    EXPECT_TRUE(zeroBytes(pw.record, 28, 44));
    EXPECT_EQ(pw.text(44, 16), QStringLiteral("newpass1"));
    ASSERT_TRUE(pump([&] { return sim.findUser(QStringLiteral("newuser1"))->password == QStringLiteral("newpass1"); }));
    // After the answer, Apply is enabled again and Cancel is disabled.
    ASSERT_TRUE(pump([&] { return c.ApplyBtn->isEnabled() && !c.CancelBtn->isEnabled(); }));
    // The page keeps the request after the answer, without its password.
    EXPECT_EQ(frm.userReplies->page->pending.code(), CHANGE_PASSWORD);
    // Bytes 44 to 60 are the 16-byte password field. The page keeps the request code but not the
    // password, and so does the wait window.
    EXPECT_TRUE(zeroBytes(frm.userReplies->page->pending, 44, 60));
    EXPECT_TRUE(zeroBytes(frm.WaitingFrm->awaited, 44, 60));
    // Leaving password mode.
    w<QCheckBox>(c, "PswrdChckBox")->click();
    // Unchecking the box disables the password edits.
    EXPECT_FALSE(first->isEnabled());

    // Rights at one station: "Изменение" alone sends read 1 and write 1; the row follows.
    choose(users, QStringLiteral("newuser1"));
    // A fresh choice drops the kept CHANGE_PASSWORD, and the pending code returns to 0.
    ASSERT_TRUE(pump([&] { return frm.userReplies->page->pending.code() == 0; }));
    // A new user starts without a station.
    EXPECT_EQ(stations->topLevelItem(1)->text(1), QStringLiteral("-"));
    stations->setCurrentItem(stations->topLevelItem(1));
    // The grant check box enables the rights controls for the current station row, and SetRdBtn
    // then toggles "Изменение".
    w<QCheckBox>(c, "UserGrant_ChckBox")->click();
    EXPECT_TRUE(w<QCheckBox>(c, "SetRdBtn")->isEnabled());
    w<QCheckBox>(c, "SetRdBtn")->click();
    c.ApplyBtn->click();
    ASSERT_TRUE(pump([&] { return lastOf(SET_USER_GRANT).has_value(); }));
    const sim::ReceivedRequest grant = *lastOf(SET_USER_GRANT);
    EXPECT_EQ(grant.text(12, 16), QStringLiteral("newuser1"));
    // Reads the 32-bit value at a byte offset of the received record through getI32.
    const auto i32 = [](const QByteArray &b, int at) {
        return getI32(reinterpret_cast<const uint8_t *>(b.constData()) + at);
    };
    // For the row chosen at index 1, the record carries 200 at offset 28. Offsets 32 and 36 carry
    // the read and write rights named in the comment above.
    EXPECT_EQ(i32(grant.record, 28), 200);
    EXPECT_EQ(i32(grant.record, 32), 1);
    EXPECT_EQ(i32(grant.record, 36), 1);
    ASSERT_TRUE(pump([&] { return stations->topLevelItem(1)->text(2) == QStringLiteral("Да"); }));
    EXPECT_EQ(stations->topLevelItem(1)->text(1), QStringLiteral("Да"));
    // The other station row is left as it was.
    EXPECT_EQ(stations->topLevelItem(0)->text(1), QStringLiteral("-"));
    // Cancel leaves rights editing before the deletion below.
    c.CancelBtn->click();

    // Deletion: the question, the request and the user gone from the page, the list and the server.
    choose(users, QStringLiteral("newuser1"));
    // The next box is answered IDYES, so the deletion question confirms.
    MessageBoxSeam::setNextAnswer(IDYES);
    w<QPushButton>(c, "UserDelBtn")->click();
    // The expected question is compared as the page writes it.
    EXPECT_TRUE(boxShown(QStringLiteral("Вы хотите выпонить:\rЗапрос удаления пользователя'newuser1' ?")));
    ASSERT_TRUE(pump([&] { return lastOf(DEL_USER).has_value(); }));
    EXPECT_EQ(lastOf(DEL_USER)->text(12, 16), QStringLiteral("newuser1"));
    ASSERT_TRUE(pump([&] { return users->findText(QStringLiteral("newuser1")) < 0; }));
    EXPECT_FALSE(frm.shell.UserList.contains(QStringLiteral("newuser1")));
    EXPECT_FALSE(sim.findUser(QStringLiteral("newuser1")).has_value());
    // With the deleted user gone, the combo box has no current choice.
    EXPECT_EQ(users->currentIndex(), -1);

    // The log names the requests and never a password.
    QByteArray text;
    // The log writer runs on its own, so the file is reread until the change-password line
    // appears. Its text is decoded from CP1251.
    ASSERT_TRUE(pump([&] {
        QFile f(logFile);
        if (f.open(QIODevice::ReadOnly))
            text = f.readAll();
        return fromCp1251(text).contains(QStringLiteral("Запрос изменения пароля пользователя [newuser1]"));
    }));
    // The refused secret2 is checked too: a password rejected by the server must also stay out of
    // the log.
    EXPECT_FALSE(text.contains("secret1"));
    EXPECT_FALSE(text.contains("secret2"));
    EXPECT_FALSE(text.contains("newpass1"));
    state.flClosing = true;
}

// The page's own checks stop every bad combination before a request goes out. Exactly one ADD_USER
// reaches the simulator, for the first valid entry.
TEST_F(UsersE2E, ApplyRefusesWhatTheServerWouldStoreOtherwise)
{
    asAdmin();
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TConfigFrm &c = openUsers(frm);
    auto *nameEdit = w<QLineEdit>(c, "UserCreateEdit");
    auto *first = w<QLineEdit>(c, "PswrdFirstEdit");
    auto *second = w<QLineEdit>(c, "PswrdSecndEdit");
    // The cases are a password mismatch, a name of 5 characters, a password of 5 characters and a
    // name of 16. The boxes name 6 and 15 as the limits.
    const struct
    {
        const char *name;
        const char *password;
        const char *repeated;
        const char *box;
    } cases[] = {
        {"abcdefg", "secret1", "secret2", "Ошибка! Повторите ввод и подтверждение пароля пользователя."},
        {"abcde", "secret1", "secret1", "не менее 6 символов"},
        {"abcdefg", "12345", "12345", "ПАРОЛЬ пользователя должен содержать не менее 6 символов."},
        {"abcdefghijklmnop", "secret1", "secret1", "не более 15 символов"},
    };
    // Create mode is entered once; each refused case leaves the page in it, as the isVisible check
    // shows.
    w<QPushButton>(c, "UserCreateBtn")->click();
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Cleared per case so boxShown sees only this case's boxes.
        MessageBoxSeam::reset();
        nameEdit->setText(QString::fromUtf8(k.name));
        first->setText(QString::fromUtf8(k.password));
        second->setText(QString::fromUtf8(k.repeated));
        c.ApplyBtn->click();
        EXPECT_TRUE(boxShown(QString::fromUtf8(k.box)));
        EXPECT_TRUE(nameEdit->isVisible());
    }
    // The mismatch empties both edits.
    EXPECT_FALSE(first->text().isEmpty());
    MessageBoxSeam::reset();
    first->setText(QStringLiteral("secret1"));
    second->setText(QStringLiteral("secret9"));
    c.ApplyBtn->click();
    EXPECT_TRUE(first->text().isEmpty());
    EXPECT_TRUE(second->text().isEmpty());
    // Exactly six characters each go out.
    nameEdit->setText(QStringLiteral("abcdef"));
    first->setText(QStringLiteral("123456"));
    second->setText(QStringLiteral("123456"));
    // The admin radio button sets the flag at offset 44 to 1, and the simulator stores role 1.
    w<QRadioButton>(c, "AdminRdBtn")->click();
    c.ApplyBtn->click();
    ASSERT_TRUE(pump([&] { return lastOf(ADD_USER).has_value(); }));
    // Counted from the first request, this shows that none of the refused cases sent anything.
    EXPECT_EQ(countOf(ADD_USER), 1);
    EXPECT_EQ(lastOf(ADD_USER)->text(12, 16), QStringLiteral("abcdef"));
    EXPECT_EQ(getI32(reinterpret_cast<const uint8_t *>(lastOf(ADD_USER)->record.constData()) + 44), 1);
    ASSERT_TRUE(pump([&] { return sim.findUser(QStringLiteral("abcdef")).has_value(); }));
    EXPECT_EQ(sim.findUser(QStringLiteral("abcdef"))->role, 1);
    state.flClosing = true;
}

// Checks that a deletion answer arriving after the administrator picked another user still removes
// the deleted user and keeps the new choice.
TEST_F(UsersE2E, ADeletionAnsweredAfterAnotherChoiceStillTakesTheUserAway)
{
    asAdmin();
    // The deletion's answer is kept back until the administrator has chosen another user.
    std::mutex lock;
    QList<QByteArray> held;
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    // The handler removes the user from the simulator's book but returns no messages, so the
    // answer waits in held. The reply carries the request's id so the client can pair it.
    sim.setHandler(DEL_USER, [&](const sim::ReceivedRequest &r) {
        sim.removeUser(r.text(12, 16));
        std::lock_guard<std::mutex> guard(lock);
        held << sim::Simulator::message(DEL_USER, r.id, 0);
        return QList<QByteArray>{};
    });
    TConfigFrm &c = openUsers(frm);
    auto *users = w<QComboBox>(c, "ViewType_CmbBox");
    choose(users, QStringLiteral("dispatcher"));
    MessageBoxSeam::setNextAnswer(IDYES);
    w<QPushButton>(c, "UserDelBtn")->click();
    ASSERT_TRUE(pump([&] {
        std::lock_guard<std::mutex> guard(lock);
        return !held.isEmpty();
    }));
    // Waiting for the operator's rights request shows the page has moved to the new choice before
    // the answer arrives.
    choose(users, QStringLiteral("operator"));
    ASSERT_TRUE(pump([&] { return lastOf(USER_GRANT_TABLE)->text(12, 16) == QStringLiteral("operator"); }));
    {
        std::lock_guard<std::mutex> guard(lock);
        // The held answers go out only now, after the other choice.
        for (const QByteArray &m : held)
            sim.send(m);
    }
    ASSERT_TRUE(pump([&] { return users->findText(QStringLiteral("dispatcher")) < 0; }));
    EXPECT_FALSE(frm.shell.UserList.contains(QStringLiteral("dispatcher")));
    // The other choice stays.
    EXPECT_EQ(users->currentText(), QStringLiteral("operator"));
    state.flClosing = true;
}

// Without asAdmin the window logs in as the fixture's default user, the operator.
TEST_F(UsersE2E, AnOperatorReachesNoneOfIt)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    ASSERT_TRUE(frm.ConfigFrm);
    TConfigFrm &c = *frm.ConfigFrm;
    const std::size_t before = sim.requests().size();
    // Every way into the users page is tried, with Apply even enabled by hand. None of them may
    // send a user-management request.
    frm.Admin_User->trigger();
    frm.ToolBtn_Config->trigger();
    c.showAdminPage(PAGE_USER);
    c.ApplyBtn->setEnabled(true);
    c.ApplyBtn->click();
    for (int32_t code : {ADD_USER, CHANGE_PASSWORD, DEL_USER, SET_USER_GRANT})
        EXPECT_EQ(countOf(code, before), 0) << code;
    // The operator's own rights are asked for; nobody else's.
    const auto all = sim.requests();
    for (std::size_t i = before; i < all.size(); ++i)
        if (all[i].code == USER_GRANT_TABLE)
            EXPECT_EQ(all[i].text(12, 16), QStringLiteral("operator"));

    // Sent all the same, the server refuses it.
    ASSERT_TRUE(QueueRequest(state, makeSetUserGrant(state, QStringLiteral("dispatcher"), 1, true, true), QueueLink{}));
    ASSERT_TRUE(pump([&] { return boxShown(QStringLiteral("нет прав доступа к объекту")); }));
    state.flClosing = true;
}

} // namespace

namespace {

// Screenshots for a look by eye, when a folder is named.
void shoot(QWidget *w, const char *name)
{
    // An empty DUVE_SCREENSHOTS saves nothing.
    const QString folder = qEnvironmentVariable("DUVE_SCREENSHOTS");
    if (!folder.isEmpty())
        w->grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

// Walks the whole tree in pre-order, children included, and returns the first item whose text
// starts with the given text.
QTreeWidgetItem *nodeNamed(QTreeWidget *tree, const QString &text)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0).startsWith(text))
            return *it;
    return nullptr;
}

int mark(const QTreeWidgetItem *item)
{
    // Reads the mark stored under Qt::UserRole + 1. A null item gives -1, so a missing node fails
    // the comparison instead of being dereferenced.
    return item ? item->data(0, Qt::UserRole + 1).toInt() : -1;
}

// Adds per-object rights: grant tables in the test database, a user with rows of its own, and the
// GrEqPrmAl switch on before login.
class UsersPerObjectE2E : public UsersE2E
{
protected:
    void SetUp() override
    {
        UsersE2E::SetUp();
        // GTEST_SKIP in SetUp skips the test body as well.
        if (!test::haveTestDb())
            GTEST_SKIP() << "no private database";
        ASSERT_TRUE(db.isOpen()) << qPrintable(db.error());
        // The tables are created only if missing, so they are shared with whatever the private
        // database already holds.
        for (const QString &t :
             {QStringLiteral("create table if not exists admin.user (id int primary key, name varchar(64))"),
              QStringLiteral(
                  "create table if not exists admin.grantzs (numzs int not null, user int not null, getright "
                  "int not null default 1, setright int not null default 0, key (user)) engine=InnoDB"),
              QStringLiteral("create table if not exists admin.granteq (numzs int not null, user int not null, eqtype "
                             "int not null, eqnum int not null, key (user)) engine=InnoDB"),
              QStringLiteral("create table if not exists admin.grantpm (user int not null, eqtype int not null, eqprm "
                             "varchar(64) not null, key (user)) engine=InnoDB"),
              QStringLiteral("create table if not exists admin.grantal (user int not null, eqtype int not null, eqalrm "
                             "int not null, key (user)) engine=InnoDB")})
            ASSERT_TRUE(db.exec(t)) << qPrintable(db.lastError());
        // The id depends on the fixture station: station 4 gives 43 and the name "po43". Runs on
        // different stations therefore use different rows.
        id = test::fixtureStation() * 10 + 3;
        name = QStringLiteral("po%1").arg(id);
        sim.addUser({name, QStringLiteral("pw-object"), 0});
        // replace overwrites a row left over from an earlier run with the same id.
        ASSERT_TRUE(db.exec(QStringLiteral("replace into admin.user (id, name) values (%1, '%2')").arg(id).arg(name)));
        // By column order this row is numzs 1, eqtype 1, eqnum 2, the modem 1/1/2 that the test
        // expects to be denied.
        ASSERT_TRUE(db.exec(QStringLiteral("insert into admin.granteq values (1,%1,1,2)").arg(id)));
        ASSERT_TRUE(
            db.exec(QStringLiteral("insert into admin.grantpm values (%1,1,'TxLevel'),(%1,2,'Power')").arg(id)));
        ASSERT_TRUE(db.exec(QStringLiteral("insert into admin.grantal values (%1,1,2)").arg(id)));
        asAdmin();
        // Turns on per-object rights both in the registry file and in the settings in memory
        // before login.
        beforeLogin = [](TMainFrm &frm) {
            RegistryIniFile reg(frm.shell.settings.MainWin.RegistryRoot);
            reg.writeBool(QStringLiteral("MainWin"), QStringLiteral("GrEqPrmAl"), true);
            reg.sync();
            frm.shell.settings.GrEqPrmAl = true;
        };
    }
    void TearDown() override
    {
        // Rows are deleted only for this fixture's id, and only when the database opened.
        if (db.isOpen()) {
            for (const char *t : {"grantzs", "granteq", "grantpm", "grantal"})
                db.exec(QStringLiteral("delete from admin.%1 where user=%2").arg(QLatin1String(t)).arg(id));
            db.exec(QStringLiteral("delete from admin.user where id=%1").arg(id));
        }
        UsersE2E::TearDown();
    }
    // Fills %1 in the query with the fixture's id and returns the first column of each row as
    // text.
    QStringList rows(const QString &sql)
    {
        QSqlQuery q(db.db());
        q.exec(sql.arg(id));
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    test::TmiDb db{QStringLiteral("users-e2e")};
    int id = 0;
    QString name;
};

TEST_F(UsersPerObjectE2E, MarksComeFromTheServerAndTheDatabaseAndSavesWriteOneTab)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TConfigFrm &c = openUsers(frm);
    auto *tabs = w<QTabWidget>(c, "UserPageCntrl");
    EXPECT_TRUE(tabs->isTabVisible(0));
    EXPECT_FALSE(tabs->isTabVisible(3));
    auto *tree = w<QTreeWidget>(c, "UserPageTree");
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    EXPECT_EQ(mark(tree->topLevelItem(0)), 21);

    choose(w<QComboBox>(c, "ViewType_CmbBox"), name);
    // Every demo station is writable for users without rows of their own; modem 1/1/2 is denied.
    ASSERT_TRUE(pump([&] { return mark(tree->topLevelItem(0)) == 5; }));
    QTreeWidgetItem *reserve = nodeNamed(tree, QStringLiteral("Модем спутниковый #2"));
    QTreeWidgetItem *main = nodeNamed(tree, QStringLiteral("Модем спутниковый #1"));
    QStringList texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        texts << (*it)->text(0);
    ASSERT_TRUE(reserve && main) << qPrintable(texts.join(QLatin1Char('|')));
    EXPECT_EQ(mark(reserve), 3);
    EXPECT_EQ(mark(main), 7);
    shoot(&c, "users-per-object");

    // A modem's parameters and alarms with the denied ones marked.
    tree->setCurrentItem(main);
    auto *params = w<QTreeWidget>(c, "UserPageParams");
    auto *alarms = w<QTreeWidget>(c, "UserPageAlarms");
    ASSERT_EQ(params->topLevelItemCount(), 4);
    EXPECT_EQ(params->topLevelItem(1)->text(1), QStringLiteral("TxLevel"));
    EXPECT_EQ(mark(params->topLevelItem(1)), 3);
    EXPECT_EQ(mark(params->topLevelItem(0)), 4);
    ASSERT_GE(alarms->topLevelItemCount(), 3);
    EXPECT_EQ(mark(rowOf(alarms, QStringLiteral("Перегрев модема"))), 3);
    EXPECT_EQ(rowOf(alarms, QStringLiteral("Смена режима работы"))->text(0), QStringLiteral("Смена режима работы"));

    // An edit on "Параметры" holds the page there; Apply writes that type's rows alone.
    w<QCheckBox>(c, "UserGrant_ChckBox")->click();
    // With an edit pending on the parameters tab, the switch back to tab 0 is refused and the
    // index stays 1.
    tabs->setCurrentIndex(1);
    params->setCurrentItem(params->topLevelItem(0));
    EXPECT_TRUE(w<QCheckBox>(c, "ReadRdBtn")->isChecked());
    w<QCheckBox>(c, "ReadRdBtn")->click();
    EXPECT_EQ(mark(params->topLevelItem(0)), 3);
    EXPECT_FALSE(w<QCheckBox>(c, "SetRdBtn")->isChecked());
    tabs->setCurrentIndex(0);
    EXPECT_EQ(tabs->currentIndex(), 1);
    c.ApplyBtn->click();
    // Only the eqtype 1 rows are rewritten, now EbNo and TxLevel. The eqtype 2 row Power is kept
    // as before.
    EXPECT_EQ(rows(QStringLiteral("select eqprm from admin.grantpm where user=%1 and eqtype=1 order by eqprm")),
              (QStringList{QStringLiteral("EbNo"), QStringLiteral("TxLevel")}));
    EXPECT_EQ(rows(QStringLiteral("select eqprm from admin.grantpm where user=%1 and eqtype=2")),
              QStringList{QStringLiteral("Power")});
    EXPECT_FALSE(c.ApplyBtn->isEnabled());
    // Nothing of it went to the server.
    EXPECT_EQ(countOf(SET_USER_GRANT), 0);

    // Cancel brings the stored marks back.
    params->setCurrentItem(params->topLevelItem(2));
    w<QCheckBox>(c, "ReadRdBtn")->click();
    EXPECT_EQ(mark(params->topLevelItem(2)), 3);
    // Cancel reloads the stored marks: the unsaved change on row 2 is undone and the saved one on
    // row 0 stays.
    c.CancelBtn->click();
    EXPECT_EQ(mark(params->topLevelItem(2)), 4);
    EXPECT_EQ(mark(params->topLevelItem(0)), 3);

    // Stations: one at "no access" gets no row; the reserve modem given back loses its row.
    tabs->setCurrentIndex(0);
    w<QCheckBox>(c, "UserGrant_ChckBox")->click();
    QTreeWidgetItem *third = nodeNamed(tree, QStringLiteral("Неопределено #3"));
    ASSERT_TRUE(third);
    tree->setCurrentItem(third);
    w<QCheckBox>(c, "SetRdBtn")->click(); // "Изменение" off, "Просмотр" stays
    tree->setCurrentItem(reserve);
    w<QCheckBox>(c, "ReadRdBtn")->click();
    EXPECT_EQ(mark(reserve), 7);
    c.ApplyBtn->click();
    // One station row per station the user may reach, each with its setright; the third station
    // has 0.
    EXPECT_EQ(
        rows(QStringLiteral("select concat(numzs,'/',setright) from admin.grantzs where user=%1 order by numzs")),
        (QStringList{QStringLiteral("1/1"), QStringLiteral("3/0"), QStringLiteral("7/1"), QStringLiteral("200/1")}));
    // Giving the reserve modem back removes its granteq row.
    EXPECT_TRUE(rows(QStringLiteral("select eqnum from admin.granteq where user=%1")).isEmpty());

    // Deleting the user takes its object rows with it; its station rows stay.
    choose(w<QComboBox>(c, "ViewType_CmbBox"), name);
    MessageBoxSeam::setNextAnswer(IDYES);
    w<QPushButton>(c, "UserDelBtn")->click();
    // The deletion completes asynchronously, so this waits until the parameter rows are gone. The
    // four station rows stay.
    ASSERT_TRUE(pump([&] { return rows(QStringLiteral("select eqprm from admin.grantpm where user=%1")).isEmpty(); }));
    EXPECT_TRUE(rows(QStringLiteral("select eqalrm from admin.grantal where user=%1")).isEmpty());
    EXPECT_EQ(rows(QStringLiteral("select numzs from admin.grantzs where user=%1")).size(), 4);
    EXPECT_FALSE(sim.findUser(name).has_value());
    state.flClosing = true;
}

TEST_F(UsersPerObjectE2E, ScreenshotsOfStationAndCreateModes)
{
    // Runs only when a screenshot folder is named.
    if (qEnvironmentVariable("DUVE_SCREENSHOTS").isEmpty())
        GTEST_SKIP() << "no screenshot folder";
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_TRUE(state.flLoaded.load());
    TConfigFrm &c = openUsers(frm);
    w<QPushButton>(c, "UserCreateBtn")->click();
    shoot(&c, "users-create");
    state.flClosing = true;
}

} // namespace
