/*
 * Handles the server's answers to user management: adding and deleting users, changing passwords,
 * setting a right and fetching the user and rights tables. install gives each answer code a route
 * in the dispatcher. Each handler checks the head's result and posts failures to the main window.
 * Otherwise it matches the answer to the request it answers and then updates the shared user list
 * or a rights list and signals the user dialog. The operator's own rights table is applied to the
 * network tree in slices of deferred dispatcher work, each limited by a budget, so a long list of
 * stations does not block the window.
 */
#include "main/users.h"

#include "model/objtypes.h"
#include "platform/cp1251.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/state.h"

#include <algorithm>

namespace duve {

namespace {

constexpr int kCountOffset = 12;
constexpr int kRowsOffset = 16;

// The number of records of `width` bytes that lie wholly inside the message, at most `count`.
int32_t rowsInside(const Reply &reply, int width)
{
    if (reply.size < kRowsOffset)
        return 0;
    const int32_t count = reply.i32(kCountOffset);
    const int32_t fit = (reply.size - kRowsOffset) / width;
    return std::max(0, std::min(count, fit));
}

} // namespace

// One application of rights that is spread over several dispatcher calls. next indexes stations;
// levels maps a station number to its access level; base is the station type's image index;
// cancelled stops any slice still queued.
struct UserReplies::GrantPass
{
    std::vector<EquipObjectPtr> stations;
    std::size_t next = 0;
    std::unordered_map<int32_t, int32_t> levels;
    QString user;
    bool administrator = false;
    int32_t base = 0;
    bool cancelled = false;
};

UserReplies::UserReplies(ReplyDispatcher &dispatcher, NetworkModel &model, QStringList &userList,
                         QPointer<QObject> mainWindow)
    : m_dispatcher(dispatcher), m_model(model), m_userList(userList), m_mainWindow(std::move(mainWindow))
{}

UserReplies::~UserReplies()
{
    // Work left with the dispatcher must not reach a handler that is gone.
    if (m_grantPass)
        m_grantPass->cancelled = true;
}

void UserReplies::install()
{
    using Route = ReplyDispatcher::Route;
    // Error answers carry the head only, so every route takes a bare head.
    m_dispatcher.setRoute(
        ADD_USER, Route{[this](Reply &r) { addUser(r); }, NetMessageHeader::kSize, false, QStringLiteral("ADD_USER")});
    m_dispatcher.setRoute(CHANGE_PASSWORD, Route{[this](Reply &r) { changePassword(r); }, NetMessageHeader::kSize,
                                                 false, QStringLiteral("CHANGE_PASSWORD")});
    m_dispatcher.setRoute(
        DEL_USER, Route{[this](Reply &r) { delUser(r); }, NetMessageHeader::kSize, false, QStringLiteral("DEL_USER")});
    m_dispatcher.setRoute(SET_USER_GRANT, Route{[this](Reply &r) { setUserGrant(r); }, NetMessageHeader::kSize, false,
                                                QStringLiteral("SET_USER_GRANT")});
    m_dispatcher.setRoute(USER_GRANT_TABLE, Route{[this](Reply &r) { grantTable(r); }, NetMessageHeader::kSize, true,
                                                  QStringLiteral("USER_GRANT_TABLE")});
    m_dispatcher.setRoute(USER_TABLE, Route{[this](Reply &r) { userTable(r); }, NetMessageHeader::kSize, true,
                                            QStringLiteral("USER_TABLE")});
}

// A failed post is logged unless the program is closing. The last error is then reset so that a
// later check does not see this one.
void UserReplies::post(int msg, qintptr wParam, qintptr lParam, const QPointer<QObject> &target)
{
    if (PostMessage(target, msg, wParam, lParam))
        return;
    if (!m_dispatcher.state().flClosing)
        m_dispatcher.log().line(LOG_ERROR, QStringLiteral("TMainFrm::ReadTimerTimer >> PostMessage ") +
                                               windowMessageName(msg) + QStringLiteral(", LastError: ") +
                                               QString::number(GetLastError()));
    SetLastError(0);
}

void UserReplies::postError(int32_t result)
{
    // Failures reach the main window as WM_CNTRLEQ_RECEIVE with -1 and the result code.
    post(WM_CNTRLEQ_RECEIVE, -1, result, m_mainWindow);
}

void UserReplies::addUser(Reply &reply)
{
    const int32_t result = reply.head.result;
    if (result != 0) {
        if (page)
            emit page->addFailed();
        postError(result);
        return;
    }
    // The answer acts on the request it answers: a request the page sent since then (a rights
    // table, say) must not cost the new user its place in the list.
    const Control *sent = reply.pendingRecord();
    if (!page || !sent || sent->code() != ADD_USER)
        return;
    const QString name = sent->text(Control::kParams, kUserNameField);
    m_userList.append(name);
    // The page's pending request is cleared only when it is this same request by id, so a newer
    // request the page sent stays pending.
    if (page->pending.code() == ADD_USER && page->pending.id() == sent->id())
        page->clearPending();
    emit page->userAdded(name);
    emit page->addFinished();
}

void UserReplies::changePassword(Reply &reply)
{
    if (reply.head.result != 0) {
        postError(reply.head.result);
        return;
    }
    if (page)
        emit page->passwordChanged();
}

void UserReplies::delUser(Reply &reply)
{
    const int32_t result = reply.head.result;
    if (result != 0) {
        if (page)
            emit page->deleteFailed();
        postError(result);
        return;
    }
    const Control *sent = reply.pendingRecord();
    if (!page || !sent || sent->code() != DEL_USER)
        return;
    const QString name = sent->text(Control::kParams, kUserNameField);
    m_userList.removeAll(name);
    if (page->pending.code() == DEL_USER && page->pending.id() == sent->id())
        page->clearPending();
    emit page->userDeleted(name);
    // The dialog removes the user's rights from the database when it gets this.
    post(WM_CNTRLEQ_RECEIVE, 0, 0, QPointer<QObject>(page.data()));
}

void UserReplies::setUserGrant(Reply &reply)
{
    if (reply.head.result != 0) {
        postError(reply.head.result);
        return;
    }
    // This answer is matched by the head's id against the page's pending request, not by the
    // dispatcher's pending record.
    if (!page || !page->waitsFor(SET_USER_GRANT) || page->pending.id() != reply.head.id)
        return;
    const Control &sent = page->pending;
    // The station and the read and write flags are read from the sent request at bytes 28, 32 and
    // 36, not from the answer.
    const int32_t station = sent.i32At(28);
    const bool read = sent.i32At(32) != 0;
    const bool write = sent.i32At(36) != 0;
    // The clear comes after the reads because sent is a reference to page->pending itself.
    page->clearPending();
    emit page->grantSet(station, read, write);
}

void UserReplies::grantTable(Reply &reply)
{
    const int32_t result = reply.head.result;
    // Result -103 only makes the main window post WM_USER_REGISTERTN. Any other nonzero result is
    // dropped without posting an error.
    if (result == -103) {
        post(WM_USER_REGISTERTN, 0, 0, m_mainWindow);
        return;
    }
    if (result != 0)
        return;

    // The table goes where its request came from: the dialog's request by its number, the
    // operator's own by its user name. Another user's rights never reach the operator's stations.
    const Control *sent = reply.pendingRecord();
    if (!sent) {
        m_dispatcher.log().line(LOG_ANSWER, QStringLiteral("Таблица прав без запроса отброшена"));
        return;
    }
    const QString user = sent->text(Control::kParams, kUserNameField);
    const bool forDialog = page && page->waitsFor(USER_GRANT_TABLE) && page->pending.id() == sent->id();
    // The operator match ignores case and needs a non-empty name, so an empty user field never
    // matches an empty session name.
    const bool forOperator =
        !forDialog && user.compare(m_dispatcher.state().userName(), Qt::CaseInsensitive) == 0 && !user.isEmpty();
    if (!forDialog && !forOperator) {
        m_dispatcher.log().line(LOG_ANSWER, QStringLiteral("Таблица прав пользователя ") + user +
                                                QStringLiteral(" отброшена: запрос уже не ожидается"));
        return;
    }
    // GrantList is this class's list for the operator; the dialog's table goes to page->grants
    // instead.
    duve::GrantList &target = forDialog ? page->grants : GrantList;
    if (forDialog)
        page->clearPending();
    target.clear();

    const int32_t rows = rowsInside(reply, UserGrant::kSize);
    Log &log = m_dispatcher.log();
    log.line(LOG_ANSWER, QStringLiteral("Получена таблица прав пользователя [%1 строк]")
                             .arg(reply.size >= kRowsOffset ? reply.i32(kCountOffset) : 0));
    for (int32_t i = 0; i < rows; ++i) {
        const int at = kRowsOffset + i * UserGrant::kSize;
        // Each row holds three int32 values at +0, +4 and +8: the station, the read flag and the
        // write flag.
        UserGrant g{reply.i32(at), reply.i32(at + 4), reply.i32(at + 8)};
        target.push_back(g);
        log.line(LOG_ANSWER,
                 QStringLiteral(">> ЗС %1 | чтение %2 | запись %3").arg(g.station).arg(g.read).arg(g.write));
    }
    if (forDialog) {
        // An exception thrown by a connected slot is swallowed so that it does not escape into the
        // dispatcher.
        try {
            emit page->grantsReceived();
        } catch (...) {
        }
        return;
    }
    applyGrants(user);
}

void UserReplies::applyGrants(const QString &user)
{
    // An earlier pass is cancelled so that two passes never write the same stations.
    if (m_grantPass)
        m_grantPass->cancelled = true;
    m_grantPass.reset();
    if (m_model.ObjectTypeList.empty())
        return;
    const ObjectTypePtr stations = m_model.FindType(0);
    if (!stations || !stations->Objects)
        return;
    auto pass = std::make_shared<GrantPass>();
    // The stations are copied into the pass, so the pass keeps the list it started with even if
    // the type's list later changes.
    pass->stations.assign(stations->Objects->begin(), stations->Objects->end());
    pass->levels = accessLevels(GrantList);
    pass->user = user;
    pass->administrator = m_dispatcher.state().UserRole.load() != 0;
    pass->base = stations->ImageIndex;
    m_grantPass = pass;
    // A thousand stations taken from view must not hold the window: the work goes in shares.
    m_dispatcher.continueLater([this, pass](int &budget) {
        if (pass->cancelled)
            return true;
        const bool done = grantSlice(*pass, budget);
        // Only the current pass clears m_grantPass and calls rightsApplied.
        if (done && m_grantPass == pass) {
            m_grantPass.reset();
            if (rightsApplied)
                rightsApplied();
        }
        return done;
    });
}

bool UserReplies::grantSlice(GrantPass &pass, int &budget)
{
    std::vector<int> removals;
    bool done = true;
    bool any = false;
    try {
        while (pass.next < pass.stations.size()) {
            const EquipObjectPtr &st = pass.stations[pass.next];
            const auto found = pass.levels.find(st->Number);
            // A station that is missing from the table gets level 0.
            const int32_t level = found == pass.levels.end() ? 0 : found->second;
            const bool read = canRead(level);
            // Control needs level 10 or more; viewing is decided by canRead.
            const bool write = level >= 10;
            const int node = tree ? tree->nodeOf(st.get()) : -1;
            // A station costs one unit, and one per node it collapses and takes away.
            const int cost = 1 + (!read && node >= 0 ? tree->subtreeSize(node) : 0);
            // The first station of a slice always runs, even over budget, so each call makes
            // progress. With a budget of 10, a first station costing 41 still runs and leaves the
            // budget at 0.
            if (any && cost > budget) {
                done = false;
                break;
            }
            budget = std::max(0, budget - cost);
            any = true;
            ++pass.next;

            st->Access = level;
            m_dispatcher.log().line(LOG_ANSWER, QStringLiteral("Пользователь ") + pass.user +
                                                    QStringLiteral(" ЗС #%1 ").arg(st->Number) + st->Name +
                                                    QStringLiteral(" права: ") +
                                                    (read ? QStringLiteral("ПРОСМОТР ") : QString()) +
                                                    (write ? QStringLiteral("УПРАВЛЕНИЕ") : QString()));
            const int32_t alarm = st->AlarmLevel;
            if (read) {
                if (node >= 0)
                    tree->setImage(node, pass.base + alarm);
                if (marks.colour)
                    marks.colour(*st, alarm, alarm, alarm);
                continue;
            }
            if (node >= 0) {
                tree->setExpanded(node, false, true);
                // A station without read rights shows its alarm image when its alarm level is
                // above zero, and base + 5 otherwise.
                tree->setImage(node, alarm > 0 ? pass.base + alarm : pass.base + 5);
            }
            if (marks.colour)
                marks.colour(*st, alarm, alarm, alarm > 0 ? alarm : 5);
            // Administrators keep such stations in the tree, collapsed.
            if (pass.administrator)
                continue;
            // Out of an operator's view for the rest of the run; its equipment nodes go with it.
            if (tree) {
                tree->hiddenStations.insert(st->Number);
                if (node >= 0)
                    removals.push_back(node);
            }
            if (marks.hide)
                marks.hide(*st);
        }
    } catch (...) {
        // The stations treated so far keep their new state.
        done = true;
    }
    // Nodes are removed together once per slice, after the loop, and this also runs after an
    // exception.
    if (tree && !removals.empty())
        tree->removeNodes(removals);
    return done;
}

void UserReplies::userTable(Reply &reply)
{
    if (reply.head.result != 0) {
        postError(reply.head.result);
        return;
    }
    // The list is rebuilt from scratch. An answer with no rows leaves it empty.
    m_userList.clear();
    m_dispatcher.log().line(LOG_PACKET, QStringLiteral("Принят список пользователей [%1] ...")
                                            .arg(reply.size >= kRowsOffset ? reply.i32(kCountOffset) : 0));
    const int32_t names = rowsInside(reply, kUserNameField);
    for (int32_t i = 0; i < names; ++i)
        m_userList.append(getFixedField(reply.data + kRowsOffset + i * kUserNameField, kUserNameField));
    // Exceptions thrown by the dialog's slot or by the menu refill are swallowed, so the list
    // stays rebuilt either way.
    try {
        if (page)
            emit page->userListChanged();
        if (fillUserListMenu)
            fillUserListMenu();
    } catch (...) {
    }
}

} // namespace duve
