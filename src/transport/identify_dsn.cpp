/*
 * Finds an installed MariaDB or MySQL ODBC driver and writes the SQLtmi data source into the
 * user's ODBC ini. The ini is edited line by line by IniLines, so comments, order and other
 * sections survive. findDriver ranks the sections of each driver list and locateLibrary looks for
 * the named library file. SetupOdbcDataSource then sets the source's values and writes the file
 * only when one of them actually changed. A missing driver only fills in the problem text: the
 * database, server and charset are still written.
 */
#include "transport/identify_dsn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace duve {

namespace {

const QString kNeedDriver = QStringLiteral("требуется установка драйвера mySQL ODBC.\r\r");
const QString kNoFile = QStringLiteral("Отсутствует файл ");
const QString kNoDriver = QStringLiteral("Отсутствует описание драйвера ");
const QString kPreferredDriver = QStringLiteral("MariaDB Unicode");

// Where unixODBC looks for a driver library given without a folder.
const char *const kLibraryFolders[] = {"/usr/lib/x86_64-linux-gnu/odbc",
                                       "/usr/lib/aarch64-linux-gnu/odbc",
                                       "/usr/lib/x86_64-linux-gnu",
                                       "/usr/lib/aarch64-linux-gnu",
                                       "/usr/lib64",
                                       "/usr/lib/odbc",
                                       "/usr/lib",
                                       "/usr/local/lib"};

// A line-preserving INI file: sections of "key = value" lines; names compared without case.
class IniLines
{
public:
    // A missing file counts as an empty, loaded file, so set() can build it from scratch. Only a
    // file that exists but cannot be opened fails.
    bool load(const QString &path)
    {
        QFile f(path);
        if (!f.exists())
            return true;
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        const QString text = QString::fromUtf8(f.readAll());
        m_lines = text.split(QLatin1Char('\n'));
        // A file ending in a newline splits into a trailing empty entry. Dropping it stops save(),
        // which adds one newline, from growing the file by a blank line on every load and save.
        if (!m_lines.isEmpty() && m_lines.last().isEmpty())
            m_lines.removeLast();
        return true;
    }

    QStringList sections() const
    {
        QStringList out;
        for (const QString &l : m_lines) {
            const QString t = l.trimmed();
            if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
                out << t.mid(1, t.size() - 2).trimmed();
        }
        return out;
    }

    std::optional<QString> value(const QString &section, const QString &key) const
    {
        const auto [begin, end] = sectionRange(section);
        // begin is -1 for a missing section, and the i >= 0 test keeps the loop from running at
        // all. When a key repeats, the first value wins.
        for (int i = begin; i >= 0 && i < end; ++i) {
            QString k, v;
            if (splitKey(m_lines[i], k, v) && k.compare(key, Qt::CaseInsensitive) == 0)
                return v;
        }
        return std::nullopt;
    }

    // Sets a value; true when the file changed.
    bool set(const QString &section, const QString &key, const QString &value)
    {
        auto [begin, end] = sectionRange(section);
        if (begin < 0) {
            // A new section goes at the end, after one blank separator line unless the file
            // already ends blank.
            if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
                m_lines << QString();
            m_lines << QLatin1Char('[') + section + QLatin1Char(']');
            m_lines << key + QStringLiteral(" = ") + value;
            return true;
        }
        // Starting at begin - 1 makes the insert below land right after the header when the
        // section has no keys yet. Otherwise it lands after the last key line, which keeps
        // trailing comments and blank lines at the end of the section.
        int lastKey = begin - 1;
        for (int i = begin; i < end; ++i) {
            QString k, v;
            if (!splitKey(m_lines[i], k, v))
                continue;
            lastKey = i;
            if (k.compare(key, Qt::CaseInsensitive) == 0) {
                // An unchanged value reports no change, so an up-to-date file is not rewritten.
                if (v == value)
                    return false;
                // The key keeps the spelling it already had in the file; only the value is
                // replaced.
                m_lines[i] = k + QStringLiteral(" = ") + value;
                return true;
            }
        }
        m_lines.insert(lastKey + 1, key + QStringLiteral(" = ") + value);
        return true;
    }

