// The alarm window's lists as saved files and clipboard copies: golden cp1251 bytes of each kind,
// the proposed names, and a file that cannot be written.

#include "alarms/listexport.h"
#include "platform/cp1251.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// Cyrillic words as the files hold them.
#define CRITICALITY "\xCA\xF0\xE8\xF2\xE8\xF7\xED\xEE\xF1\xF2\xFC"
// Each macro is raw cp1251 bytes, so the expected QByteArray can be compared byte for byte with
// the toCp1251 output whatever the source file's own encoding is.
#define MAJOR_RU "\xCC\xE0\xE6\xEE\xF0\xED\xFB\xE9"
#define UNDEF_RU "\xCD\xE5\xEE\xEF\xF0\xE5\xE4\xE5\xEB\xE5\xED\xED\xFB\xE9"
#define WARNING_RU "\xCF\xF0\xE5\xE4\xF3\xEF\xF0\xE5\xE6\xE4\xE5\xED\xE8\xE5"
#define NUMBER_RU "\xCD\xEE\xEC\xE5\xF0"
#define CURRENT_RU                                                                                                     \
    "\xD2\xE5\xEA\xF3\xF9\xE8\xE5\x20\xE0\xE2\xE0\xF0\xE8\xE9\xED\xFB\xE5\x20\xF1\xEE\xE1\xFB\xF2\xE8\xFF"

// The first field of each row picks the severity column. 13 gives MAJOR_RU, 12 gives WARNING_RU,
// and 7 gets UNDEF_RU with "[7]" appended, as the golden body below shows. The third row's empty
// last cell checks that a row still ends with its tab before CRLF.
ListSnapshot alarms()
{
    ListSnapshot s;
    s.title = QStringLiteral("Title");
    s.headers = {QStringLiteral("Begin"), QStringLiteral("Station")};
    s.rows.push_back({13, QStringLiteral("01.12.2026 10:00:00"), {QStringLiteral("S1")}});
    s.rows.push_back({7, QStringLiteral("02.12.2026 11:00:00"), {QStringLiteral("S2")}});
    s.rows.push_back({12, QStringLiteral("c"), {QString()}});
    return s;
}

// This builds the array from a NUL-terminated literal, so expected texts cannot hold a NUL byte.
// Adjacent literals and macros join at compile time, before this call.
QByteArray bytes(const char *text)
{
    return QByteArray(text);
}

TEST(ListExport, AlarmListsGolden)
{
    // Every line ends in CRLF. The header gains a leading CRITICALITY column that the snapshot's
    // headers do not list, and the empty cell of row three leaves "c\t" before the line end.
    const QByteArray body = bytes(CRITICALITY "\tBegin\tStation\r\n" MAJOR_RU "\t01.12.2026 10:00:00\tS1\r\n" UNDEF_RU
                                              "[7]\t02.12.2026 11:00:00\tS2\r\n" WARNING_RU "\tc\t\r\n");
    // Cleared and Archive lists put the snapshot's own title on the first line, then the same
    // body.
    EXPECT_EQ(toCp1251(exportText(ListKind::Cleared, alarms())), bytes("Title\r\n") + body);
    EXPECT_EQ(toCp1251(exportText(ListKind::Archive, alarms())), bytes("Title\r\n") + body);
    // The current list has its own title line, whatever its label says.
    EXPECT_EQ(toCp1251(exportText(ListKind::Current, alarms())), bytes(CURRENT_RU "\r\n") + body);
}

TEST(ListExport, CommandsServerAndTicketsGolden)
{
    ListSnapshot s = alarms();
    // Commands and Server lists have no severity column. Server replaces the snapshot's title with
    // a fixed English line, while Commands keeps it.
    EXPECT_EQ(toCp1251(exportText(ListKind::Commands, s)),
              bytes("Title\r\nBegin\tStation\r\n01.12.2026 10:00:00\tS1\r\n02.12.2026 11:00:00\tS2\r\nc\t\r\n"));
    EXPECT_EQ(toCp1251(exportText(ListKind::Server, s)),
              bytes("Messages from Server\r\nBegin\tStation\r\n01.12.2026 10:00:00\tS1\r\n"
                    "02.12.2026 11:00:00\tS2\r\nc\t\r\n"));

    // The fourth row field picks the severity word: 3 gives Major, 4 gives Critical and -1 gives
    // Minor. A nonzero fifth field is appended to the first cell after a slash, so row two's "2"
    // with 3 becomes "2/3". The snapshot has no title; Tickets supplies its own.
    ListSnapshot t;
    t.headers = {QStringLiteral("#/Notes"), QStringLiteral("Ticket")};
    t.rows.push_back({4, QStringLiteral("1"), {QStringLiteral("T-1")}, 3, 0});
    t.rows.push_back({4, QStringLiteral("2"), {QStringLiteral("T-2")}, 4, 3});
    t.rows.push_back({2, QStringLiteral("3"), {QString()}, -1, 0});
    // Tickets takes a creation time and a user name, which fill the second line between the fixed
    // title and the "Severity" header.
    EXPECT_EQ(toCp1251(exportText(ListKind::Tickets, t, QStringLiteral("14.12.2026 18:00"), QStringLiteral("oper"))),
              bytes("Trouble Tickets List\r\nCreated: 14.12.2026 18:00\t by user: oper\r\n"
                    "Severity\t#/Notes\tTicket\r\nMajor\t1\tT-1\r\nCritical\t2/3\tT-2\r\nMinor\t3\t\r\n"));
}

