#pragma once
// The user and rights answers: adding, deleting and re-passwording users, setting one right, the
// rights table (13) and the user list (14). They keep UserList and the operator's GrantList, turn
// the operator's rights into each station's access level, grey or hide the stations the operator
// may not watch, and feed the settings dialog's users page.
//
// Hiding stations here is presentation only: the server decides what a user may watch and control.

#include "main/dispatch.h"
#include "model/nettree.h"
#include "model/rights.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

namespace duve {

class NetworkModel;

constexpr int32_t ADD_USER = 9;
constexpr int32_t CHANGE_PASSWORD = 10;
constexpr int32_t DEL_USER = 11;
constexpr int32_t SET_USER_GRANT = 12;
constexpr int32_t USER_TABLE = 14;

// The users page's data. The settings dialog owns one, keeps its last administration request in
// `pending` and shows what the signals tell.
class UsersPage : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Control pending;          // the last administration request sent; zeros when none waits
    GrantList grants;         // the rights of the user being edited
    bool viewsByUsers = true; // Type_CmbBox item 0, "Пользователям"

    bool waitsFor(int32_t code) const { return pending.code() == code; }
    void clearPending() { pending = Control{}; }

signals:
    void userAdded(const QString &name);   // a ViewType_CmbBox item
    void addFinished();                    // the page back to browsing users
    void addFailed();                      // CancelBtn enabled again
    void passwordChanged();                // ApplyBtn enabled, CancelBtn disabled
    void userDeleted(const QString &name); // the entry leaves the box; the dialog removes its rights
    void deleteFailed();
    void grantSet(int32_t station, bool read, bool write); // the row of the station ("Да" / "-")
    void grantsReceived();                                 // TConfigFrm::ShowUserGrants
    void userListChanged();                                // Type_CmbBoxChange and ViewType_CmbBoxChange
};

// What the rights answer does to stations on the map (the map window installs it).
struct StationMarks
{
    // Marker picture (alarm level), frame colour index and label colour index (status colours).
    std::function<void(EquipObject &station, int picture, int frameColour, int labelColour)> colour;
    // The station's label, marker, picture and frame are hidden.
    std::function<void(EquipObject &station)> hide;
};

class UserReplies
{
public:
    UserReplies(ReplyDispatcher &dispatcher, NetworkModel &model, QStringList &userList, QPointer<QObject> mainWindow);
    ~UserReplies();

    // Fills the routes of codes 9 to 14.
    void install();

    duve::GrantList GrantList;
    QPointer<UsersPage> page;         // the settings dialog's users page, when the dialog exists
    NetworkTreeModel *tree = nullptr; // the network tree, when the tree window exists
    StationMarks marks;
    std::function<void()> fillUserListMenu; // TSttnBuilderFrm::FillUserListMenu, when the mimic window exists
    // Every station has the access level of the operator's last rights table.
    std::function<void()> rightsApplied;

    QStringList &UserList() { return m_userList; }

    // Applies the operator's rights to the station objects (code 13 for the operator): as much as
    // the dispatcher's tick allows at once, the rest on the following ticks.
    void applyGrants(const QString &user);

private:
    struct GrantPass;
    bool grantSlice(GrantPass &pass, int &budget);
    void addUser(Reply &reply);
    void changePassword(Reply &reply);
    void delUser(Reply &reply);
    void setUserGrant(Reply &reply);
    void grantTable(Reply &reply);
    void userTable(Reply &reply);
    void postError(int32_t result);
    void post(int msg, qintptr wParam, qintptr lParam, const QPointer<QObject> &target);

    ReplyDispatcher &m_dispatcher;
    NetworkModel &m_model;
    QStringList &m_userList;
    QPointer<QObject> m_mainWindow;
    std::shared_ptr<GrantPass> m_grantPass; // the pass under way, superseded by a newer one
};

} // namespace duve
