#pragma once
// Names of request codes, texts of result codes and the text of a server time, for the log, the
// received-message rows and the operator's boxes.

#include <QString>
#include <QTimeZone>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>

namespace duve {

// The display name of a request or message code followed by one blank.
const QString &MakeCommandName(int code, QString &text);
QString MakeCommandName(int code);

// An equipment type's own text for a result code, when the type is known and lists the code.
using ReturnCodeLookup = std::function<std::optional<QString>(int eqType, int result)>;

// "Код возврата " + code + ": " + the general text, the type's own text or the fall-back.
const QString &MakeResultText(int result, int eqType, QString &text, const ReturnCodeLookup &lookup = {});
QString MakeResultText(int result, int eqType, const ReturnCodeLookup &lookup = {});

// A server time (seconds since 1970 UTC) as "dd.mm.yyyy hh:mm:ss", in server time (gmtTime) or in
// the zone's local time with a "(UTC+h:mm)" suffix. brokenDown, when given, gets the time shown.
// Returns 1, or 0 when the time cannot be converted and a broken-down time was asked for.
int MakeTimeText(int64_t time, QString &text, std::tm *brokenDown, bool gmtTime, const QTimeZone &zone);
// The same in the workstation's zone, which is asked for only when the time is shown in it: the
// question reads the system's zone files, and lists make thousands of texts.
int MakeTimeText(int64_t time, QString &text, std::tm *brokenDown, bool gmtTime);

} // namespace duve
