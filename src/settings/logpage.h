#pragma once
// The log page's working copy and its apply: the log file, the switch and the categories taken over
// into the log settings, the writer started or stopped and section "Log" of the profile stored.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

namespace duve {

class Log;
struct TransportState;

// The page's ten category boxes, top to bottom, with the bits each one stands for.
struct LogCategoryBox
{
    const char *name;
    const char *caption;
    int32_t bits;
};
const std::array<LogCategoryBox, 10> &logCategoryBoxes();

// ChangeFlags bits of the page.
enum LogPageBits { LOGPAGE_FILE = 1, LOGPAGE_SWITCH = 2, LOGPAGE_CATEGORIES = 4 };

struct LogPageCopy
{
    QString PageText;     // the log file
    int32_t PageFlag = 0; // logging on
    int32_t PageBits = 0; // categories
};

// TConfigFrm::FillLogPage's data step: a log file that no longer exists switches logging off and
// empties the name; then the copy is the settings.
LogPageCopy fillLogPage(Log &log);

// The change set after the copy changed, for the three bits.
int32_t logPageChanges(const LogPageCopy &copy, Log &log, int32_t flags);

struct LogApplyEnv
{
    QString registryPath;
    bool closing = false;
    // LogImg follows the switch.
    std::function<void(bool on)> showLogImg;
};

// TConfigFrm::ApplyLogData. Throws nothing: its own failures are logged with its name. A failed
// write of the settings is logged too.
void ApplyLogData(const LogPageCopy &copy, Log &log, const LogApplyEnv &env);

} // namespace duve
