/*
 * Tests SetupOdbcDataSource, which writes or updates the SQLtmi section of an odbc.ini for a given
 * server and looks for the MariaDB Unicode driver, reporting problems as operator text. Every test
 * works in a fresh temporary directory from the Dsn fixture and uses readAll and writeFile to
 * prepare and inspect the ini files. One test needs a private database reached through
 * DUVE_DB_PORT and checks the written source with isql. Another needs an installed driver; both
 * are skipped when these are absent.
 */
#include "transport/identify_dsn.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace duve;

namespace {

// A file that cannot be opened reads as an empty string.
QString readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

void writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    // A failed ASSERT in a void helper returns from the helper only; the test itself goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

class Dsn : public ::testing::Test
{
protected:
    // A fatal failure in SetUp skips the test body.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(Dsn, WritesTheDataSourceIsqlAccepts)
{
    if (qEnvironmentVariableIsEmpty("DUVE_DB_PORT"))
        GTEST_SKIP() << "no private database (DUVE_DB_PORT unset)";
    const QString ini = path("odbc.ini");
    // The port of the private server is a line the set-up leaves alone.
    writeFile(ini, "# user sources\n[SQLtmi]\nPort = " + qEnvironmentVariable("DUVE_DB_PORT") + "\n");
    const OdbcSetupResult r = SetupOdbcDataSource("127.0.0.1", ini);
    ASSERT_TRUE(r.driver.has_value());
    EXPECT_TRUE(r.problem.isEmpty()) << r.problem.toStdString();
    EXPECT_TRUE(r.changed);

    const QString text = readAll(ini);
    EXPECT_TRUE(text.contains("# user sources"));
    EXPECT_TRUE(text.contains("Driver = " + r.driver->name));
    EXPECT_TRUE(text.contains("SERVER = 127.0.0.1"));
    EXPECT_TRUE(text.contains("DATABASE = tmi"));
    EXPECT_TRUE(text.contains("CHARSET = cp1251"));
    // The password is never written to the file; isql is given it on its command line instead.
    EXPECT_FALSE(text.contains("PWD", Qt::CaseInsensitive));

    const QString user = qEnvironmentVariable("DUVE_DB_OPERATOR", "opuser");
    const QString password = qEnvironmentVariable("DUVE_DB_OPERATOR_PASSWORD", "op-test");
    EXPECT_FALSE(text.contains(password));
    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // ODBCINI points isql at the temporary file instead of the user's own.
    env.insert("ODBCINI", ini);
    isql.setProcessEnvironment(env);
    isql.start("isql", {"-b", "SQLtmi", user, password});
    ASSERT_TRUE(isql.waitForStarted());
    // -b runs isql in batch mode. Closing the write channel ends its input, so it exits after the
    // one query.
    isql.write("SELECT DATABASE()\n");
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(20000));
    const QString out = QString::fromUtf8(isql.readAllStandardOutput() + isql.readAllStandardError());
    EXPECT_EQ(isql.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("tmi")) << out.toStdString();
}

TEST_F(Dsn, RewritesOnlyWhatDiffers)
{
    const QString ini = path("odbc.ini");
    // The existing lowercase "server" key is updated in place, with no second SERVER added.
    // DATABASE stays single, the unknown OPTION is kept and the Other section is untouched.
    writeFile(ini, "[Other]\nServer = 10.9.9.9\n\n[SQLtmi]\nserver = 10.0.0.1\nDATABASE = tmi\nOPTION = 3\n");
    OdbcSetupResult r = SetupOdbcDataSource("10.0.0.2", ini);
    EXPECT_TRUE(r.changed);
    QString text = readAll(ini);
    EXPECT_TRUE(text.contains("[Other]\nServer = 10.9.9.9\n"));
    EXPECT_TRUE(text.contains("server = 10.0.0.2"));
    EXPECT_TRUE(text.contains("OPTION = 3"));
    EXPECT_EQ(text.count("DATABASE"), 1);

    // The same login again leaves the file alone.
    r = SetupOdbcDataSource("10.0.0.2", ini);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(readAll(ini), text);
}

TEST_F(Dsn, MissingDriverIsReportedWithTheOperatorText)
{
    const QString ini = path("odbc.ini");
    const QString none = path("none.ini");
    writeFile(none, "[PostgreSQL]\nDriver = psqlodbcw.so\n");
    // The third argument gives the driver lists to search. None of them describes MariaDB Unicode,
    // so no driver is found.
    OdbcSetupResult r = SetupOdbcDataSource("10.0.0.1", ini, {none});
    EXPECT_FALSE(r.driver.has_value());
    EXPECT_EQ(r.problem, QStringLiteral("требуется установка драйвера mySQL ODBC.\r\rОтсутствует описание драйвера "
                                        "MariaDB Unicode"));
    // The data source is still written, without a driver.
    EXPECT_TRUE(readAll(ini).contains("SERVER = 10.0.0.1"));
    EXPECT_FALSE(readAll(ini).contains("Driver"));

    const QString gone = path("gone.ini");
    // The driver is described, but its library file is missing; the expected text names that file
    // twice.
    writeFile(gone, "[MariaDB Unicode]\nDriver = /nonexistent/libmaodbc.so\n");
    r = SetupOdbcDataSource("10.0.0.1", ini, {gone});
    ASSERT_TRUE(r.driver.has_value());
    EXPECT_EQ(r.problem, QStringLiteral("требуется установка драйвера mySQL ODBC.\r\rОтсутствует файл "
                                        "/nonexistent/libmaodbc.so\rОтсутствует файл /nonexistent/libmaodbc.so"));
}

TEST_F(Dsn, StaleDriverIsReplacedAndAWorkingOneKept)
{
    const std::optional<OdbcDriver> installed = OdbcDataSource::findDriver();
    if (!installed || installed->libraryPath.isEmpty())
        GTEST_SKIP() << "no MariaDB ODBC driver installed";
    const QString ini = path("odbc.ini");
    // A Driver value that names no installed driver is replaced with the installed driver's name.
    writeFile(ini, "[SQLtmi]\nDriver = Removed Driver\n");
    SetupOdbcDataSource("h", ini);
    EXPECT_TRUE(readAll(ini).contains("Driver = " + installed->name));

    // A value holding the installed driver's library path is kept as it is.
    writeFile(ini, "[SQLtmi]\nDriver = " + installed->libraryPath + "\n");
    SetupOdbcDataSource("h", ini);
    EXPECT_TRUE(readAll(ini).contains("Driver = " + installed->libraryPath));
}
