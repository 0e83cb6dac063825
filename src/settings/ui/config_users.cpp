// The users page: the server's user list, a user's rights per station, creation, deletion and a
// new password, and in the per-object mode the user's rights per station, equipment object,
// parameter and alarm kept in the "admin" database.

#include "settings/ui/config_users.h"

#include "main/my_data.h"
#include "model/nettree.h"
#include "model/objtypes.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "settings/ui/config.h"
#include "settings/userpage.h"
#include "settings/userrights_db.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>
#include <memory>

namespace duve {

namespace {

// Marks of the object tree and the two lists (pictures of ImgList_ShowTools).
constexpr int kMarkUnshown = 21;
// The mark of no right: a station with neither right, or an object, parameter or alarm the user is
// denied. The three saves turn items with this mark into denial rows, and markOf's -1 for a null
// item never equals it.
constexpr int kMarkNone = 3;
// On a top-level station it means view only; on a deeper node any right at all, since
// boxesFromNode ticks both boxes for every deeper node whose mark is not kMarkNone.
constexpr int kMarkRead = 7;
// Set only on top-level nodes, by ShowUserGrants and ReadRdBtnClick; SaveStationGrants saves such
// a station with its write flag on.
constexpr int kMarkWrite = 5;
// The starting mark of every parameter and alarm row, standing for "not denied"; the loads then
// turn denied rows to kMarkNone.
constexpr int kMarkAccess = 4;

// For tree nodes the value is -1 when the node is no equipment object, and objectOf then gives
// null.
constexpr int kUserDataRole = Qt::UserRole;     // index into the page's object, parameter or alarm list
constexpr int kUserMarkRole = Qt::UserRole + 1; // the mark
// Rows without this role are skipped by the grant updates, because an unset QVariant reads as 0
// through toInt().
constexpr int kStationRole = Qt::UserRole + 2;  // UserList_View: the station's number

// A short connect time-out: a dead database must not hold the window long.
const QString kRightsConnectOptions = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=3;SQL_ATTR_CONNECTION_TIMEOUT=5");

// Rethrows the captured exception to reach its what() text. Anything not derived from
// std::exception gets a fixed text, so the catch(...) blocks can log whatever was thrown.
QString usersErrorText(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Maps alarm severity 1 to 4 onto the four words for the alarm list's third column; any other
// value, 0 and negatives included, gives sUndef. For example, 3 gives sMajor.
QString severityWord(int32_t severity)
{
    switch (severity) {
    case 1:
        return msgText(MsgId::sWarning);
    case 2:
        return msgText(MsgId::sMinor);
    case 3:
        return msgText(MsgId::sMajor);
    case 4:
        return msgText(MsgId::sCritical);
    default:
        return msgText(MsgId::sUndef);
    }
}

// Skips every leading character found in chars and stops at the first one not in it. For example,
// "+-Temp" with "+-" gives "Temp" and "-+-x" gives "x"; a text made only of those characters gives
// an empty string.
QString withoutLeading(QString text, const QString &chars)
{
    qsizetype i = 0;
    while (i < text.size() && chars.contains(text[i]))
        ++i;
    return text.mid(i);
}

// The page's data object: the dispatcher's answers reach the page through it, and the deletion's
// window message arrives here.
class UsersPageState : public UsersPage
{
public:
    using UsersPage::UsersPage;
    // Set by UserSheetPage to its own OnControlAnswer; while it is empty the message is still
    // consumed but nothing runs.
    std::function<void()> onControlAnswer;

protected:
    // The control answer arrives as a window-message event. It is always consumed here, but only a
    // wParam of 0 runs the callback. Every other event type goes on to UsersPage.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::Type(WM_CNTRLEQ_RECEIVE)) {
            const auto *m = static_cast<WindowMessageEvent *>(e);
            if (m->wParam() == 0 && onControlAnswer)
                onControlAnswer();
            return true;
        }
        return UsersPage::event(e);
    }
};

// The users sheet. In the per-station mode rights travel to the server through send(). In the
// per-object mode they are read from and written to the rights database through openSession. Tabs
// 0 to 2 (objects, parameters, alarms) serve the per-object mode and tab 3 (stations) the
// per-station mode.
class UserSheetPage : public ConfigPage
{
public:
    UserSheetPage(TConfigFrm &frm, UsersPageHost host);

    // The data object made in the constructor; addUsersPage hands it back to the caller.
    UsersPageState *state() const { return m_state; }

    void enter() override;
    void cancel() override;
    void apply(RegistryIniFile *reg) override;
    void objectsRenamed() override;

    // Handlers, named after their controls.
    void Type_CmbBoxChange();
    void ViewType_CmbBoxChange();
    void RequestUserTable();
    void ViewType_LblDblClick();
    void UserCreateBtnClick();
    void UserDelBtnClick();
    void PswrdChckBoxClick();
    void PswrdFirstEditChange();
    void UserGrant_ChckBoxClick();
    void UserList_ViewChange(QTreeWidgetItem *item);
    void ShowUserGrants();
    void UserPageTreeChange(QTreeWidgetItem *node);
    void UserPageCntrlChange();
    void UserPageAlarmsChange(QTreeWidgetItem *item);
    void ReadRdBtnClick(QCheckBox *sender);
    void LoadEquipmentGrants();
    void LoadParameterGrants(int32_t type);
    void LoadAlarmGrants(int32_t type);
    RightsDbResult SaveStationGrants();
    RightsDbResult SaveParameterGrants();
    RightsDbResult SaveAlarmGrants();
    void OnControlAnswer();

private:
    void build();
    // Role 1 read from the transport's atomic value. Most server requests, database reads and
    // apply do nothing unless it holds.
    bool administrator() const { return m_frm.host.transport->UserRole.load() == 1; }
    bool perObject() const { return m_perObject; }
    // An index of -1 gives an empty name, and the handlers take that to mean no user is chosen.
    QString chosenUser() const
    {
        return ViewType_CmbBox->currentIndex() >= 0 ? ViewType_CmbBox->currentText() : QString();
    }
    // ViewType_CmbBoxChange goes on only when this returns AwaitResult::Queued.
    AwaitResult send(const Control &request);
    void box(const QString &text, MsgIcon icon);
    void refuse(UserRefusal refusal);
    void applyUserPage();
    void fillStationRows();
    void buildUserTree();
    void setMark(QTreeWidgetItem *item, int mark);
    // Gives -1 for a null item, so a missing item never counts as denied.
    static int markOf(const QTreeWidgetItem *item) { return item ? item->data(0, kUserMarkRole).toInt() : -1; }
    EquipObjectPtr objectOf(const QTreeWidgetItem *node) const;
    // Counts the node's ancestors: 0 for a top-level node and for null.
    int level(const QTreeWidgetItem *node) const;
    void boxesFromNode(QTreeWidgetItem *node);
    void setBoxes(bool read, bool write);
    // Returns a reference so callers can increment or reset the count for a tab.
    int &editCount(int tab);
    void clearEditCounts();
    std::unique_ptr<TMyData::Session> openSession(const char *where);
    void logError(const QString &text);
    void saveRights();
    void toBrowsing();

