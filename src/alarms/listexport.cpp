/*
 * Turns a list snapshot into the text of a saved file or of a clipboard copy. Each row becomes one
 * line of tab-separated cells ending in CR LF, and alarm and ticket lists put a severity word in
 * front of each row. Three lookups supply the severity words, and the file name comes from the
 * list kind and a date. writeExportFile puts already encoded bytes on disk and reports the first
 * failure through its error string.
 */
#include "alarms/listexport.h"

#include "transport/messages.h"

#include <QFile>

namespace duve {

namespace {
const QString kEol = QStringLiteral("\r\n");
const QChar kTab = u'\t';

// Each sub-item is preceded by a tab, so caption + tail gives "cap\tA\tB". A row with no sub-items
// adds nothing.
QString rowTail(const ListSnapshot::Row &row)
{
    QString line;
    for (const QString &s : row.subItems)
        line += kTab + s;
    return line;
}
} // namespace

// Images pair up on one word each: 1 and 12, 0 and 2, 3 and 13, 4 and 14. Any other image keeps
// its number, so image 7 gives the undefined word followed by "[7]".
QString exportSeverityWord(int image)
{
    switch (image) {
    case 1:
    case 12:
        return msgText(MsgId::sWarning);
    case 0:
    case 2:
        return msgText(MsgId::sMinor);
    case 3:
    case 13:
        return msgText(MsgId::sMajor);
    case 4:
    case 14:
        return msgText(MsgId::sCritical);
    default:
        return msgText(MsgId::sUndef) + u'[' + QString::number(image) + u']';
    }
}

// Same grouping of images as exportSeverityWord, but with fixed English words. An unmatched image
// gives "Unknown" without its number.
QString clipboardSeverityWord(int image)
{
    switch (image) {
    case 0:
    case 2:
        return QStringLiteral("Minor");
    case 1:
    case 12:
        return QStringLiteral("Warning");
    case 3:
    case 13:
        return QStringLiteral("Major");
    case 4:
    case 14:
        return QStringLiteral("Critical");
    default:
        return QStringLiteral("Unknown");
    }
}

// Takes a ticket severity from 1 to 4, not a row image, so 0 and any other value give "Unknown".
QString ticketSeverityWord(int seta)
{
    switch (seta) {
    case 1:
        return QStringLiteral("Warning");
    case 2:
        return QStringLiteral("Minor");
    case 3:
        return QStringLiteral("Major");
    case 4:
        return QStringLiteral("Critical");
    default:
        return QStringLiteral("Unknown");
    }
}

QString exportText(ListKind kind, const ListSnapshot &list, const QString &created, const QString &user)
{
    QString out;
    switch (kind) {
    case ListKind::Commands:
    case ListKind::Server:
        // The server list gets a fixed title instead of the snapshot's. Command and server rows
        // have no severity column.
        out += (kind == ListKind::Server ? QStringLiteral("Messages from Server") : list.title) + kEol;
        out += list.headers.join(kTab) + kEol;
        for (const ListSnapshot::Row &row : list.rows)
            out += row.caption + rowTail(row) + kEol;
        break;
    case ListKind::Current:
    case ListKind::Cleared:
    case ListKind::Archive:
        out += (kind == ListKind::Current ? msgText(MsgId::sEvntCur) : list.title) + kEol;
        // The severity caption heads the first column, so the header lines up with the severity
        // word each row starts with.
        out += msgText(MsgId::sCriticality);
        for (const QString &h : list.headers)
            out += kTab + h;
        out += kEol;
        for (const ListSnapshot::Row &row : list.rows)
            out += exportSeverityWord(row.image) + kTab + row.caption + rowTail(row) + kEol;
        break;
    case ListKind::Tickets: {
        out += QStringLiteral("Trouble Tickets List") + kEol;
        out += QStringLiteral("Created: ") + created + QStringLiteral("\t by user: ") + user + kEol;
        out += QStringLiteral("Severity");
        for (const QString &h : list.headers)
            out += kTab + h;
        out += kEol;
        // position counts every row from 1. A row with a record (seta 0 or more) and notes gets
        // "/notes" after it, so the third row with 2 notes reads "3/2". A row without a record
        // takes its severity word from its image.
        int position = 0;
        for (const ListSnapshot::Row &row : list.rows) {
            ++position;
            out += ticketSeverityWord(row.seta >= 0 ? row.seta : row.image) + kTab + QString::number(position);
            if (row.seta >= 0 && row.notes > 0)
                out += u'/' + QString::number(row.notes);
            out += rowTail(row) + kEol;
        }
        break;
    }
    }
    return out;
}

QString clipboardText(ListKind kind, const ListSnapshot &list)
{
    // Every list except Commands gets a severity column after the row number.
    const bool severity = kind != ListKind::Commands;
    QString out = list.title + kEol;
    out += QStringLiteral("Номер");
    if (severity)
        out += QStringLiteral("\tКритичность");
    for (const QString &h : list.headers)
        out += kTab + h;
    out += kEol;
    int n = 0;
    for (const ListSnapshot::Row &row : list.rows) {
        out += QString::number(++n) + kTab;
        if (severity)
            out += clipboardSeverityWord(row.image) + kTab;
        out += row.caption + rowTail(row) + kEol;
    }
    return out;
}

QString exportFileName(ListKind kind, const QDate &d)
{
    // Month and day are padded to two digits: stem "Events_current", month 3 and day 7 give
    // "Events_current_<year>_03_07.txt".
    const auto dated = [&](const char *stem) {
        return QStringLiteral("%1_%2_%3_%4.txt")
            .arg(QLatin1String(stem))
            .arg(d.year())
            .arg(d.month(), 2, 10, QLatin1Char('0'))
            .arg(d.day(), 2, 10, QLatin1Char('0'));
    };
    switch (kind) {
    case ListKind::Commands:
        return QStringLiteral("Commands.txt");
    case ListKind::Archive:
        return QStringLiteral("Events.txt");
    case ListKind::Server:
        return QStringLiteral("Messages.txt");
    case ListKind::Cleared:
        return dated("Events_to_archives");
    case ListKind::Current:
        return dated("Events_current");
    case ListKind::Tickets:
        return dated("Trouble_tickets");
    }
    // Reached only for a value outside the enum.
    return QString();
}

bool writeExportFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    // Each of the three failure points returns false and, when error is not null, fills it from
    // QFile. A short write counts as a failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Data still buffered is written on close, so an error there is caught by the check that
    // follows.
    file.close();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace duve
