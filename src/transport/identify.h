#pragma once
// The login window's logic without its widgets: the server address as typed into the masked
// field, the repeat of a late request and the texts of the progress rows.

#include "transport/records.h"

#include <QString>
#include <optional>

namespace duve {

struct TransportState;

// The masked address field's text, blanks where nothing was typed: a blank after a digit counts as
// 0, leading blanks of a group are dropped and an empty group becomes 0 ("_10._1_.__5.__7" -> "10.10.5.7").
QString normalizeServerAddress(QString text);

// What the repeat question names for a request ("запрос списка станций" ...); empty for other codes.
QString repeatDescription(const Control &request);
QString repeatQuestion(const Control &request);

// The newest pending request, copied inside csToWrite; none when nothing is pending.
std::optional<Control> lastPending(TransportState &state);

// Sends a late request again under a new request number. The earlier copy is taken out of
// AwaitList (and out of ToWriteQueue when it is still unsent), so one answer is handled, not two.
// Returns the new copy.
Control repeatRequest(TransportState &state, Control copy);

// The status column of a progress row.
QString loadingStepStatus(int total);             // "0 - <total>", or empty without a total
QString loadingStepProgress(int done, int total); // "<done> - <total>", or "<done>"
QString loadingStepEnd(int total, int result);    // "<total> - Успешно" / "Ошибка"
// The note under the list: caption, a blank and the status, without CR and LF.
QString loadingNote(const QString &caption, const QString &status);

} // namespace duve
