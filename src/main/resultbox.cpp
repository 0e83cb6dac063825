/*
 * Builds the message boxes the main window shows for a WM_CNTRLEQ_RECEIVE post. wParam picks
 * between an operator message, a station's phone number and an equipment result text.
 */
#include "main/resultbox.h"

#include "main/main_frm.h"
#include "transport/messages.h"

namespace duve {

namespace {
constexpr int kOperatorMessageCode = 19;
}

// The lookup keeps a reference to model, which must outlive it. An unknown type, or a code the
// type has no text for, gives no text.
ReturnCodeLookup modelReturnCodes(const NetworkModel &model)
{
    return [&model](int eqType, int result) -> std::optional<QString> {
        const ObjectTypePtr type = model.FindType(eqType);
        if (!type)
            return std::nullopt;
        if (const ReturnCode *own = type->findReturnCode(result))
            return own->text;
        return std::nullopt;
    };
}

MsgRequest operatorMessageBox(const QString &message, std::size_t waiting)
{
    MsgRequest box;
    box.caption = kAtten;
    box.topMost = true;
    box.icon = MsgIcon::Information;
    // The server list sits on a tab the operator does not see: the box carries the text.
    box.text = MakeCommandName(kOperatorMessageCode).trimmed() + QLatin1Char('\r') + message;
    // Example: waiting 2 adds a third line ending in 2; waiting 0 adds nothing.
    if (waiting > 0)
        box.text += QStringLiteral("\rЕщё сообщений в списке сервера: ") + QString::number(waiting);
    return box;
}

std::optional<MsgRequest> resultNotice(qintptr wParam, qintptr lParam, const ResultNoticeContext &context)
{
    MsgRequest box;
    box.caption = kAtten;
    box.topMost = true;
    // When the message text is not known, the box shows the command name alone. A wParam of 20
    // with a nonzero lParam falls through to the result text.
    if (wParam == kOperatorMessageNotice && lParam == 0) {
        const std::optional<QString> message = context.operatorMessage ? context.operatorMessage() : std::nullopt;
        if (message)
            return operatorMessageBox(*message);
        box.text = MakeCommandName(kOperatorMessageCode).trimmed();
        box.icon = MsgIcon::Information;
        return box;
    }
    // A missing station hook or an unknown station number shows nothing.
    if (wParam == kPhoneNoticeParam) {
        const EquipObjectPtr station = context.station ? context.station(int32_t(lParam)) : nullptr;
        if (!station)
            return std::nullopt;
        box.text = station->Name + QStringLiteral("\rТелефон: ") + station->Phone;
        box.icon = MsgIcon::Information;
        return box;
    }
    // Otherwise lParam is the result code and wParam the equipment type used to find its text.
    const int result = int(lParam);
    const QString text = MakeResultText(result, int(wParam), context.lookup);
    // A success (the station configuration read reports its result either way) is no negative result.
    if (result == 0) {
        box.text = text;
        box.icon = MsgIcon::Information;
        return box;
    }
    box.text = msgText(MsgId::sRslBadReslt) + QLatin1Char('\r') + text;
    box.icon = MsgIcon::Warning;
    return box;
}

} // namespace duve
