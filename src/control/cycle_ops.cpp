// Operations that act on a device as a whole: its operating mode, the synchronisation of its
// parameters and the request of its summary state. Each takes the device's block, sends one control
// request once the block is granted and releases the block once that request has been answered;
// the block and control answers re-enter the step through PendingOp.

#include "control/controlreplies.h"
#include "control/controlreq.h"
#include "control/cycle.h"
#include "platform/msgbox.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <algorithm>
#include <stdexcept>

namespace duve {

namespace {

constexpr int32_t kModeControl = 4;
constexpr int32_t kSyncControl = 6;
constexpr int32_t kParameterTable = 1;

void infoBox(const QString &text)
{
    MsgRequest box;
    box.text = text;
    box.caption = msgText(MsgId::sAtten);
    box.icon = MsgIcon::Information;
    box.topMost = true;
    MessageBoxSeam::show(box);
}

QString modeText(int32_t mode)
{
    switch (mode) {
    case 0:
        return msgText(MsgId::sModeNotInst);
    case 1:
        return msgText(MsgId::sModeWork);
    case 2:
        return msgText(MsgId::sModeMaintnc);
    default:
        return msgText(MsgId::sModeUndef);
    }
}

Control deviceControl(int32_t id, int32_t session, const EquipObject &o, int32_t command)
{
    Control c = Control::make(CONTROL_EQ, id, session);
    c.setI32At(12, o.Station);
    c.setI32At(16, o.TypeEQ);
    c.setI32At(20, o.Number);
    c.setI32At(24, command);
    return c;
}

} // namespace

int32_t ControlCycle::nextSummaryCommand(const IntegerList &list, int32_t last)
{
    if (list.empty())
        return last;
    const auto at = std::find(list.begin(), list.end(), last);
    // A number the list does not hold (the window showed a device of another type before) is no
    // command of this device: the list starts again.
    if (last == 0 || at == list.end())
        return list.front();
    return std::next(at) == list.end() ? list.front() : *std::next(at);
}

bool ControlCycle::mayChange()
{
    const EquipObjectPtr o = object();
    if (!o)
        return false;
    if (const EquipObjectPtr sttn = o->sttnPT.lock(); sttn && sttn->Access < 10) {
        infoBox(msgFormat(msgText(MsgId::sPrmDenied), {m_state.userName(), sttn->Name, QString::number(sttn->Number)}));
        return false;
    }
    return true;
}

void ControlCycle::Work_BtnClick()
{
    try {
        deviceStep(OP_MODE);
    } catch (const std::exception &e) {
        if (!m_state.flClosing.load())
            m_log.line(LOG_ERROR,
                       QStringLiteral("Error TParamtr_Frm::Work_BtnClick ") + QString::fromLocal8Bit(e.what()));
    }
}

void ControlCycle::SaveInBase_BtnClick()
{
    try {
        if (!object() || !mayChange())
            return;
        deviceStep(OP_SYNC);
    } catch (const std::exception &e) {
        if (!m_state.flClosing.load())
            m_log.line(LOG_ERROR,
                       QStringLiteral("TParamtr_Frm::SaveInBase_BtnClick error: ") + QString::fromLocal8Bit(e.what()));
    }
}

void ControlCycle::deviceStep(int op)
{
    const EquipObjectPtr o = object();
    if (!o)
        return;
    const bool sync = op == OP_SYNC;
    // The two handlers' lines differ in one blank, as the operators have always seen them.
    const QString head = msgText(MsgId::sPrmCntrl) + (sync ? QStringLiteral(" [") : QStringLiteral("["));
    const auto line = [&](const Control &request, const QString &what) {
        return head + QString::number(request.code()) + QStringLiteral("] ID[") + QString::number(request.id()) +
               QStringLiteral("] ") + what + QStringLiteral(" #") + QString::number(o->Number) + deviceWhereText(*o);
    };
    const auto waitText = [](const QString &what) { return msgText(MsgId::sPrmCntrl) + QLatin1Char(' ') + what; };

    if (holdsBlock()) {
        if (PendingOp != OP_NONE) {
            if (!sync && (chosenMode < 0 || chosenMode > 2)) {
                // No mode is chosen for this device any more: nothing is set, and the block taken
                // for it goes back rather than stay with nothing to release it.
                PendingOp = OP_NONE;
                if (CommandList.empty())
                    sendBlockRequest(UNBLOCK_EQ);
                return;
            }
            Control request = deviceControl(m_state.nextRequestId(), m_state.SessionID.load(), *o,
                                            sync ? kSyncControl : kModeControl);
            if (sync)
                request.setI32At(60, kParameterTable);
            else
                request.setI32At(28, chosenMode);
            const QString what = msgText(sync ? MsgId::sPrmSynchro : MsgId::sPrmControl);
            QString text = line(request, what);
            if (!sync)
                text += QStringLiteral(" [%1:%2]").arg(chosenMode).arg(modeText(chosenMode));
            m_replies.noteSender(request.id(), m_view.window());
            const SendOutcome outcome = send(request, text, waitText(what), 5);
            if (outcome == SendOutcome::Sent) {
                m_deviceControlId = request.id();
                m_view.setCommandWait(true);
                return;
            }
            m_replies.forgetSender(request.id());
            PendingOp = OP_NONE;
            if (outcome == SendOutcome::NotSent)
                notSent(CONTROL_EQ);
            return;
        }
        // This session holds the block for its edits: they keep it.
        if (!CommandList.empty())
            return;
        const QString what = msgText(MsgId::sPrmCntrlUBlk);
        sendBlockRequest(
            UNBLOCK_EQ, [&](const Control &r) { return line(r, what); }, waitText(what), 5);
        return;
    }
    // Another client holds it. This session's own block with its release out goes on to the block
    // request, which is refused with the reason.
    if (o->Block.SessionID != 0 && !releasing()) {
        infoBox(msgText(MsgId::sPrmBlocked));
        return;
    }
    // A block request of this window already waits: its grant runs this step when nothing else waits.
    if (blockRequested()) {
        if (PendingOp == OP_NONE)
            PendingOp = op;
        return;
    }
    PendingOp = op;
    const QString what = msgText(MsgId::sPrmCntrlBlk);
    sendBlockRequest(
        BLOCK_EQ, [&](const Control &r) { return line(r, what); }, waitText(what), 5);
}

void ControlCycle::SendSummaryControl(int step)
{
    const EquipObjectPtr o = object();
    if (!o)
        return;
    const ObjectTypePtr type = o->myType.lock();
    if (!type || !type->SummaryDiag || type->SummaryDiag->empty())
        return;
    const EquipObjectPtr sttn = o->sttnPT.lock();
    const QString typeName = type->Name;
    const QString sttnName = sttn ? sttn->Name : QString();
    const auto line = [&](const Control &request, const QString &what) {
        return msgText(MsgId::sPrmCntrl) + QStringLiteral("[%1] ID[%2] ").arg(request.code()).arg(request.id()) + what +
               QStringLiteral("#%1 type[%2 : %3] Sttn[%4 : %5]")
                   .arg(o->Number)
                   .arg(o->TypeEQ)
                   .arg(typeName)
                   .arg(o->Station)
                   .arg(sttnName);
    };

    if (step == 0) {
        // A block this session already holds is not asked for again: the command goes out under it.
        if (holdsBlock()) {
            PendingOp = OP_SUMMARY;
            SendSummaryControl(4);
            return;
        }
        if (blockRequested()) {
            if (PendingOp == OP_NONE)
                PendingOp = OP_SUMMARY;
            return;
        }
        PendingOp = OP_SUMMARY;
        const QString what = msgText(MsgId::sPrmCntrlBlk);
        sendBlockRequest(
            BLOCK_EQ, [&](const Control &r) { return line(r, what); }, msgText(MsgId::sPrmCntrl) + what, 1);
        return;
    }
    if (step == 5) {
        if (!CommandList.empty())
            return;
        PendingOp = OP_NONE;
        const QString what = msgText(MsgId::sPrmCntrlUBlk);
        sendBlockRequest(
            UNBLOCK_EQ, [&](const Control &r) { return line(r, what); }, msgText(MsgId::sPrmCntrl) + what, 1);
        return;
    }
    try {
        summaryTag = nextSummaryCommand(*type->SummaryDiag, summaryTag);
        Control request = deviceControl(m_state.nextRequestId(), m_state.SessionID.load(), *o, summaryTag);
        const QString text = QStringLiteral("The Request of Objects Summary Status - ES %1 [#%2] type %3 [#%4] #%5 %6 "
                                            "command:%7")
                                 .arg(sttnName)
                                 .arg(o->Station)
                                 .arg(typeName)
                                 .arg(o->TypeEQ)
                                 .arg(o->Number)
                                 .arg(o->Name)
                                 .arg(summaryTag);
        m_replies.noteSender(request.id(), m_view.window());
        const SendOutcome outcome = send(request, text, msgText(MsgId::sPrmCntrl) + msgText(MsgId::sPrmState), 5, true);
        if (outcome == SendOutcome::Sent) {
            m_deviceControlId = request.id();
            m_view.setCommandWait(true);
            m_view.summaryRequested();
            return;
        }
        m_replies.forgetSender(request.id());
        PendingOp = OP_NONE;
        if (outcome == SendOutcome::NotSent)
            notSent(CONTROL_EQ);
    } catch (const std::exception &e) {
        if (!m_state.flClosing.load())
            m_log.line(LOG_ERROR,
                       QStringLiteral("TParamtr_Frm::SendSummaryControl error: ") + QString::fromLocal8Bit(e.what()));
    }
}

} // namespace duve