    TConfigFrm &m_frm;
    UsersPageHost m_host;
    UsersPageState *m_state = nullptr;
    bool m_perObject = false;
    // Set to -1 before the deletion's database lookup. It stays -1 when no id is found, and
    // OnControlAnswer then deletes no rows.
    int32_t DeletedUserId = 0;

public:
    QComboBox *Type_CmbBox = nullptr;
    QLabel *ViewType_Lbl = nullptr;
    QComboBox *ViewType_CmbBox = nullptr;
    QLineEdit *UserCreateEdit = nullptr;
    QRadioButton *AdminRdBtn = nullptr;
    QPushButton *UserCreateBtn = nullptr;
    QPushButton *UserDelBtn = nullptr;
    QCheckBox *PswrdChckBox = nullptr;
    QLineEdit *PswrdFirstEdit = nullptr;
    QLineEdit *PswrdSecndEdit = nullptr;
    QCheckBox *UserGrant_ChckBox = nullptr;
    QCheckBox *ReadRdBtn = nullptr;
    QCheckBox *SetRdBtn = nullptr;
    QTabWidget *UserPageCntrl = nullptr;
    QWidget *UserPageObject = nullptr;
    QWidget *UserPageParam = nullptr;
    QWidget *UserPageAlrm = nullptr;
    QWidget *UserPageSttn = nullptr;
    QTreeWidget *UserPageTree = nullptr;
    QTreeWidget *UserPageParams = nullptr;
    QTreeWidget *UserPageAlarms = nullptr;
    QTreeWidget *UserList_View = nullptr;

private:
    // The tabs' edit counts and the lists' equipment type (the Tags of the original controls).
    int m_objectEdits = 0;
    // Tab 1's count; currentChanged holds the tab while it is above 0.
    int m_paramEdits = 0;
    int m_alarmEdits = 0;
    // The type number the parameter list was last filled for; cancel's reload and
    // SaveParameterGrants use it.
    int32_t m_paramsType = 0;
    // The type number the alarm list was last filled for; cancel's reload and SaveAlarmGrants use
    // it.
    int32_t m_alarmsType = 0;
    bool m_guard = false; // ReadRdBtn's Tag: clicks are not edits while set
    // The tab last accepted. currentChanged switches back to it when it has unapplied edits.
    int m_tabShown = 0;
    // Tree nodes keep an index into this vector under kUserDataRole; buildUserTree refills it.
    std::vector<EquipObjectPtr> m_treeObjects;
    // The parameters behind UserPageParams' rows, in row order.
    std::vector<ParameterPtr> m_params;
    // The alarms behind UserPageAlarms' rows, in row order; the alarm load and save look up event
    // and type numbers here.
    std::vector<TypeAlarm> m_alarms;
};

// The rights mode is read from the settings once, before build(), because build picks the visible
// tabs from it. The state's signals then link the dispatcher's answers to the controls.
UserSheetPage::UserSheetPage(TConfigFrm &frm, UsersPageHost host) : m_frm(frm), m_host(std::move(host))
{
    m_state = new UsersPageState(&frm);
    m_state->setObjectName(QStringLiteral("UsersPage"));
    // The callback captures this page, so the state's WM_CNTRLEQ_RECEIVE handling reaches
    // OnControlAnswer.
    m_state->onControlAnswer = [this] { OnControlAnswer(); };
    m_perObject = frm.host.settings && frm.host.settings->GrEqPrmAl;
    build();

    // A created user is appended to the user combo at once, without a new list request.
    QObject::connect(m_state, &UsersPage::userAdded, &frm,
                     [this](const QString &name) { ViewType_CmbBox->addItem(name); });
    // A finished creation leaves the create mode and puts the combo back.
    QObject::connect(m_state, &UsersPage::addFinished, &frm, [this] { toBrowsing(); });
    // After a failed add or delete, Cancel is enabled again so the edit can be left.
    QObject::connect(m_state, &UsersPage::addFailed, &frm, [this] { m_frm.CancelBtn->setEnabled(true); });
    QObject::connect(m_state, &UsersPage::deleteFailed, &frm, [this] { m_frm.CancelBtn->setEnabled(true); });
    // After a password change Apply stays enabled and Cancel is disabled.
    QObject::connect(m_state, &UsersPage::passwordChanged, &frm, [this] {
        m_frm.ApplyBtn->setEnabled(true);
        m_frm.CancelBtn->setEnabled(false);
    });
    QObject::connect(m_state, &UsersPage::userDeleted, &frm, [this](const QString &name) {
        // The answer names its own request: a user chosen since then stays chosen.
        const bool wasChosen = chosenUser() == name;
        // Walks backwards so removing an item does not shift the items still to be checked; every
        // item with that name goes, duplicates included.
        for (int i = ViewType_CmbBox->count() - 1; i >= 0; --i)
            if (ViewType_CmbBox->itemText(i) == name)
                ViewType_CmbBox->removeItem(i);
        if (!wasChosen)
            return;
        // The removed user was the chosen one, so the choice is cleared and the rights controls
        // are reset and disabled.
        ViewType_CmbBox->setCurrentIndex(-1);
        toBrowsing();
        UserGrant_ChckBox->setChecked(false);
        ReadRdBtn->setChecked(false);
        SetRdBtn->setChecked(false);
        ReadRdBtn->setEnabled(false);
        SetRdBtn->setEnabled(false);
        UserDelBtn->setEnabled(false);
    });
    // Updates every row for that station. The boxes follow only when that row is both current and
    // selected.
    QObject::connect(m_state, &UsersPage::grantSet, &frm, [this](int32_t station, bool read, bool write) {
        for (int i = 0; i < UserList_View->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = UserList_View->topLevelItem(i);
            // The isValid check keeps a row without a station number, which reads as 0, from
            // matching station 0.
            if (row->data(0, kStationRole).toInt() != station || !row->data(0, kStationRole).isValid())
                continue;
            row->setText(1, read ? msgText(MsgId::sYes) : QStringLiteral("-"));
            row->setText(2, write ? msgText(MsgId::sYes) : QStringLiteral("-"));
            if (row == UserList_View->currentItem() && row->isSelected()) {
                ReadRdBtn->setChecked(read);
                SetRdBtn->setChecked(write);
            }
        }
    });
    // The grant table's answer fills m_state->grants; ShowUserGrants then shows it.
    QObject::connect(m_state, &UsersPage::grantsReceived, &frm, [this] { ShowUserGrants(); });
    // Type_CmbBoxChange refills the combo and leaves it at index -1. ViewType_CmbBoxChange
    // therefore sees no user and only resets the two buttons.
    QObject::connect(m_state, &UsersPage::userListChanged, &frm, [this] {
        Type_CmbBoxChange();
        ViewType_CmbBoxChange();
    });
}

// Builds the sheet: a grid of user controls on the left and the tab widget on the right. Then it
// links the controls to their handlers.
void UserSheetPage::build()
{
    QWidget *sheet = m_frm.adminSheet(PAGE_USER);
    // Relies on the sheet's layout being a QVBoxLayout; the static_cast does not check it.
    auto *outer = static_cast<QVBoxLayout *>(sheet->layout());
    auto *row = new QHBoxLayout;
    outer->addLayout(row, 1);

    auto *left = new QGridLayout;
    left->setVerticalSpacing(3);
    row->addLayout(left);
    // Returns QWidget*, hence the static_casts back to each control's type.
    const auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    left->addWidget(new QLabel(QStringLiteral("Просмотр по"), sheet), 0, 0, 1, 2);
    // Holds a single item, "users". The checks for currentIndex() != 0 refuse work whenever no
    // item is chosen.
    Type_CmbBox = static_cast<QComboBox *>(named(new QComboBox(sheet), "Type_CmbBox"));
    Type_CmbBox->addItem(QStringLiteral("Пользователям"));
    left->addWidget(Type_CmbBox, 1, 0, 1, 2);
    ViewType_Lbl = static_cast<QLabel *>(named(new QLabel(msgText(MsgId::sUsers), sheet), "ViewType_Lbl"));
    ViewType_Lbl->setToolTip(QStringLiteral("Двойной клик для обновления списка"));
    left->addWidget(ViewType_Lbl, 2, 0, 1, 2);
    ViewType_CmbBox = static_cast<QComboBox *>(named(new QComboBox(sheet), "ViewType_CmbBox"));
    left->addWidget(ViewType_CmbBox, 3, 0, 1, 2);
    // The new user's name takes the combo's place while creating.
    UserCreateEdit = static_cast<QLineEdit *>(named(new QLineEdit(sheet), "UserCreateEdit"));
    UserCreateEdit->hide();
    // Shares grid cell (3,0) with ViewType_CmbBox; the create mode hides the combo and shows this
    // edit.
    left->addWidget(UserCreateEdit, 3, 0, 1, 2);
    AdminRdBtn =
        static_cast<QRadioButton *>(named(new QRadioButton(QStringLiteral("администратор"), sheet), "AdminRdBtn"));
    // Not auto-exclusive. Its click handler forces it back to checked, so only code (create mode,
    // toBrowsing, cancel) clears it.
    AdminRdBtn->setAutoExclusive(false);
    AdminRdBtn->hide();
    left->addWidget(AdminRdBtn, 4, 0, 1, 2);
    UserCreateBtn =
        static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("Создать"), sheet), "UserCreateBtn"));
    UserDelBtn = static_cast<QPushButton *>(named(new QPushButton(QStringLiteral("Удалить"), sheet), "UserDelBtn"));
    // Not auto-default, so Enter in the dialog does not press them.
    for (QPushButton *b : {UserCreateBtn, UserDelBtn})
        b->setAutoDefault(false);
    left->addWidget(UserCreateBtn, 5, 0);
    left->addWidget(UserDelBtn, 5, 1);
    PswrdChckBox = static_cast<QCheckBox *>(named(new QCheckBox(QStringLiteral("Пароль"), sheet), "PswrdChckBox"));
    PswrdChckBox->setToolTip(QStringLiteral("Выделите для смены пароля"));
    left->addWidget(PswrdChckBox, 6, 0, 1, 2);
    PswrdFirstEdit = static_cast<QLineEdit *>(named(new QLineEdit(sheet), "PswrdFirstEdit"));
    PswrdSecndEdit = static_cast<QLineEdit *>(named(new QLineEdit(sheet), "PswrdSecndEdit"));
    for (QLineEdit *e : {PswrdFirstEdit, PswrdSecndEdit}) {
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(kUserTextMaxBytes);
        // Both password edits stay disabled until the password box is ticked or the create mode
        // starts.
        e->setEnabled(false);
    }
    left->addWidget(PswrdFirstEdit, 7, 0, 1, 2);
    left->addWidget(new QLabel(QStringLiteral("Повторите"), sheet), 8, 0, 1, 2);
    left->addWidget(PswrdSecndEdit, 9, 0, 1, 2);
    UserGrant_ChckBox =
        static_cast<QCheckBox *>(named(new QCheckBox(QStringLiteral("Права"), sheet), "UserGrant_ChckBox"));
    UserGrant_ChckBox->setToolTip(QStringLiteral("Выделите для смены прав доступа"));
    left->addWidget(UserGrant_ChckBox, 10, 0, 1, 2);
    ReadRdBtn = static_cast<QCheckBox *>(named(new QCheckBox(QStringLiteral("Просмотр"), sheet), "ReadRdBtn"));
    SetRdBtn = static_cast<QCheckBox *>(named(new QCheckBox(QStringLiteral("Изменение"), sheet), "SetRdBtn"));
    // The rights boxes stay disabled until UserGrant_ChckBox is ticked.
    ReadRdBtn->setEnabled(false);
    SetRdBtn->setEnabled(false);
    left->addWidget(ReadRdBtn, 11, 0);
    left->addWidget(SetRdBtn, 11, 1);
    left->setRowStretch(12, 1);

    UserPageCntrl = static_cast<QTabWidget *>(named(new QTabWidget(sheet), "UserPageCntrl"));
    // Tabs at the bottom, under the lists.
    UserPageCntrl->setTabPosition(QTabWidget::South);
    row->addWidget(UserPageCntrl, 1);
    // Builds a flat, headed list with 16-pixel icons for the marks.
    const auto list = [&](const char *name, const QStringList &columns) {
        auto *l = new QTreeWidget;
        l->setObjectName(QLatin1String(name));
        l->setHeaderLabels(columns);
        l->setRootIsDecorated(false);
        l->setIconSize(QSize(16, 16));
        return l;
    };
    const auto tab = [&](const char *name, const QString &caption, QWidget *content) {
        auto *w = new QWidget;
        w->setObjectName(QLatin1String(name));
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(content);
        UserPageCntrl->addTab(w, caption);
        return w;
    };
    // The object tree keeps its hierarchy and hides its header; level() relies on the hierarchy.
    UserPageTree = new QTreeWidget;
    UserPageTree->setObjectName(QStringLiteral("UserPageTree"));
    UserPageTree->setHeaderHidden(true);
    UserPageTree->setIconSize(QSize(16, 16));
    UserPageParams = list("UserPageParams", {QStringLiteral("Наименование"), QStringLiteral("Поле")});
    UserPageAlarms =
        list("UserPageAlarms", {QStringLiteral("Описание"), QStringLiteral("Номер"), QStringLiteral("Критичность")});
    UserList_View =
        list("UserList_View", {msgText(MsgId::sStation), QStringLiteral("Просмотр"), QStringLiteral("Изменение")});
    // The station list takes larger icons than the other lists.
    UserList_View->setIconSize(QSize(24, 24));
    UserList_View->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The tabs are added in the order that editCount and every "tab == n" check rely on: objects
    // 0, parameters 1, alarms 2, stations 3.
    UserPageObject = tab("UserPageObject", QStringLiteral("Объекты"), UserPageTree);
    UserPageParam = tab("UserPageParam", QStringLiteral("Параметры"), UserPageParams);
    UserPageAlrm = tab("UserPageAlrm", QStringLiteral("Аварии"), UserPageAlarms);
    UserPageSttn = tab("UserPageSttn", QStringLiteral("Станции"), UserList_View);
    // The tabs follow the rights mode: per object in the database, or per station on the server.
    for (int i = 0; i < 3; ++i)
        UserPageCntrl->setTabVisible(i, m_perObject);
    // Only the station tab serves the per-station mode.
    UserPageCntrl->setTabVisible(3, !m_perObject);
    // Opens on the first visible tab, and m_tabShown starts there so the first switch is compared
    // against it.
    UserPageCntrl->setCurrentIndex(m_perObject ? 0 : 3);
    m_tabShown = UserPageCntrl->currentIndex();

    // QComboBox::activated fires only on the user's choice, so the page's own setCurrentIndex
    // calls do not run these handlers.
    QObject::connect(ViewType_CmbBox, &QComboBox::activated, &m_frm, [this] { ViewType_CmbBoxChange(); });
    QObject::connect(Type_CmbBox, &QComboBox::activated, &m_frm, [this] { Type_CmbBoxChange(); });
    QObject::connect(UserCreateBtn, &QPushButton::clicked, &m_frm, [this] { UserCreateBtnClick(); });
    QObject::connect(UserDelBtn, &QPushButton::clicked, &m_frm, [this] { UserDelBtnClick(); });
    QObject::connect(PswrdChckBox, &QCheckBox::clicked, &m_frm, [this] { PswrdChckBoxClick(); });
    // textEdited ignores clear() and setText(), so only typing marks the dialog changed.
    QObject::connect(PswrdFirstEdit, &QLineEdit::textEdited, &m_frm, [this] { PswrdFirstEditChange(); });
    QObject::connect(UserGrant_ChckBox, &QCheckBox::clicked, &m_frm, [this] { UserGrant_ChckBoxClick(); });
    QObject::connect(AdminRdBtn, &QRadioButton::clicked, &m_frm, [this] { AdminRdBtn->setChecked(true); });
    // The clicked box is passed so ReadRdBtnClick can mirror it onto the other box.
    QObject::connect(ReadRdBtn, &QCheckBox::clicked, &m_frm, [this] { ReadRdBtnClick(ReadRdBtn); });
    QObject::connect(SetRdBtn, &QCheckBox::clicked, &m_frm, [this] { ReadRdBtnClick(SetRdBtn); });
    QObject::connect(UserList_View, &QTreeWidget::currentItemChanged, &m_frm,
                     [this](QTreeWidgetItem *item) { UserList_ViewChange(item); });
    QObject::connect(UserPageTree, &QTreeWidget::currentItemChanged, &m_frm,
                     [this](QTreeWidgetItem *node) { UserPageTreeChange(node); });
    // The parameter list uses the alarm list's handler; both only set the boxes from the item's
    // mark.
    QObject::connect(UserPageParams, &QTreeWidget::currentItemChanged, &m_frm,
                     [this](QTreeWidgetItem *item) { UserPageAlarmsChange(item); });
    QObject::connect(UserPageAlarms, &QTreeWidget::currentItemChanged, &m_frm,
                     [this](QTreeWidgetItem *item) { UserPageAlarmsChange(item); });
    QObject::connect(UserPageCntrl, &QTabWidget::currentChanged, &m_frm, [this](int index) {
        // A tab with unapplied edits holds the page until Apply or Cancel.
        if (index == m_tabShown)
            return;
        // Only tabs 0 to 2 count edits; the station tab never holds the switch. For example, with
        // tab 1 holding 2 edits, a click on tab 0 returns to tab 1 and m_tabShown stays 1.
        if (m_tabShown >= 0 && m_tabShown < 3 && editCount(m_tabShown) > 0) {
            // Blocks signals so switching back does not run this lambda again.
            const QSignalBlocker block(UserPageCntrl);
            UserPageCntrl->setCurrentIndex(m_tabShown);
            return;
        }
        m_tabShown = index;
        UserPageCntrlChange();
    });
}

