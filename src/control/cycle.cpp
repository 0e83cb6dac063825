/*
 * Runs one parameter window's control cycle for the device it shows. Edits collect in CommandList,
 * one entry per parameter key. Sending needs this session to hold the server's block on the
 * device: Save, Apply and the other operations record what they want in PendingOp and ask for the
 * block, and WmBlockReceive resumes that operation when the grant arrives. Save sends the front
 * entry as one control and WmConrolEqReceive answers it, which drops the entry and calls Save
 * again until the list is empty and the block is released. ControlReplies keeps the per-device
 * block and release requests that all windows share, and the timers end waits that got no answer.
 */
#include "control/cycle.h"

#include "control/controlreplies.h"
#include "control/controlreq.h"
#include "platform/msgbox.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <cstring>

namespace duve {

namespace {

// Removes leading '-' and '+' markers and reports how many there were and which came last.
// Example: "++-Speed" gives "Speed" with count 3 and last '-'.
QString stripMarkers(QString text, int *count = nullptr, QChar *last = nullptr)
{
    int n = 0;
    while (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        if (last)
            *last = text.front();
        text.remove(0, 1);
        ++n;
    }
    if (count)
        *count = n;
    return text;
}

// Shows a topmost box with the sAtten caption through the message box seam and returns the button
// that was pressed.
int askBox(const QString &text, int buttons, MsgIcon icon, int defaultButton = 0)
{
    MsgRequest box;
    box.text = text;
    box.caption = msgText(MsgId::sAtten);
    box.buttons = buttons;
    box.icon = icon;
    box.topMost = true;
    box.defaultButton = defaultButton;
    return MessageBoxSeam::show(box);
}

} // namespace

ControlCycle::ControlCycle(TransportState &state, Log &log, ControlShared &shared, ControlReplies &replies,
                           ControlView &view, std::vector<CommandEntry> &list)
    : CommandList(list), m_state(state), m_log(log), m_shared(shared), m_replies(replies), m_view(view)
{
    // ControlReplies keeps a pointer to each attached cycle, so the destructor detaches the cycle
    // before it goes away.
    m_replies.attach(this);
}

ControlCycle::~ControlCycle()
{
    m_replies.detach(this);
}

void ControlCycle::setObject(const EquipObjectPtr &object)
{
    // Only a switch to another device runs leaveDevice on the old one; setting the same device
    // again keeps its list and pending state.
    const EquipObjectPtr previous = m_object.lock();
    if (previous && previous != object)
        leaveDevice(previous);
    m_object = object;
}

void ControlCycle::leaveDevice(const EquipObjectPtr &o)
{
    // What was chosen or started for this device does not follow the window to the next one.
    PendingOp = OP_NONE;
    chosenMode = -1;
    m_deviceControlId = 0;
    m_view.setBlockWait(false);
    m_view.setCommandWait(false);
    // A block request still out for the old device is given up, so its grant is released on
    // arrival instead of resuming an operation here.
    if (m_replies.abandonBlockRequest(o->Station, o->TypeEQ, o->Number)) {
        m_view.hideBlockLabel();
        m_log.line(LOG_ERROR, QStringLiteral("TParamtr_Frm: окно покинуло объект %1 #%2, ожидающий ответа на запрос "
                                             "блокировки; блокировка будет снята при ее получении")
                                  .arg(o->Name)
                                  .arg(o->Number));
    }
    // A block the window held for a whole-device operation (its edits are gone by now) is released.
    if (CommandList.empty() && holdsBlock() && !releasing()) {
        sendBlockRequest(
            UNBLOCK_EQ, [this](const Control &r) { return editReleaseLine(r); }, QString(), 1);
    } else if (CommandList.empty() && !m_state.flClosing.load() &&
               m_replies.reclaimDue(o->Station, o->TypeEQ, o->Number)) {
        // The server may still keep the device for this session, and no other window would ask.
        reclaimForRelease();
    }
    // The sends above may have shown the block label, and the window no longer shows that device,
    // so the label is hidden again.
    m_view.hideBlockLabel();
}

void ControlCycle::leave()
{
    if (const EquipObjectPtr o = object())
        leaveDevice(o);
}

// True only when no edits remain and the release that is out for the device belongs to a grant no
// window waited for.
bool ControlCycle::heldOnlyForRelease() const
{
    const EquipObjectPtr o = object();
    return o && CommandList.empty() && m_replies.releasingUnwanted(o->Station, o->TypeEQ, o->Number);
}

// Fills sPrmBlocking with the code, id, number, type, type name, station and station name, in that
// order. A name whose pointer has expired is empty.
QString ControlCycle::editBlockLine(const Control &request) const
{
    const EquipObjectPtr o = object();
    if (!o)
        return QString();
    const ObjectTypePtr type = o->myType.lock();
    const EquipObjectPtr sttn = o->sttnPT.lock();
    return msgFormat(msgText(MsgId::sPrmBlocking),
                     {QString::number(request.code()), QString::number(request.id()), QString::number(o->Number),
                      QString::number(o->TypeEQ), type ? type->Name : QString(), QString::number(o->Station),
                      sttn ? sttn->Name : QString()});
}

// The release line uses the order code, id, station, station name, number and type, which differs
// from the block line.
QString ControlCycle::editReleaseLine(const Control &request) const
{
    const EquipObjectPtr o = object();
    if (!o)
        return QString();
    const EquipObjectPtr sttn = o->sttnPT.lock();
    return msgFormat(msgText(MsgId::sPrmUnBlockg),
                     {QString::number(request.code()), QString::number(request.id()), QString::number(o->Station),
                      sttn ? sttn->Name : QString(), QString::number(o->Number), QString::number(o->TypeEQ)});
}

// Comparing against a session of 0 would match a device nobody holds, so an unregistered session
// never counts as holding a block.
bool ControlCycle::holdsBlock() const
{
    const EquipObjectPtr o = object();
    const int32_t session = m_state.SessionID.load();
    // A block on its way back to the server is no longer there to send under: whatever asks for
    // control then asks for the block, which send() refuses until the release is answered.
    return o && session != 0 && o->Block.SessionID == session && !releasing();
}

bool ControlCycle::blockRequested() const
{
    const EquipObjectPtr o = object();
    return o && m_replies.blockRequested(o->Station, o->TypeEQ, o->Number);
}

bool ControlCycle::releasing() const
{
    const EquipObjectPtr o = object();
    return o && m_replies.releaseRequested(o->Station, o->TypeEQ, o->Number);
}

bool ControlCycle::awaitsAnswer(const QString &key) const
{
    return std::any_of(CommandList.begin(), CommandList.end(),
                       [&](const CommandEntry &e) { return e.key == key && e.flWait; });
}

// A whole-device command (m_deviceControlId) counts as waiting, and so does any list entry that
// was sent and is not yet answered.
bool ControlCycle::awaitsControlAnswer() const
{
    return m_deviceControlId != 0 ||
           std::any_of(CommandList.begin(), CommandList.end(), [](const CommandEntry &e) { return e.flWait; });
}

// Searches the device's values in order for the parameter key and skips entries whose parameter
// has expired. Returns null when there is no device, no value list or no match.
PrmValue *ControlCycle::findSlot(const QString &key) const
{
    const EquipObjectPtr o = object();
    if (!o || !o->PrmValues)
        return nullptr;
    for (PrmValue &v : *o->PrmValues) {
        const ParameterPtr p = v.param.lock();
        if (p && p->key == key)
            return &v;
    }
    return nullptr;
}

// Prefixes a marked description with the name of its enclosing group. The marker count gives the
// level (count - 1), and the last marker gives the kind: '-' is an item, '+' is a group. Example:
// "--Speed" below "++Motor" gives "Motor::Speed".
QString ControlCycle::captionOf(const TParameter &param) const
{
    int count = 0;
    QChar last;
    QString caption = stripMarkers(param.displayName, &count, &last);
    if (count == 0)
        return caption;
    const int kind = last == QLatin1Char('-') ? 1 : 11;
    const int level = count - 1;
    const EquipObjectPtr o = object();
    const ObjectTypePtr type = o ? o->myType.lock() : nullptr;
    if (!type || !type->Params)
        return caption;
    const ParameterList &list = *type->Params;
    // at ends up as the last index holding this very object. If the parameter is not in the type's
    // list, at stays -1 and the search below does not run.
    int at = -1;
    for (int i = 0; i < int(list.size()); ++i)
        if (list[i].get() == &param)
            at = i;
    // The enclosing group is the nearest description above with "+" at this level or above it.
    for (int i = at - 1; i >= 0; --i) {
        const QString &name = list[i]->displayName;
        // A group ('+') starts looking one level higher, so it never nests under a group of its
        // own level; an item also accepts a '+' at its own level. A group at level 0 starts at -1
        // and keeps its plain caption.
        for (int pos = kind == 11 ? level - 1 : level; pos >= 0; --pos) {
            if (pos < name.size() && name[pos] == QLatin1Char('+'))
                return stripMarkers(name) + QStringLiteral("::") + caption;
        }
    }
    return caption;
}

// Looks up the command for the parameter's key through typeControls for the device's type and
// returns a copy. Returns nullopt when there is no device, type, lookup function or command.
std::optional<ParamControl> ControlCycle::controlOf(const TParameter &param) const
{
    const EquipObjectPtr o = object();
    const ObjectTypePtr type = o ? o->myType.lock() : nullptr;
    if (!type || !typeControls)
        return std::nullopt;
    const std::shared_ptr<const TypeControls> controls = typeControls(*type);
    const ParamControl *control = controls ? controls->find(param.key) : nullptr;
    if (!control)
        return std::nullopt;
    return *control;
}

// An empty result means the command may go out. A command naming several member parameters is
// refused, because one request carries one value. So is a single member that the device lacks. A
// command with no members sends the parameter itself.
QString ControlCycle::refusalOf(const TParameter &param) const
{
    const std::optional<ParamControl> control = controlOf(param);
    if (!control || control->members.isEmpty())
        return QString();
    if (control->members.size() > 1) {
        QStringList names;
        for (const QString &key : control->members) {
            const PrmValue *slot = findSlot(key);
            const ParameterPtr member = slot ? slot->param.lock() : nullptr;
            // A member that has no slot on the device is named by its key.
            names << (member ? captionOf(*member) : key);
        }
        return QStringLiteral("Команда \"%1\" устанавливает сразу несколько параметров:\r%2.\r"
                              "Их значения не могут быть переданы одним запросом. Команда не выдана.")
            .arg(control->name, names.join(QStringLiteral(", ")));
    }
    if (!findSlot(control->members.front()))
        return QStringLiteral("Команда \"%1\": параметр %2 не найден у объекта. Команда не выдана.")
            .arg(control->name, control->members.front());
    return QString();
}

// A refusal is reported four ways: a beep, the status line, the error log and a modal warning.
void ControlCycle::refuse(const QString &text)
{
    m_view.beep();
    m_view.showStatus(text);
    m_log.line(LOG_ERROR, text);
    askBox(text, MB_OK, MsgIcon::Warning);
}

// Sets the edited buffer back to the device's current value, field by field, and clears changed.
// When either buffer is missing, only changed is cleared.
void ControlCycle::revert(PrmValue &slot)
{
    slot.changed = 0;
    if (!slot.edited || !slot.current)
        return;
    PrmBuffer &e = *slot.edited;
    const PrmBuffer &c = *slot.current;
    e.c = c.c;
    e.j = c.j;
    e.i = c.i;
    e.k = c.k;
    e.f = c.f;
    e.d = c.d;
    e.s = c.s;
}

// Without a device the number shows as 0 and the place part is empty.
QString ControlCycle::controlLine(const Control &request, const QString &middle) const
{
    const EquipObjectPtr o = object();
    return msgText(MsgId::sPrmCntrl) + QStringLiteral("[ID:%1]").arg(request.id()) + middle +
           QStringLiteral("#%1").arg(o ? o->Number : 0) + (o ? deviceWhereText(*o) : QString());
}

// Refused: nothing was queued because a release is out, and the refusal has been shown. NotSent:
// QueueRequest declined and reporting is left to the caller. Sent: the status and wait are shown,
// and the log line is written unless the program is closing.
ControlCycle::SendOutcome ControlCycle::send(Control &request, const QString &statusLine, const QString &waitText,
                                             int progress, bool needsSession)
{
    if ((request.code() == BLOCK_EQ || request.code() == CONTROL_EQ) && releasing()) {
        // A control sent now would reach the device behind its own release.
        const EquipObjectPtr o = object();
        refuse(QStringLiteral("Ожидается ответ на запрос разблокировки объекта %1 #%2: команда не выдана.")
                   .arg(o ? o->Name : QString())
                   .arg(o ? o->Number : 0));
        return SendOutcome::Refused;
    }
    if (!QueueRequest(m_state, request, link, needsSession))
        return SendOutcome::NotSent;
    m_view.showStatus(statusLine);
    if (!m_state.flClosing.load())
        m_log.line(LOG_COMMAND, statusLine);
    m_view.showWait(request, waitText, progress);
    return SendOutcome::Sent;
}

// A release that was not sent gets its own text, because the device stays blocked. Every other
// code gets the general text.
void ControlCycle::notSent(int32_t code)
{
    const EquipObjectPtr o = object();
    QString text = QStringLiteral("Запрос не отправлен: нет связи с сервером.");
    if (code == UNBLOCK_EQ && o)
        text = QStringLiteral("Запрос разблокировки объекта %1 #%2 не отправлен: нет соединения с сервером.\r"
                              "Объект остается заблокированным.")
                   .arg(o->Name)
                   .arg(o->Number);
    m_view.showStatus(text);
    m_log.line(LOG_ERROR, text);
    askBox(text, MB_OK, MsgIcon::Warning);
}

bool ControlCycle::sendBlockRequest(int32_t code)
{
    return sendBlockRequest(code, nullptr, QString(), 1);
}

// Returns true when the request went out or a release was already out. Returns false when there is
// no device, when send() refused, or when nothing was queued; in those cases PendingOp is cleared.
bool ControlCycle::sendBlockRequest(int32_t code, const std::function<QString(const Control &)> &statusLine,
                                    const QString &waitText, int progress)
{
    const EquipObjectPtr o = object();
    if (!o)
        return false;
    const bool block = code == BLOCK_EQ;
    // One release per block: a second one could free a block another session has just taken.
    if (!block && releasing())
        return true;
    // Each request takes a fresh id from the transport state and carries the session, user and
    // password as they are at this moment.
    Control request = makeBlockRequest(code, m_state.nextRequestId(), m_state.SessionID.load(), m_state.userName(),
                                       m_state.password(), *o);
    const QString what = msgText(block ? MsgId::sPrmCntrlBlk : MsgId::sPrmCntrlUBlk);
    // Without a status-line builder, the control line is used with the block or unblock word in
    // the middle.
    const QString line = statusLine ? statusLine(request) : controlLine(request, what);
    const QString wait = waitText.isEmpty() ? msgText(MsgId::sPrmCntrl) + what : waitText;
    const SendOutcome outcome = send(request, line, wait, progress);
    if (outcome == SendOutcome::Refused) {
        // The label keeps showing the release that is out.
        PendingOp = OP_NONE;
        return false;
    }
    if (outcome == SendOutcome::Sent) {
        m_view.showBlockLabel(QLatin1Char(' ') + msgText(MsgId::sPrmCntrl) + what + QStringLiteral("..."));
        // Only a BLOCK_EQ starts the window's block wait. A release is recorded with
        // ControlReplies, which tracks its deadline.
        if (block) {
            m_replies.blockSent(o->Station, o->TypeEQ, o->Number, request.id());
            m_view.setBlockWait(true);
        } else {
            m_replies.releaseSent(o->Station, o->TypeEQ, o->Number, request.id());
        }
        return true;
    }
    // Nothing went out: the window must not wait for an answer.
    m_view.hideBlockLabel();
    PendingOp = OP_NONE;
    notSent(code);
    return false;
}

// Runs after one parameter has been edited. It brings the entry for that key in CommandList up to
// date, then decides about the block. With an empty list, a held block is released and a pending
// request is abandoned. With a non-empty list, the block is asked for when no session holds the
// device and none has been asked for.
void ControlCycle::commit(const QString &key, const EditResult &result)
{
    if (!result.accepted) {
        m_view.beep();
        return;
    }
    PrmValue *slot = findSlot(key);
    const ParameterPtr param = slot ? slot->param.lock() : nullptr;
    const EquipObjectPtr o = object();
    // A parameter without a positive control id cannot be commanded, so nothing enters the list
    // for it.
    if (!slot || !param || !o || param->controlId <= 0)
        return;
    if (slot->changed) {
        if (const QString refusal = refusalOf(*param); !refusal.isEmpty()) {
            // Nothing waits in the list for a command that cannot go out: the device's value returns.
            revert(*slot);
            m_view.showValues();
            refuse(refusal);
            return;
        }
    }
    m_view.record(QStringLiteral("\r\n*** Value Edit: ") + param->key + QStringLiteral("***\r\n") + result.trace +
                  QStringLiteral(" [change=%1]\r\n").arg(slot->changed));
    auto entry =
        std::find_if(CommandList.begin(), CommandList.end(), [&](const CommandEntry &e) { return e.key == key; });
    if (slot->changed) {
        // An entry already listed keeps its place and its old text; only the new value text
        // changes.
        if (entry == CommandList.end()) {
            CommandEntry e;
            e.key = key;
            e.caption = captionOf(*param);
            e.newText = result.newValueText;
            e.oldText = deviceValueText(*slot, separator);
            CommandList.push_back(e);
        } else {
            entry->newText = result.newValueText;
        }
    } else if (entry != CommandList.end()) {
        CommandList.erase(entry);
    }
    m_view.commandListChanged();
    // For a negative TypeEQ the list is updated but no block is asked for or released.
    if (o->TypeEQ < 0)
        return;
    const auto releaseLine = [this](const Control &r) { return editReleaseLine(r); };
    if (CommandList.empty() && holdsBlock()) {
        PendingOp = OP_NONE;
        sendBlockRequest(UNBLOCK_EQ, releaseLine, QString(), 1);
    } else if (CommandList.empty() && blockRequested()) {
        // Nothing is left to send: the block, when it comes, is released at once.
        abandonBlock();
    } else if (!CommandList.empty() && o->Block.SessionID == 0 && !blockRequested()) {
        PendingOp = OP_NONE;
        sendBlockRequest(
            BLOCK_EQ, [this](const Control &r) { return editBlockLine(r); }, QString(), 1);
    }
}

// Only when a request was actually waiting are PendingOp, the block wait and the label cleared.
void ControlCycle::abandonBlock()
{
    const EquipObjectPtr o = object();
    if (!o || !m_replies.abandonBlockRequest(o->Station, o->TypeEQ, o->Number))
        return;
    PendingOp = OP_NONE;
    m_view.setBlockWait(false);
    m_view.hideBlockLabel();
}

// Takes back the newest entry: its value returns to the device's, and a wait for it stops showing.
// With the list empty, the block is released or reclaimed. Returns false only when a needed
// request was not sent.
bool ControlCycle::Undo_BtnClick()
{
    const EquipObjectPtr o = object();
    if (!o)
        return true;
    if (!CommandList.empty()) {
        // Taken as a copy, since pop_back below destroys the element.
        const CommandEntry last = CommandList.back();
        if (PrmValue *slot = findSlot(last.key); slot && slot->edited && slot->current) {
            m_view.record(QStringLiteral("\r\n*** Undo *******************\r\n") + last.key +
                          QStringLiteral(": change = 0\r\n"));
            revert(*slot);
        }
        if (last.flWait)
            m_view.setCommandWait(false);
        CommandList.pop_back();
        m_view.commandListChanged();
        m_view.showValues();
    }
    if (!CommandList.empty())
        return true;
    // Only a block this session holds is released, once; one still asked for is released when
    // (if) it is granted.
    if (holdsBlock()) {
        PendingOp = OP_NONE;
        return sendBlockRequest(
            UNBLOCK_EQ, [this](const Control &r) { return editReleaseLine(r); }, QString(), 1);
    }
    // At the close the session ends with the program: no block is asked for only to release it.
    if (!m_state.flClosing.load() && m_replies.reclaimDue(o->Station, o->TypeEQ, o->Number))
        return reclaimForRelease();
    abandonBlock();
    return true;
}

// Asks for the block and at once abandons the request, so ControlReplies releases the grant as
// soon as it comes. This frees a device whose earlier release ended with an unknown outcome.
// Returns false when the block request was refused or not queued.
bool ControlCycle::reclaimForRelease()
{
    const EquipObjectPtr o = object();
    if (!o)
        return true;
    m_log.line(LOG_ERROR, QStringLiteral("TParamtr_Frm: результат разблокировки объекта %1 #%2 неизвестен; "
                                         "блокировка запрашивается заново, чтобы снять ее")
                              .arg(o->Name)
                              .arg(o->Number));
    PendingOp = OP_NONE;
    if (!sendBlockRequest(
            BLOCK_EQ, [this](const Control &r) { return editBlockLine(r); }, QString(), 1))
        return false;
    abandonBlock();
    return true;
}

// With no edits and a held block, the block is released. Returns true when nothing needed sending.
bool ControlCycle::releaseOnLeave()
{
    if (CommandList.empty() && holdsBlock()) {
        PendingOp = OP_NONE;
        return sendBlockRequest(
            UNBLOCK_EQ, [this](const Control &r) { return editReleaseLine(r); }, QString(), 1);
    }
    return true;
}

// Each call takes a new request id, so a resend never reuses the id of an earlier attempt.
Control ControlCycle::newControl(const EquipObject &device, const TParameter &param)
{
    return makeControlRequest(m_state.nextRequestId(), m_state.SessionID.load(), device, param.controlId);
}

// Sends the front entry as one confirmed control, asking for the block first when it is not held.
// Its answer in WmConrolEqReceive calls this again, so entries go out one at a time. The shared
// flSaveDialog lets only one such dialog open across the parameter windows.
void ControlCycle::Save_BtnClick()
{
    if (m_shared.flSaveDialog)
        return;
    EquipObjectPtr o = object();
    if (!o)
        return;
    // While a release of the device is out, holdsBlock() is false and the block asked for here is
    // refused by send(), before any confirmation.
    if (!holdsBlock()) {
        // An earlier block request still waits for its answer: its grant sends, when nothing
        // else waits for it.
        if (blockRequested()) {
            // An operation already waiting for the grant (for example an apply) keeps its claim,
            // and the save is taken up only when none is recorded.
            if (PendingOp == OP_NONE)
                PendingOp = OP_SEND;
            return;
        }
        PendingOp = OP_SEND;
        sendBlockRequest(BLOCK_EQ);
        return;
    }
    // The block is held but nothing is left to send, so it is given back.
    if (CommandList.empty()) {
        PendingOp = OP_NONE;
        sendBlockRequest(UNBLOCK_EQ);
        return;
    }

    const QString key = CommandList.front().key;
    // The dialogs below run while answers can change the list, so front() checks on every use that
    // the first entry still belongs to key.
    const auto front = [&]() -> CommandEntry * {
        return !CommandList.empty() && CommandList.front().key == key ? &CommandList.front() : nullptr;
    };
    PrmValue *slot = findSlot(key);
    const ParameterPtr param = slot ? slot->param.lock() : nullptr;
    const QString commandName =
        param ? (param->controlCaption.isEmpty() ? captionOf(*param) : param->controlCaption) : QString();
    // The entry was sent and is not answered. Yes stops the wait so that the next click sends it
    // again; No, the default, keeps waiting.
    if (front()->flWait) {
        const QString text = msgText(MsgId::sPrmNotAnswer) + QStringLiteral("\r\t") + commandName +
                             QStringLiteral("\r") + msgText(MsgId::sPrmNotWait) + QStringLiteral("\r") +
                             msgText(MsgId::sYes) + QStringLiteral("\t- ") + msgText(MsgId::sPrmAgain) +
                             QStringLiteral("\r") + msgText(MsgId::sNo) + QStringLiteral("\t- ") +
                             msgText(MsgId::sWait);
        m_shared.flSaveDialog = true;
        const int answer = askBox(text, MB_YESNO, MsgIcon::Question, IDNO);
        m_shared.flSaveDialog = false;
        if (answer == IDYES) {
            if (CommandEntry *e = front()) {
                e->flWait = 0;
                m_view.setCommandWait(false);
            }
        }
        return;
    }
    if (front()->timedOut) {
        // The device may have carried the command out without the answer reaching us.
        const QString text = QStringLiteral("Ответ на команду управления не получен:\r\t") + commandName +
                             QStringLiteral("\rКоманда могла быть уже выполнена оборудованием.\r"
                                            "Выдать ее повторно?");
        m_shared.flSaveDialog = true;
        const int answer = askBox(text, MB_YESNO, MsgIcon::Warning, IDNO);
        m_shared.flSaveDialog = false;
        if (answer != IDYES)
            return;
        if (CommandEntry *e = front())
            e->timedOut = false;
        else
            return;
    }
    if (!slot || !param) {
        // The type was read again without this parameter: its entry can no longer be sent.
        CommandList.erase(CommandList.begin());
        m_view.commandListChanged();
        return;
    }
    // An entry whose parameter has no positive control id stays in the list and is not sent.
    if (param->controlId <= 0) {
        return;
    }
    if (const QString refusal = refusalOf(*param); !refusal.isEmpty()) {
        // The type was read again with a command of several values: the entry goes, the next follows.
        revert(*slot);
        CommandList.erase(CommandList.begin());
        m_view.commandListChanged();
        m_view.showValues();
        refuse(refusal);
        // The recursion moves on to the next entry. Each refused pass erases one entry, so it
        // ends.
        Save_BtnClick();
        return;
    }

    Control request = newControl(*o, *param);
    PendingOp = OP_SEND;
    QString text;
    FillResult filled;
    if (const std::optional<ParamControl> control = controlOf(*param); control && !control->members.isEmpty()) {
        // A command of one value that its section names: that parameter's edited value goes out,
        // the one waiting in the list when it has been edited.
        const QString &memberKey = control->members.front();
        PrmValue *member = findSlot(memberKey);
        const ParameterPtr memberParam = member ? member->param.lock() : nullptr;
        text = QStringLiteral("Вы хотите выполнить команду:\r") + control->name + QLatin1Char('\r');
        if (memberParam) {
            text += QLatin1Char('\r') + captionOf(*memberParam) + QStringLiteral(" = ");
            filled = FillRequestValue(&request, text, *member, separator);
        }
    } else {
        text = captionOf(*param) + QLatin1Char('=');
        filled = FillRequestValue(&request, text, *slot, separator);
    }
    // The edited value is copied before any dialog, so the answer can tell whether the operator
    // edited it again after it was sent (see valueAnswered).
    const std::optional<PrmBuffer> sentValue =
        slot->edited ? std::optional<PrmBuffer>(*slot->edited) : std::optional<PrmBuffer>();
    if (filled.outOfRange) {
        // One warning at a time, and none skipped: while another is open this value waits.
        if (m_shared.rangeWarningOpen)
            return;
        m_shared.rangeWarningOpen = true;
        askBox(filled.warning, MB_OK, MsgIcon::Warning);
        m_shared.rangeWarningOpen = false;
    }

    // Checked again because the range warning's box could have let another window open its save
    // dialog in the meantime.
    if (m_shared.flSaveDialog)
        return;
    m_shared.flSaveDialog = true;
    const bool yes = m_view.confirm(msgText(MsgId::sPrmSetting) + QStringLiteral("\r\r") + text);
    m_shared.flSaveDialog = false;
    if (!yes)
        return;
    // The dialog ran a message loop: answers may have changed the list or the block meanwhile.
    CommandEntry *entry = front();
    o = object();
    if (!entry || entry->flWait || !o || !holdsBlock() || findSlot(key) != slot)
        return;

    // The entry is marked as waiting, with its id and the sent value, before queuing;
    // WmConrolEqReceive matches answers by this id.
    entry->flWait = 1;
    entry->requestId = request.id();
    entry->sent = sentValue;
    m_view.setCommandWait(true);
    // The sender is noted before the request is queued, so the answer reaches this window even if
    // another window shows the device by then.
    m_replies.noteSender(request.id(), m_view.window());
    const QString line =
        controlLine(request, msgText(MsgId::sPrmControl) + QStringLiteral(" [") + text + QStringLiteral("] "));
    const SendOutcome outcome = send(request, line, msgText(MsgId::sPrmCntrl) + msgText(MsgId::sPrmControl), 1);
    if (outcome == SendOutcome::Sent)
        return;
    // Nothing went out, so the wait marks are undone and the entry can be sent again later.
    entry->flWait = 0;
    entry->requestId = 0;
    entry->sent.reset();
    m_view.setCommandWait(false);
    m_replies.forgetSender(request.id());
    PendingOp = OP_NONE;
    if (outcome == SendOutcome::NotSent)
        notSent(CONTROL_EQ);
}

// Sends the parameter's current device value back to the device as a control, inside its own
// cycle: block, control, then release. When fromClick is false (a resume), the key saved at the
// last click is used.
void ControlCycle::Apply_BtnClick(bool fromClick, const QString &clickedKey)
{
    const EquipObjectPtr o = object();
    if (!o)
        return;
    // A station with Access below 10 refuses the apply with sPrmDenied, naming the user and the
    // station.
    if (const EquipObjectPtr sttn = o->sttnPT.lock(); sttn && sttn->Access < 10) {
        askBox(msgFormat(msgText(MsgId::sPrmDenied), {m_state.userName(), sttn->Name, QString::number(sttn->Number)}),
               MB_OK, MsgIcon::Information);
        return;
    }
    if (fromClick)
        m_applyKey = clickedKey;
    PrmValue *slot = findSlot(m_applyKey);
    const ParameterPtr param = slot ? slot->param.lock() : nullptr;
    // Only an unedited parameter with a positive control id is applied; edited values go out
    // through Save.
    if (!slot || slot->changed || !param || param->controlId <= 0)
        return;
    if (const QString refusal = refusalOf(*param); !refusal.isEmpty()) {
        refuse(refusal);
        return;
    }

    Control request;
    QString line, wait;
    if (holdsBlock() && (fromClick || PendingOp == OP_APPLY)) {
        request = newControl(*o, *param);
        // The device's own value goes back to it.
        if (slot->current) {
            PrmValue copy;
            copy.param = slot->param;
            copy.edited = std::make_unique<PrmBuffer>(*slot->current);
            QString ignored;
            // A string parameter goes out without a value filled in from the device's buffer.
            if (param->valueType != 'S')
                FillRequestValue(&request, ignored, copy, separator);
        }
        m_replies.noteSender(request.id(), m_view.window());
        line = controlLine(request, msgText(MsgId::sPrmConfirm));
        wait = msgText(MsgId::sPrmCntrl) + msgText(MsgId::sPrmControl);
        const SendOutcome outcome = send(request, line, wait, 5);
        if (outcome == SendOutcome::Sent) {
            // The answer is recognised as a whole-device command through m_deviceControlId rather
            // than through a list entry.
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
    // This is reached after the control's answer: WmConrolEqReceive clears PendingOp and calls
    // Apply_BtnClick(false), which now gives the block back.
    if (holdsBlock()) {
        PendingOp = OP_NONE;
        sendBlockRequest(UNBLOCK_EQ);
        return;
    }
    // A block already asked for is not asked again; its grant resumes whatever operation that
    // request recorded.
    if (blockRequested())
        return;
    PendingOp = OP_APPLY;
    sendBlockRequest(BLOCK_EQ);
}

// wParam is the request code and lParam the result, where 0 means the block was granted or
// released. A refused block ends the pending operation.
void ControlCycle::WmBlockReceive(qintptr wParam, qintptr lParam)
{
    m_view.hideBlockLabel();
    if (wParam == BLOCK_EQ)
        m_view.setBlockWait(false);
    if (wParam == BLOCK_EQ && lParam != 0) {
        PendingOp = OP_NONE;
        return;
    }
    if (wParam == BLOCK_EQ) {
        // A grant meant for a device this window has left is not acted on here.
        if (!holdsBlock())
            return;
        m_view.showBlocked();
        // The grant resumes the operation that asked for it. SendSummaryControl gets 4 here and 5
        // after the control answer.
        if (PendingOp == OP_APPLY)
            Apply_BtnClick(false);
        else if (PendingOp == OP_SEND)
            Save_BtnClick();
        else if (PendingOp == OP_MODE)
            Work_BtnClick();
        else if (PendingOp == OP_SYNC)
            SaveInBase_BtnClick();
        else if (PendingOp == OP_SUMMARY)
            SendSummaryControl(4);
        return;
    }
    if (wParam == UNBLOCK_EQ && lParam == 0) {
        // The mode chosen for the finished cycle is spent: the button shows the device's mode, and
        // only a new choice in the menu sends one.
        chosenMode = -1;
        m_view.blockReleased();
    }
}

// Returns true when the entry may leave the list: the value sent is still the edited one, or its
// slot is gone. Example: 5 is sent and the operator edits to 7 while waiting. changed stays set,
// the device's value becomes 5, and the entry stays so that 7 can go out.
bool ControlCycle::valueAnswered(CommandEntry &entry)
{
    PrmValue *slot = findSlot(entry.key);
    if (!slot)
        return true;
    const auto same = [](const PrmBuffer &a, const PrmBuffer &b) {
        return a.c == b.c && a.j == b.j && a.i == b.i && a.k == b.k && a.f == b.f && a.d == b.d && a.s == b.s;
    };
    const bool editedSince = entry.sent && slot->edited && !same(*entry.sent, *slot->edited);
    if (!editedSince)
        slot->changed = 0;
    const ParameterPtr param = slot->param.lock();
    if (!param)
        return !editedSince;
    m_view.record(QStringLiteral("\r\n*** Control Answer ***\r\n") + param->key +
                  QStringLiteral(" [change=%1]\r\n").arg(slot->changed));
    // The grid shows the sent value until the next telemetry arrives; only a value that went out
    // ever becomes the device's.
    const PrmBuffer *sent = entry.sent ? &*entry.sent : editedSince ? nullptr : slot->edited.get();
    if (slot->current && sent) {
        PrmBuffer &c = *slot->current;
        c.c = sent->c;
        c.j = sent->j;
        c.i = sent->i;
        c.k = sent->k;
        c.f = sent->f;
        c.d = sent->d;
        c.s = sent->s;
    }
    m_view.showValues();
    return !editedSince;
}

// wParam is the result and lParam the id of the answered request. PendingOp is cleared first so
// the handlers called below can set it anew.
void ControlCycle::WmConrolEqReceive(qintptr wParam, qintptr lParam)
{
    const int op = PendingOp;
    PendingOp = OP_NONE;
    // An answer outside a save ends a whole-device command. The command wait stays shown while a
    // list entry still waits.
    if (op != OP_SEND && m_deviceControlId != 0) {
        m_deviceControlId = 0;
        if (std::none_of(CommandList.begin(), CommandList.end(), [](const CommandEntry &e) { return e.flWait; }))
            m_view.setCommandWait(false);
    }
    if (op == OP_APPLY) {
        Apply_BtnClick(false);
        return;
    }
    if (op == OP_MODE || op == OP_SYNC || op == OP_SUMMARY) {
        m_view.resetProgress();
        if (op == OP_MODE)
            Work_BtnClick();
        else if (op == OP_SYNC)
            SaveInBase_BtnClick();
        else
            SendSummaryControl(5);
        return;
    }
    if (op != OP_SEND)
        return;
    m_view.resetProgress();
    // An answer to a request sent before the one now awaited changes nothing.
    if (!CommandList.empty() && lParam != 0 && CommandList.front().requestId != int32_t(lParam)) {
        // The save cycle keeps waiting for its own answer, so its pending operation is restored.
        PendingOp = op;
        m_log.line(LOG_ANSWER,
                   QStringLiteral("TParamtr_Frm::WmConrolEqReceive: ответ ИД:%1 на прежний запрос").arg(lParam));
        return;
    }
    if (!CommandList.empty()) {
        CommandList.front().flWait = 0;
        CommandList.front().timedOut = false;
        m_view.setCommandWait(false);
    }
    // On a failed control, the entry stays in the list but no longer waits; the next Save click
    // sends it again.
    if (wParam != 0) {
        m_view.beep();
        return;
    }
    // When the list was emptied meanwhile, Save_BtnClick releases the block if it is still held.
    if (CommandList.empty()) {
        Save_BtnClick();
        return;
    }
    if (valueAnswered(CommandList.front())) {
        CommandList.erase(CommandList.begin());
    } else {
        // The newer value goes out only after its own confirmation.
        CommandList.front().requestId = 0;
        CommandList.front().sent.reset();
    }
    m_view.commandListChanged();
    // Continues with the next entry, or releases the block once the list is empty.
    Save_BtnClick();
}

// The block answer did not come in time. The live request is abandoned, so a late grant is
// released, and the operator may ask again.
void ControlCycle::BlockWaitTmrTimer()
{
    m_view.setBlockWait(false);
    const EquipObjectPtr o = object();
    if (!o || !m_replies.abandonBlockRequest(o->Station, o->TypeEQ, o->Number))
        return;
    PendingOp = OP_NONE;
    m_view.hideBlockLabel();
    const QString text = QStringLiteral("Ответ на запрос блокировки объекта %1 #%2 не получен. Запрос отменен, "
                                        "его можно повторить.")
                             .arg(o->Name)
                             .arg(o->Number);
    m_view.showStatus(text);
    m_log.line(LOG_ERROR, text);
}

void ControlCycle::connectionLost()
{
    // No request can go out on a lost connection, so only this window's state is reset here.
    PendingOp = OP_NONE;
    chosenMode = -1;
    m_deviceControlId = 0;
    for (CommandEntry &e : CommandList) {
        if (e.flWait) {
            // The device may have carried it out: sending again asks the operator first.
            e.flWait = 0;
            e.timedOut = true;
        }
    }
    m_view.setCommandWait(false);
    m_view.setBlockWait(false);
    m_view.hideBlockLabel();
    m_view.commandListChanged();
    m_view.showValues();
}

// Ends both kinds of command wait. A waiting front entry becomes timed out, so resending it asks
// first. A whole-device command ends its cycle, and the block is released when the list is empty.
void ControlCycle::CommandWaitTmrTimer()
{
    m_view.setCommandWait(false);
    m_view.resetProgress();
    const EquipObjectPtr o = object();
    const QString device = o ? QStringLiteral("%1 #%2").arg(o->Name).arg(o->Number) : QString();
    QStringList lines;
    if (!CommandList.empty() && CommandList.front().flWait) {
        CommandEntry &e = CommandList.front();
        e.flWait = 0;
        e.timedOut = true;
        lines << QStringLiteral("Ответ на команду управления объектом %1 (%2) не получен. Результат неизвестен: "
                                "команда могла быть выполнена, повторно она выдается только после вопроса.")
                     .arg(device, e.caption);
    }
    if (m_deviceControlId != 0) {
        // The mode, synchronisation, summary or current value command: its cycle ends here, and the
        // block taken for it goes back as its answer would have sent it back.
        const int32_t id = m_deviceControlId;
        m_deviceControlId = 0;
        // A save cycle in progress keeps its pending operation; any other is dropped.
        if (PendingOp != OP_SEND)
            PendingOp = OP_NONE;
        chosenMode = -1;
        lines << QStringLiteral("Ответ на команду управления объектом %1 (ИД:%2) не получен. Результат "
                                "неизвестен.")
                     .arg(device)
                     .arg(id);
        if (CommandList.empty() && holdsBlock() && !releasing())
            sendBlockRequest(
                UNBLOCK_EQ, [this](const Control &r) { return editReleaseLine(r); }, QString(), 1);
    }
    for (const QString &line : lines) {
        m_view.showStatus(line);
        m_log.line(LOG_ERROR, line);
    }
}

// The release's wait is over: ControlReplies keeps its unknown outcome, and the window only drops
// the label.
void ControlCycle::releaseTimedOut()
{
    m_view.hideBlockLabel();
}

} // namespace duve
