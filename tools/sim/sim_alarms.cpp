/*
 * Simulates an alarm stream for the demo: alarms read from a project's alarms.txt are kept in a
 * list, and the active ones answer alarm table requests. step toggles one alarm at a time, either
 * when called or from the thread that startLife runs. raise and clear edit the list and send the
 * matching add or delete message. sendBurst and burstTargets generate load without touching the
 * list, and setTableSize replaces the table answer with synthetic rows. One mutex guards the list,
 * the table settings and the stop flag, and no send is made while it is held.
 */
#include "sim/sim_alarms.h"

#include "platform/clock.h"
#include "sim/sim_network.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <chrono>

namespace duve::sim {

// A missing file yields no alarms and true. Each line reads "station type number event severity
// text"; # starts a comment and a trailing " *" marks the alarm active at start. For example, "12
// 3 4 7 2 Door open *" gives numzs 12, typeeq 3, numeq 4, type 7, seta 2, text "Door open",
// active. Alarms parsed before a bad line stay in the vector when false is returned.
bool loadDemoAlarms(const QString &projectDir, std::vector<DemoAlarm> &alarms, QString *error)
{
    QFile file(projectDir + QStringLiteral("/alarms.txt"));
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("alarms.txt: ") + file.errorString();
        return false;
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    int lineNo = 0;
    while (!in.atEnd()) {
        ++lineNo;
        QString line = in.readLine();
        if (const qsizetype hash = line.indexOf(u'#'); hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        DemoAlarm a;
        if (line.endsWith(QStringLiteral(" *"))) {
            a.active = true;
            line.chop(2);
        }
        const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
        int32_t v[5];
        // Fewer than five fields, or a non-integer among the first five, fails the whole load and
        // reports the 1-based line number.
        bool ok = parts.size() >= 5;
        for (int i = 0; ok && i < 5; ++i)
            v[i] = parts[i].toInt(&ok);
        if (!ok) {
            if (error)
                *error = QStringLiteral("alarms.txt:%1: expected station type number event severity text").arg(lineNo);
            return false;
        }
        a.entry.numzs = v[0];
        a.entry.typeeq = v[1];
        a.entry.numeq = v[2];
        a.entry.type = v[3];
        a.entry.seta = v[4];
        a.entry.alarmdesc = parts.mid(5).join(u' ');
        alarms.push_back(a);
    }
    return true;
}

// For each event, adds one key per station (type 0, number equal to the station), then one per
// object. Two stations and three objects with events 2 give 10 keys.
std::vector<AlarmKey> burstTargets(const DemoNetwork &network, int32_t events)
{
    std::vector<AlarmKey> out;
    for (int32_t e = 0; e < events; ++e) {
        for (int32_t station : network.stations())
            out.push_back({station, 0, station, e});
        for (const NetworkObject &o : network.objects())
            out.push_back({o.station, o.type, o.number, e});
    }
    return out;
}

AlarmScript::AlarmScript(Simulator &sim, std::vector<DemoAlarm> alarms) : m_sim(sim), m_alarms(std::move(alarms))
{
    // Stamping every alarm with the construction time means tables served before any step already
    // carry a current time.
    const int32_t now = int32_t(Clock::current()->unixTime());
    for (DemoAlarm &a : m_alarms)
        a.entry.b_utime = now;
}

AlarmScript::~AlarmScript()
{
    // Joining the life thread here keeps it from calling step on a destroyed script.
    stopLife();
}

void AlarmScript::install()
{
    m_sim.setHandler(ALARM_TABLE, [this](const ReceivedRequest &r) {
        return QList<QByteArray>{alarmTableMessage(r.id, currentTable())};
    });
}

std::vector<AlarmWireEntry> AlarmScript::currentTable() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<AlarmWireEntry> out;
    // A synthetic size with a non-empty object list overrides the scripted alarms completely. Keys
    // cycle through the objects, so size 5 over 2 objects uses objects 0,1,0,1,0. Severity is the
    // fixed one if set, otherwise 1 + i % 4, giving 1,2,3,4,1.
    if (m_tableSize > 0 && !m_tableObjects.empty()) {
        const int32_t now = int32_t(Clock::current()->unixTime());
        for (int32_t i = 0; i < m_tableSize; ++i) {
            const AlarmKey &k = m_tableObjects[std::size_t(i) % m_tableObjects.size()];
            AlarmWireEntry e;
            e.numzs = k.station;
            e.typeeq = k.type;
            e.numeq = k.number;
            e.type = k.event;
            e.seta = m_tableSeverity > 0 ? m_tableSeverity : 1 + i % 4;
            e.b_utime = now;
            e.alarmdesc = QStringLiteral("Тест %1").arg(i);
            out.push_back(e);
        }
        return out;
    }
    for (const DemoAlarm &a : m_alarms)
        if (a.active)
            out.push_back(a.entry);
    return out;
}

void AlarmScript::setTableSize(int32_t size, const std::vector<AlarmKey> &objects)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Size 0 returns the table to the scripted alarms.
    m_tableSize = std::clamp(size, 0, kMaxAlarmTableEntries);
    m_tableObjects = objects;
}