// Tab 1 maps to the parameters, tab 2 to the alarms, and any other value to the objects.
int &UserSheetPage::editCount(int tab)
{
    if (tab == 1)
        return m_paramEdits;
    if (tab == 2)
        return m_alarmEdits;
    return m_objectEdits;
}

void UserSheetPage::clearEditCounts()
{
    m_objectEdits = m_paramEdits = m_alarmEdits = 0;
}

// Shows a top-most message with the attention caption; its answer is not used.
void UserSheetPage::box(const QString &text, MsgIcon icon)
{
    MsgRequest b;
    b.text = text;
    b.caption = msgText(MsgId::sAtten);
    b.icon = icon;
    b.topMost = true;
    MessageBoxSeam::show(b);
}

// Nothing is logged while the transport is closing.
void UserSheetPage::logError(const QString &text)
{
    if (!m_frm.host.transport->flClosing)
        m_frm.host.log->line(LOG_ERROR, text);
}

// Passes an empty AwaitLink when the host supplies none; the state's pending record follows the
// request.
AwaitResult UserSheetPage::send(const Control &request)
{
    return queueUserRequest(*m_frm.host.transport, *m_frm.host.log,
                            m_frm.host.awaitLink ? m_frm.host.awaitLink() : AwaitLink{}, request, m_state->pending);
}

