// The chart page's minimum and maximum finder and its "Авто" button.

#include "settings/ui/config_min_max.h"

#include "platform/msgbox.h"
#include "settings/chartpage.h"
#include "settings/ui/config_tmi.h"
#include "telemetry/tmitable.h"
#include "transport/log.h"
#include "transport/messages.h"
#include "transport/state.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <cmath>

namespace duve {

namespace {

void minMaxLog(Log *log, const std::function<bool()> &closing, const QString &text)
{
    if (log && !(closing && closing()))
        log->line(LOG_ERROR, text);
}

} // namespace

// Returns an empty result with no error when the type is not positive, the column is empty or the
// day is invalid. Otherwise it opens a connection of its own, lists the type's daily tables for
// the day, and folds each table's count, maximum and minimum into one range.
MinMaxResult runMinMaxSearch(const MinMaxSearch &s, Log *log, const std::function<bool()> &closing)
{
    MinMaxResult r;
    const auto isClosing = [&closing] { return closing && closing(); };
    const auto fail = [&](const QString &text) {
        r.error = text;
        minMaxLog(log, closing, text);
    };
    if (s.type <= 0 || s.column.isEmpty() || !s.day.isValid())
        return r;
    // The connection name is unique for each call, so searches on separate threads never share a
    // named Qt connection.
    const QString name = QStringLiteral("MinMax-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(s.dataSource);
        // stop marks a failure: it skips the later steps and, at the end, clears found, so a range
        // gathered before the failure is never returned.
        bool stop = false;
        if (!db.open(s.user, s.password)) {
            const QString message = db.lastError().text();
            minMaxLog(log, closing, QStringLiteral("TMI Min Max - Database connection error ") + message);
            // The error for the user breaks the line with "\r" between heading and driver text,
            // while the log line joins them with a space.
            r.error = QStringLiteral("TMI Min Max - Database connection error\r") + message;
            stop = true;
        }
        QStringList tables;
        if (!stop) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            // Bound as bytes, as the table names are compared elsewhere. Only names of the exact daily form: "_" in a
            // pattern would take T1000_... for type 100.
            if (!q.prepare(finderTablesStatement()) ||
                (q.addBindValue(finderTablesPattern(s.type, s.day).toLatin1()), !q.exec())) {
                // fail records the text as the result's error and logs it; a later failure
                // overwrites an earlier one, so only the last error reaches the user.
                fail(QStringLiteral("TMI Min Max - show tables activate error\r") + q.lastError().text());
                stop = true;
            } else {
                // Listing stops early when closing; only names that isTmiDayTable accepts for this
                // type and day are kept.
                while (!isClosing() && q.next()) {
                    const QString t = q.value(0).toString();
                    if (isTmiDayTable(t, s.type, s.day))
                        tables << t;
                }
                // A read error after the listing does not set stop: the tables already gathered
                // are still searched, so a range can come back together with an error.
                if (q.lastError().isValid())
                    fail(QStringLiteral("TMI Min Max - show tables read error\r") + q.lastError().text());
            }
        }
        // With no matching table the search ends with found false and no error, and minMaxEnded
        // shows no message.
        if (!stop && !tables.isEmpty()) {
            // The column name goes into the statement text rather than a bound value, so it is
            // checked before any table is read.
            if (!isPlainColumn(s.column)) {
                fail(
                    QStringLiteral("TMI Min Max - select activate error\rНедопустимое имя столбца '%1'").arg(s.column));
                stop = true;
            }
            for (const QString &table : tables) {
                if (stop || isClosing())
                    break;
                minMaxLog(log, closing,
                          QStringLiteral("Запрос значений MIN/MAX для параметра ") + s.column +
                              QStringLiteral(" из таблицы ") + table);
                QSqlQuery q(db);
                q.setForwardOnly(true);
                // One failed select ends the whole search and voids the tables already folded,
                // through stop.
                if (!q.exec(finderSelectStatement(s.column, table))) {
                    fail(QStringLiteral("TMI Min Max - select activate error\r") + q.lastError().text());
                    stop = true;
                    break;
                }
                // A table with no row or a zero count adds nothing: with counts 0 and 5 only the
                // second table's range is taken.
                if (!q.next())
                    continue;
                const int count = q.value(0).toInt();
                if (count <= 0)
                    continue;
                // The select returns count, maximum, minimum in that order. With tables giving
                // (min 10, max 40) and (min -5, max 30) the fold ends at minimum -5, maximum 40.
                const double max = q.value(1).toDouble();
                const double min = q.value(2).toDouble();
                if (!r.found) {
                    r.found = true;
                    r.minimum = min;
                    r.maximum = max;
                } else {
                    r.minimum = std::min(r.minimum, min);
                    r.maximum = std::max(r.maximum, max);
                }
            }
            // "No data" is set only when every table was searched without failure or closing and
            // none had rows.
            if (!stop && !isClosing() && !r.found)
                r.error = QStringLiteral("No data for selected parameter");
        }
        if (stop)
            r.found = false;
        db.close();
    }
    // The handle and every query on it have gone out of scope in the block above, which the
    // removal needs.
    QSqlDatabase::removeDatabase(name);
    return r;
}

