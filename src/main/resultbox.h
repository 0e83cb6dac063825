#pragma once
// What the main window shows for a WM_CNTRLEQ_RECEIVE: the result text of a failed answer, the
// success of an answer that reports one (the station configuration read), an operator message's
// arrival and a station's phone number that the tree's dial-up menu is not showing.

#include "main/names.h"
#include "model/objtypes.h"
#include "platform/msgbox.h"

#include <QtGlobal>
#include <functional>
#include <optional>

namespace duve {

// wParam of the two posts that carry no equipment type: an operator message has arrived (lParam 0)
// and a station's phone number has arrived (lParam the station number).
constexpr int kOperatorMessageNotice = 20;
constexpr int kPhoneNoticeParam = 21;

struct ResultNoticeContext
{
    // An equipment type's own text for a result code.
    ReturnCodeLookup lookup;
    // The station object of a number; null when there is none.
    std::function<EquipObjectPtr(int32_t number)> station;
    // The text of the operator message the notice is about; none when it is not known.
    std::function<std::optional<QString>()> operatorMessage;
};

// The equipment type's own result texts of the network model, for MakeResultText.
ReturnCodeLookup modelReturnCodes(const NetworkModel &model);

// The box of an operator message; waiting: how many more messages arrived meanwhile (they are in
// the server list, and the box says so).
MsgRequest operatorMessageBox(const QString &message, std::size_t waiting = 0);

// The box for wParam and lParam; none when there is nothing to show (the station has gone).
std::optional<MsgRequest> resultNotice(qintptr wParam, qintptr lParam, const ResultNoticeContext &context);

} // namespace duve
