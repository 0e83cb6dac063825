/*
 * Answers the user administration codes 9 to 14 from the simulator's user book and one shared
 * UserRights table. Codes 9 to 12 first check that the asking connection's registered user has
 * role 1; 13 also lets a user read its own rows; 14 lists the book for any connection. Rights are
 * keyed by lower-case name, and a user without rows of its own reads the fallback key's rows. Each
 * answer is one header message with the request's code and id, built by userAnswer.
 */
#include "sim/sim_users.h"

#include "platform/cp1251.h"

namespace duve::sim {

namespace {

// Packs each value with putI32 as a 4-byte field, in the order given; used for counts and right
// rows.
QByteArray userI32s(std::initializer_list<int32_t> values)
{
    QByteArray out;
    for (int32_t v : values) {
        char b[4];
        putI32(reinterpret_cast<uint8_t *>(b), v);
        out.append(b, 4);
    }
    return out;
}

// Returns 0 when the record ends before the field, so a short request reads as station 0 or
// cleared flags rather than failing.
int32_t userRecordI32(const ReceivedRequest &r, int offset)
{
    if (offset + 4 > r.record.size())
        return 0;
    return getI32(reinterpret_cast<const uint8_t *>(r.record.constData()) + offset);
}

QList<QByteArray> userAnswer(const ReceivedRequest &r, int32_t result, const QByteArray &data = {})
{
    return {Simulator::message(uint16_t(r.code), r.id, result, data)};
}

} // namespace

// Tries the lower-case name, then the fallback key, and returns a copy taken under the lock; empty
// when neither key exists.
std::vector<std::array<int32_t, 3>> UserRights::of(const QString &user) const
{
    std::lock_guard<std::mutex> guard(lock);
    auto it = grants.find(user.toLower());
    if (it == grants.end())
        it = grants.find(fallback);
    return it == grants.end() ? std::vector<std::array<int32_t, 3>>{} : it->second;
}

std::shared_ptr<UserRights> installUserHandlers(Simulator &sim,
                                                std::map<QString, std::vector<std::array<int32_t, 3>>> grants)
{
    auto rights = std::make_shared<UserRights>();
    rights->grants = std::move(grants);
    // The simulator is captured by pointer and the rights by shared pointer, so the returned table
    // stays alive while any handler holds it.
    Simulator *s = &sim;
    // Only an administrator's session administers; the answer names no password.
    const auto administrator = [s](const ReceivedRequest &r) {
        // connectionUser finds the book entry for the name that registered on this connection; an
        // unregistered connection, or one whose user was removed, gets no user and so no
        // administration.
        const std::optional<DemoUser> u = s->connectionUser(r.connection);
        return u && u->role == 1;
    };

    sim.setHandler(9, [s, rights, administrator](const ReceivedRequest &r) {
        if (!administrator(r))
            return userAnswer(r, kPermissionDenied);
        const QString name = r.text(12, 16);
        // Name at 12 and password at 28, both 16-byte fields, role at 44; any role other than 1 is
        // stored as 0.
        DemoUser u{name, r.text(28, 16), userRecordI32(r, 44) == 1 ? 1 : 0};
        // An empty name, or one already in the book regardless of case, is refused with
        // kExistingUser and no rows are created.
        if (name.isEmpty() || !s->addUser(u))
            return userAnswer(r, kExistingUser);
        {
            // A new user starts without any station.
            std::lock_guard<std::mutex> guard(rights->lock);
            // An empty list rather than no entry, so of() gives no rows instead of the fallback's.
            rights->grants[name.toLower()] = {};
        }
        return userAnswer(r, 0);
    });
    sim.setHandler(10, [s, administrator](const ReceivedRequest &r) {
        if (!administrator(r))
            return userAnswer(r, kPermissionDenied);
        // Name at 12, new password at 44; setPassword fails only when no book entry matches the
        // name.
        return userAnswer(r, s->setPassword(r.text(12, 16), r.text(44, 16)) ? 0 : kUnknownUser);
    });
    sim.setHandler(11, [s, rights, administrator](const ReceivedRequest &r) {
        if (!administrator(r))
            return userAnswer(r, kPermissionDenied);
        const QString name = r.text(12, 16);
        if (!s->removeUser(name))
            return userAnswer(r, kUnknownUser);
        std::lock_guard<std::mutex> guard(rights->lock);
        // Erasing the rows means a later user of the same name starts again from handler 9's empty
        // list.
        rights->grants.erase(name.toLower());
        return userAnswer(r, 0);
    });
    sim.setHandler(12, [s, rights, administrator](const ReceivedRequest &r) {
        if (!administrator(r))
            return userAnswer(r, kPermissionDenied);
        const QString name = r.text(12, 16);
        if (!s->findUser(name))
            return userAnswer(r, kUnknownUser);
        // Station at 28, read flag at 32, write flag at 36; write implies read, so read 0 with
        // write 5 stores the row {station, 1, 1}.
        const int32_t station = userRecordI32(r, 28);
        const int32_t write = userRecordI32(r, 36) != 0 ? 1 : 0;
        const int32_t read = write != 0 || userRecordI32(r, 32) != 0 ? 1 : 0;
        std::lock_guard<std::mutex> guard(rights->lock);
        auto it = rights->grants.find(name.toLower());
        if (it == rights->grants.end()) {
            // The user's own rows start as the rows every unlisted user has.
            const auto common = rights->grants.find(rights->fallback);
            it = rights->grants
                     .emplace(name.toLower(),
                              common == rights->grants.end() ? std::vector<std::array<int32_t, 3>>{} : common->second)
                     .first;
        }
        bool found = false;
        // Every row for this station is updated; a station not yet listed gets one new row at the
        // end.
        for (auto &row : it->second)
            if (row[0] == station) {
                row[1] = read;
                row[2] = write;
                found = true;
            }
        if (!found)
            it->second.push_back({station, read, write});
        return userAnswer(r, 0);
    });
    sim.setHandler(13, [s, rights](const ReceivedRequest &r) {
        const QString user = r.text(12, 16);
        const std::optional<DemoUser> asking = s->connectionUser(r.connection);
        // An administrator may read anyone's rights; another role only the rights of its own name,
        // compared without regard to case.
        if (!asking || (asking->role != 1 && asking->name.compare(user, Qt::CaseInsensitive) != 0))
            return userAnswer(r, kPermissionDenied);
        if (!s->findUser(user))
            return userAnswer(r, kUnknownUser);
        QByteArray rows;
        int32_t count = 0;
        for (const auto &g : rights->of(user)) {
            rows += userI32s({g[0], g[1], g[2]});
            ++count;
        }
        // Data: the row count, then station, read and write per row; a user with no rows and no
        // fallback gets a count of 0.
        return userAnswer(r, 0, userI32s({count}) + rows);
    });
    // No role check here: any connection, registered or not, gets the list.
    sim.setHandler(14, [s](const ReceivedRequest &r) {
        const QList<DemoUser> book = s->userBook();
        QByteArray names;
        for (const DemoUser &u : book) {
            uint8_t field[16];
            putFixedField(field, sizeof field, u.name);
            names.append(reinterpret_cast<const char *>(field), sizeof field);
        }
        // Data: the user count, then each name in a 16-byte fixed field written by putFixedField.
        return userAnswer(r, 0, userI32s({int32_t(book.size())}) + names);
    });
    return rights;
}

} // namespace duve::sim