std::pair<QString, QString> minMaxTexts(const MinMaxResult &r, const TParameter &p, QChar sep)
{
    // These values are widened by 2 and truncated toward zero: minimum 3.7 gives "1" (1.7),
    // maximum -0.5 gives "1" (1.5).
    if (chartLimitIsFraction(p)) {
        // The archive holds these values themselves, as the chart loader reads them: two display
        // units of margin, the whole part shown as for the other types.
        const auto whole = [](double v) { return QString::number(qint64(std::trunc(v))); };
        return {whole(r.minimum - 2), whole(r.maximum + 2)};
    }
    // Other parameters are rounded to the nearest integer, halves away from zero, then widened by
    // finderMargin's margin and formatted by finderLimitText; minimum 1234.5 becomes 1235 before
    // the margin is taken off.
    const int32_t a = finderMargin(p.decimals, p.viewFormat);
    const auto raw = [](double v) { return int32_t(std::llround(v)); };
    return {finderLimitText(raw(r.minimum) - a, p.decimals, p.viewFormat, sep),
            finderLimitText(raw(r.maximum) + a, p.decimals, p.viewFormat, sep)};
}

// Only stores the search and callbacks; no thread runs until Resume.
TTmiMinMaxLoad::TTmiMinMaxLoad(MinMaxSearch search, Log *log, std::function<bool()> closing,
                               std::function<void(const MinMaxResult &)> done, QObject *parent)
    : QObject(parent), m_search(std::move(search)), m_log(log), m_closing(std::move(closing)), m_done(std::move(done))
{}

// abandon comes first so a thread still finishing posts nothing to this object; the join then
// waits, at most until the current table is done when closing is set.
TTmiMinMaxLoad::~TTmiMinMaxLoad()
{
    abandon();
    if (m_thread.joinable())
        m_thread.join();
}

// A second call does nothing, as the thread stays joinable until the destructor joins it.
void TTmiMinMaxLoad::Resume()
{
    if (m_thread.joinable())
        return;
    // The thread works on copies and the shared state, not on members; this is used only as the
    // receiver of the posted call.
    m_thread = std::thread([this, state = m_state, search = m_search, log = m_log, closing = m_closing] {
        const MinMaxResult r = runMinMaxSearch(search, log, closing);
        // ended and abandoned are read under the same lock abandon takes, so abandon either comes
        // before this check or sees the thread already past it.
        std::lock_guard<std::mutex> guard(state->lock);
        state->ended = true;
        // The object lives while abandoned is clear: its destructor sets it under this lock first.
        if (state->abandoned)
            return;
        // The call runs later on the object's own thread and checks abandoned again, since abandon
        // may come between posting and running.
        QMetaObject::invokeMethod(
            this,
            [this, r] {
                if (m_state->abandoned)
                    return;
                if (m_done)
                    m_done(r);
            },
            Qt::QueuedConnection);
    });
}

void TTmiMinMaxLoad::abandon()
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->abandoned = true;
}

