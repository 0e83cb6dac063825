#include "control/controlreplies.h"

#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <exception>

namespace duve {

namespace {

constexpr int INVALID_NAME_PASSWORD = -101;
constexpr int INVALID_BLOCKING = -102;
constexpr int INVALID_SESSION = -103;
constexpr int PERMISSION_DENIED = -104;
constexpr int INVALID_STATION = -107;
constexpr int INVALID_COMMAND = -108;

// Where the requests name their device: block and unblock after user and password, control and
// table rows right after the session.
constexpr int kBlockObjectAt = 44;
constexpr int kControlObjectAt = 12;

qintptr objectParam(int station, int number)
{
    return qintptr((uint32_t(station & 0xFFFF) << 16) | uint32_t(number & 0xFFFF));
}

} // namespace

ControlReplies::ControlReplies(NetworkModel &model, TransportState &state, Log &log, QPointer<QObject> mainWindow)
    : m_model(model), m_state(state), m_log(log), m_mainWindow(std::move(mainWindow))
{}

QString ControlReplies::resultWord(int result, bool control)
{
    switch (result) {
    case 0:
        return QStringLiteral("Успешное выполнение");
    case INVALID_NAME_PASSWORD:
        return QStringLiteral("Некорректное имя/пароль");
    case INVALID_SESSION:
        return QStringLiteral("Некорректная сессия");
    case INVALID_BLOCKING:
        return QStringLiteral("INVALID_BLOCKING");
    case PERMISSION_DENIED:
        return QStringLiteral("PERMISSION_DENIED");
    case INVALID_STATION:
        return QStringLiteral("INVALID_STATION");
    case INVALID_COMMAND:
        if (control)
            return QStringLiteral("INVALID_COMMAND");
        break;
    default:
        break;
    }
    return QStringLiteral("DEFAULT");
}

void ControlReplies::noteSender(int32_t requestId, QPointer<QObject> window)
{
    // Requests that never got an answer (a lost connection) must not pile up.
    while (m_senders.size() >= 256)
        m_senders.erase(m_senders.begin());
    m_senders[requestId] = std::move(window);
}

void ControlReplies::forgetSender(int32_t requestId)
{
    m_senders.erase(requestId);
}

bool ControlReplies::blockRequested(int station, int type, int number) const
{
    return m_blockRequests.count({station, type, number}) != 0;
}

void ControlReplies::setBlockRequested(int station, int type, int number, bool requested)
{
    if (requested)
        m_blockRequests.insert({station, type, number});
    else
        m_blockRequests.erase({station, type, number});
}

EquipObjectPtr ControlReplies::findDevice(int station, int type, int number, bool *typeFound) const
{
    const ObjectTypePtr t = m_model.FindType(type);
    *typeFound = t && t->Objects;
    if (!*typeFound)
        return nullptr;
    for (const EquipObjectPtr &o : *t->Objects)
        if (o && o->Number == number && o->TypeEQ == type && o->Station == station)
            return o;
    return nullptr;
}

bool ControlReplies::matchesPending(const char *handler, const Reply &reply, const Control *pending, int objectAt)
{
    const int station = reply.i32(12), type = reply.i32(16), number = reply.i32(20);
    if (pending && pending->i32At(objectAt) == station && pending->i32At(objectAt + 4) == type &&
        pending->i32At(objectAt + 8) == number)
        return true;
    QString text =
        QString::fromLatin1(handler) + QStringLiteral(": ответ ИД:%1 не соответствует запросу, ЗС:%2 Тип:%3 Номер:%4")
                                           .arg(reply.head.id)
                                           .arg(station)
                                           .arg(type)
                                           .arg(number);
    if (pending)
        text += QStringLiteral(" (запрос ЗС:%1 Тип:%2 Номер:%3)")
                    .arg(pending->i32At(objectAt))
                    .arg(pending->i32At(objectAt + 4))
                    .arg(pending->i32At(objectAt + 8));
    m_log.line(LOG_ERROR, text);
    return false;
}

bool ControlReplies::post(const char *poster, const QPointer<QObject> &target, int msg, qintptr wParam, qintptr lParam)
{
    if (!target)
        return false;
    if (PostMessage(target, msg, wParam, lParam))
        return true;
    if (!m_state.flClosing.load())
        m_log.line(LOG_ERROR, QString::fromLatin1(poster) + QStringLiteral(" >> PostMessage ") +
                                  windowMessageName(msg) + QStringLiteral(", LastError: ") +
                                  QString::number(GetLastError()));
    SetLastError(0);
    return false;
}

QList<QPointer<QObject>> ControlReplies::paramWindows(int station, int type, int number) const
{
    return windows.paramWindows ? windows.paramWindows(station, type, number) : QList<QPointer<QObject>>();
}

void ControlReplies::answerLine(const QString &requestName, const Reply &reply, bool control)
{
    const int result = reply.head.result;
    QString text = msgText(MsgId::sAnswer) + requestName + msgText(MsgId::sRetCode) + resultWord(result, control) +
                   QLatin1Char('[') + QString::number(result) + QLatin1Char(']');
    if (control)
        text += QStringLiteral(" ID:%1]  Eq#%2 Type:%3").arg(reply.head.id).arg(reply.i32(20)).arg(reply.i32(16));
    m_log.line(LOG_ANSWER, text);
}

void ControlReplies::ReceiveBlockEqMsg(const Reply &reply, const Control *pending)
{
    constexpr const char *poster = "TMainFrm::ReceiveBlockEqMsg";
    try {
        if (!matchesPending(poster, reply, pending, kBlockObjectAt))
            return;
        const int result = reply.head.result;
        const int station = reply.i32(12), type = reply.i32(16), number = reply.i32(20);
        // Whatever the server said, the request is answered.
        setBlockRequested(station, type, number, false);
        bool typeFound = false;
        const EquipObjectPtr device = findDevice(station, type, number, &typeFound);
        if (!typeFound) {
            m_log.line(LOG_ANSWER, msgText(MsgId::sTypeNoFound) +
                                       QStringLiteral(" Sttn:%1 Type:%2 #%3").arg(station).arg(type).arg(number));
        } else if (!device) {
            m_log.line(LOG_ANSWER, msgText(MsgId::sEqNoFound) +
                                       QStringLiteral(" ЗС:%1 Тип:%2 Номер:%3").arg(station).arg(type).arg(number));
        } else {
            if (result == 0) {
                device->Block.SessionID = m_state.SessionID.load();
                const EquipObjectPtr sttn = device->sttnPT.lock();
                if (sttn && windows.builderWindow)
                    post(poster, windows.builderWindow(), WM_BLOCK_RECEIVE, device->TypeEQ,
                         objectParam(station, number));
                if (sttn && sttn->clientFrm)
                    post(poster, sttn->clientFrm, WM_BLOCK_RECEIVE, device->TypeEQ, objectParam(station, number));
            }
            for (const QPointer<QObject> &w : paramWindows(station, type, number))
                post(poster, w, WM_BLOCK_RECEIVE, 4, result);
        }
        answerLine(QStringLiteral("БЛОКИРОВКА оборудования "), reply, false);
        if (result == INVALID_NAME_PASSWORD || result == INVALID_SESSION)
            post(poster, m_mainWindow, WM_USER_REGISTERTN, 0, 0);
        else if (result != 0)
            post(poster, m_mainWindow, WM_CNTRLEQ_RECEIVE, 0, result);
    } catch (const std::exception &e) {
        m_log.line(LOG_ANSWER,
                   QStringLiteral("TMainFrm::ReceiveBlockEqMsg Error: ") + QString::fromLocal8Bit(e.what()));
    }
}

void ControlReplies::ReceiveUnBlockEqMsg(const Reply &reply, const Control *pending)
{
    constexpr const char *poster = "TMainFrm::ReceiveUnBlockEqMsg";
    try {
        if (!matchesPending(poster, reply, pending, kBlockObjectAt))
            return;
        const int result = reply.head.result;
        const int station = reply.i32(12), type = reply.i32(16), number = reply.i32(20);
        bool typeFound = false;
        const EquipObjectPtr device = findDevice(station, type, number, &typeFound);
        if (!typeFound) {
            m_log.line(LOG_ANSWER, msgText(MsgId::sTypeNoFound) +
                                       QStringLiteral(" Sttn:%1 Type:%2 #%3").arg(station).arg(type).arg(number));
        } else if (!device) {
            m_log.line(LOG_ANSWER, msgText(MsgId::sEqNoFound) +
                                       QStringLiteral(" Sttn:%1 Type:%2 #%3").arg(station).arg(type).arg(number));
        } else if (result == 0) {
            device->Block.SessionID = 0;
            const EquipObjectPtr sttn = device->sttnPT.lock();
            if (sttn && sttn->clientFrm)
                post(poster, sttn->clientFrm, WM_ALARM_STATUS, device->TypeEQ, objectParam(station, number));
            if (windows.builderWindow)
                post(poster, windows.builderWindow(), WM_ALARM_STATUS, device->TypeEQ, objectParam(station, number));
            for (const QPointer<QObject> &w : paramWindows(station, type, number))
                post(poster, w, WM_BLOCK_RECEIVE, 5, 0);
        } else {
            // The block stays; the windows stop waiting and show that it is still held.
            for (const QPointer<QObject> &w : paramWindows(station, type, number))
                post(poster, w, WM_BLOCK_RECEIVE, 5, result);
        }
        answerLine(QStringLiteral("UNBLOCK_EQ"), reply, false);
        if (result == INVALID_NAME_PASSWORD || result == INVALID_SESSION)
            post(poster, m_mainWindow, WM_USER_REGISTERTN, 0, 0);
        if (result != 0)
            post(poster, m_mainWindow, WM_CNTRLEQ_RECEIVE, 0, result);
    } catch (const std::exception &e) {
        m_log.line(LOG_ANSWER,
                   QStringLiteral("TMainFrm::ReceiveUnBlockEqMsg Error: ") + QString::fromLocal8Bit(e.what()));
    }
}

void ControlReplies::ReceiveControlEqMsg(const Reply &reply)
{
    constexpr const char *poster = "TMainFrm::ReceiveControlEqMsg";
    try {
        const Control *pending = reply.pendingRecord();
        QPointer<QObject> sender;
        if (const auto it = m_senders.find(reply.head.id); it != m_senders.end()) {
            sender = it->second;
            m_senders.erase(it);
        }
        if (!matchesPending(poster, reply, pending, kControlObjectAt))
            return;
        const int result = reply.head.result;
        const int id = reply.head.id;
        const int station = reply.i32(12), type = reply.i32(16), number = reply.i32(20);
        bool typeFound = false;
        const EquipObjectPtr device = findDevice(station, type, number, &typeFound);
        const QPointer<QObject> target = sender ? sender : device ? device->clientFrm : QPointer<QObject>();
        if (!typeFound) {
            m_log.line(LOG_ANSWER, QStringLiteral("ИД:%1 Типовое оборудование не найдено ЗС:%2 Тип:%3 Номер:%4")
                                       .arg(id)
                                       .arg(station)
                                       .arg(type)
                                       .arg(number));
            // The window that sent it still waits for this answer.
            post(poster, target, WM_CNTRLEQ_RECEIVE, result, id);
        } else if (!device) {
            if (result != 0)
                post(poster, m_mainWindow, WM_CNTRLEQ_RECEIVE, type, result);
            post(poster, target, WM_CNTRLEQ_RECEIVE, result, id);
            m_log.line(LOG_ANSWER, QStringLiteral("ИД:%1 Оборудование не найдено ЗС:%2 Тип:%3 Номер:%4")
                                       .arg(id)
                                       .arg(station)
                                       .arg(type)
                                       .arg(number));
        } else if (result == 0) {
            post(poster, target, WM_CNTRLEQ_RECEIVE, 0, id);
        } else {
            post(poster, m_mainWindow, WM_CNTRLEQ_RECEIVE, type, result);
            post(poster, target, WM_CNTRLEQ_RECEIVE, result, id);
        }
        answerLine(QStringLiteral("УПРАВЛЕНИЕ ОБЪЕКТОМ "), reply, true);
        if (result == INVALID_NAME_PASSWORD || result == INVALID_SESSION)
            post(poster, m_mainWindow, WM_USER_REGISTERTN, 0, 0);
    } catch (const std::exception &e) {
        m_log.line(LOG_ANSWER,
                   QStringLiteral("TMainFrm::ReceiveControlEqMsg Error: ") + QString::fromLocal8Bit(e.what()));
    }
}

} // namespace duve