TEST(ListExport, EmptyListKeepsTitleAndHeader)
{
    ListSnapshot s = alarms();
    s.rows.clear();
    // With no rows the output still has the title line and the header line, each ending in CRLF.
    EXPECT_EQ(toCp1251(exportText(ListKind::Cleared, s)), bytes("Title\r\n" CRITICALITY "\tBegin\tStation\r\n"));
}

TEST(ListExport, ClipboardGolden)
{
    // The clipboard form adds a first column headed NUMBER_RU that holds the 1-based row index.
    // Severity words are English here: 13 gives Major, 7 gives Unknown with no bracket, and 12
    // gives Warning.
    EXPECT_EQ(toCp1251(clipboardText(ListKind::Current, alarms())),
              bytes("Title\r\n" NUMBER_RU "\t" CRITICALITY "\tBegin\tStation\r\n1\tMajor\t01.12.2026 10:00:00\tS1\r\n"
                    "2\tUnknown\t02.12.2026 11:00:00\tS2\r\n3\tWarning\tc\t\r\n"));
    EXPECT_EQ(toCp1251(clipboardText(ListKind::Commands, alarms())),
              bytes("Title\r\n" NUMBER_RU "\tBegin\tStation\r\n1\t01.12.2026 10:00:00\tS1\r\n"
                    "2\t02.12.2026 11:00:00\tS2\r\n3\tc\t\r\n"));
}

TEST(ListExport, SeverityWords)
{
    // Images 0 and 2 share the Minor words, and 4 and 14 share Critical. Image 25 has no word: the
    // file form appends "[25]" to its fallback, while the clipboard form gives plain Unknown.
    const std::vector<std::tuple<int, QString, QString>> cases = {
        {0, QStringLiteral("Минорный"), QStringLiteral("Minor")},
        {1, QStringLiteral("Предупреждение"), QStringLiteral("Warning")},
        {2, QStringLiteral("Минорный"), QStringLiteral("Minor")},
        {4, QStringLiteral("Критический"), QStringLiteral("Critical")},
        {14, QStringLiteral("Критический"), QStringLiteral("Critical")},
        {25, QStringLiteral("Неопределенный[25]"), QStringLiteral("Unknown")},
    };
    for (const auto &[image, file, clip] : cases) {
        EXPECT_EQ(exportSeverityWord(image), file) << image;
        EXPECT_EQ(clipboardSeverityWord(image), clip) << image;
    }
}

TEST(ListExport, FileNames)
{
    const QDate d(2026, 3, 7);
    // Dated names format the day as yyyy_MM_dd, so 7 March 2026 becomes 2026_03_07. Commands,
    // Archive and Server ignore the date.
    EXPECT_EQ(exportFileName(ListKind::Cleared, d), QStringLiteral("Events_to_archives_2026_03_07.txt"));
    EXPECT_EQ(exportFileName(ListKind::Current, d), QStringLiteral("Events_current_2026_03_07.txt"));
    EXPECT_EQ(exportFileName(ListKind::Tickets, d), QStringLiteral("Trouble_tickets_2026_03_07.txt"));
    EXPECT_EQ(exportFileName(ListKind::Commands, d), QStringLiteral("Commands.txt"));
    EXPECT_EQ(exportFileName(ListKind::Archive, d), QStringLiteral("Events.txt"));
    EXPECT_EQ(exportFileName(ListKind::Server, d), QStringLiteral("Messages.txt"));
}

TEST(ListExport, WriteTruncatesAndReportsAFileItCannotOpen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    QString error;
    // The longer text goes first, so stale trailing bytes would remain after the short write if
    // the file were not truncated.
    ASSERT_TRUE(writeExportFile(path, QByteArray("a much longer first text"), &error));
    ASSERT_TRUE(writeExportFile(path, QByteArray("short"), &error));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("short"));
    // The parent directory does not exist and is not created: the call returns false and fills the
    // error text.
    EXPECT_FALSE(writeExportFile(dir.filePath(QStringLiteral("missing/out.txt")), QByteArray("x"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