// "Авто": one finder at a time; the third click while one runs asks whether to keep waiting.
void TmiPage::AutoBtnClick()
{
    // Finders whose threads have ended are destroyed here; their join waits at most for the thread
    // to post and return.
    std::erase_if(m_finders, [](const std::unique_ptr<TTmiMinMaxLoad> &f) { return f->ended(); });
    // A search counts as running while MinMaxLoadThread is set and its label shows. Clicks one and
    // two while it runs only inform; from the third on a yes or no question is asked, and Yes
    // keeps waiting.
    if (MinMaxLoadThread && MinMaxLoadLbl->isVisible()) {
        const QString T =
            QStringLiteral("Поток определения MIN и MAX значений параметра еще не завершил свою работу.\rПодождем еще");
        ++MinMaxWaitCount;
        MsgRequest box;
        box.caption = msgText(MsgId::sAtten);
        box.topMost = true;
        if (MinMaxWaitCount < 3) {
            box.text = T + QLatin1Char('.');
            box.icon = MsgIcon::Information;
            MessageBoxSeam::show(box);
            return;
        }
        box.text = T + QLatin1Char('?');
        box.icon = MsgIcon::Question;
        box.buttons = MB_YESNO;
        if (MessageBoxSeam::show(box) == IDYES)
            return;
        // No: the running search is dropped; its thread ends by itself on its own connection.
        MinMaxLoadThread->abandon();
        MinMaxLoadThread = nullptr;
        MinMaxLoadShape->hide();
        MinMaxLoadLbl->hide();
        frm.stopWaitIndicator();
    }
    // Without a chosen type and parameter nothing starts; a search abandoned just above stays
    // abandoned.
    if (!TmiType || !TmiParam)
        return;
    MinMaxWaitCount = 0;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // A failing check does not stop the search; any exception from it is dropped.
    try {
        if (host.CheckDataSource)
            host.CheckDataSource();
    } catch (...) {
    }
    MinMaxSearch s;
    s.type = TmiType->TypeNum;
    s.column = TmiSqlColumn(*TmiParam);
    // Without a server date the day is invalid and the search returns at once with nothing found
    // and no error, so minMaxEnded only hides the band.
    s.day = host.ServerDate ? *host.ServerDate : QDate();
    s.dataSource = host.dataSource;
    if (const TransportState *st = frm.host.transport) {
        s.user = st->userName();
        s.password = st->password();
    }
    const TransportState *st = frm.host.transport;
    const ParameterPtr param = TmiParam;
    // The done callback carries the searched parameter, so the result is matched to it rather than
    // to whatever is chosen when it arrives.
    auto finder = std::make_unique<TTmiMinMaxLoad>(
        s, frm.host.log, [st] { return st && st->flClosing.load(); },
        [this, param](const MinMaxResult &r) { minMaxEnded(param, r); });
    // MinMaxLoadThread does not own the finder; m_finders does, from the push below.
    MinMaxLoadThread = finder.get();
    MinMaxLoadShape->show();
    MinMaxLoadLbl->setText(QStringLiteral("Поиск значений MIN и MAX для параметра '") +
                           withoutLeadingSigns(TmiParam->displayName) + QLatin1Char('\''));
    MinMaxLoadLbl->show();
    frm.startWaitIndicator();
    finder->Resume();
    m_finders.push_back(std::move(finder));
    QGuiApplication::restoreOverrideCursor();
}

// Reached through the finder's done callback, on the GUI thread.
void TmiPage::minMaxEnded(const ParameterPtr &param, const MinMaxResult &r)
{
    MinMaxLoadThread = nullptr;
    const bool closing = frm.host.transport && frm.host.transport->flClosing.load();
    // DisconnectDatabase: the band and the wait indicator go on every way out.
    MinMaxLoadShape->hide();
    MinMaxLoadLbl->hide();
    frm.stopWaitIndicator();
    // While the transport is closing, the fields, the log and the message box are all left alone.
    if (r.found && param && !closing) {
        const auto [lo, hi] = minMaxTexts(r, *param, QLatin1Char('.'));
        // Only while the searched parameter is still the chosen one: the fields are its.
        if (param == TmiParam) {
            MinEdit->setText(lo);
            MaxEdit->setText(hi);
        }
        if (frm.host.log)
            frm.host.log->line(LOG_ERROR, QStringLiteral("Для параметра ") + TmiSqlColumn(*param) +
                                              QStringLiteral(" MIN=") + lo + QStringLiteral(" MAX=") + hi);
    }
    // An error is shown even when a range was found, as after a table-listing read error that did
    // not stop the search.
    if (!r.error.isEmpty() && !closing) {
        MsgRequest box;
        box.text = r.error;
        box.caption = msgText(MsgId::sAtten);
        box.icon = MsgIcon::Warning;
        box.topMost = true;
        MessageBoxSeam::show(box);
    }
}

} // namespace duve
