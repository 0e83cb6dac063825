/*
 * Reads the command journal from one database table per day and turns its rows into COMMND_ARH
 * records. commandDayStatement builds a day's query with bound values. CommandRowColumns finds the
 * columns once per page, and commandOfColumns copies them on the reader thread. resolveCommand
 * then attaches the model's type, parameter and equipment and formats the value.
 * TArchivCommandRead walks the days from BeginTm's date to EndTm's, one day per pass, and hands
 * each decoded page to the list view on the GUI thread, where the model is read.
 */
#include "archive/arhcommnd.h"

#include "alarms/commandlist.h"
#include "model/objtypes.h"
#include "model/params.h"
#include "transport/log.h"

#include <QLocale>
#include <QSqlField>

namespace duve {

namespace {

QString twoDigits(int v)
{
    // Zero-padded to two digits, so 7 becomes "07".
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

QString tmText(const QDateTime &t)
{
    return QStringLiteral("%1.%2.%3 %4:%5")
        .arg(twoDigits(t.date().day()), twoDigits(t.date().month()))
        .arg(t.date().year())
        .arg(twoDigits(t.time().hour()), twoDigits(t.time().minute()));
}

int secondsOfDay(const QDateTime &t)
{
    // The time of day in seconds, the unit the query compares the time column against: 01:02:03
    // gives 3723.
    return t.time().hour() * 3600 + t.time().minute() * 60 + t.time().second();
}

bool isTextField(const QSqlField &f)
{
    const int id = f.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray;
}

QString modeName(int mode)
{
    switch (mode) {
    case 0:
        return QStringLiteral("не установлен");
    case 1:
        return QStringLiteral("рабочий");
    case 2:
        return QStringLiteral("технологический");
    default:
        return QStringLiteral("неопределенный");
    }
}

QString withoutLeading(QString text, QChar c)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == c)
        ++i;
    return text.mid(i);
}

// The value of a matched parameter through its named values or its decimals.
void formatValue(COMMND_ARH &r, const TParameter &p)
{
    // Only combo-edited parameters with named values are looked up. An empty value becomes a
    // literal placeholder and is matched as 0; a value that is not a number is left untouched.
    if ((p.editFlags & TYPE_CBEDIT) && p.namedValues) {
        int64_t number = 0;
        if (r.value.isEmpty()) {
            r.value = QStringLiteral("Empty field");
        } else {
            bool ok = false;
            number = r.value.trimmed().toLongLong(&ok);
            if (!ok)
                return; // the value stays as read
        }
        int64_t wanted = number;
        if (p.bitMask != 0) {
            // The mask is sign-extended from the value type's width so that it lines up with a
            // negative number read from text. For 'C', a mask of 0x80 becomes -128, and -1 & -128
            // is nonzero.
            int64_t mask;
            switch (p.valueType) {
            case 'C':
                mask = int8_t(uint8_t(p.bitMask));
                break;
            case 'J':
                mask = int16_t(uint16_t(p.bitMask));
                break;
            case 'I':
                mask = int32_t(uint32_t(p.bitMask));
                break;
            default:
                return; // no bit for other value types
            }
            // With a mask, the lookup is by the single bit, 1 or 0, not by the whole number.
            wanted = (mask & number) != 0 ? 1 : 0;
        }
        for (const TParameterValue &v : *p.namedValues) {
            if (v.value == wanted) {
                r.value += QStringLiteral(" [") + v.name + QLatin1Char(']');
                break;
            }
        }
        return;
    }
    if (p.decimals > 0)
        r.value = commandFixedPoint(r.value, p.decimals, QLocale().decimalPoint().front());
}

// The parameter's display name under its group header.
QString commandCaption(const ParameterList &params, std::size_t at)
{
    const QString name = params[at]->displayName;
    QString text;
    // A name starting with '-' belongs to the nearest earlier parameter whose name starts with
    // '+': with "+Pump" before "-Speed" the caption is "Pump : Speed".
    if (name.startsWith(QLatin1Char('-'))) {
        for (std::size_t i = at; i-- > 0;) {
            if (params[i] && params[i]->displayName.startsWith(QLatin1Char('+'))) {
                text = withoutLeading(params[i]->displayName, QLatin1Char('+')) + QStringLiteral(" : ");
                break;
            }
        }
    }
    // Leading '+' characters are stripped first, then leading '-', so "+Main" on its own gives
    // "Main".
    return text + withoutLeading(withoutLeading(name, QLatin1Char('+')), QLatin1Char('-'));
}

} // namespace

