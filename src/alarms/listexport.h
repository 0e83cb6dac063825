#pragma once
// The alarm window's lists as text: the file a list is saved to (cp1251, CR LF, tab-separated)
// and the copy put on the clipboard. The window hands over what its view shows.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace duve {

// What a list shows: its title, column captions and rows in the view's order.
struct ListSnapshot
{
    struct Row
    {
        int image = -1;
        QString caption;
        QStringList subItems;
        // Ticket rows: the record's severity and note count (-1 when the row has no record).
        int seta = -1;
        int notes = 0;
    };
    QString title;
    QStringList headers;
    std::vector<Row> rows;
};

// Which list a text is made of.
enum class ListKind { Current, Cleared, Archive, Commands, Server, Tickets };

// The word of a row's image in a saved alarm list ("Неопределенный[7]" for others).
QString exportSeverityWord(int image);
// The word of a row's image in the clipboard copy.
QString clipboardSeverityWord(int image);
// The word of a ticket's severity.
QString ticketSeverityWord(int seta);

// The saved file's text. created: the local date and time of a ticket list's "Created:" line;
// user: the operator's login name.
QString exportText(ListKind kind, const ListSnapshot &list, const QString &created = {}, const QString &user = {});
// The clipboard copy: the title, a numbered header and numbered rows (severity words but on the
// command list).
QString clipboardText(ListKind kind, const ListSnapshot &list);

// The proposed file name; empty for a list that is not saved.
QString exportFileName(ListKind kind, const QDate &serverDate);

// Writes the bytes to the file (created or emptied). False with the reason when the file cannot be
// opened or written.
bool writeExportFile(const QString &path, const QByteArray &bytes, QString *error);

} // namespace duve