// Each call opens a new session with short time-outs, after the host's data-source setup. It
// returns null, logging the open error with the caller's name, when there is no data object or the
// open fails.
std::unique_ptr<TMyData::Session> UserSheetPage::openSession(const char *where)
{
    if (!m_host.data)
        return nullptr;
    if (m_host.setupDataSource)
        m_host.setupDataSource();
    auto s = std::make_unique<TMyData::Session>(*m_host.data, kRightsConnectOptions);
    if (!s->isOpen()) {
        logError(QStringLiteral("Error TConfigFrm::") + QLatin1String(where) + QStringLiteral(" ") + s->errorText());
        return nullptr;
    }
    return s;
}

// Non-administrators get nothing. The user list is requested only while the known list is empty.
// In the per-object mode the page jumps to tab 0 without running the tab handler and rebuilds the
// object tree.
void UserSheetPage::enter()
{
    if (!administrator())
        return;
    if (m_host.userList && m_host.userList->isEmpty())
        RequestUserTable();
    Type_CmbBox->setCurrentIndex(0);
    Type_CmbBoxChange();
    if (!perObject())
        return;
    {
        const QSignalBlocker block(UserPageCntrl);
        UserPageCntrl->setCurrentIndex(0);
        m_tabShown = 0;
    }
    buildUserTree();
}

// Copies the network tree. From the first root it takes the children whose image is none of the
// archive and link images; it copies every further root whole. Nodes that are equipment objects
// keep an index into m_treeObjects.
void UserSheetPage::buildUserTree()
{
    const QSignalBlocker block(UserPageTree);
    UserPageTree->clear();
    m_treeObjects.clear();
    const NetworkTreeModel *net = m_host.networkTree ? m_host.networkTree() : nullptr;
    // The check also keeps roots.front() below from running on an empty vector.
    if (!net || net->roots().empty())
        return;
    // A std::function so that the lambda can call itself for each child.
    std::function<void(int, QTreeWidgetItem *)> copy = [&](int id, QTreeWidgetItem *into) {
        const NetNode *n = net->node(id);
        if (!n)
            return;
        auto *item = new QTreeWidgetItem(QStringList{n->text});
        if (into)
            into->addChild(item);
        else
            UserPageTree->addTopLevelItem(item);
        int data = -1;
        if (n->kind == NodeKind::Object)
            if (EquipObjectPtr o = net->objectOf(id)) {
                data = int(m_treeObjects.size());
                m_treeObjects.push_back(o);
            }
        item->setData(0, kUserDataRole, data);
        // Every node starts unshown; ShowUserGrants sets the real marks once the grants arrive.
        setMark(item, kMarkUnshown);
        // False only for top-level copies, so only their children skip one node: the first child
        // with the current-diagnostics image.
        bool firstDiagDropped = into != nullptr;
        for (int child : net->childrenOf(id)) {
            const NetNode *c = net->node(child);
            // Under a station its current diagnostics go: they are no object of rights.
            if (!firstDiagDropped && c && c->image == IMG_CUR_DIAG) {
                firstDiagDropped = true;
                continue;
            }
            copy(child, item);
        }
    };
    const std::vector<int> roots = net->roots();
    // The first root itself gets no item; its children become the top-level nodes.
    for (int child : net->childrenOf(roots.front())) {
        const NetNode *c = net->node(child);
        if (c && (c->image == IMG_ARH_DIAG || c->image == IMG_ARH_DIAG_TYPE || c->image == IMG_LINKS))
            continue;
        copy(child, nullptr);
    }
    // Roots after the first keep their own node as a top-level item.
    for (std::size_t i = 1; i < roots.size(); ++i)
        copy(roots[i], nullptr);
}

// Stores the mark even when no picture is found. The icon changes only when the host gives a valid
// image.
void UserSheetPage::setMark(QTreeWidgetItem *item, int mark)
{
    if (!item)
        return;
    item->setData(0, kUserMarkRole, mark);
    if (m_host.showToolsImage) {
        const QVariant icon = m_host.showToolsImage(mark);
        if (icon.isValid())
            item->setIcon(0, icon.value<QIcon>());
    }
}

// Bounds-checks the stored index, so nodes that are not objects (-1) and stale indexes give null.
EquipObjectPtr UserSheetPage::objectOf(const QTreeWidgetItem *node) const
{
    if (!node)
        return nullptr;
    const int i = node->data(0, kUserDataRole).toInt();
    if (i < 0 || i >= int(m_treeObjects.size()))
        return nullptr;
    return m_treeObjects[std::size_t(i)];
}

int UserSheetPage::level(const QTreeWidgetItem *node) const
{
    int l = 0;
    for (const QTreeWidgetItem *p = node ? node->parent() : nullptr; p; p = p->parent())
        ++l;
    return l;
}

// Lists the objects of type 0, which this page treats as stations, each with "-" for both rights.
// Signals are blocked so refilling does not run UserList_ViewChange.
void UserSheetPage::fillStationRows()
{
    const QSignalBlocker block(UserList_View);
    UserList_View->clear();
    const ObjectTypePtr stations = m_frm.host.model ? m_frm.host.model->FindType(0) : nullptr;
    if (!stations || !stations->Objects)
        return;
    for (const EquipObjectPtr &st : *stations->Objects) {
        if (!st)
            continue;
        auto *row = new QTreeWidgetItem(QStringList{st->Name, QStringLiteral("-"), QStringLiteral("-")});
        row->setData(0, kStationRole, st->Number);
        if (m_frm.host.treeImage) {
            // Every row gets the host's tree image 7 when that image is valid.
            const QVariant icon = m_frm.host.treeImage(7);
            if (icon.isValid())
                row->setIcon(0, icon.value<QIcon>());
        }
        UserList_View->addTopLevelItem(row);
    }
}

// Renames station rows after an object rename. The first name found for a number wins, and only
// rows whose text differs are touched.
void UserSheetPage::objectsRenamed()
{
    const ObjectTypePtr stations = m_frm.host.model ? m_frm.host.model->FindType(0) : nullptr;
    if (!stations || !stations->Objects || UserList_View->topLevelItemCount() == 0)
        return;
    QHash<int32_t, QString> names;
    for (const EquipObjectPtr &st : *stations->Objects)
        if (st && !names.contains(st->Number))
            names.insert(st->Number, st->Name);
    for (int i = 0; i < UserList_View->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = UserList_View->topLevelItem(i);
        const auto name = names.constFind(row->data(0, kStationRole).toInt());
        if (name != names.constEnd() && row->text(0) != *name)
            row->setText(0, *name);
    }
}

