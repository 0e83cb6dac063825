#pragma once
// The users page without its window: the checks of a new user's name and password, the
// administration requests it sends (9 to 14) and their queueing. The queued record keeps the
// password as the server needs it; the page's own copy and the wait window's never hold it.

#include "settings/config.h"
#include "transport/records.h"

#include <QString>
#include <cstdint>

namespace duve {

class Log;
struct TransportState;

// Fields of the user administration requests.
constexpr int kUserNameAt = 12;
constexpr int kAddPasswordAt = 28;
constexpr int kAdminFlagAt = 44;
constexpr int kNewPasswordAt = 44;
constexpr int kGrantStationAt = 28;
constexpr int kGrantReadAt = 32;
constexpr int kGrantWriteAt = 36;
constexpr int kUserTextMin = 6;       // characters
constexpr int kUserTextMaxBytes = 15; // cp1251 bytes: the field keeps its terminating zero

enum class UserRefusal {
    None,
    PasswordsDiffer,
    NameShort,
    NameLong,      // more than 15 cp1251 bytes: the server would store a cut name
    NameNotCp1251, // a character cp1251 has not: the server would store another name
    PasswordShort,
    PasswordLong,
    PasswordNotCp1251,
    NoUser,    // a password or rights change without a chosen user
    NoStation, // rights without a station row
};

// Creation: the two passwords, then the name, then the password.
UserRefusal checkNewUser(const QString &name, const QString &password, const QString &repeated);
// A password change: the two passwords, then the password.
UserRefusal checkNewPassword(const QString &password, const QString &repeated);
// The box text of a refusal.
QString userRefusalText(UserRefusal refusal);

Control makeAddUser(TransportState &state, const QString &name, const QString &password, bool administrator);
Control makeChangePassword(TransportState &state, const QString &name, const QString &password);
Control makeDelUser(TransportState &state, const QString &name);
// The read right goes as 1 whenever the write right does.
Control makeSetUserGrant(TransportState &state, const QString &name, int32_t station, bool read, bool write);
Control makeUserGrantTable(TransportState &state, const QString &name);
Control makeUserTable(TransportState &state);

// The record with its password field zeroed (ADD_USER and CHANGE_PASSWORD; others unchanged).
Control withoutPassword(const Control &request);

// The log line and the wait window's text of a request.
struct UserRequestTexts
{
    QString logLine;
    QString waitText;
    QString errorLine; // the start of the line a queueing failure logs
    bool waitFirst;    // the wait window shows before the reconnect (11, 13, 14), else after queueing
};
UserRequestTexts userRequestTexts(const Control &request);

// Logs the request (never its password), shows the wait window, reconnects a down connection and
// queues the request with its awaited copy. pending takes the record without its password.
AwaitResult queueUserRequest(TransportState &state, Log &log, const AwaitLink &link, Control request, Control &pending);

} // namespace duve
