/*
 * Loads links, scripts and phones from three text files of the project folder and installs
 * simulator handlers that answer the poll, link, script and phone requests from them. The links go
 * into a shared LinkTableState that the 27, 28 and 29 handlers read and change under its lock.
 * Scripts and phones go into a shared read-only PollData that the 35, 36 and 53 handlers only
 * read. The modems for link checks come from the project's DemoNetwork; if it does not load, the
 * list stays empty and every modem counts as known.
 */
#include "sim/sim_poll.h"

#include "sim/sim_network.h"

#include "platform/clock.h"
#include "platform/cp1251.h"

#include <QFile>
#include <QTextStream>
#include <memory>

namespace duve::sim {

namespace {

constexpr int32_t INVALID_STATION = -107;
constexpr int32_t kSimNoRights = -104;      // the session may not do this
constexpr int32_t kSimUnknownScript = -108; // no such script at the station

// Packs the values into consecutive 4-byte words with putI32, so three values give 12 bytes and an
// empty list gives an empty array.
QByteArray pollI32s(std::initializer_list<int32_t> values)
{
    QByteArray out;
    for (int32_t v : values) {
        char b[4];
        putI32(reinterpret_cast<uint8_t *>(b), v);
        out.append(b, 4);
    }
    return out;
}

// The lines of a project file without comments; false only when the file exists but cannot be read.
bool readLines(const QString &path, QList<std::pair<int, QStringList>> &out, QString *error)
{
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    int number = 0;
    while (!in.atEnd()) {
        QString line = in.readLine();
        ++number;
        // Everything from the first '#' on is dropped, so "1 2 # x" keeps "1 2". A line that is
        // only a comment yields no fields and is skipped, but it still counts in the line number
        // given in errors.
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        // Runs of spaces act as one separator; tabs do not separate, so a tab-separated line
        // becomes a single field.
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!fields.isEmpty())
            out.append({number, fields});
    }
    return true;
}

// Checks the half-open range from..to-1, so allNumbers(f, 0, 6) checks six fields. Callers check
// the size first, so to never passes fields.size().
bool allNumbers(const QStringList &fields, int from, int to)
{
    for (int i = from; i < to; ++i) {
        bool ok = false;
        fields[i].toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

bool loadPollData(const QString &projectDir, PollData &data, QString *error)
{
    // Writes projectDir/file:line into the error and returns false, so every malformed-line exit
    // is a single return of bad(...).
    const auto bad = [&](const QString &file, int line) {
        if (error)
            *error = QStringLiteral("%1/%2:%3: malformed line").arg(projectDir, file).arg(line);
        return false;
    };
    QList<std::pair<int, QStringList>> lines;
    // Files are read in the order links, scripts, phones. The first read error or malformed line
    // stops loading, and data keeps whatever was appended before it; data is appended to, never
    // cleared.
    if (!readLines(projectDir + QStringLiteral("/links.txt"), lines, error))
        return false;
    for (const auto &[n, f] : lines) {
        // A link line is six numbers (master station, type, number, then slave station, type,
        // number) and a note of at least one word. The note's words are rejoined with single
        // spaces.
        if (f.size() < 7 || !allNumbers(f, 0, 6))
            return bad(QStringLiteral("links.txt"), n);
        ChannelWireEntry e;
        e.masterStation = f[0].toInt();
        e.masterType = f[1].toInt();
        e.masterNumber = f[2].toInt();
        e.slaveStation = f[3].toInt();
        e.slaveType = f[4].toInt();
        e.slaveNumber = f[5].toInt();
        e.note = f.mid(6).join(QLatin1Char(' '));
        data.links.push_back(e);
    }
    lines.clear();
    if (!readLines(projectDir + QStringLiteral("/scripts.txt"), lines, error))
        return false;
    for (const auto &[n, f] : lines) {
        // A script line is station, value, name. For example "5 2 reset" adds {"reset", 2} under
        // station 5, and several lines may add scripts to the same station.
        if (f.size() != 3 || !allNumbers(f, 0, 2))
            return bad(QStringLiteral("scripts.txt"), n);
        data.scripts[f[0].toInt()].push_back({f[2], f[1].toInt()});
    }
    lines.clear();
    if (!readLines(projectDir + QStringLiteral("/phones.txt"), lines, error))
        return false;
    for (const auto &[n, f] : lines) {
        // A phone line is station then phone; only the station must be a number, and a repeated
        // station keeps the last phone.
        if (f.size() != 2 || !allNumbers(f, 0, 1))
            return bad(QStringLiteral("phones.txt"), n);
        data.phones[f[0].toInt()] = f[1];
    }
    return true;
}

QByteArray stateFrame(int32_t id, int32_t station, int32_t type, int32_t number, int32_t time, int32_t mode)
{
    return Simulator::message(100, id, 0, pollI32s({station, type, number, time, mode, 0, 0}), 0);
}

QByteArray linkTable(int32_t id, const std::vector<ChannelWireEntry> &links)
{
    // A count word followed by each entry's own encoding, in table order.
    QByteArray data = pollI32s({int32_t(links.size())});
    for (const ChannelWireEntry &e : links)
        data += e.encode();
    return Simulator::message(27, id, 0, data);
}

QByteArray scriptList(int32_t id, const std::vector<std::pair<QString, int32_t>> &scripts)
{
    QByteArray data = pollI32s({int32_t(scripts.size())});
    for (const auto &[name, value] : scripts) {
        // Each entry is kScriptWireSize zeroed bytes: the name fills the first kScriptNameBytes,
        // and the value is the word right after it.
        QByteArray entry(kScriptWireSize, '\0');
        auto *p = reinterpret_cast<uint8_t *>(entry.data());
        putFixedField(p, kScriptNameBytes, name);
        putI32(p + kScriptNameBytes, value);
        data += entry;
    }
    return Simulator::message(35, id, 0, data);
}

QByteArray phoneAnswer(int32_t id, int32_t station, const PollData &data)
{
    const auto it = data.phones.find(station);
    if (it == data.phones.end())
        return Simulator::message(53, id, INVALID_STATION);
    // The station word, the phone in cp1251 and a terminating zero byte.
    return Simulator::message(53, id, 0, pollI32s({station}) + toCp1251(it->second) + '\0');
}

void installPollHandlers(Simulator &sim)
{
    PollData data;
    // Load errors are ignored here: whatever loaded before a bad line or an unreadable file is
    // installed.
    loadPollData(sim.projectDir(), data);
    installPollHandlers(sim, std::move(data));
}

std::vector<ChannelWireEntry> LinkTableState::links() const
{
    std::lock_guard<std::mutex> guard(lock);
    return table;
}

void LinkTableState::setLinks(std::vector<ChannelWireEntry> links)
{
    std::lock_guard<std::mutex> guard(lock);
    table = std::move(links);
}

void LinkTableState::withholdAnswers(bool on)
{
    std::lock_guard<std::mutex> guard(lock);
    withhold = on;
}

std::shared_ptr<LinkTableState> installPollHandlers(Simulator &sim, PollData data)
{
    const auto links = std::make_shared<LinkTableState>();
    links->table = data.links;
    {
        DemoNetwork network;
        // A network that fails to load leaves modems empty, and the 28 handler then treats every
        // modem as existing.
        if (network.load(sim.projectDir()))
            for (const NetworkObject &o : network.objects())
                links->modems.push_back(ModemKey{o.station, o.type, o.number});
    }
    const auto shared = std::make_shared<const PollData>(std::move(data));
    // Reads the word at offset in the request's record, or 0 when the record ends before offset +
    // 4.
    const auto field = [](const ReceivedRequest &r, int offset) {
        return r.record.size() >= offset + 4 ? getI32(reinterpret_cast<const uint8_t *>(r.record.constData()) + offset)
                                             : 0;
    };
    sim.setHandler(100, [field](const ReceivedRequest &r) {
        return QList<QByteArray>{
            stateFrame(r.id, field(r, 12), field(r, 16), field(r, 20), int32_t(Clock::current()->unixTime()))};
    });
    sim.setHandler(27,
                   [links](const ReceivedRequest &r) { return QList<QByteArray>{linkTable(r.id, links->links())}; });
    sim.setHandler(28, [links, field](const ReceivedRequest &r) {
        int32_t result = 0;
        // Only role 1 may create a link. Any other role gets kSimNoRights, and that answer is sent
        // even while answers are withheld.
        if (r.role != 1) {
            result = kSimNoRights;
        } else {
            ChannelWireEntry e;
            e.masterStation = field(r, 12);
            e.masterType = field(r, 16);
            e.masterNumber = field(r, 20);
            e.slaveStation = field(r, 24);
            e.slaveType = field(r, 28);
            e.slaveNumber = field(r, 32);
            e.note = r.text(36, 72);
            const ModemKey m{e.masterStation, e.masterType, e.masterNumber};
            const ModemKey s{e.slaveStation, e.slaveType, e.slaveNumber};
            // One lock covers both checks and the push_back, so two creations naming the same
            // modem cannot both pass the used check.
            std::lock_guard<std::mutex> guard(links->lock);
            const auto known = [&](const ModemKey &k) {
                return links->modems.empty() ||
                       std::find(links->modems.begin(), links->modems.end(), k) != links->modems.end();
            };
            const auto used = [&](const ModemKey &k) {
                for (const ChannelWireEntry &l : links->table)
                    if (ModemKey{l.masterStation, l.masterType, l.masterNumber} == k ||
                        ModemKey{l.slaveStation, l.slaveType, l.slaveNumber} == k)
                        return true;
                return false;
            };
            // Unknown is tested before busy, so a link naming one unknown modem and one busy modem
            // gets -117. A modem counts as busy when it sits on either end of any link.
            if (!known(m) || !known(s))
                result = -117;
            else if (used(m) || used(s))
                result = -110;
            else
                links->table.push_back(e);
            // Withholding is tested after the outcome is decided, so refused creations are
            // withheld too.
            if (links->withhold)
                return QList<QByteArray>{};
        }
        return QList<QByteArray>{Simulator::message(28, r.id, result)};
    });
    sim.setHandler(29, [links, field](const ReceivedRequest &r) {
        int32_t result = 0;
        if (r.role != 1) {
            result = kSimNoRights;
        } else {
            std::lock_guard<std::mutex> guard(links->lock);
            // A link matches only when all six numbers equal the request's words at 12 to 32. The
            // note plays no part, and only the first match is erased.
            const auto it = std::find_if(links->table.begin(), links->table.end(), [&](const ChannelWireEntry &l) {
                return l.masterStation == field(r, 12) && l.masterType == field(r, 16) &&
                       l.masterNumber == field(r, 20) && l.slaveStation == field(r, 24) &&
                       l.slaveType == field(r, 28) && l.slaveNumber == field(r, 32);
            });
            if (it == links->table.end())
                result = -110;
            else
                links->table.erase(it);
            if (links->withhold)
                return QList<QByteArray>{};
        }
        return QList<QByteArray>{Simulator::message(29, r.id, result)};
    });
    // A script runs when an administrator asks for one of the station's own scripts.
    sim.setHandler(36, [shared, field](const ReceivedRequest &r) {
        if (r.role != 1)
            return QList<QByteArray>{Simulator::message(36, r.id, kSimNoRights)};
        // Only the first space-separated word of the text at 16 is matched against the names. A
        // station with no scripts always gets kSimUnknownScript.
        const QStringList words = r.text(16, 85).split(QLatin1Char(' '));
        const auto it = shared->scripts.find(field(r, 12));
        bool known = false;
        if (it != shared->scripts.end())
            for (const auto &[name, value] : it->second)
                known = known || name == words.value(0);
        return QList<QByteArray>{Simulator::message(36, r.id, known ? 0 : kSimUnknownScript)};
    });
    sim.setHandler(35, [shared, field](const ReceivedRequest &r) {
        if (r.role != 1)
            return QList<QByteArray>{Simulator::message(35, r.id, kSimNoRights)};
        const auto it = shared->scripts.find(field(r, 12));
        // A station with no scripts gets a list whose count is zero, not an error.
        return QList<QByteArray>{scriptList(r.id, it == shared->scripts.end() ? decltype(it->second){} : it->second)};
    });
    sim.setHandler(53, [shared, field](const ReceivedRequest &r) {
        return QList<QByteArray>{phoneAnswer(r.id, field(r, 12), *shared)};
    });
    // The caller keeps this pointer to change the table or to withhold answers while the handlers
    // run.
    return links;
}

} // namespace duve::sim