// Resets the page to browsing users. It clears the combo and the password and rights controls,
// refills the combo with the host's user list at index -1, and rebuilds the station rows with "-"
// rights. Exceptions are logged.
void UserSheetPage::Type_CmbBoxChange()
{
    try {
        {
            // Blocked so clearing does not fire signals from the combo.
            const QSignalBlocker block(ViewType_CmbBox);
            ViewType_CmbBox->clear();
        }
        UserList_View->clear();
        PswrdChckBox->setChecked(false);
        UserGrant_ChckBox->setChecked(false);
        for (QLineEdit *e : {PswrdFirstEdit, PswrdSecndEdit}) {
            e->setEnabled(false);
            e->clear();
        }
        for (QCheckBox *b : {ReadRdBtn, SetRdBtn}) {
            b->setChecked(false);
            b->setEnabled(false);
        }
        UserList_View->headerItem()->setText(0, msgText(MsgId::sStation));
        ViewType_Lbl->setText(msgText(MsgId::sUsers));
        UserCreateBtn->show();
        UserCreateBtn->setEnabled(true);
        UserDelBtn->show();
        UserDelBtn->setEnabled(false);
        {
            const QSignalBlocker block(ViewType_CmbBox);
            if (m_host.userList)
                ViewType_CmbBox->addItems(*m_host.userList);
            ViewType_CmbBox->setCurrentIndex(-1);
        }
        fillStationRows();
    } catch (...) {
        logError(QStringLiteral("Error TConfigFrm::Type_CmbBoxChange ") + usersErrorText(std::current_exception()));
    }
}

// Resets every station row to "-", then asks the server for the user's grant table. The answer
// returns through grantsReceived to ShowUserGrants.
void UserSheetPage::ViewType_CmbBoxChange()
{
    const QString name = chosenUser();
    if (name.isEmpty()) {
        UserCreateBtn->setEnabled(true);
        UserDelBtn->setEnabled(false);
        return;
    }
    UserCreateBtn->show();
    UserCreateBtn->setEnabled(true);
    UserDelBtn->show();
    UserDelBtn->setEnabled(true);
    m_state->grants.clear();
    for (int i = 0; i < UserList_View->topLevelItemCount(); ++i) {
        UserList_View->topLevelItem(i)->setText(1, QStringLiteral("-"));
        UserList_View->topLevelItem(i)->setText(2, QStringLiteral("-"));
    }
    ReadRdBtn->setChecked(false);
    SetRdBtn->setChecked(false);
    // Another user's rights are an administrator's business alone.
    if (!administrator())
        return;
    // The per-object reset below happens only when the request was queued.
    if (send(makeUserGrantTable(*m_frm.host.transport, name)) != AwaitResult::Queued)
        return;
    if (perObject()) {
        {
            const QSignalBlocker block(UserPageCntrl);
            UserPageCntrl->setCurrentIndex(0);
            m_tabShown = 0;
        }
        const QSignalBlocker block(UserPageTree);
        // The tree loses its current node with signals blocked, so no lists are refilled, and all
        // edit counts are dropped.
        UserPageTree->setCurrentItem(nullptr);
        UserPageTree->clearSelection();
        clearEditCounts();
    }
}

// Asks the server for the user list; its answer arrives through userListChanged.
void UserSheetPage::RequestUserTable()
{
    if (!administrator())
        return;
    send(makeUserTable(*m_frm.host.transport));
}

// Refreshes the list only in the users view (index 0).
void UserSheetPage::ViewType_LblDblClick()
{
    if (Type_CmbBox->currentIndex() == 0)
        RequestUserTable();
}

// Enters the create mode. A visible UserCreateEdit is the flag applyUserPage checks first, and a
// second click while it shows does nothing. The dialog is marked changed so Apply can send the new
// user.
void UserSheetPage::UserCreateBtnClick()
{
    if (UserCreateEdit->isVisible() || !administrator())
        return;
    UserCreateBtn->setEnabled(false);
    UserDelBtn->setEnabled(false);
    AdminRdBtn->setChecked(false);
    AdminRdBtn->show();
    AdminRdBtn->setEnabled(true);
    UserCreateEdit->clear();
    UserCreateEdit->show();
    UserCreateEdit->setFocus();
    ViewType_Lbl->setText(msgText(MsgId::sUsers));
    UserGrant_ChckBox->setChecked(false);
    for (QCheckBox *b : {ReadRdBtn, SetRdBtn}) {
        b->setChecked(false);
        b->setEnabled(false);
    }
    Type_CmbBox->setEnabled(false);
    ViewType_CmbBox->hide();
    for (QLineEdit *e : {PswrdFirstEdit, PswrdSecndEdit}) {
        e->setEnabled(true);
        e->clear();
    }
    m_frm.ChangeFlags = 1;
    m_frm.ApplyBtn->setEnabled(true);
    m_frm.CancelBtn->setEnabled(true);
    QStringList lines;
    for (MsgId id : {MsgId::sCfgUsrCreate_1, MsgId::sCfgUsrCreate_2, MsgId::sCfgUsrCreate_3, MsgId::sCfgUsrCreate_4,
                     MsgId::sCfgUsrCreate_5, MsgId::sCfgUsrCreate_6, MsgId::sCfgUsrCreate_7})
        lines << msgText(id);
    // The seven message lines are joined with '\r' into one box.
    box(lines.join(QLatin1Char('\r')), MsgIcon::Information);
}

// Asks for confirmation, with No as the default. It then looks up the user's id in the rights
// database for OnControlAnswer and sends the server's delete even when the lookup fails.
void UserSheetPage::UserDelBtnClick()
{
    const QString name = chosenUser();
    if (name.isEmpty() || Type_CmbBox->currentIndex() != 0 || !administrator())
        return;
    MsgRequest q;
    q.text = msgText(MsgId::sCfgCnl_Run) + QLatin1Char('\r') + msgText(MsgId::sCfgUsrDelete) + QLatin1Char('\'') +
             name + QStringLiteral("' ?");
    q.caption = msgText(MsgId::sAtten);
    q.buttons = MB_YESNO;
    q.icon = MsgIcon::Question;
    q.topMost = true;
    q.defaultButton = IDNO;
    if (MessageBoxSeam::show(q) != IDYES)
        return;
    // -1 until the lookup finds an id; a failed or thrown lookup leaves it there.
    DeletedUserId = -1;
    try {
        if (auto s = openSession("UserDelBtnClick")) {
            QString error;
            if (const std::optional<int32_t> id = lookupUserId(s->db(), name, &error))
                DeletedUserId = *id;
            else if (!error.isEmpty())
                logError(QStringLiteral("Error TConfigFrm::UserDelBtnClick ") + error);
        }
    } catch (...) {
    }
    send(makeDelUser(*m_frm.host.transport, name));
}

// Ticking locks both combos and enables the password edits. Unticking clears them.
void UserSheetPage::PswrdChckBoxClick()
{
    const bool on = PswrdChckBox->isChecked();
    Type_CmbBox->setEnabled(!on);
    ViewType_CmbBox->setEnabled(!on);
    PswrdFirstEdit->setEnabled(on);
    PswrdSecndEdit->setEnabled(on);
    if (on) {
        PswrdFirstEdit->setFocus();
        return;
    }
    ViewType_CmbBox->setFocus();
    PswrdFirstEdit->clear();
    PswrdSecndEdit->clear();
}

// Marks the dialog changed at the first edit only, and only while the password box is ticked.
void UserSheetPage::PswrdFirstEditChange()
{
    if (PswrdChckBox->isChecked() && m_frm.ChangeFlags == 0) {
        m_frm.ChangeFlags = 1;
        m_frm.ApplyBtn->setEnabled(true);
        m_frm.CancelBtn->setEnabled(true);
    }
}

