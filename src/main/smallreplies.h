#pragma once
// The station phone answer (GET_PHONE, 53). The name and coordinate answers (37, 38, 71, 72, 73)
// belong to the object-name requester's NameReplies.

#include "main/dispatch.h"
#include "model/objtypes.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace duve {

constexpr int32_t GET_PHONE = 53;
// WM_CNTRLEQ_RECEIVE's wParam for a phone number the tree window is not showing.
constexpr int kPhoneNotice = 21;

struct SmallReplyHooks
{
    // The station whose dial-up channel menu the tree window holds (RedundChnMenu's tag); empty
    // when there is no tree window.
    std::function<std::optional<int32_t>()> phoneMenuStation;
    // Captions that menu's number item (RedundNumbrMenu).
    std::function<void(const QString &caption)> setPhoneCaption;
};

class SmallReplies
{
public:
    SmallReplies(ReplyDispatcher &dispatcher, NetworkModel &model, QPointer<QObject> mainWindow);

    // Fills the route of code 53.
    void install();

    SmallReplyHooks hooks;

    void ReceivePhone(const Reply &reply);

private:
    EquipObjectPtr station(int32_t number) const;

    ReplyDispatcher &m_dispatcher;
    NetworkModel &m_model;
    QPointer<QObject> m_mainWindow;
};

} // namespace duve