void AlarmScript::setTableSeverity(int32_t seta)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // 0 selects the cycling severity in currentTable.
    m_tableSeverity = std::clamp(seta, 0, 4);
}

bool AlarmScript::raise(const AlarmWireEntry &entry)
{
    {
        // The next table holds it, as the server's would.
        std::lock_guard<std::mutex> lock(m_lock);
        // Alarms match on station, type, number and event. A new key is appended and an existing
        // one is overwritten and made active, so the next table includes it even if the send
        // fails.
        const AlarmKey key{entry.numzs, entry.typeeq, entry.numeq, entry.type};
        auto it = std::find_if(m_alarms.begin(), m_alarms.end(), [&](const DemoAlarm &a) {
            return AlarmKey{a.entry.numzs, a.entry.typeeq, a.entry.numeq, a.entry.type} == key;
        });
        if (it == m_alarms.end())
            it = m_alarms.insert(m_alarms.end(), DemoAlarm{entry, true});
        it->entry = entry;
        it->active = true;
    }
    return m_sim.send(addEventMessage(entry));
}

bool AlarmScript::clear(const AlarmKey &key)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (DemoAlarm &a : m_alarms)
            if (AlarmKey{a.entry.numzs, a.entry.typeeq, a.entry.numeq, a.entry.type} == key)
                a.active = false;
    }
    // The delete is sent even when no listed alarm has this key.
    return m_sim.send(delEventMessage(key));
}

QByteArray AlarmScript::step()
{
    QByteArray message;
    std::vector<AlarmWireEntry> confirm;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_alarms.empty())
            return {};
        // m_next walks the list round-robin; the returned message is the one sent, and its send
        // result is ignored.
        DemoAlarm &a = m_alarms[m_next++ % m_alarms.size()];
        a.active = !a.active;
        if (a.active) {
            a.entry.b_utime = int32_t(Clock::current()->unixTime());
            message = addEventMessage(a.entry);
        } else {
            message = delEventMessage({a.entry.numzs, a.entry.typeeq, a.entry.numeq, a.entry.type});
        }
        // Now and then the server confirms what is active, so that nothing ages out while it lasts.
        if (++m_steps % 10 == 0) {
            for (const DemoAlarm &d : m_alarms)
                if (d.active && &d != &a)
                    confirm.push_back(d.entry);
        }
    }
    m_sim.send(message);
    for (const AlarmWireEntry &e : confirm)
        m_sim.send(addEventMessage(e));
    return message;
}

void AlarmScript::startLife(int periodSeconds)
{
    // Joining first keeps at most one life thread; a non-positive period leaves none running.
    stopLife();
    if (periodSeconds <= 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = false;
    }
    m_life = std::thread([this, periodSeconds] { lifeLoop(periodSeconds); });
}

void AlarmScript::stopLife()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_life.joinable())
        m_life.join();
}

void AlarmScript::lifeLoop(int periodSeconds)
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stop) {
        // The predicate makes the wait return true as soon as m_stop is set, so stopping does not
        // take a full period. The lock is dropped around step because step takes it itself.
        if (m_wake.wait_for(lock, std::chrono::seconds(periodSeconds), [this] { return m_stop; }))
            break;
        lock.unlock();
        step();
        lock.lock();
    }
}

int AlarmScript::sendBurst(int count, int rate, const std::vector<AlarmKey> &objects)
{
    if (objects.empty() || count <= 0)
        return 0;
    // rate is messages per second: rate 200 gives a 5000 µs pause after each message, and 0 or
    // less sends without pausing.
    const auto pause = rate > 0 ? std::chrono::microseconds(1000000 / rate) : std::chrono::microseconds(0);
    const int32_t now = int32_t(Clock::current()->unixTime());
    const auto keyOf = [&](int i) { return objects[std::size_t(i) % objects.size()]; };
    int sent = 0;
    // Pass 0 adds count alarms, cycling through the objects; pass 1 deletes the same keys in the
    // same order, so a full run sends 2*count messages. On the first failed send it returns how
    // many went before it.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < count; ++i) {
            const AlarmKey k = keyOf(i);
            bool ok;
            if (pass == 0)
                ok = m_sim.send(addEventMessage(
                    {0, 0, k.station, k.type, k.number, now, k.event, 1 + i % 4, QStringLiteral("Пакет %1").arg(i)}));
            else
                ok = m_sim.send(delEventMessage(k));
            if (!ok)
                return sent;
            ++sent;
            if (pause.count() > 0)
                std::this_thread::sleep_for(pause);
        }
    }
    return sent;
}

} // namespace duve::sim