// Ticking needs a chosen user and, in the per-station mode, a current station row; otherwise it
// refuses and unticks. Unticking frees the combos and disables the rights boxes.
void UserSheetPage::UserGrant_ChckBoxClick()
{
    if (UserGrant_ChckBox->isChecked()) {
        if (chosenUser().isEmpty()) {
            box(userRefusalText(UserRefusal::NoUser), MsgIcon::Warning);
            UserGrant_ChckBox->setChecked(false);
            ViewType_CmbBox->setFocus();
            return;
        }
        if (!perObject() && !UserList_View->currentItem()) {
            box(userRefusalText(UserRefusal::NoStation), MsgIcon::Warning);
            UserGrant_ChckBox->setChecked(false);
            UserList_View->setFocus();
            return;
        }
        Type_CmbBox->setEnabled(false);
        ViewType_CmbBox->setEnabled(false);
        ReadRdBtn->setEnabled(true);
        SetRdBtn->setEnabled(true);
        m_frm.ApplyBtn->setEnabled(true);
        m_frm.CancelBtn->setEnabled(true);
        return;
    }
    Type_CmbBox->setEnabled(true);
    ViewType_CmbBox->setEnabled(true);
    ReadRdBtn->setEnabled(false);
    SetRdBtn->setEnabled(false);
    // Unticking in the per-object mode forgets the edit counts but keeps the marks.
    if (perObject())
        clearEditCounts();
}

// The boxes are read back from the row's text, where sYes means the right is held.
void UserSheetPage::UserList_ViewChange(QTreeWidgetItem *item)
{
    if (!item || Type_CmbBox->currentIndex() != 0 || chosenUser().isEmpty())
        return;
    ReadRdBtn->setChecked(item->text(1) == msgText(MsgId::sYes));
    SetRdBtn->setChecked(item->text(2) == msgText(MsgId::sYes));
}

// Per station, the first grant in the list counts. In the per-object mode every node starts as
// read, then each top-level node is set from its station's grant, and the database denials follow.
// For example, a grant with write gives kMarkWrite, read alone kMarkRead, and no grant kMarkNone.
void UserSheetPage::ShowUserGrants()
{
    try {
        const GrantList &grants = m_state->grants;
        const auto first = [&](int32_t station) -> const UserGrant * {
            for (const UserGrant &g : grants)
                if (g.station == station)
                    return &g;
            return nullptr;
        };
        if (!perObject()) {
            for (int i = 0; i < UserList_View->topLevelItemCount(); ++i) {
                QTreeWidgetItem *row = UserList_View->topLevelItem(i);
                if (!row->data(0, kStationRole).isValid())
                    continue;
                const UserGrant *g = first(row->data(0, kStationRole).toInt());
                if (!g)
                    continue;
                row->setText(1, g->read ? msgText(MsgId::sYes) : QStringLiteral("-"));
                row->setText(2, g->write ? msgText(MsgId::sYes) : QStringLiteral("-"));
                // Only the current row, selected or not, moves the boxes.
                if (row == UserList_View->currentItem()) {
                    ReadRdBtn->setChecked(g->read != 0);
                    SetRdBtn->setChecked(g->write != 0);
                }
            }
            return;
        }
        // Deeper nodes start allowed, so only the database denials below turn them to kMarkNone.
        for (QTreeWidgetItemIterator it(UserPageTree); *it; ++it)
            setMark(*it, kMarkRead);
        for (int i = 0; i < UserPageTree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *node = UserPageTree->topLevelItem(i);
            // A top-level node that is no station (type other than 0) keeps kMarkNone.
            setMark(node, kMarkNone);
            const EquipObjectPtr st = objectOf(node);
            if (!st || st->TypeEQ != 0)
                continue;
            if (const UserGrant *g = first(st->Number))
                setMark(node, g->write ? kMarkWrite : g->read ? kMarkRead : kMarkNone);
        }
        LoadEquipmentGrants();
    } catch (...) {
    }
}

// Each denial row marks the first tree node whose type, station and number match; break stops
// after that first node.
void UserSheetPage::LoadEquipmentGrants()
{
    const QString name = chosenUser();
    if (name.isEmpty() || !administrator())
        return;
    auto s = openSession("LoadEquipmentGrants");
    if (!s)
        return;
    std::vector<EquipmentDenial> rows;
    loadEquipmentDenials(s->db(), name, rows);
    for (const EquipmentDenial &d : rows)
        for (QTreeWidgetItemIterator it(UserPageTree); *it; ++it) {
            const EquipObjectPtr o = objectOf(*it);
            if (o && o->TypeEQ == d.type && o->Station == d.station && o->Number == d.number) {
                setMark(*it, kMarkNone);
                break;
            }
        }
}

// Matches denied parameters by the key in column 1; only the first matching row is marked.
void UserSheetPage::LoadParameterGrants(int32_t type)
{
    const QString name = chosenUser();
    if (name.isEmpty() || !administrator())
        return;
    auto s = openSession("LoadParameterGrants");
    if (!s)
        return;
    QStringList rows;
    loadParameterDenials(s->db(), name, type, rows);
    for (const QString &param : rows)
        for (int i = 0; i < UserPageParams->topLevelItemCount(); ++i)
            if (UserPageParams->topLevelItem(i)->text(1) == param) {
                setMark(UserPageParams->topLevelItem(i), kMarkNone);
                break;
            }
}

// Matches denied alarms by event number through m_alarms; only the first matching row is marked.
void UserSheetPage::LoadAlarmGrants(int32_t type)
{
    const QString name = chosenUser();
    if (name.isEmpty() || !administrator())
        return;
    auto s = openSession("LoadAlarmGrants");
    if (!s)
        return;
    std::vector<int32_t> rows;
    loadAlarmDenials(s->db(), name, type, rows);
    for (int32_t alarm : rows)
        for (int i = 0; i < UserPageAlarms->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = UserPageAlarms->topLevelItem(i);
            const int at = item->data(0, kUserDataRole).toInt();
            if (at >= 0 && at < int(m_alarms.size()) && m_alarms[std::size_t(at)].event == alarm) {
                setMark(item, kMarkNone);
                break;
            }
        }
}

void UserSheetPage::setBoxes(bool read, bool write)
{
    ReadRdBtn->setChecked(read);
    SetRdBtn->setChecked(write);
}

// kMarkNone clears both boxes. Any other mark on a deeper node ticks both. On a top-level node
// kMarkWrite ticks both and kMarkRead ticks view only. Other marks, unshown or -1, leave the boxes
// as they are.
void UserSheetPage::boxesFromNode(QTreeWidgetItem *node)
{
    const int mark = markOf(node);
    if (mark == kMarkNone)
        setBoxes(false, false);
    else if (level(node) > 0)
        setBoxes(true, true);
    else if (mark == kMarkWrite)
        setBoxes(true, true);
    else if (mark == kMarkRead)
        setBoxes(true, false);
}

// Refills both lists for the chosen object's type: rows start with kMarkAccess and the database
// denials are then applied. m_guard keeps the box changes from counting as edits, and the
// swallowed exceptions still let it be reset.
void UserSheetPage::UserPageTreeChange(QTreeWidgetItem *node)
{
    const EquipObjectPtr o = objectOf(node);
    if (!o)
        return;
    const ObjectTypePtr type = m_frm.host.model ? m_frm.host.model->FindType(o->TypeEQ) : nullptr;
    if (!type)
        return;
    m_guard = true;
    try {
        m_paramsType = type->TypeNum;
        {
            const QSignalBlocker block(UserPageParams);
            UserPageParams->clear();
        }
        m_params.clear();
        if (type->Params) {
            for (const ParameterPtr &p : *type->Params) {
                if (!p)
                    continue;
                auto *item =
                    new QTreeWidgetItem(QStringList{withoutLeading(p->displayName, QStringLiteral("+-")), p->key});
                item->setData(0, kUserDataRole, int(m_params.size()));
                m_params.push_back(p);
                setMark(item, kMarkAccess);
                UserPageParams->addTopLevelItem(item);
            }
            // Denials load only when the type has parameters.
            LoadParameterGrants(type->TypeNum);
        }
        m_alarmsType = type->TypeNum;
        {
            const QSignalBlocker block(UserPageAlarms);
            UserPageAlarms->clear();
        }
        m_alarms.clear();
        if (type->Alarms) {
            for (const TypeAlarm &a : *type->Alarms) {
                auto *item = new QTreeWidgetItem(QStringList{withoutLeading(a.name, QStringLiteral("#")),
                                                             QString::number(a.event), severityWord(a.severity)});
                item->setData(0, kUserDataRole, int(m_alarms.size()));
                m_alarms.push_back(a);
                setMark(item, kMarkAccess);
                UserPageAlarms->addTopLevelItem(item);
            }
            // Denials load only when the type has alarms.
            LoadAlarmGrants(type->TypeNum);
        }
        boxesFromNode(node);
    } catch (...) {
    }
    m_guard = false;
}

