#pragma once
// The scripts page without its window: the checks of a script parameter's value, the texts of its
// limits, the run command and the page's requests (script list, description file, run).
//
// A value becomes one word of the command a station's manager runs, so the check decides on the
// exact text that will be sent: blanks removed, nothing that could split or end the command, and
// the whole text a number of the parameter's type.

#include "model/params.h"
#include "settings/config.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace duve {

class Log;
struct TransportState;

// How a value was given: the input dialog, the grid cell edited in place, or a named value
// checked in the value list.
enum class ScriptEntry { Dialog, InPlace, List };

struct ScriptValueCheck
{
    enum Outcome {
        Empty,    // nothing left after the blanks went: nothing changes
        Accepted, // text is the value to show and send
        Refused,  // message says why (empty: refused without a message)
    };
    Outcome outcome = Empty;
    QString text;
    QString message;
};

// The check of one value typed for parameter p.
ScriptValueCheck checkScriptValue(const TParameter &p, ScriptEntry way, const QString &typed);

// The limit texts: plain (prompt, value list) and with units (range messages). Empty where the
// type has none.
QString scriptLimitText(const TParameter &p, bool maximum);
QString scriptLimitWithUnits(const TParameter &p, bool maximum);

// The input dialog's prompt: "New value", with the limits when the type has both.
QString scriptValuePrompt(const TParameter &p);

// One item of the value list: its text and the named value it offers (-1: a limit line).
struct ScriptListItem
{
    QString text;
    int namedValue = -1; // index into p.namedValues
    bool checked = false;
};
// The value list of a row showing cellText: named values that are offered, or the two limit lines.
QList<ScriptListItem> scriptValueList(const TParameter &p, const QString &cellText);

// The longest command a run request carries.
constexpr int kScriptCommandMax = 84;
constexpr int kScriptCommandOffset = 16;
constexpr int kScriptNameOffset = 12;
constexpr int kScriptRequesterOffset = 92;
constexpr int kScriptStationOffset = 96;

// The length message of a command over kScriptCommandMax characters.
QString scriptCommandTooLong(int length);

// The page's requests, filled and ready to queue.
Control scriptListRequest(TransportState &state, int32_t station);
Control scriptNoteRequest(TransportState &state, const QString &name, int32_t station);
// Null when the command cannot be carried whole (too long, or not cp1251).
std::optional<Control> scriptRunRequest(TransportState &state, int32_t station, const QString &command);

// Sends a request of the page: reconnects first when the connection is down, no client thread
// exists or the session is not registered (a failed reconnect drops it silently); queues it with
// a copy for its answer, shows the wait window with waitText and logs logText. False when nothing
// was queued.
bool sendScriptRequest(TransportState &state, Log &log, Control request, const AwaitLink &link, const QString &waitText,
                       const QString &logText);

} // namespace duve
