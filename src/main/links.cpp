/*
 * Handles the server's link and script answers once install has routed codes 27, 28, 29, 35 and 36
 * here. A link table answer is decoded entry by entry, and each entry is checked against the
 * network model before it is merged into ChannelListPT. Links the server no longer lists are then
 * dropped, and the hooks refresh the windows. A script list answer replaces the requesting
 * station's scripts in ScriptListPT and keeps that list sorted by station, then index. Rejections
 * and failed posts go to the log, except while flClosing is set.
 */
#include "main/links.h"

#include "main/register.h"
#include "platform/cp1251.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QDir>
#include <algorithm>
#include <exception>

namespace duve {

namespace {

constexpr int kTableStart = 16; // count at 12, entries from 16

// Log text of an entry, with every field and the note quoted as received.
QString entryFields(const ChannelWireEntry &e)
{
    return QStringLiteral("мЗС=%1 мТип=%2 мНомер=%3 сЗС=%4 сТип=%5 сНомер=%6 примечание='")
               .arg(e.masterStation)
               .arg(e.masterType)
               .arg(e.masterNumber)
               .arg(e.slaveStation)
               .arg(e.slaveType)
               .arg(e.slaveNumber) +
           e.note + QStringLiteral("'");
}

// Used by the two unknown-type messages; only the first label keeps the Cyrillic form.
QString latinEntryFields(const ChannelWireEntry &e)
{
    return QStringLiteral("мЗС=%1 mType=%2 mNum=%3 sZS=%4 sType=%5 sNum=%6 note='")
               .arg(e.masterStation)
               .arg(e.masterType)
               .arg(e.masterNumber)
               .arg(e.slaveStation)
               .arg(e.slaveType)
               .arg(e.slaveNumber) +
           e.note + QStringLiteral("'");
}

// Rethrows to reach the message. A std::exception gives its what() read as local 8-bit text;
// anything else gives "unknown".
QString exceptionText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

} // namespace

// Fixed layout: six 32-bit fields at offsets 0 to 20 (master number, slave number, master type,
// slave type, master station, slave station), then the 64-byte note at 24, so 24 + 64 = 88 bytes,
// which is kChannelWireSize.
ChannelWireEntry ChannelWireEntry::decode(const uint8_t *p)
{
    ChannelWireEntry e;
    e.masterNumber = getI32(p);
    e.slaveNumber = getI32(p + 4);
    e.masterType = getI32(p + 8);
    e.slaveType = getI32(p + 12);
    e.masterStation = getI32(p + 16);
    e.slaveStation = getI32(p + 20);
    e.note = getFixedField(p + 24, kChannelNoteBytes);
    return e;
}

// Writes the same offsets as decode into a buffer that is zero-filled first.
QByteArray ChannelWireEntry::encode() const
{
    QByteArray bytes(kChannelWireSize, '\0');
    auto *p = reinterpret_cast<uint8_t *>(bytes.data());
    putI32(p, masterNumber);
    putI32(p + 4, slaveNumber);
    putI32(p + 8, masterType);
    putI32(p + 12, slaveType);
    putI32(p + 16, masterStation);
    putI32(p + 20, slaveStation);
    putFixedField(p + 24, kChannelNoteBytes, note);
    return bytes;
}

// Null when the model has no such type, or when the type has no object with that station and
// number.
EquipObjectPtr findModem(const NetworkModel &model, const ModemKey &key)
{
    const ObjectTypePtr type = model.FindType(key.type);
    return type ? type->findObject(key.station, key.number) : nullptr;
}

EquipObjectPtr CHANNEL::MasterMdm(const NetworkModel &model) const
{
    return findModem(model, masterKey());
}

EquipObjectPtr CHANNEL::SlaveMdm(const NetworkModel &model) const
{
    return findModem(model, slaveKey());
}

// Linear search; the first link in list order whose master and slave keys both match.
CHANNEL *ChannelList::find(const ChannelKey &key)
{
    const auto it = std::find_if(items.begin(), items.end(), [&](const CHANNEL &c) { return c.key() == key; });
    return it == items.end() ? nullptr : &*it;
}

// Id 0 is refused outright: add gives identities from m_lastId + 1, so a record that never went
// through add has no identity to find.
CHANNEL *ChannelList::byId(int32_t id)
{
    if (id == 0)
        return nullptr;
    const auto it = std::find_if(items.begin(), items.end(), [id](const CHANNEL &c) { return c.Id == id; });
    return it == items.end() ? nullptr : &*it;
}

// m_lastId is first raised past any Id already on a listed record. For example, listed Ids 3 and 7
// with m_lastId 5 give the new link Id 8. The returned reference stays valid while the record is
// listed, because std::list does not move its elements.
CHANNEL &ChannelList::add(CHANNEL link)
{
    // Identities only grow: a strip left naming a removed link never finds a later one.
    for (const CHANNEL &c : items)
        m_lastId = std::max(m_lastId, c.Id);
    link.Id = ++m_lastId;
    items.push_back(std::move(link));
    return items.back();
}

// For a server link masterObjectKey is its master modem. A window link without a chosen master is
// compared by its slave modem.
bool SameChannelModem(const CHANNEL &link, const CHANNEL &other)
{
    if (other.KeyDevice.number == 0)
        return false;
    const ModemKey master = link.masterObjectKey();
    const ModemKey device = master.number != 0 ? master : link.slaveKey();
    return device == other.KeyDevice;
}

// First link in list order that uses the modem, as either master or slave.
CHANNEL *ChannelList::findUsing(const ModemKey &modem)
{
    const auto it = std::find_if(items.begin(), items.end(), [&](const CHANNEL &c) { return c.uses(modem); });
    return it == items.end() ? nullptr : &*it;
}

// For example, "run.cfg" passes, while "", " a", ".", "../x", "a/b", "c:x" and names with control
// characters fail. The absolute-path check runs last, on what is left.
bool isPlainScriptName(const QString &name)
{
    if (name.isEmpty() || name.trimmed() != name || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return false;
    }
    return !QDir::isAbsolutePath(name);
}

LinkReplies::LinkReplies(ReplyDispatcher &dispatcher, NetworkModel &model, QPointer<QObject> mainWindow)
    : m_dispatcher(dispatcher), m_model(model), m_mainWindow(std::move(mainWindow))
{}

// The routes capture this, so the object has to outlive any dispatch through them.
void LinkReplies::install()
{
    using Route = ReplyDispatcher::Route;
    m_dispatcher.setRoute(GET_LINES_TABLE, Route{[this](Reply &r) { ReceiveLinesTable(r); }, NetMessageHeader::kSize,
                                                 true, QStringLiteral("GET_LINES_TABLE")});
    m_dispatcher.setRoute(ADD_LINE, Route{[this](Reply &r) { linkAnswer(r, true); }, NetMessageHeader::kSize, true,
                                          QStringLiteral("ADD_LINE")});
    m_dispatcher.setRoute(DEL_LINE, Route{[this](Reply &r) { linkAnswer(r, false); }, NetMessageHeader::kSize, true,
                                          QStringLiteral("DEL_LINE")});
    m_dispatcher.setRoute(GET_SCRIPTS_LIST, Route{[this](Reply &r) { receiveScripts(r); }, NetMessageHeader::kSize,
                                                  true, QStringLiteral("GET_SCRIPTS_LIST")});
    m_dispatcher.setRoute(RUN_SCRIPT, Route{[this](Reply &r) { runScript(r); }, NetMessageHeader::kSize, true,
                                            QStringLiteral("RUN_SCRIPT")});
}

// On a failed PostMessage the error code is logged unless the program is closing. The last error
// is then cleared, so a later check does not see a stale code.
bool LinkReplies::post(const QPointer<QObject> &target, int msg, qintptr wParam, qintptr lParam, const QString &failure,
                       int category)
{
    if (PostMessage(target, msg, wParam, lParam))
        return true;
    if (!m_dispatcher.state().flClosing.load())
        m_dispatcher.log().line(category, failure + QString::number(GetLastError()));
    SetLastError(0);
    return false;
}

void LinkReplies::answerLog(const QString &text)
{
    if (!m_dispatcher.state().flClosing.load())
        m_dispatcher.log().line(LOG_ANSWER, text);
}

// A session or password failure asks the main window to register again, and nothing else happens.
// Any other nonzero result is ignored. A failing UpdateChannelsView is swallowed, so the combo
// refill, the loading step, LoadState 63 and the final phase still follow. Any other exception is
// logged and skips the rest of these steps.
void LinkReplies::ReceiveLinesTable(const Reply &reply)
{
    const int32_t result = reply.head.result;
    if (result == INVALID_SESSION || result == INVALID_NAME_PASSWORD) {
        post(m_mainWindow, WM_USER_REGISTERTN, 0, 0,
             QStringLiteral("TMainFrm GET_LINES_TABLE >> PostMessage WM_USER_REGISTERTN INVALID_NAME_PASSWORD, "
                            "LastError: "),
             LOG_ANSWER);
        return;
    }
    if (result != 0)
        return;
    try {
        // A reply shorter than 16 bytes counts as zero entries. With no entries there is no merge,
        // but the hooks and LoadState still run, which ends the start-up step.
        const int32_t count = reply.size >= kTableStart ? reply.i32(12) : 0;
        if (count >= 1)
            mergeEntries(reply, count);

        if (m_dispatcher.state().flLoaded.load() && hooks.UpdateChannelsView) {
            try {
                hooks.UpdateChannelsView();
            } catch (...) {
            }
        }
        if (hooks.FillLinkCombos)
            hooks.FillLinkCombos();
        if (hooks.endLoadingStep)
            hooks.endLoadingStep();
        if (LoadState)
            *LoadState = 63;
        if (hooks.enterFinalPhase)
            hooks.enterFinalPhase();
    } catch (...) {
        answerLog(QStringLiteral("TMainFrm GET_LINES_TABLE >> Error: ") + exceptionText(std::current_exception()));
    }
}

void LinkReplies::mergeEntries(const Reply &reply, int32_t count)
{
    answerLog(QStringLiteral("Получен список каналов %1").arg(count));
    // Every Confirmed flag is cleared here, so after the loop exactly the links this answer
    // confirmed or added carry 1.
    VerifyChannelList();
    for (CHANNEL &link : ChannelListPT.items)
        link.Confirmed = 0;

    for (int32_t i = 0; i < count; ++i) {
        // Only entries that lie wholly inside the message: the count is an upper bound.
        if (int64_t(kTableStart) + int64_t(kChannelWireSize) * (i + 1) > reply.size)
            break;
        // Entry i starts at 16 + 88 * i. For example, i = 2 starts at 192 and needs reply.size of
        // at least 280.
        const ChannelWireEntry e = ChannelWireEntry::decode(reply.data + kTableStart + kChannelWireSize * i);

        const ObjectTypePtr masterType = m_model.FindType(e.masterType);
        if (!masterType) {
            answerLog(QStringLiteral("Канал отброшен - тип мастер-модема неизвестен ") + latinEntryFields(e));
            continue;
        }
        if (!masterType->hasObjects()) {
            answerLog(QStringLiteral("Канал отброшен - номер ЗС мастер-модема неизвестен ") + entryFields(e));
            continue;
        }
        // An entry whose master object is missing from the model is dropped without a log line.
        if (!masterType->findObject(e.masterStation, e.masterNumber))
            continue;

        CHANNEL link;
        link.MasterSttn = e.masterStation;
        link.MasterTypeEQ = e.masterType;
        link.MasterNumEQ = e.masterNumber;
        link.SlaveSttn = e.slaveStation;
        link.SlaveTypeEQ = e.slaveType;
        link.SlaveNumEQ = e.slaveNumber;
        link.Note = e.note;
        link.Confirmed = 1;
        link.FromServer = 1;
        link.KeyDevice = link.masterKey();

        // A link already listed under the same key is only confirmed: it survives the removal pass
        // below and is not added a second time.
        if (CHANNEL *listed = ChannelListPT.find(link.key())) {
            listed->Confirmed = 1;
            answerLog(QStringLiteral("Канал отброшен - мастер-модем ") + entryFields(e) +
                      QStringLiteral(" уже используется в канале '") + listed->Note + QStringLiteral("'"));
            continue;
        }

        const ObjectTypePtr slaveType = m_model.FindType(e.slaveType);
        if (!slaveType) {
            answerLog(QStringLiteral("Канал отброшен - тип вторичного модема неизвестен ") + latinEntryFields(e));
            continue;
        }
        if (!slaveType->hasObjects()) {
            answerLog(QStringLiteral("Канал отброшен - номер ЗС вторичного модема неизвестен ") + entryFields(e));
            continue;
        }
        if (!slaveType->findObject(e.slaveStation, e.slaveNumber))
            continue;

        // A master modem may serve several links, a slave modem only one.
        if (CHANNEL *user = ChannelListPT.findUsing(link.slaveKey())) {
            answerLog(QStringLiteral("Канал отброшен - вторичный модем ") + entryFields(e) +
                      QStringLiteral(" уже используется в канале '") + user->Note + QStringLiteral("'"));
            continue;
        }

        link.ChartCount = 2;
        // Reached only after every check passed; add gives the new link its identity.
        ChannelListPT.add(std::move(link));
        answerLog(QStringLiteral("Добавлен канал ") + entryFields(e));
    }

    // The server's links the table no longer holds go, their presentation first; the links the
    // satellite-link window defined are not the server's to remove.
    for (auto it = ChannelListPT.items.begin(); it != ChannelListPT.items.end();) {
        if (it->Confirmed != 0 || it->FromServer == 0) {
            ++it;
            continue;
        }
        // The hook gets the record while it is still listed; the erase comes after.
        if (hooks.DeleteChannelView)
            hooks.DeleteChannelView(*it);
        it = ChannelListPT.items.erase(it);
    }
}

// Each missing modem goes both to the message list and to the log file. The loop stops at the
// first link checked after closing has begun, and any exception ends the check with an error
// entry.
void LinkReplies::VerifyChannelList()
{
    const TransportState &state = m_dispatcher.state();
    Log &log = m_dispatcher.log();
    const auto error = [&](const QString &text) {
        log.PutMsgInList(text);
        log.fileOnly(LOG_ERROR, text);
    };
    if (!state.flClosing.load())
        log.fileOnly(LOG_ERROR, QStringLiteral("VerifyChannelList GO IN..."));
    try {
        // The modems are found by the link's own key, so there is nothing to re-point; a modem
        // the model no longer has is reported, and whoever shows the link resolves it again.
        for (const CHANNEL &link : ChannelListPT.items) {
            if (state.flClosing.load())
                break;
            if (!link.MasterMdm(m_model))
                error(QStringLiteral("VerifyChannelList ERR: BAD READ PTR chnnIT->MasterMdm ") + link.Note);
            if (!link.SlaveMdm(m_model))
                error(QStringLiteral("VerifyChannelList ERR: BAD READ PTR chnnIT->SlaveMdm ") + link.Note);
        }
    } catch (...) {
        if (!state.flClosing.load())
            error(QStringLiteral("VerifyChannelList ERROR..."));
        return;
    }
    if (!state.flClosing.load())
        log.fileOnly(LOG_ERROR, QStringLiteral("VerifyChannelList GO OUT..."));
}

// Does nothing when the matching dialog hook is unset. The time-out flag is always 0 here, because
// this path runs on a received answer.
void LinkReplies::linkAnswer(const Reply &reply, bool create)
{
    const auto &handler = create ? hooks.OnLinkCreateAnswer : hooks.OnLinkDeleteAnswer;
    if (!handler)
        return;
    try {
        // The answer acts on its own request: the awaited copy it matched.
        handler(reply.head.result, 0, reply.pendingRecord());
    } catch (...) {
        // The settings dialog reports its own failures.
    }
}

// A nonzero result is posted to the main window with wParam -1 and the result in lParam. The
// station's old scripts are erased before the loop, so an answer with no entries clears that
// station. Positions count refused names too: if the second of three names is refused, the kept
// scripts get index 1 and 3.
void LinkReplies::receiveScripts(Reply &reply)
{
    const int32_t result = reply.head.result;
    if (result != 0) {
        post(m_mainWindow, WM_CNTRLEQ_RECEIVE, -1, result,
             QStringLiteral("TMainFrm::ReadTimerTimer >> PostMessage WM_CNTRLEQ_RECEIVE, LastError: "), LOG_ERROR);
        return;
    }
    // The answer does not name the station: the request did.
    const Control *pending = reply.pendingRecord();
    if (!pending)
        return;
    // The station is read from the matched request at byte 12, before eraseMatch runs further
    // down.
    const int32_t station = pending->i32At(12);
    const int32_t count = reply.size >= kTableStart ? reply.i32(12) : 0;

    if (ScriptListPT)
        std::erase_if(*ScriptListPT, [station](const _SCRIPT &s) { return s.station == station; });

    Log &log = m_dispatcher.log();
    const bool closing = m_dispatcher.state().flClosing.load();
    for (int32_t i = 0; i < count; ++i) {
        if (int64_t(kTableStart) + int64_t(kScriptWireSize) * (i + 1) > reply.size)
            break;
        const uint8_t *p = reply.data + kTableStart + kScriptWireSize * i;
        _SCRIPT script;
        script.station = station;
        script.index = i + 1;
        script.name = getFixedField(p, kScriptNameBytes);
        script.value = getI32(p + kScriptNameBytes);
        // The name becomes the name of the script's description file.
        if (!isPlainScriptName(script.name)) {
            if (!closing)
                log.line(LOG_ERROR, QStringLiteral("TMainFrm::ReadTimerTimer>>GET_SCRIPTS_LIST: Sttn #%1 Script '%2' "
                                                   "refused: not a plain file name.")
                                        .arg(station)
                                        .arg(script.name));
            continue;
        }
        if (!ScriptListPT)
            ScriptListPT.emplace();
        if (!closing)
            log.line(LOG_ANSWER, QStringLiteral("TMainFrm::ReadTimerTimer>>GET_SCRIPTS_LIST: Sttn #%1 Script '%2'.")
                                     .arg(station)
                                     .arg(script.name));
        ScriptListPT->push_back(std::move(script));
    }
    // Stable sort by station, then index, so stationScripts returns scripts in answer order.
    if (ScriptListPT && count != 0)
        std::stable_sort(ScriptListPT->begin(), ScriptListPT->end(), [](const _SCRIPT &a, const _SCRIPT &b) {
            return a.station != b.station ? a.station < b.station : a.index < b.index;
        });
    reply.eraseMatch();

    // The dialog learns through wParam which station's list changed.
    if (hooks.settingsDialog) {
        if (QPointer<QObject> dialog = hooks.settingsDialog())
            post(dialog, WM_UPDATE_SCRPTS, station, 0,
                 QStringLiteral("TMainFrm::ReadTimerTimer >> PostMessage WM_UPDATE_SCRPTS, LastError: "), LOG_ERROR);
    }
}

// Success removes the matched request. A failure is posted to the main window with wParam -1 and
// the result in lParam.
void LinkReplies::runScript(Reply &reply)
{
    const int32_t result = reply.head.result;
    if (result == 0) {
        reply.eraseMatch();
        return;
    }
    post(
        m_mainWindow, WM_CNTRLEQ_RECEIVE, -1, result,
        QStringLiteral("TMainFrm::ReadTimerTimer >> PostMessage WM_CNTRLEQ_RECEIVE INVALID_NAME_PASSWORD, LastError: "),
        LOG_ERROR);
}

// The pointers point into ScriptListPT's vector; any later erase or append there can invalidate
// them.
std::vector<const _SCRIPT *> LinkReplies::stationScripts(int32_t station) const
{
    std::vector<const _SCRIPT *> out;
    if (ScriptListPT)
        for (const _SCRIPT &s : *ScriptListPT)
            if (s.station == station)
                out.push_back(&s);
    return out;
}

} // namespace duve
