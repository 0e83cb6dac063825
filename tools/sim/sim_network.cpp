/*
 * Serves the demo network through the simulator's handlers of 13, 25, 26, 30, 33 and 103, built
 * from network.txt, the Equipment folder and in-memory files. One mutex guards all of
 * DemoNetwork's state, so the add, set and remove calls may run while handlers read it. Each
 * answer builder takes the lock, encodes what it needs and returns a finished message. A file
 * uploaded through 33 becomes one that later 30 requests serve. Every handler first asks the
 * withhold predicate, and a request it matches gets no answer.
 */
#include "sim/sim_network.h"

#include "platform/cp1251.h"
#include "transport/lzw.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace duve::sim {

namespace {

// Appends v as the 4 bytes putI32 writes, the same layout the getI32 reads of requests expect.
void appendI32(QByteArray &out, int32_t v)
{
    char b[4];
    putI32(reinterpret_cast<uint8_t *>(b), v);
    out.append(b, 4);
}

} // namespace

// Replaces the stations and objects with the file's, while in-memory type files, zero-size names
// and uploads stay. A file that cannot be opened leaves the state untouched. Each line, once '#'
// comments are cut, must be "station N" or "object S T N PT PN" with integers, for example "object
// 3 5 12 0 0".
bool DemoNetwork::load(const QString &projectDir, QString *error)
{
    QFile file(QDir(projectDir).filePath(QStringLiteral("network.txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = file.fileName() + QStringLiteral(": ") + file.errorString();
        return false;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_projectDir = projectDir;
    m_stations.clear();
    m_objects.clear();
    QTextStream in(&file);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    int lineNo = 0;
    while (!in.atEnd()) {
        QString line = in.readLine();
        ++lineNo;
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        const QStringList f = line.split(blanks, Qt::SkipEmptyParts);
        if (f.isEmpty())
            continue;
        QList<int32_t> n;
        bool ok = true;
        // Parsing stops at the first field that is not an integer, and ok then rejects the whole
        // line.
        for (int i = 1; i < f.size() && ok; ++i)
            n.append(f[i].toInt(&ok));
        if (ok && f[0] == QLatin1String("station") && n.size() == 1) {
            m_stations.append(n[0]);
        } else if (ok && f[0] == QLatin1String("object") && n.size() == 5) {
            m_objects.append(NetworkObject{n[0], n[1], n[2], n[3], n[4]});
        } else {
            if (error)
                *error = QStringLiteral("%1:%2: expected \"station N\" or \"object S T N PT PN\"")
                             .arg(file.fileName())
                             .arg(lineNo);
            return false;
        }
    }
    return true;
}

void DemoNetwork::addStation(int32_t number)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_stations.append(number);
}

void DemoNetwork::addObject(const NetworkObject &object)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_objects.append(object);
}

void DemoNetwork::setTypeFile(const QString &name, const QByteArray &bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_files.insert(name, bytes);
}

void DemoNetwork::setZeroSizeFile(const QString &name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_zeroSize.insert(name);
}

void DemoNetwork::removeStation(int32_t number)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_stations.removeAll(number);
    // Removing a station also drops all its objects, so later configuration answers cannot list
    // objects of a missing station.
    m_objects.removeIf([number](const NetworkObject &o) { return o.station == number; });
}

QList<int32_t> DemoNetwork::stations() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_stations;
}

QList<NetworkObject> DemoNetwork::objects() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_objects;
}

QList<int32_t> DemoNetwork::typesWithObjects() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    QList<int32_t> types;
    // Only objects whose station is listed count; each type appears once, in order of its first
    // object.
    for (const NetworkObject &o : m_objects)
        if (m_stations.contains(o.station) && !types.contains(o.type))
            types.append(o.type);
    return types;
}

void DemoNetwork::setWithhold(std::function<bool(const ReceivedRequest &)> withhold)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_withhold = std::move(withhold);
}

bool DemoNetwork::withheld(const ReceivedRequest &r) const
{
    // The predicate is copied under the lock and called outside it, so it may itself call
    // DemoNetwork methods without locking the non-recursive m_lock twice.
    std::function<bool(const ReceivedRequest &)> w;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        w = m_withhold;
    }
    return w && w(r);
}

QByteArray DemoNetwork::stationTable(int32_t id) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    QByteArray data;
    // A count followed by each station number, 4 bytes each; stations 1 and 3 give 12 bytes.
    appendI32(data, int32_t(m_stations.size()));
    for (int32_t s : m_stations)
        appendI32(data, s);
    return Simulator::message(25, id, 0, data);
}

QByteArray DemoNetwork::projectConfig(int32_t id, int32_t station) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // One block per type, in the order the types first appear at the station.
    QList<int32_t> types;
    for (const NetworkObject &o : m_objects)
        if (o.station == station && !types.contains(o.type))
            types.append(o.type);
    QByteArray data;
    appendI32(data, int32_t(types.size()));
    // Each block is the type, the object count, then number, parentType and parentNumber per
    // object. The entries are gathered first because the count must precede them; two objects of
    // type 5 give 4 + 4 + 2 × 12 = 32 bytes.
    for (int32_t t : types) {
        QByteArray entries;
        int32_t count = 0;
        for (const NetworkObject &o : m_objects) {
            if (o.station != station || o.type != t)
                continue;
            appendI32(entries, o.number);
            appendI32(entries, o.parentType);
            appendI32(entries, o.parentNumber);
            ++count;
        }
        appendI32(data, t);
        appendI32(data, count);
        data += entries;
    }
    return Simulator::message(26, id, 0, data);
}

