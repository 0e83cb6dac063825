/*
 * Runs the login window's connection test. TryConnect::start creates a thread that deletes itself
 * when done. Its run clears ConnectErrorText and sends up to three single echoes through Ping, and
 * each Ping opens its own ICMP handle. Every echo logs a line through report, sets PingState to 1
 * or 0 and appends one pingReportLine to ConnectErrorText, which the login window reads once
 * WM_PING_FINISHED arrives. When a progress thread is given, it is interrupted as the test ends so
 * it stops stepping.
 */
#include "transport/servr_ping.h"

#include "platform/icmp.h"
#include "platform/winmsg.h"
#include "transport/log.h"
#include "transport/state.h"

namespace duve {

QByteArray connectionTestData()
{
    QByteArray data("Connection Test");
    // resize pads with zero bytes: the 15 characters of the text are followed by 25 zeros to reach
    // kPingDataSize of 40; a smaller size would cut the text instead.
    data.resize(kPingDataSize, '\0');
    return data;
}

QString pingStatusText(int status)
{
    // Status 0 is the only success; any status not listed falls to the default text, so the result
    // is never empty.
    switch (status) {
    case 0:
        return QStringLiteral("выполнен успешно");
    case 11001:
        return QStringLiteral("буффер слишком мал");
    case 11002:
        return QStringLiteral("заданная сеть недоступна");
    case 11003:
        return QStringLiteral("заданный узел недоступен");
    case 11004:
        return QStringLiteral("протокол недоступен");
    case 11005:
        return QStringLiteral("порт недоступен");
    case 11006:
        return QStringLiteral("нет ресурсов");
    case 11007:
        return QStringLiteral("неверные опции");
    case 11008:
        return QStringLiteral("ошибка оборудования");
    case 11009:
        return QStringLiteral("слишком большой пакет");
    case 11010:
        return QStringLiteral("таймаут ожидания ответа");
    case 11011:
        return QStringLiteral("ошибочный запрос");
    case 11012:
        return QStringLiteral("неверный маршрут");
    case 11013:
        return QStringLiteral("TTL EXPIRED TRANSIT");
    case 11014:
        return QStringLiteral("TTL EXPIRED REASSEM");
    case 11015:
        return QStringLiteral("PARAM PROBLEM");
    case 11016:
        return QStringLiteral("IP SOURCE QUENCH");
    case 11017:
        return QStringLiteral("IP OPTION TOO BIG");
    case 11018:
        return QStringLiteral("IP BAD DESTINATION");
    case 11019:
        return QStringLiteral("IP ADDR DELETED");
    case 11020:
        return QStringLiteral("IP SPEC MTU CHANGE");
    case 11021:
        return QStringLiteral("IP MTU CHANGE");
    case 11022:
        return QStringLiteral("IP UNLOAD");
    case 11023:
        return QStringLiteral("IP ADDR ADDED");
    case 11024:
        return QStringLiteral("IP MEDIA CONNECT");
    case 11025:
        return QStringLiteral("IP MEDIA DISCONNECT");
    case 11026:
        return QStringLiteral("IP BIND ADAPTER");
    case 11027:
        return QStringLiteral("IP UNBIND ADAPTER");
    case 11028:
        return QStringLiteral("IP DEVICE DOES NOT EXIST");
    case 11029:
        return QStringLiteral("IP DUPLICATE ADDRESS");
    case 11050:
        return QStringLiteral("IP GENERAL FAILURE");
    case 11255:
        return QStringLiteral("IP PENDING");
    default:
        return QStringLiteral("UNDEFINED STATUS");
    }
}

// Each line ends in a carriage return, so the lines Ping appends one after another to
// ConnectErrorText stay apart.
QString pingReportLine(int status)
{
    // The login window quotes these lines as they stand; they carry the text, not the number.
    return QStringLiteral("Тест соединения (ping): статус ") + QStringLiteral(" - ") + pingStatusText(status) +
           QStringLiteral("\r");
}

TryConnect::TryConnect(TransportState &state, Log &log, std::atomic<int32_t> &pingState, const QString &serverIp,
                       quint16 serverPort, QPointer<QObject> loginWindow, QObject *parent)
    : QThread(parent), m_state(state), m_log(log), m_pingState(pingState), m_serverIp(serverIp),
      m_serverPort(serverPort), m_loginWindow(std::move(loginWindow))
{}

TryConnect::~TryConnect()
{
    // Interruption is checked only between echoes in run, so wait can last through one blocking
    // echo of up to kPingTimeoutMs; after the finished signal's deleteLater it returns at once.
    requestInterruption();
    wait();
}

TryConnect *TryConnect::start(TransportState &state, Log &log, std::atomic<int32_t> &pingState, const QString &serverIp,
                              quint16 serverPort, QPointer<QObject> loginWindow, QThread *progress)
{
    // The thread has no parent: the deleteLater connection below is what frees it once it
    // finishes, so the returned pointer must not be used past that.
    auto *thread = new TryConnect(state, log, pingState, serverIp, serverPort, std::move(loginWindow));
    if (progress) {
        // Without any echo sent PingState stays -1, so the bar would step on for ever.
        QPointer<QThread> bar(progress);
        connect(thread, &QThread::finished, progress, [bar] {
            if (bar)
                bar->requestInterruption();
        });
    }
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Qualified because the static start hides QThread::start; an unqualified call would name this
    // static function instead.
    thread->QThread::start();
    return thread;
}

void TryConnect::report(const QString &text)
{
    // The test's lines go to the list without its size limit, and to the file as errors.
    m_log.PutMsgInList(text);
    m_log.PutMsgInReport(1 << LOG_ERROR, text);
}

void TryConnect::Ping(int count)
{
    std::unique_ptr<IcmpEcho> echo = IcmpEcho::create();
    // Without an ICMP handle no echo is sent and PingState keeps whatever the caller set.
    if (!echo || !echo->open()) {
        report(QStringLiteral("TryConnect: Unable to open ICMP handle."));
        return;
    }
    const QByteArray data = connectionTestData();
    int answered = 0;
    for (int i = 1; i <= count; ++i) {
        report(QStringLiteral("Отправлено %1-e тестовое сообщение к %2 (ждём %3 сек.)")
                   .arg(i)
                   .arg(m_serverIp)
                   .arg(kPingTimeoutMs / 1000));
        const int status = echo->sendEcho(m_serverIp, m_serverPort, data, kPingTimeoutMs);
        // PingState follows each echo as it comes; after the loop any answered echo forces 1, so
        // with count 3 and only the first answered it still ends at 1.
        m_pingState = status == 0 ? 1 : 0;
        if (status == 0)
            ++answered;
        // Read and written as two separate locked calls: the new line is added after whatever text
        // is there already.
        m_state.setConnectErrorText(m_state.connectErrorText() + pingReportLine(status));
        // The 100 ms pause falls only between echoes of one call; with count 1, as run uses it,
        // there is none.
        if (count > 1 && i < count)
            QThread::msleep(100);
    }
    if (answered > 0)
        m_pingState = 1;
    // The hook is optional; left unset, nothing is shown.
    if (showServerDisconnect)
        showServerDisconnect();
}

void TryConnect::run()
{
    m_state.setConnectErrorText(QString());
    // Three Ping(1) calls rather than Ping(3): each opens a fresh handle, and each one overwrites
    // PingState, so after run it reflects the last echo only.
    for (int i = 0; i < 3 && !isInterruptionRequested(); ++i)
        Ping(1);
    // The QPointer check skips the post when the login window is gone; a failed post only clears
    // the last error.
    if (m_loginWindow && !PostMessage(m_loginWindow, WM_PING_FINISHED, 0, 0))
        SetLastError(0);
}

} // namespace duve