QString commandTableName(const QDate &day)
{
    // Years outside 1 to 9999 would not fit the four-digit table name; an empty name tells
    // LoadEvent to skip the day.
    if (!day.isValid() || day.year() < 1 || day.year() > 9999)
        return {};
    return QString::asprintf("cmd_%04d_%02d_%02d", day.year(), day.month(), day.day());
}

ArchiveStatement commandDayStatement(const QDate &day, const QDateTime &BeginTm, const QDateTime &EndTm,
                                     const std::vector<ALARM_FILTR> &FiltrList, std::optional<int64_t> resumeTime,
                                     int32_t resumeSkip)
{
    const QString table = commandTableName(day);
    ArchiveStatement s;
    QStringList lines;
    lines << QStringLiteral("select %1.*, admin.user.name").arg(table)
          << QStringLiteral("from %1, admin.user").arg(table) << QStringLiteral("where user = admin.user.id");
    // Only the first and last days are bounded by time of day; the days in between are read whole.
    // Values are appended in placeholder order: begin, end, one station per filter entry, then the
    // resume time.
    if (day == BeginTm.date()) {
        lines << QStringLiteral("and time >= ?");
        s.values << secondsOfDay(BeginTm);
    }
    if (day == EndTm.date()) {
        lines << QStringLiteral("and time <= ?");
        s.values << secondsOfDay(EndTm);
    }
    if (!FiltrList.empty()) {
        QStringList terms;
        for (const ALARM_FILTR &f : FiltrList) {
            terms << QStringLiteral("numzs=?");
            s.values << f.station;
        }
        lines << QStringLiteral("and (") + terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
    }
    // When a day's read is resumed, rows before the resume time are left out, and the skip below
    // drops the rows at that time that were already delivered.
    if (resumeTime) {
        lines << QStringLiteral("and time >= ?");
        s.values << qlonglong(*resumeTime);
    }
    lines << QStringLiteral("order by time");
    if (resumeTime && resumeSkip > 0)
        lines << QStringLiteral("limit %1,18446744073709551615").arg(resumeSkip);
    s.sql = lines.join(QLatin1Char('\n'));
    return s;
}

QString commandFixedPoint(const QString &value, int decimals, QChar separator)
{
    QString text = value;
    qsizetype first = -1;
    int digits = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isDigit()) {
            if (first < 0)
                first = i;
            ++digits;
        }
    }
    if (first < 0 || decimals <= 0)
        return text;
    // Zeros go in before the first digit until there is one more digit than decimals: "5" with 2
    // decimals becomes "005", then "0.05"; "-7" with 1 decimal becomes "-0.7".
    while (decimals >= digits) {
        text.insert(first, QLatin1Char('0'));
        ++digits;
    }
    text.insert(first + digits - decimals, separator);
    return text;
}

COMMND_ARH DecodeRow(const QSqlRecord &row, const QDate &day, const NetworkModel *model, QString *problem)
{
    COMMND_ARH r = commandOfRow(row, day);
    resolveCommand(r, model, problem);
    return r;
}

namespace {

// Where a journal row's columns are, looked up once for a page of rows of one statement. A name
// that comes twice is taken from its last column.
struct CommandRowColumns
{
    // -1 marks a column the row lacks; commandOfColumns then leaves that field at its default.
    int numzs = -1, typeeq = -1, numeq = -1, time = -1, result = -1, name = -1, host = -1, value = -1, commnd = -1;
    bool textCommand = false;

