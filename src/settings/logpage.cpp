/*
 * Moves the log settings between the Log object and the settings page's working copy. fillLogPage
 * switches logging off when the named file is gone, then copies the name, the switch and the
 * category bits into a LogPageCopy. logPageChanges compares the copy with the live settings and
 * sets or clears the three LOGPAGE bits in the caller's flags. ApplyLogData writes the copy back,
 * starts or stops the writer, wakes it, stores section "Log" in the profile and reports the result
 * to the list. logCategoryBoxes supplies the ten page boxes with the category bits each one sets.
 */
#include "settings/logpage.h"

#include "platform/settings.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QFileInfo>
#include <exception>

namespace duve {

namespace {

const QString kLogPageSection = QStringLiteral("Log");

// Rethrows the captured exception to read what() when it is a std::exception; anything else gives
// a fixed text. It is called only inside a catch, where current_exception is never null.
QString logPageErrorText(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

const std::array<LogCategoryBox, 10> &logCategoryBoxes()
{
    // Static, so the returned reference stays valid. Every entry sets a single power of two except
    // the last, which sets 512 and 1024 together (1536).
    static const std::array<LogCategoryBox, 10> boxes = {{
        {"ReceiveDataRdBtn", "данные о принятых пакетах", 1},
        {"ReceiveTmiRdBtn", "данные о принятых ТМИ пакетах", 2},
        {"ReceiveAlrmRdBtn", "данные о принятых авариях", 4},
        {"ReceiveTimerRdBtn", "завершение чтения пакета", 8},
        {"ReceiveSizeErrRdBtn", "ошибки принятых пакетов", 16},
        {"SendCommndRdBtn", "выданные команды управления", 32},
        {"ReceiveCommndRdBtn", "результаты выполнения команд", 64},
        {"ApiLoadRdBtn", "загрузка приложения", 128},
        {"ApiCloseRdBtn", "завершение приложения", 256},
        // Errors and their stack trace go together.
        {"ApiErrorRdBtn", "ошибки выполнения приложения", 512 | 1024},
    }};
    return boxes;
}

LogPageCopy fillLogPage(Log &log)
{
    TLogData &d = log.LogData;
    const QString name = d.fileName.value();
    // Checked on every fill, so the page never shows logging on for a file that no longer exists.
    if (!QFileInfo::exists(name)) {
        // A running writer finds logging off at its next pass and stops.
        d.on = 0;
        d.fileName = QString();
        log.wake();
    }
    LogPageCopy copy;
    copy.PageText = d.fileName.value();
    copy.PageFlag = d.on;
    copy.PageBits = d.categories;
    return copy;
}

int32_t logPageChanges(const LogPageCopy &copy, Log &log, int32_t flags)
{
    const TLogData &d = log.LogData;
    // Sets b when the field differs and clears it when it matches, so a change undone on the page
    // drops its bit again. Bits outside the three pass through unchanged. Example: flags 5 with
    // only the switch differing gives 2.
    const auto bit = [&flags](int32_t b, bool on) { flags = on ? flags | b : flags & ~b; };
    bit(LOGPAGE_FILE, copy.PageText != d.fileName.value());
    bit(LOGPAGE_SWITCH, copy.PageFlag != d.on);
    bit(LOGPAGE_CATEGORIES, copy.PageBits != d.categories);
    return flags;
}

void ApplyLogData(const LogPageCopy &copy, Log &log, const LogApplyEnv &env)
{
    TLogData &d = log.LogData;
    try {
        // The file name and the categories are set before the switch is handled, so a writer
        // started below already has the new values.
        if (copy.PageText != d.fileName.value()) {
            if (d.fileOpen)
                log.PutMsgInReport(
                    -1, QStringLiteral("TConfigFrm::ApplyLogData Change LOG_FILE to [%1]").arg(copy.PageText));
            // The writer closes the old file and opens the new one at its next pass.
            log.setFileName(copy.PageText);
        }
        d.categories = copy.PageBits;
        if (copy.PageFlag != d.on) {
            d.on = copy.PageFlag;
            if (copy.PageFlag == 1) {
                log.PutMsgInReport(
                    -1,
                    QStringLiteral("TConfigFrm::ApplyLogData LOG_OPEN TYPE[%1]").arg(double(copy.PageBits), 0, 'f', 6));
                log.startWriter();
            } else {
                log.PutMsgInReport(-1, QStringLiteral("TConfigFrm::ApplyLogData LOG_CLOSE"));
                log.stopWriter();
            }
            if (env.showLogImg)
                env.showLogImg(d.on != 0);
        }
        // Called whether or not anything changed, so a running writer always picks up the new name
        // or categories.
        log.wake();

        // The profile is written only after the live settings change. A failed flush therefore
        // leaves them applied and only logs the error, and not even that while closing.
        RegistryIniFile reg(env.registryPath);
        reg.writeString(kLogPageSection, QStringLiteral("FileName"), d.fileName.value());
        reg.writeInteger(kLogPageSection, QStringLiteral("ON"), d.on);
        reg.writeInteger(kLogPageSection, QStringLiteral("Type"), d.categories);
        if (!reg.flush() && !env.closing)
            log.line(LOG_ERROR,
                     QStringLiteral("Error TConfigFrm::ApplyLogData: section Log not written to ") + env.registryPath);

        log.PutMsgInList(QStringLiteral("Протоколирование ") +
                         (d.on != 0 ? QStringLiteral("включено") : QStringLiteral("выключено")) + QStringLiteral(" [") +
                         d.fileName.value() + QLatin1Char(']'));
    } catch (...) {
        if (!env.closing)
            log.line(LOG_ERROR,
                     QStringLiteral("Error TConfigFrm::ApplyLogData ") + logPageErrorText(std::current_exception()));
    }
}

} // namespace duve