QByteArray DemoNetwork::typeFile(int32_t id, const QString &name) const
{
    QByteArray bytes;
    bool found = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The name and a packed stream that announces no bytes at all.
        if (m_zeroSize.contains(name))
            return Simulator::message(30, id, 0, toCp1251(name) + QByteArray(5, '\0'));
        // In-memory files, set directly or uploaded, take priority over the Equipment folder.
        if (m_files.contains(name)) {
            bytes = m_files.value(name);
            found = true;
        } else if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
                   !name.contains(QLatin1String("..")) && !m_projectDir.isEmpty()) {
            QFile file(QDir(m_projectDir).filePath(QStringLiteral("Equipment/") + name));
            if (file.open(QIODevice::ReadOnly)) {
                bytes = file.readAll();
                found = true;
            }
        }
    }
    if (!found)
        return Simulator::message(30, id, kNoFile);
    // An empty file is the bare head.
    if (bytes.isEmpty())
        return Simulator::message(30, id, 0);
    QByteArray packed;
    // Packing happens after the lock is released, since it works only on the local copy.
    lzwPack(bytes, packed);
    return Simulator::message(30, id, 0, toCp1251(name) + QByteArray(1, '\0') + packed);
}

void DemoNetwork::setUploadResult(int32_t result)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_uploadResult = result;
}

QByteArray DemoNetwork::uploadedFile(const QString &name) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_uploads.value(name);
}

QByteArray DemoNetwork::putFile(int32_t id, const QByteArray &record)
{
    constexpr int32_t kBadUpload = -2;
    // The record's first 104 bytes (the packed length at 100), the packed file, 4 zero bytes.
    if (record.size() < 108)
        return Simulator::message(33, id, kBadUpload);
    const auto *bytes = reinterpret_cast<const uint8_t *>(record.constData());
    const int32_t length = getI32(bytes + 100);
    // The packed length must be at least 4 and match the record size exactly; a 20-byte stream
    // needs a 128-byte record. The int64_t sum cannot overflow for any length.
    if (length < 4 || int64_t(length) + 108 != record.size())
        return Simulator::message(33, id, kBadUpload);
    QByteArray data;
    if (!lzwUnpack(record.mid(104, length), data))
        return Simulator::message(33, id, kBadUpload);
    // The name starts at offset 12 and ends at its zero byte, or at offset 92 if there is none, so
    // at most 80 bytes.
    int end = 12;
    while (end < 92 && record[end] != 0)
        ++end;
    const QString name = fromCp1251(record.mid(12, end - 12));
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1String("..")))
        return Simulator::message(33, id, kBadUpload);
    // The lock is taken only after all checks, so a malformed record gets -2 even when uploads are
    // set to be refused.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_uploadResult != 0)
        return Simulator::message(33, id, m_uploadResult);
    m_uploads[name] = data;
    // The upload also replaces any in-memory type file of that name, so later requests for it get
    // the uploaded bytes.
    m_files[name] = data;
    return Simulator::message(33, id, 0);
}

void DemoNetwork::install(Simulator &sim)
{
    // The handlers capture this, so the DemoNetwork must outlive every request the simulator may
    // still dispatch to them.
    sim.setHandler(33, [this](const ReceivedRequest &r) {
        if (withheld(r))
            return QList<QByteArray>{};
        return QList<QByteArray>{putFile(r.id, r.record)};
    });
    sim.setHandler(25, [this](const ReceivedRequest &r) {
        return withheld(r) ? QList<QByteArray>{} : QList<QByteArray>{stationTable(r.id)};
    });
    sim.setHandler(26, [this](const ReceivedRequest &r) {
        // A record too short for the station at offset 12 gets no answer, the same as a withheld
        // one.
        if (withheld(r) || r.record.size() < 16)
            return QList<QByteArray>{};
        const int32_t station = getI32(reinterpret_cast<const uint8_t *>(r.record.constData()) + 12);
        return QList<QByteArray>{projectConfig(r.id, station)};
    });
    sim.setHandler(30, [this](const ReceivedRequest &r) {
        if (withheld(r))
            return QList<QByteArray>{};
        return QList<QByteArray>{typeFile(r.id, r.text(12, 80))};
    });
    // Rights and alarm table: an empty table each. The project's grants, when already installed,
    // keep answering the rights: an empty table would hide every station from an operator.
    for (int32_t code : {13, 103}) {
        if (code == 13 && sim.hasHandler(code))
            continue;
        // code is captured so one body serves both tables: a result of 0 and a count of 0.
        sim.setHandler(code, [this, code](const ReceivedRequest &r) {
            if (withheld(r))
                return QList<QByteArray>{};
            QByteArray data;
            appendI32(data, 0);
            return QList<QByteArray>{Simulator::message(uint16_t(code), r.id, 0, data)};
        });
    }
}

} // namespace duve::sim