    explicit CommandRowColumns(const QSqlRecord &row)
    {
        for (int i = 0; i < row.count(); ++i) {
            const QString n = row.fieldName(i);
            if (n == QLatin1String("numzs"))
                numzs = i;
            else if (n == QLatin1String("typeeq"))
                typeeq = i;
            else if (n == QLatin1String("numeq"))
                numeq = i;
            else if (n == QLatin1String("time"))
                time = i;
            else if (n == QLatin1String("result"))
                result = i;
            else if (n == QLatin1String("name"))
                name = i;
            else if (n == QLatin1String("host"))
                host = i;
            else if (n == QLatin1String("value"))
                value = i;
            else if (n == QLatin1String("commnd")) {
                commnd = i;
                // A text-typed command column holds names instead of numbers.
                textCommand = isTextField(row.field(i));
            }
        }
    }
};

// Row: a record or a page's row, each with value(column).
// share: keeps the texts of a day's rows once (null: each row its own).
template <class Row>
COMMND_ARH commandOfColumns(const Row &row, const QDate &day, const CommandRowColumns &at,
                            ArchiveTextShare *share = nullptr)
{
    // With a share, equal texts across the day's rows pass through it so that each is kept once.
    const auto text = [share](const QVariant &v) { return share ? (*share)(v.toString()) : v.toString(); };
    COMMND_ARH r;
    if (at.numzs >= 0)
        r.numzs = row.value(at.numzs).toInt();
    if (at.typeeq >= 0)
        r.typeeq = row.value(at.typeeq).toInt();
    if (at.numeq >= 0)
        r.numeq = row.value(at.numeq).toInt();
    if (at.time >= 0)
        r.time = row.value(at.time).toInt();
    if (at.result >= 0)
        r.result = row.value(at.result).toInt();
    if (at.name >= 0)
        r.user = text(row.value(at.name));
    if (at.host >= 0)
        r.host = text(row.value(at.host));
    if (at.value >= 0)
        r.value = text(row.value(at.value));
    if (at.commnd >= 0) {
        const QVariant v = row.value(at.commnd);
        if (at.textCommand) {
            // A text command gets kTextOnlyCommand and its name. "Work" and "SaveInBase" map to 4
            // and 6, which resolveCommand handles by number; any other name is matched to a
            // parameter key there.
            r.commnd = kTextOnlyCommand;
            r.cmdText = text(v);
            if (r.cmdText == QLatin1String("Work"))
                r.commnd = 4;
            else if (r.cmdText == QLatin1String("SaveInBase"))
                r.commnd = 6;
        } else {
            r.commnd = v.toInt();
        }
    }
    // The date comes from the table, not from the row, since each table holds one day.
    r.day = day.day();
    r.month = day.month();
    r.year = day.year();
    return r;
}

} // namespace

COMMND_ARH commandOfRow(const QSqlRecord &row, const QDate &day)
{
    return commandOfColumns(row, day, CommandRowColumns(row));
}

void resolveCommand(COMMND_ARH &r, const NetworkModel *model, QString *problem)
{
    // Without a model, a type number or a positive command number there is nothing to resolve, and
    // the record stays as decoded.
    if (!model || r.typeeq < 0 || r.commnd < 1)
        return;
    const ObjectTypePtr type = model->FindType(r.typeeq);
    if (!type)
        return;
    r.typeName = type->Name;
    // Numbers from 7 up are matched against the type's parameters by controlId.
    if (r.commnd >= 7) {
        if (type->Params) {
            const ParameterList &params = *type->Params;
            for (std::size_t i = 0; i < params.size(); ++i) {
                const ParameterPtr &p = params[i];
                if (!p)
                    continue;
                // A text-only command first takes the controlId of the parameter whose key equals
                // its text, so the check below matches that same parameter.
                if (r.commnd == kTextOnlyCommand && p->key == r.cmdText)
                    r.commnd = p->controlId;
                if (p->controlId == r.commnd) {
                    r.prmPT = p;
                    formatValue(r, *p);
                    // The caption replaces the command text only after a match; without one, the
                    // record keeps its number and any text it had.
                    r.cmdText = commandCaption(params, i);
                    break;
                }
            }
        }
    } else if (r.commnd == 4) {
        r.cmdText = QStringLiteral("Режим функционирования");
        if (!r.value.isEmpty()) {
            bool ok = false;
            const int mode = r.value.trimmed().toInt(&ok);
            if (ok)
                r.value += QStringLiteral(" [") + modeName(mode) + QLatin1Char(']');
            else if (problem)
                *problem = QStringLiteral("'%1' is not a mode number").arg(r.value);
        }
    } else if (r.commnd == 6) {
        r.cmdText = QStringLiteral("Синхронизация данных");
    }
    if (type->Objects) {
        // Equipment is looked up by station and equipment number for every resolved type, whatever
        // the command. The station link is weak, so it is set only while the station still exists.
        if (const EquipObjectPtr equip = type->Objects->find(r.numzs, r.numeq)) {
            r.equipPT = equip;
            r.flags |= 1 | 8;
            if (const EquipObjectPtr station = equip->sttnPT.lock()) {
                r.sttnPT = station;
                r.flags |= 4;
            }
        }
    }
}

QString commandSummaryText(const QDateTime &BeginTm, const QDateTime &EndTm, int rows)
{
    return QStringLiteral("Архив команд: от %1 to %2 всего: %3").arg(tmText(BeginTm), tmText(EndTm)).arg(rows);
}