// Sets the boxes for the newly shown tab under m_guard. On a list tab both boxes follow the
// current item only when it is selected and not denied.
void UserSheetPage::UserPageCntrlChange()
{
    if (!perObject())
        return;
    m_guard = true;
    const int tab = UserPageCntrl->currentIndex();
    if (tab == 1 || tab == 2) {
        QTreeWidget *list = tab == 1 ? UserPageParams : UserPageAlarms;
        QTreeWidgetItem *item = list->currentItem();
        const bool access = item && item->isSelected() && markOf(item) != kMarkNone;
        setBoxes(access, access);
    } else if (tab == 0) {
        QTreeWidgetItem *node = UserPageTree->currentItem();
        if (!node)
            setBoxes(false, false);
        else
            boxesFromNode(node);
    }
    m_guard = false;
}

// Parameters and alarms carry one right each, so both boxes show the same access.
void UserSheetPage::UserPageAlarmsChange(QTreeWidgetItem *item)
{
    if (!item)
        return;
    m_guard = true;
    const bool access = markOf(item) != kMarkNone;
    setBoxes(access, access);
    m_guard = false;
}

// Only counts as an edit in the per-object mode with the rights box ticked and outside m_guard. On
// tab 0 a deeper node takes kMarkRead if any box is ticked. A top node takes kMarkWrite when Set
// is ticked, else kMarkRead when Read is, else kMarkNone.
void UserSheetPage::ReadRdBtnClick(QCheckBox *sender)
{
    if (!perObject() || !UserGrant_ChckBox->isChecked() || m_guard)
        return;
    const int tab = UserPageCntrl->currentIndex();
    if (tab == 0) {
        QTreeWidgetItem *node = UserPageTree->currentItem();
        if (!node)
            return;
        if (level(node) > 0)
            setMark(node, ReadRdBtn->isChecked() || SetRdBtn->isChecked() ? kMarkRead : kMarkNone);
        else
            setMark(node, SetRdBtn->isChecked() ? kMarkWrite : ReadRdBtn->isChecked() ? kMarkRead : kMarkNone);
    } else if (tab == 1 || tab == 2) {
        QTreeWidget *list = tab == 1 ? UserPageParams : UserPageAlarms;
        QTreeWidgetItem *item = list->currentItem();
        if (!item)
            return;
        // On the list tabs the clicked box alone decides the item's access.
        const bool on = sender->isChecked();
        setMark(item, on ? kMarkAccess : kMarkNone);
        // One right per item: both boxes say the same.
        m_guard = true;
        (sender == ReadRdBtn ? SetRdBtn : ReadRdBtn)->setChecked(on);
        m_guard = false;
    } else {
        return;
    }
    // Counted on the current tab, so the tab switch is held until Apply or Cancel.
    ++editCount(tab);
    m_frm.ChangeFlags = 1;
    m_frm.ApplyBtn->setEnabled(true);
    m_frm.CancelBtn->setEnabled(true);
}

// Collects the tree's rights. Every station with a mark other than kMarkNone becomes a station
// row, with write only for kMarkWrite. Every deeper node of an equipment type above 0 with
// kMarkNone becomes a denial. Top-level objects that are not stations are not saved.
RightsDbResult UserSheetPage::SaveStationGrants()
{
    std::vector<StationRight> stations;
    std::vector<EquipmentDenial> denied;
    for (QTreeWidgetItemIterator it(UserPageTree); *it; ++it) {
        const EquipObjectPtr o = objectOf(*it);
        if (!o)
            continue;
        const int mark = markOf(*it);
        if (o->TypeEQ == 0 && mark != kMarkNone)
            stations.push_back({o->Number, mark == kMarkWrite});
        else if (level(*it) > 0 && o->TypeEQ > 0 && mark == kMarkNone)
            denied.push_back({o->Station, o->TypeEQ, o->Number});
    }
    auto s = openSession("SaveStationGrants");
    if (!s)
        return {RightsDbResult::Failed, QStringLiteral("no database connection")};
    // Saved under the chosen user's name; the result's status decides what saveRights does next.
    return saveStationGrants(s->db(), chosenUser(), stations, denied);
}

// Denies by parameter key every listed row marked kMarkNone.
RightsDbResult UserSheetPage::SaveParameterGrants()
{
    QStringList denied;
    for (int i = 0; i < UserPageParams->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = UserPageParams->topLevelItem(i);
        if (item->data(0, kUserDataRole).toInt() >= 0 && markOf(item) == kMarkNone)
            denied << item->text(1);
    }
    auto s = openSession("SaveParameterGrants");
    if (!s)
        return {RightsDbResult::Failed, QStringLiteral("no database connection")};
    return saveParameterGrants(s->db(), chosenUser(), m_paramsType, denied);
}

// Each denial carries the alarm's own type number as well as its event.
RightsDbResult UserSheetPage::SaveAlarmGrants()
{
    std::vector<AlarmDenial> denied;
    for (int i = 0; i < UserPageAlarms->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = UserPageAlarms->topLevelItem(i);
        const int at = item->data(0, kUserDataRole).toInt();
        if (at >= 0 && at < int(m_alarms.size()) && markOf(item) == kMarkNone)
            denied.push_back({m_alarms[std::size_t(at)].typeNum, m_alarms[std::size_t(at)].event});
    }
    auto s = openSession("SaveAlarmGrants");
    if (!s)
        return {RightsDbResult::Failed, QStringLiteral("no database connection")};
    return saveAlarmGrants(s->db(), chosenUser(), m_alarmsType, denied);
}

// Saves only the current object-mode tab. Its count is zeroed before the save and put back to at
// least 1 on failure, so the tab stays held. For example, a failure with a count of 0 leaves 1.
void UserSheetPage::saveRights()
{
    const QString name = chosenUser();
    if (name.isEmpty())
        return;
    const int tab = UserPageCntrl->currentIndex();
    if (tab < 0 || tab > 2)
        return;
    const int before = editCount(tab);
    editCount(tab) = 0;
    const RightsDbResult r = tab == 0 ? SaveStationGrants() : tab == 1 ? SaveParameterGrants() : SaveAlarmGrants();
    if (r.status == RightsDbResult::NoUser) {
        editCount(tab) = std::max(before, 1);
        box(QStringLiteral("Пользователь '") + name +
                QStringLiteral("' не найден в базе данных.\rПрава доступа не сохранены."),
            MsgIcon::Warning);
        return;
    }
    if (r.status == RightsDbResult::Failed) {
        // Nothing of the save stays: the user's rows are as they were.
        editCount(tab) = std::max(before, 1);
        logError(QStringLiteral("TMainFrm::AppException: ") + r.error);
        box(QStringLiteral("Права доступа не сохранены:\r") + r.error, MsgIcon::Warning);
        return;
    }
    // On success every tab's count is cleared and Apply and Cancel are disabled.
    clearEditCounts();
    m_frm.ApplyBtn->setEnabled(false);
    m_frm.CancelBtn->setEnabled(false);
}

