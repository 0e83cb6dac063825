#pragma once
// The users page of the settings dialog: the server's users, their passwords and rights per
// station, and, with the per-object rights on, their rights per object in the database.

#include "main/users.h"

#include <QStringList>
#include <QVariant>
#include <functional>

namespace duve {

class NetworkTreeModel;
class TConfigFrm;
class TMyData;

struct UsersPageHost
{
    QStringList *userList = nullptr; // UserList
    TMyData *data = nullptr;         // database sessions with the login's credentials
    // The login window's data source set-up, run before each database session.
    std::function<void()> setupDataSource;
    // The network tree, copied into the page's object tree; null while the tree window is missing.
    std::function<const NetworkTreeModel *()> networkTree;
    // The pictures of the data module's lists, by index.
    std::function<QVariant(int image)> showToolsImage;
};

// Builds the page into its sheet; returns the page's data object for UserReplies::page.
UsersPage *addUsersPage(TConfigFrm &frm, UsersPageHost host);

} // namespace duve