QString commandLoadingText()
{
    return QStringLiteral("   Архив команд управления: загрузка данных...");
}

// ---- the reader ----------------------------------------------------------------------------

TArchivCommandRead::TArchivCommandRead(ArchiveReadEnv env, ArchiveListView &view)
    : ArchiveReader(QStringLiteral("TArchivCommandRead"), std::move(env), view)
{}

TArchivCommandRead::~TArchivCommandRead()
{
    // The thread ends before this reader's own part goes: cut off, stopped, started if it never
    // was (it then ends at once) and waited for.
    detach();
    Resume();
    // waitEnded is polled every 1000 ms until the thread has ended, with no time limit.
    while (!waitEnded(1000)) {
    }
}

void TArchivCommandRead::Execute()
{
    // Calendar is the day being read; it starts at the window's first date on each run.
    Calendar = BeginTm.date();
    const QDate last = EndTm.date();
    while (!m_terminated) {
        if (FiltrList.empty() || flStop)
            break;
        // Read once per pass so that the idle call below knows whether this pass loaded anything.
        const bool loading = flLoad != 0;
        try {
            if (loading) {
                LoadEvent();
                // A window whose begin lies after its end has no last day to reach.
                if (Calendar >= last || !Calendar.isValid()) {
                    // Emptying the filter list is what ends the loop after the last day.
                    FiltrList.clear();
                    Calendar = BeginTm.date();
                } else {
                    Calendar = Calendar.addDays(1);
                }
            }
        } catch (const std::exception &e) {
            log(LOG_ERROR, QStringLiteral("TArchivCommandRead::Execute Error ") + QString::fromLocal8Bit(e.what()));
        } catch (...) {
            log(LOG_ERROR, QStringLiteral("TArchivCommandRead::Execute Error..."));
        }
        if (FiltrList.empty() || flStop || m_terminated)
            break;
        // Not started yet: the pause ends when the starter sets flLoad.
        idle(m_env.passMs, !loading);
    }
    if (!closing()) {
        // The summary counts the rows the view holds by this point.
        ShowSummary();
        log(LOG_STACK, QStringLiteral("Загрузка архива команд управления завершена..."));
    }
}

void TArchivCommandRead::LoadEvent()
{
    const QDate day = Calendar;
    const QString table = commandTableName(day);
    if (table.isEmpty())
        return;
    const NetworkModel *model = m_env.model;
    readDay(
        table, QStringLiteral("time"), true,
        [&](const ResumeAt &resume) {
            // The statement is rebuilt for each resume point, with that point's key and skip
            // count.
            return commandDayStatement(day, BeginTm, EndTm, FiltrList, resume.key, resume.skip);
        },
        [this, day, model, share = std::make_shared<ArchiveTextShare>()](const PageRows &rows) -> PageStep {
            // The columns here; the model's part on the GUI thread.
            auto page = std::make_shared<std::vector<COMMND_ARH>>();
            page->reserve(rows.size());
            // The text share is made once for the day and used by each of its pages; the columns
            // are looked up once per page.
            const CommandRowColumns at(rows.columns);
            for (std::size_t i = 0; i < rows.size(); ++i)
                page->push_back(commandOfColumns(rows.row(i), day, at, share.get()));
            return [this, model, page](ArchiveListView &v) {
                for (auto it = page->begin(); it != page->end(); ++it) {
                    QString problem;
                    resolveCommand(*it, model, &problem);
                    if (problem.isEmpty())
                        continue;
                    log(LOG_ERROR, QStringLiteral("TArchivCommandRead::DecodeRow ") + problem);
                    // A mode that is no number is a row the journal cannot give: it and the rest
                    // of the day stay out, the rows before it are shown.
                    page->erase(it, page->end());
                    failDay(problem);
                    break;
                }
                // A page cut down to nothing is not sent to the view.
                if (!page->empty())
                    v.ShowCommands(std::move(*page));
            };
        },
        QStringLiteral("АРХИВ КОМАНД: отсутствует таблица "), QStringLiteral("TArchivCommandRead::LoadEvent "));
}

void TArchivCommandRead::ShowSummary()
{
    gui([this](ArchiveListView &v) {
        try {
            // Any exception from the view is swallowed so that it cannot escape the GUI callback.
            v.showCommandSummary(commandSummaryText(BeginTm, EndTm, v.commandRowCount()));
        } catch (...) {
        }
    });
}

} // namespace duve