    bool save(const QString &path) const
    {
        // The folder of $ODBCINI may not exist yet. QSaveFile writes to a temporary file, and
        // commit() replaces the old file only when everything was written.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
            return false;
        f.write((m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        return f.commit();
    }

private:
    static bool splitKey(const QString &line, QString &key, QString &value)
    {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char('#')) || t.startsWith(QLatin1Char(';')) ||
            t.startsWith(QLatin1Char('[')))
            return false;
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        // eq 0 means a line starting with "=", which has no key; -1 means no "=" at all.
        if (eq <= 0)
            return false;
        key = t.left(eq).trimmed();
        value = t.mid(eq + 1).trimmed();
        return true;
    }

    // The lines of a section's body [begin, end), or begin -1 when it is missing.
    std::pair<int, int> sectionRange(const QString &section) const
    {
        int begin = -1;
        for (int i = 0; i < m_lines.size(); ++i) {
            const QString t = m_lines[i].trimmed();
            if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
                continue;
            // The body ends at the next header. Only the first section with a matching name is
            // ever read or changed.
            if (begin >= 0)
                return {begin, i};
            if (t.mid(1, t.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0)
                begin = i + 1;
        }
        return {begin, int(m_lines.size())};
    }

    QStringList m_lines;
};

void locateLibrary(OdbcDriver &d)
{
    // With no library named, nothing is tried and libraryPath stays empty.
    if (d.library.isEmpty())
        return;
    if (QFileInfo(d.library).isAbsolute()) {
        // An absolute name is the only path tried.
        d.triedPaths << d.library;
        if (QFile::exists(d.library))
            d.libraryPath = d.library;
        return;
    }
    // Folders are tried in the list's order, and the first one holding the file wins. Every path
    // tried is recorded so the problem text can list them all.
    for (const char *folder : kLibraryFolders) {
        const QString p = QString::fromLatin1(folder) + QLatin1Char('/') + d.library;
        d.triedPaths << p;
        if (QFile::exists(p)) {
            d.libraryPath = p;
            return;
        }
    }
}

// A stored "Driver" names a registered driver whose library is there, or a library file itself.
bool driverUsable(const QString &stored, const QStringList &driverInis)
{
    if (stored.isEmpty())
        return false;
    if (QFileInfo(stored).isAbsolute())
        return QFile::exists(stored);
    // The first driver list that has this section decides. A later list with the same name is not
    // consulted.
    for (const QString &path : driverInis) {
        IniLines ini;
        if (!ini.load(path) || !ini.sections().contains(stored, Qt::CaseInsensitive))
            continue;
        OdbcDriver d;
        d.library = ini.value(stored, QStringLiteral("Driver")).value_or(QString());
        locateLibrary(d);
        return !d.libraryPath.isEmpty();
    }
    return false;
}

} // namespace

QString OdbcDataSource::userIniPath()
{
    const QString env = qEnvironmentVariable("ODBCINI");
    if (!env.isEmpty())
        return env;
    return QDir::homePath() + QStringLiteral("/.odbc.ini");
}

QStringList OdbcDataSource::driverIniPaths()
{
    QStringList out;
    const QString inst = qEnvironmentVariable("ODBCINSTINI");
    const QString sys = qEnvironmentVariable("ODBCSYSINI");
    // Only an absolute $ODBCINSTINI is used as it stands. A relative one is taken as a file name
    // inside $ODBCSYSINI or /etc; with neither variable set the first entry is /etc/odbcinst.ini.
    if (!inst.isEmpty() && QFileInfo(inst).isAbsolute())
        out << inst;
    else
        out << (sys.isEmpty() ? QStringLiteral("/etc") : sys) + QLatin1Char('/') +
                   (inst.isEmpty() ? QStringLiteral("odbcinst.ini") : inst);
    out << QDir::homePath() + QStringLiteral("/.odbcinst.ini");
    return out;
}

std::optional<OdbcDriver> OdbcDataSource::findDriver(const QStringList &driverInis)
{
    // Rank: the Unicode MariaDB driver, any MariaDB driver, then a MySQL one.
    std::optional<OdbcDriver> best;
    // Sections that match no rule keep rank 0 and so are never chosen.
    int bestRank = 0;
    for (const QString &path : driverInis) {
        IniLines ini;
        if (!ini.load(path))
            continue;
        for (const QString &name : ini.sections()) {
            const QString lower = name.toLower();
            int rank = 0;
            // The name is compared exactly, so "mariadb unicode" in other letter case falls to the
            // next rule and gets rank 3, not 4.
            if (name == kPreferredDriver)
                rank = 4;
            else if (lower.contains(QLatin1String("mariadb")))
                rank = lower.contains(QLatin1String("unicode")) ? 3 : 2;
            else if (lower.contains(QLatin1String("mysql")))
                rank = 1;
            // A strictly higher rank is needed, so among equal ranks the first section met
            // (earlier file, earlier line) is kept. The choice does not depend on whether its
            // library file exists.
            if (rank <= bestRank)
                continue;
            OdbcDriver d;
            d.name = name;
            d.library = ini.value(name, QStringLiteral("Driver")).value_or(QString());
            locateLibrary(d);
            best = d;
            bestRank = rank;
        }
    }
    return best;
}

OdbcSetupResult SetupOdbcDataSource(const QString &serverAddress, const QString &iniPath, const QStringList &driverInis)
{
    OdbcSetupResult r;
    r.iniPath = iniPath;
    try {
        r.driver = OdbcDataSource::findDriver(driverInis);
        if (!r.driver) {
            // No candidate at all: the problem names the preferred driver.
            r.problem = kNeedDriver + kNoDriver + kPreferredDriver;
        } else if (r.driver->libraryPath.isEmpty()) {
            // The driver is registered but its library is missing: the problem lists the name as
            // written and then every path tried, one per CR.
            QString text = kNeedDriver + kNoFile + r.driver->library;
            for (const QString &p : r.driver->triedPaths)
                text += QStringLiteral("\r") + kNoFile + p;
            r.problem = text;
        }

        IniLines ini;
        // Only an existing but unreadable ini stops the setup; the problem text set above is still
        // returned.
        if (!ini.load(iniPath)) {
            r.writeFailed = true;
            return r;
        }
        bool changed = false;
        // The |= operator runs every set() call even after one has reported a change.
        changed |= ini.set(kOdbcDsnName, QStringLiteral("DATABASE"), QStringLiteral("tmi"));
        changed |= ini.set(kOdbcDsnName, QStringLiteral("SERVER"), serverAddress);
        // Text columns are cp1251; the driver converts bound and fetched text with this set.
        changed |= ini.set(kOdbcDsnName, QStringLiteral("CHARSET"), QStringLiteral("cp1251"));
        // A stored driver that is still installed stays; a missing one is replaced by the one found.
        if (r.driver && !r.driver->libraryPath.isEmpty()) {
            const QString stored = ini.value(kOdbcDsnName, QStringLiteral("Driver")).value_or(QString());
            if (!driverUsable(stored, driverInis))
                changed |= ini.set(kOdbcDsnName, QStringLiteral("Driver"), r.driver->name);
        }
        if (changed) {
            // changed means the file was actually replaced, so it stays false when the save fails.
            r.writeFailed = !ini.save(iniPath);
            r.changed = !r.writeFailed;
        }
    } catch (...) {
        // Any exception during the setup is reported as a failed write.
        r.writeFailed = true;
    }
    return r;
}

} // namespace duve
