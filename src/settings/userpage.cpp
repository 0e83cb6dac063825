/*
 * Checks a new user's name and password and turns each refusal into its message text. Builds the
 * user administration requests by writing text and integer fields at fixed offsets into a record
 * from newRequest. Picks the log, wait and error texts of each request code, then queues the
 * request. Only the queued record keeps the password: withoutPassword makes the zeroed copy that
 * the caller's pending record and the wait window receive.
 */
#include "settings/userpage.h"

#include "main/users.h"
#include "model/rights.h"
#include "platform/cp1251.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/queue.h"
#include "transport/state.h"

#include <exception>

namespace duve {

namespace {

// The faults that the name and password checks share; each caller maps them to its own refusals.
enum class UserTextFault { None, Short, Long, NotCp1251 };

// The checks run in a fixed order and the first that fails wins. Characters are counted first, so
// "abc" is Short before any encoding is tried. Then the cp1251 round trip is tested, then the byte
// count: 16 ASCII characters pass the first two checks and fail the last, because 16 bytes is more
// than 15.
UserTextFault checkUserText(const QString &text)
{
    if (text.size() < kUserTextMin)
        return UserTextFault::Short;
    const QByteArray bytes = toCp1251(text);
    // A character that does not survive encoding and decoding would reach the server as another
    // text. A zero byte would end the zero-terminated field early.
    if (fromCp1251(bytes) != text || bytes.contains('\0'))
        return UserTextFault::NotCp1251;
    if (bytes.size() > kUserTextMaxBytes)
        return UserTextFault::Long;
    return UserTextFault::None;
}

// None passes through as UserRefusal::None, so a valid password adds no refusal.
UserRefusal passwordRefusal(UserTextFault f)
{
    switch (f) {
    case UserTextFault::Short:
        return UserRefusal::PasswordShort;
    case UserTextFault::Long:
        return UserRefusal::PasswordLong;
    case UserTextFault::NotCp1251:
        return UserRefusal::PasswordNotCp1251;
    case UserTextFault::None:
        break;
    }
    return UserRefusal::None;
}

// Rethrows so that what() of a std::exception can be read; anything else gets a fixed text. It is
// called only inside a catch, with std::current_exception.
QString userPageErrorText(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// A mismatch is reported before the name is checked: a short name with two differing passwords
// gives PasswordsDiffer. Name faults come before password faults.
UserRefusal checkNewUser(const QString &name, const QString &password, const QString &repeated)
{
    if (password != repeated)
        return UserRefusal::PasswordsDiffer;
    switch (checkUserText(name)) {
    case UserTextFault::Short:
        return UserRefusal::NameShort;
    case UserTextFault::Long:
        return UserRefusal::NameLong;
    case UserTextFault::NotCp1251:
        return UserRefusal::NameNotCp1251;
    case UserTextFault::None:
        break;
    }
    return passwordRefusal(checkUserText(password));
}

UserRefusal checkNewPassword(const QString &password, const QString &repeated)
{
    if (password != repeated)
        return UserRefusal::PasswordsDiffer;
    return passwordRefusal(checkUserText(password));
}

// Two-part messages are joined with '\r'. The Long and NotCp1251 refusals reuse the second line of
// the matching Short message. NoUser and NoStation join their parts with no separator. None gives
// an empty text.
QString userRefusalText(UserRefusal refusal)
{
    const QChar cr = QLatin1Char('\r');
    switch (refusal) {
    case UserRefusal::None:
        return {};
    case UserRefusal::PasswordsDiffer:
        return msgText(MsgId::sCfgUsrPsswrd);
    case UserRefusal::NameShort:
        return msgText(MsgId::sCfgUsrShrt1) + cr + msgText(MsgId::sCfgUsrShrt2);
    case UserRefusal::NameLong:
        return QStringLiteral("Наименование пользователя должно содержать не более 15 символов.") + cr +
               msgText(MsgId::sCfgUsrShrt2);
    case UserRefusal::NameNotCp1251:
        return QStringLiteral("Наименование пользователя содержит недопустимые символы.") + cr +
               msgText(MsgId::sCfgUsrShrt2);
    case UserRefusal::PasswordShort:
        return msgText(MsgId::sCfgUsrPsShrt1) + cr + msgText(MsgId::sCfgUsrPsShrt2);
    case UserRefusal::PasswordLong:
        return QStringLiteral("ПАРОЛЬ пользователя должен содержать не более 15 символов.") + cr +
               msgText(MsgId::sCfgUsrPsShrt2);
    case UserRefusal::PasswordNotCp1251:
        return QStringLiteral("ПАРОЛЬ пользователя содержит недопустимые символы.") + cr +
               msgText(MsgId::sCfgUsrPsShrt2);
    case UserRefusal::NoUser:
        return msgText(MsgId::sCfgUsrPrms1) + msgText(MsgId::sCfgUsrPrms2);
    case UserRefusal::NoStation:
        return msgText(MsgId::sCfgUsrPrms1) + msgText(MsgId::sCfgUsrPrms3);
    }
    // Reached only by a value outside the enumerators.
    return {};
}

// The name goes at 12, the password at 28 and the flag at 44 as 1 or 0. Both texts take
// kUserNameField bytes. Offset 44 is also kNewPasswordAt, but the two belong to different request
// codes.
Control makeAddUser(TransportState &state, const QString &name, const QString &password, bool administrator)
{
    Control c = newRequest(state, ADD_USER);
    c.setText(kUserNameAt, kUserNameField, name);
    c.setText(kAddPasswordAt, kUserNameField, password);
    c.setI32At(kAdminFlagAt, administrator ? 1 : 0);
    return c;
}

Control makeChangePassword(TransportState &state, const QString &name, const QString &password)
{
    Control c = newRequest(state, CHANGE_PASSWORD);
    c.setText(kNewPasswordAt, kUserNameField, password);
    c.setText(kUserNameAt, kUserNameField, name);
    return c;
}

Control makeDelUser(TransportState &state, const QString &name)
{
    Control c = newRequest(state, DEL_USER);
    c.setText(kUserNameAt, kUserNameField, name);
    return c;
}

// Write implies read: read=false, write=true sends read 1 and write 1.
Control makeSetUserGrant(TransportState &state, const QString &name, int32_t station, bool read, bool write)
{
    Control c = newRequest(state, SET_USER_GRANT);
    c.setText(kUserNameAt, kUserNameField, name);
    c.setI32At(kGrantStationAt, station);
    c.setI32At(kGrantReadAt, write || read ? 1 : 0);
    c.setI32At(kGrantWriteAt, write ? 1 : 0);
    return c;
}

Control makeUserGrantTable(TransportState &state, const QString &name)
{
    Control c = newRequest(state, USER_GRANT_TABLE);
    c.setText(kUserNameAt, kUserNameField, name);
    return c;
}

// The user table request carries only what newRequest sets.
Control makeUserTable(TransportState &state)
{
    return newRequest(state, USER_TABLE);
}

// Works on a copy, so the record passed in keeps its password. ADD_USER zeroes kUserNameField
// bytes from 28, CHANGE_PASSWORD from 44. Any other code leaves at at -1 and is returned
// unchanged.
Control withoutPassword(const Control &request)
{
    Control c = request;
    int at = -1;
    if (c.code() == ADD_USER)
        at = kAddPasswordAt;
    else if (c.code() == CHANGE_PASSWORD)
        at = kNewPasswordAt;
    if (at >= 0)
        std::fill(c.bytes.begin() + at, c.bytes.begin() + at + kUserNameField, uint8_t(0));
    return c;
}

// The table reads and DEL_USER set waitFirst, so their wait window opens before the connection is
// checked. The three changes open it only after queueing. An unknown code leaves every text empty.
// No text reads the password field.
UserRequestTexts userRequestTexts(const Control &request)
{
    const QString name = request.text(kUserNameAt, kUserNameField);
    const QString id = QString::number(request.id());
    const QString applyError =
        QStringLiteral("TConfigFrm::ApplyBtnClick Error ADD_USER: data not inserted to output queue: ");
    UserRequestTexts t;
    switch (request.code()) {
    case USER_TABLE:
        t.logLine = msgText(MsgId::sCfgUsrList) + QStringLiteral(" [ID:") + id + QLatin1Char(']');
        t.waitText = msgText(MsgId::sCfgUsrList);
        t.errorLine = QStringLiteral("Error USER_TABLE: data not inserted toWrite::queue. ");
        t.waitFirst = true;
        break;
    case USER_GRANT_TABLE:
        t.logLine = msgText(MsgId::sCfgUsrGetPrms) + QLatin1Char(' ') + name;
        t.waitText = t.logLine;
        t.errorLine = QStringLiteral("Error USER_GRANT_TABLE: data not inserted toWrite::queue. ");
        t.waitFirst = true;
        break;
    case DEL_USER:
        t.logLine = QStringLiteral("[ID:") + id + QStringLiteral("] ") + msgText(MsgId::sCfgUsrDelete) +
                    QLatin1Char('\'') + name + QStringLiteral("'.");
        t.waitText = t.logLine;
        t.errorLine = QStringLiteral("Error DEL_USER: data not inserted toWrite::queue. ");
        t.waitFirst = true;
        break;
    case ADD_USER:
        t.logLine =
            msgText(MsgId::sCfgUsrCreate) +
            QStringLiteral("[%1] admin[%2] [ID:%3]").arg(name).arg(request.i32At(kAdminFlagAt)).arg(request.id());
        t.waitText = msgText(MsgId::sCfgUsrCreate);
        t.errorLine = applyError;
        t.waitFirst = false;
        break;
    case CHANGE_PASSWORD:
        t.logLine = msgText(MsgId::sCfgUsrModify) + QStringLiteral(" [%1] [ID:%2]").arg(name).arg(request.id());
        t.waitText = msgText(MsgId::sCfgUsrModify);
        t.errorLine = applyError;
        t.waitFirst = false;
        break;
    case SET_USER_GRANT:
        t.logLine = msgText(MsgId::sCfgUsrPermsn) + QStringLiteral("[%1] [ R:%2 / W:%3 ] Sttn[%4] [ID:%5]")
                                                        .arg(name)
                                                        .arg(request.i32At(kGrantReadAt))
                                                        .arg(request.i32At(kGrantWriteAt))
                                                        .arg(request.i32At(kGrantStationAt))
                                                        .arg(request.id());
        t.waitText = msgText(MsgId::sCfgUsrPermsn);
        t.errorLine = applyError;
        t.waitFirst = false;
        break;
    default:
        t.waitFirst = false;
        break;
    }
    return t;
}

// pending is set before any step that can fail, so the caller holds the password-less record even
// when this returns early.
AwaitResult queueUserRequest(TransportState &state, Log &log, const AwaitLink &link, Control request, Control &pending)
{
    const UserRequestTexts t = userRequestTexts(request);
    const Control shown = withoutPassword(request);
    pending = shown;
    if (!state.flClosing)
        log.line(LOG_COMMAND, t.logLine);
    if (t.waitFirst && link.showWaiting)
        link.showWaiting(shown, t.waitText);
    try {
        // A connected callback on the link overrides the shared flag. A down connection without a
        // reconnect callback gives NotReconnected.
        const bool up = link.queue.connected ? link.queue.connected() : state.flConnected.load();
        if (!up) {
            if (!link.queue.reconnect || !link.queue.reconnect())
                return AwaitResult::NotReconnected;
            // The reconnect registered anew.
            request.setSessionId(state.SessionID);
            // pending gets the new session too, so it still matches the queued request.
            pending.setSessionId(state.SessionID);
        }
        if (link.clientThread && !link.clientThread())
            return AwaitResult::NoClientThread;
        // The connection was just checked or restored here, so the queued copy of the link answers
        // connected without asking again.
        QueueLink direct = link.queue;
        direct.connected = [] { return true; };
        QueueRequest(state, request, direct);
    } catch (...) {
        // Any exception from reconnecting, the thread check or queueing is logged with its text
        // and reported as NoClientThread.
        if (!state.flClosing)
            log.line(LOG_ERROR, t.errorLine + userPageErrorText(std::current_exception()));
        return AwaitResult::NoClientThread;
    }
    // Shown from a fresh password-less copy of request, which carries the session id a reconnect
    // may have set.
    if (!t.waitFirst && link.showWaiting)
        link.showWaiting(withoutPassword(request), t.waitText);
    return AwaitResult::Queued;
}

} // namespace duve
