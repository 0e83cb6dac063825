/*
 * Handles the answer to the station phone request. install registers ReceivePhone as the
 * dispatcher's route for GET_PHONE. ReceivePhone finds the station by number among the type-0
 * objects and stores the phone text on it. It then either captions the tree window's menu through
 * the hooks or posts WM_CNTRLEQ_RECEIVE to the main window with the station number.
 */
#include "main/smallreplies.h"

#include "main/register.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/state.h"

namespace duve {

namespace {
// The reply carries the station number as an int32 at byte 12 and the phone text from byte 16 to
// its end.
constexpr int kPhoneText = 16; // station at 12, the phone text from 16
} // namespace

SmallReplies::SmallReplies(ReplyDispatcher &dispatcher, NetworkModel &model, QPointer<QObject> mainWindow)
    : m_dispatcher(dispatcher), m_model(model), m_mainWindow(std::move(mainWindow))
{}

void SmallReplies::install()
{
    using Route = ReplyDispatcher::Route;
    m_dispatcher.setRoute(GET_PHONE, Route{[this](Reply &r) { ReceivePhone(r); }, NetMessageHeader::kSize, true,
                                           QStringLiteral("GET_PHONE")});
}

// Linear search by number. It returns nullptr when there is no type 0, the type has no object
// list, or no number matches.
EquipObjectPtr SmallReplies::station(int32_t number) const
{
    const ObjectTypePtr stations = m_model.FindType(0);
    if (!stations || !stations->Objects)
        return nullptr;
    for (const EquipObjectPtr &o : *stations->Objects)
        if (o->Number == number)
            return o;
    return nullptr;
}

void SmallReplies::ReceivePhone(const Reply &reply)
{
    const int32_t result = reply.head.result;
    // A session or login error asks the main window to register again, and the rest of the reply
    // is not read.
    if (result == INVALID_SESSION || result == INVALID_NAME_PASSWORD) {
        // A failed post is logged only while the application is not closing, and the last error is
        // cleared either way.
        if (!PostMessage(m_mainWindow, WM_USER_REGISTERTN, 0, 0)) {
            if (!m_dispatcher.state().flClosing.load())
                m_dispatcher.log().line(LOG_ERROR,
                                        QStringLiteral("TMainFrm::ReadTimerTimer >> PostMessage WM_USER_REGISTERTN, "
                                                       "LastError: ") +
                                            QString::number(GetLastError()));
            SetLastError(0);
        }
        return;
    }
    // Replies with an error result, or too short to reach the phone text, are dropped.
    if (result != 0 || reply.size < kPhoneText)
        return;
    const int32_t number = reply.i32(12);
    const EquipObjectPtr st = station(number);
    if (!st)
        return;
    st->Phone = reply.restText(kPhoneText);
    const std::optional<int32_t> menuStation = hooks.phoneMenuStation ? hooks.phoneMenuStation() : std::nullopt;
    // The menu caption is set only when that menu is showing this same station; otherwise the main
    // window is told.
    if (menuStation && *menuStation == number) {
        if (hooks.setPhoneCaption)
            hooks.setPhoneCaption(QStringLiteral("Телефон: ") + st->Phone);
        return;
    }
    // The station goes by its number: the object may be gone by the time the window reads it.
    if (!PostMessage(m_mainWindow, WM_CNTRLEQ_RECEIVE, kPhoneNotice, number)) {
        if (!m_dispatcher.state().flClosing.load())
            m_dispatcher.log().line(LOG_ERROR,
                                    QStringLiteral("TMainFrm::ReadTimerTimer >> PostMessage WM_CNTRLEQ_RECEIVE, "
                                                   "LastError: ") +
                                        QString::number(GetLastError()));
        SetLastError(0);
    }
}

} // namespace duve
