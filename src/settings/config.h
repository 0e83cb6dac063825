#pragma once
// The settings dialog's shared state without its window: the pages' indices, the change set, the
// applied page, the pending administration request with its queue-and-await, the wait indicator's
// ticks and the link table request.

#include "main/settings.h"
#include "transport/queue.h"
#include "transport/records.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace duve {

class Log;
struct TransportState;

// The operator pages in the order of PageControl.
enum OperatorPage : int {
    PAGE_TMI = 0,    // TmiTab "Телеметрия"
    PAGE_SOUND = 1,  // SoundSheet "Звук"
    PAGE_ARHIV = 2,  // ArhivSheet "Архив"
    PAGE_FILTR = 3,  // FiltrSheet "Фильтр"
    PAGE_LOG = 4,    // LogSheet "Протокол" (tab hidden)
    PAGE_COMMND = 5, // CommndSheet "Команды"
    PAGE_MASK = 6,   // MaskSheet "Маска"
    PAGE_COLOR = 7,  // ColorSheet "Палитра"
    OPERATOR_PAGE_COUNT = 8
};

// The administrator pages in the order of AdminPageCntrl.
enum AdminPage : int {
    PAGE_USER = 0,     // UserSheet "Пользователи"
    PAGE_CHANNELS = 1, // ChannelsSheet "Тракты" (tab shown while the link commands are)
    PAGE_SCRIPTS = 2,  // ScriptsSht "Циклограммы" (tab hidden)
    ADMIN_PAGE_COUNT = 3
};

struct OperatorPageInfo
{
    const char *sheet;
    const char *caption;
    bool tabShown;
    bool applyOnEntry; // the archive query pages keep "Применить" enabled: their apply runs a query
};
const OperatorPageInfo &operatorPageInfo(int page);

struct AdminPageInfo
{
    const char *sheet;
    const char *caption;
    bool tabShown;
};
const AdminPageInfo &adminPageInfo(int page);

// The wait indicator: eight clock pictures, one a second; a link request's wait ends after 300
// ticks of its own.
class WaitIndicator
{
public:
    static constexpr int kFrames = 8;
    static constexpr int kTimeoutTicks = 300;

    // A new wait: frame 1, tick count 0. requestCode is the administration request the wait is
    // for (0 for a load).
    void start(int32_t requestCode = 0);
    void stop();
    bool running() const { return m_running; }
    int frame() const { return m_frame; }
    int ticks() const { return m_ticks; }
    int32_t requestCode() const { return m_code; }

    // One tick: the next frame, one tick more. Returns the code of the link request whose answer
    // is overdue (ADD_LINE or DEL_LINE, once, at the 300th tick of its own wait while it is still
    // the pending one), else 0.
    int32_t tick(const Control &pending);

private:
    bool m_running = false;
    int m_frame = 1;
    int m_ticks = 0;
    int32_t m_code = 0;
};

// The resource name of a frame ("WAIT_1" ... "WAIT_8").
QString waitFrameName(int frame);

struct ConfigState
{
    int32_t ChangeFlags = 0; // unapplied changes of the page on view
    int32_t AppliedPage = 0; // PageControl's page at the last Apply
    Control PendingRequest;  // the last administration request; zeros when none
    std::vector<ALARM_FILTR> FilterSelection;
    std::vector<ALARM_FILTR> ArchiveSelection;
    WaitIndicator wait;
};

// What queue-and-await needs of the main window.
struct AwaitLink
{
    QueueLink queue;                    // connected test and reconnect
    std::function<bool()> clientThread; // a TCP client thread exists
    // The wait window: a copy of the request and its text, shown on top; unset while it does not exist.
    std::function<void(const Control &request, const QString &text)> showWaiting;
};

enum class AwaitResult {
    Queued,
    NotReconnected, // the reconnect failed: nothing queued, no message
    NoClientThread, // no client thread after a reconnect: nothing queued
};

// Queues PendingRequest and a copy for its answer and shows the wait window with text. A down
// connection is reconnected first; the request then takes the new session.
AwaitResult queueAndAwait(TransportState &state, Control &pending, const AwaitLink &link, const QString &text);

// The link table request on entering the links page: PendingRequest becomes it, a copy is awaited
// and queued (no reconnect for it), the wait window shows it and the text is logged.
void RequestLinkTable(TransportState &state, Log &log, Control &pending, const AwaitLink &link);

} // namespace duve