// Only NoUser and NoStation get a warning icon. Focus goes to the control that the refusal points
// to.
void UserSheetPage::refuse(UserRefusal refusal)
{
    box(userRefusalText(refusal),
        refusal == UserRefusal::NoUser || refusal == UserRefusal::NoStation ? MsgIcon::Warning : MsgIcon::Information);
    switch (refusal) {
    case UserRefusal::PasswordsDiffer:
        PswrdFirstEdit->clear();
        PswrdSecndEdit->clear();
        PswrdFirstEdit->setFocus();
        break;
    case UserRefusal::NameShort:
    case UserRefusal::NameLong:
    case UserRefusal::NameNotCp1251:
        UserCreateEdit->setFocus();
        break;
    case UserRefusal::NoUser:
        ViewType_CmbBox->setFocus();
        break;
    case UserRefusal::NoStation:
        UserList_View->setFocus();
        break;
    default:
        PswrdFirstEdit->setFocus();
        break;
    }
}

// The registry is not used here. Non-administrators change nothing, and exceptions are logged.
void UserSheetPage::apply(RegistryIniFile *)
{
    if (!administrator())
        return;
    try {
        applyUserPage();
    } catch (...) {
        logError(QStringLiteral("Error TConfigFrm::ApplyBtnClick ") + usersErrorText(std::current_exception()));
    }
}

// Handles one action per apply, in this order: a new user, a password change, then rights. A
// failed check shows its refusal and sends nothing.
void UserSheetPage::applyUserPage()
{
    TransportState &ts = *m_frm.host.transport;
    if (UserCreateEdit->isVisible()) {
        const QString name = UserCreateEdit->text();
        const UserRefusal r = checkNewUser(name, PswrdFirstEdit->text(), PswrdSecndEdit->text());
        if (r != UserRefusal::None) {
            // The pending request is kept only when the passwords differ.
            if (r != UserRefusal::PasswordsDiffer)
                m_state->clearPending();
            refuse(r);
            return;
        }
        send(makeAddUser(ts, name, PswrdFirstEdit->text(), AdminRdBtn->isChecked()));
        return;
    }
    if (PswrdChckBox->isChecked()) {
        const QString name = chosenUser();
        UserRefusal r = checkNewPassword(PswrdFirstEdit->text(), PswrdSecndEdit->text());
        if (r == UserRefusal::None && name.isEmpty())
            r = UserRefusal::NoUser;
        if (r != UserRefusal::None) {
            if (r != UserRefusal::PasswordsDiffer)
                m_state->clearPending();
            refuse(r);
            return;
        }
        send(makeChangePassword(ts, name, PswrdFirstEdit->text()));
        return;
    }
    if (!UserGrant_ChckBox->isChecked())
        return;
    if (perObject()) {
        saveRights();
        return;
    }
    // The per-station mode drops any pending request before checking the user and station.
    m_state->clearPending();
    if (Type_CmbBox->currentIndex() != 0)
        return;
    const QString name = chosenUser();
    QTreeWidgetItem *row = UserList_View->currentItem();
    if (name.isEmpty()) {
        refuse(UserRefusal::NoUser);
        return;
    }
    // The station row must be current, selected and carry a station number.
    if (!row || !row->isSelected() || !row->data(0, kStationRole).isValid()) {
        refuse(UserRefusal::NoStation);
        return;
    }
    send(makeSetUserGrant(ts, name, row->data(0, kStationRole).toInt(), ReadRdBtn->isChecked(), SetRdBtn->isChecked()));
}

// Leaves the create mode and returns to choosing a user with no user chosen; Cancel is disabled.
void UserSheetPage::toBrowsing()
{
    UserCreateEdit->hide();
    UserCreateEdit->clear();
    AdminRdBtn->setChecked(false);
    AdminRdBtn->hide();
    ViewType_CmbBox->show();
    ViewType_CmbBox->setEnabled(true);
    ViewType_CmbBox->setCurrentIndex(-1);
    ViewType_CmbBox->setFocus();
    PswrdChckBox->setChecked(false);
    for (QLineEdit *e : {PswrdFirstEdit, PswrdSecndEdit}) {
        e->setEnabled(false);
        e->clear();
    }
    Type_CmbBox->setEnabled(true);
    UserCreateBtn->setEnabled(true);
    m_frm.CancelBtn->setEnabled(false);
}

// In the per-object mode, unapplied edits on the current tab are undone first. A list tab is reset
// to kMarkAccess and its denials are reloaded; tab 0 is requested again through
// ViewType_CmbBoxChange. All controls then return to browsing.
void UserSheetPage::cancel()
{
    try {
        if (UserGrant_ChckBox->isChecked() && !chosenUser().isEmpty() && perObject()) {
            const int tab = UserPageCntrl->currentIndex();
            if (tab >= 0 && tab < 3 && editCount(tab) > 0) {
                editCount(tab) = 0;
                m_guard = true;
                setBoxes(false, false);
                QTreeWidget *list = tab == 2 ? UserPageAlarms : UserPageParams;
                list->clearSelection();
                m_guard = false;
                if (tab == 1) {
                    for (int i = 0; i < UserPageParams->topLevelItemCount(); ++i)
                        setMark(UserPageParams->topLevelItem(i), kMarkAccess);
                    LoadParameterGrants(m_paramsType);
                } else if (tab == 2) {
                    for (int i = 0; i < UserPageAlarms->topLevelItemCount(); ++i)
                        setMark(UserPageAlarms->topLevelItem(i), kMarkAccess);
                    LoadAlarmGrants(m_alarmsType);
                } else {
                    ViewType_CmbBoxChange();
                }
            }
        }
    } catch (...) {
        // Reset here as well, since the block above can throw with the guard set.
        m_guard = false;
    }
    const bool users = Type_CmbBox->currentIndex() == 0;
    ViewType_Lbl->setText(users ? msgText(MsgId::sUsers) : msgText(MsgId::sStation));
    AdminRdBtn->setChecked(false);
    AdminRdBtn->hide();
    UserCreateEdit->hide();
    UserCreateEdit->clear();
    Type_CmbBox->setEnabled(true);
    ViewType_CmbBox->setEnabled(true);
    ViewType_CmbBox->show();
    PswrdChckBox->setChecked(false);
    for (QLineEdit *e : {PswrdFirstEdit, PswrdSecndEdit}) {
        e->setEnabled(false);
        e->clear();
    }
    UserGrant_ChckBox->setChecked(false);
    for (QCheckBox *b : {ReadRdBtn, SetRdBtn}) {
        b->setChecked(false);
        b->setEnabled(false);
    }
    clearEditCounts();
    // The create and delete buttons show only in the users view; delete is enabled only with a
    // user chosen.
    UserCreateBtn->setVisible(users);
    UserCreateBtn->setEnabled(true);
    UserDelBtn->setVisible(users);
    UserDelBtn->setEnabled(!chosenUser().isEmpty());
}

// Runs for each wParam-0 answer. With an id from UserDelBtnClick, it deletes that user's rows in
// the rights database; without one (-1) or without a session, nothing happens.
void UserSheetPage::OnControlAnswer()
{
    if (DeletedUserId == -1 || !administrator())
        return;
    try {
        auto s = openSession("OnControlAnswer");
        if (!s)
            return;
        // Each table by itself: one failing delete does not keep the others.
        deleteUserRows(s->db(), DeletedUserId);
    } catch (...) {
    }
}

// The label's double click.
class UserLabelFilter : public QObject
{
public:
    // Parented to the label, so the filter is destroyed with it.
    UserLabelFilter(UserSheetPage &page, QObject *parent) : QObject(parent), m_page(page) {}
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // The event first: the page is not touched while it is being destroyed.
        if (e->type() == QEvent::MouseButtonDblClick && watched == m_page.ViewType_Lbl)
            m_page.ViewType_LblDblClick();
        return QObject::eventFilter(watched, e);
    }

private:
    UserSheetPage &m_page;
};

} // namespace

// Builds the sheet and installs the label's double-click filter, then moves the page into the
// dialog. The returned state object is the one the dispatcher's answers go through.
UsersPage *addUsersPage(TConfigFrm &frm, UsersPageHost host)
{
    auto page = std::make_unique<UserSheetPage>(frm, std::move(host));
    UserSheetPage *p = page.get();
    p->ViewType_Lbl->installEventFilter(new UserLabelFilter(*p, p->ViewType_Lbl));
    UsersPage *state = p->state();
    // The dialog takes ownership here; p stays valid only as long as the dialog keeps the page.
    frm.setAdminPage(PAGE_USER, std::move(page));
    return state;
}

} // namespace duve
