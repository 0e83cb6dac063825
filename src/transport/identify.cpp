/*
 * Holds the login window's logic that needs no widgets: cleaning up the typed server address,
 * wording and re-sending a request whose answer is late, and building the status texts of progress
 * rows. lastPending and repeatRequest both work on TransportState's AwaitList and ToWriteQueue
 * under csToWrite. A caller first takes a copy of the newest pending request, asks the operator
 * with repeatQuestion, and then passes that copy back to repeatRequest.
 */
#include "transport/identify.h"

#include "transport/state.h"

#include <algorithm>

namespace duve {

QString normalizeServerAddress(QString text)
{
    // Each turn removes or replaces the first blank left, so the loop ends once no blank remains.
    // For example "1.  .2": both blanks follow a dot and are removed, a dot then follows another
    // dot, so a 0 is put between them and the result is "1.0.2".
    for (;;) {
        const qsizetype p = text.indexOf(QLatin1Char(' '));
        if (p < 0)
            break;
        if (p == 0) {
            text.remove(0, 1);
        } else if (text.at(p - 1) == QLatin1Char('.')) {
            text.remove(p, 1);
            // After the removal, index p holds the character that came after the blank; a dot
            // there means the group was empty.
            if (p < text.size() && text.at(p) == QLatin1Char('.'))
                text.insert(p, QLatin1Char('0'));
        } else {
            text[p] = QLatin1Char('0');
        }
    }
    return text;
}

QString repeatDescription(const Control &request)
{
    switch (request.code()) {
    case 25:
        return QStringLiteral("запрос списка станций");
    case 26:
        // The station number is read as a 32-bit integer from the start of the parameters.
        return QStringLiteral("запрос состава станции ") + QString::number(request.i32At(Control::kParams));
    case 27:
        return QStringLiteral("запрос списка трактов");
    case 30:
        // The file name is the text between kParams and kRequesterKind.
        return QStringLiteral("запрос файла '") +
               request.text(Control::kParams, Control::kRequesterKind - Control::kParams) + QLatin1Char('\'');
    default:
        return QString();
    }
}

QString repeatQuestion(const Control &request)
{
    return QStringLiteral("Таймаут ожидания ответа на\r") + repeatDescription(request) +
           QStringLiteral(".\r\rВы хотите повторить этот запрос?");
}

std::optional<Control> lastPending(TransportState &state)
{
    std::lock_guard<std::mutex> guard(state.csToWrite);
    if (state.AwaitList.empty())
        return std::nullopt;
    return state.AwaitList.back();
}

Control repeatRequest(TransportState &state, Control copy)
{
    // The old number and code are read before setId replaces the number, so the filter can still
    // find the earlier copy.
    const int32_t oldId = copy.id();
    const int32_t code = copy.code();
    // The new number is taken before csToWrite is locked.
    copy.setId(state.nextRequestId());
    const auto same = [&](const Control &c) { return c.code() == code && c.id() == oldId; };
    std::lock_guard<std::mutex> guard(state.csToWrite);
    // Removing from both lists under one lock means the writer thread cannot send the old copy
    // while the new one is being queued.
    state.AwaitList.remove_if(same);
    state.ToWriteQueue.erase(std::remove_if(state.ToWriteQueue.begin(), state.ToWriteQueue.end(), same),
                             state.ToWriteQueue.end());
    state.ToWriteQueue.push_back(copy);
    state.AwaitList.push_back(copy);
    return copy;
}

QString loadingStepStatus(int total)
{
    // With a total of 12 this gives "0 - 12"; with 0 the column stays empty.
    return total != 0 ? QStringLiteral("0 - %1").arg(total) : QString();
}

QString loadingStepProgress(int done, int total)
{
    // done 5 and total 12 gives "5 - 12"; with total 0 it gives just "5".
    return total != 0 ? QStringLiteral("%1 - %2").arg(done).arg(total) : QString::number(done);
}

QString loadingStepEnd(int total, int result)
{
    QString status = total != 0 ? QStringLiteral("%1 - ").arg(total) : QString();
    // Any negative result is shown as an error, and zero or positive as success.
    status += result < 0 ? QStringLiteral("Ошибка") : QStringLiteral("Успешно");
    return status;
}

QString loadingNote(const QString &caption, const QString &status)
{
    QString note = caption + QLatin1Char(' ') + status;
    // CR and LF are removed rather than replaced, so a caption split over two lines joins without
    // a blank.
    note.remove(QLatin1Char('\r'));
    note.remove(QLatin1Char('\n'));
    return note;
}

} // namespace duve
