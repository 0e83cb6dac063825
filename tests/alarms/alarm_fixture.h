/*
 * Builds the alarm tests' network. It sets the transport flags and settings, then creates a
 * station type 0 with one alarm and the modem type with events 7, 8 and 99. Stations 3 and 4 and
 * three modems are added to the model, each with a tree node under its station, and the tree is
 * then given to the monitor. The helpers encode wire messages and feed them into the monitor's
 * entry points, drain the log, and list the current keys in list order.
 */
#pragma once
// A small network for the alarm tests: stations 3 and 4, modems (type 40, image base 50) 2 and 5
// at station 3 and modem 2 at station 4, each with its tree node; the monitor on its own lists.

#include "alarms/alarmmonitor.h"
#include "alarms/alarmwire.h"
#include "model/nettree.h"
#include "platform/clock.h"
#include "transport/log.h"
#include "transport/state.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace duve::test {

constexpr int32_t kModem = 40;
constexpr int32_t kModemImage = 50;
constexpr int32_t kStationImage = 0;

// Fills one wire entry; the description and begin time have defaults so tests only name what
// matters to them.
inline AlarmWireEntry wire(int32_t station, int32_t type, int32_t number, int32_t event, int32_t seta,
                           const QString &desc = QStringLiteral("описание"), int32_t begin = 1700000000)
{
    AlarmWireEntry e;
    e.numzs = station;
    e.typeeq = type;
    e.numeq = number;
    e.type = event;
    e.seta = seta;
    e.alarmdesc = desc;
    e.b_utime = begin;
    return e;
}

class AlarmFixture : public ::testing::Test
{
protected:
    // Members are built in declaration order, so state, dir, model, settings and lists, declared
    // below, already exist when log and monitor take them.
    AlarmFixture() : log(state, dir.path()), monitor(state, log, model, settings, lists)
    {
        // These flags start set; tests clear them to reach other paths.
        state.flRegistered = true;
        state.flConnected = true;
        state.flLoaded = true;
        settings.IniData.TTicketLevel = 888;
        settings.IniData.AlarmTimeout = 10;
        settings.IniData.TmiTimeout = 350;
        settings.IniData.GmtTime = true;

        ObjectType st;
        st.TypeNum = 0;
        st.ImageIndex = kStationImage;
        st.Name = QStringLiteral("Земная станция");
        // Alarms and Objects are optional and must be emplaced before anything is pushed into
        // them.
        st.Alarms.emplace();
        st.Alarms->push_back(TypeAlarm{1, 0, 0, 0, 0, {}, {}, {}, QStringLiteral("Нет связи со станцией")});
        st.Objects.emplace();
        stationType = model.addType(st);
        ObjectType md;
        md.TypeNum = kModem;
        md.ImageIndex = kModemImage;
        md.Name = QStringLiteral("Модем");
        md.Alarms.emplace();
        // Only these three events are known for type 40; any other modem event is unknown to the
        // monitor.
        for (int32_t ev : {7, 8, 99})
            md.Alarms->push_back(TypeAlarm{1, kModem, ev, 0, 0, {}, {}, {}, QStringLiteral("Событие %1").arg(ev)});
        md.Objects.emplace();
        modemType = model.addType(md);

        for (int32_t n : {3, 4}) {
            EquipObject s;
            s.Number = n;
            s.Access = 11;
            s.Mode = 1;
            s.Name = QStringLiteral("Станция %1").arg(n);
            s.myType = stationType;
            EquipObjectPtr p = model.addObject(*stationType, std::move(s));
            stations.push_back(p);
            // A parent of -1 makes each station a top-level node.
            tree.addObjectNode(-1, p->Name, kStationImage, p);
        }
        for (auto [station, number] : {std::pair{3, 2}, std::pair{3, 5}, std::pair{4, 2}}) {
            EquipObject o;
            o.Station = station;
            o.Number = number;
            o.TypeEQ = kModem;
            o.Access = 11;
            o.Mode = 1;
            o.Name = QStringLiteral("Модем-Ц");
            o.myType = modemType;
            // stations[0] is station 3 and stations[1] is station 4, following the order of the
            // loop above.
            o.sttnPT = station == 3 ? stations[0] : stations[1];
            // The station's node is found through its object pointer, so every modem sits under
            // its own station.
            const int parent = tree.nodeOf(o.sttnPT.lock().get());
            EquipObjectPtr p = model.addObject(*modemType, std::move(o));
            tree.addObjectNode(parent, p->Name, kModemImage, p);
        }
        monitor.tree = &tree;
    }

    EquipObjectPtr object(int32_t station, int32_t number) const { return modemType->findObject(station, number); }
    // Stations are looked up under station 0.
    EquipObjectPtr station(int32_t number) const { return stationType->findObject(0, number); }
    int32_t image(const EquipObjectPtr &o) const { return tree.node(tree.nodeOf(o.get()))->image; }

    void table(const std::vector<AlarmWireEntry> &entries)
    {
        // The table message is passed whole.
        const QByteArray m = alarmTableMessage(1, entries);
        monitor.ReceiveAlarmTable(reinterpret_cast<const uint8_t *>(m.constData()), int32_t(m.size()));
    }
    void add(const AlarmWireEntry &e)
    {
        const QByteArray m = addEventMessage(e);
        // For an added event, the first four bytes of the encoded message are skipped and the
        // length is cut to match.
        monitor.AddAlarm(reinterpret_cast<const uint8_t *>(m.constData()) + 4, int32_t(m.size()) - 4);
    }
    void del(const AlarmKey &k, int32_t requestNumber = 0)
    {
        const QByteArray m = delEventMessage(k, requestNumber);
        monitor.DelAlarm(reinterpret_cast<const uint8_t *>(m.constData()) + 4, int32_t(m.size()) - 4);
    }
    QStringList logLines()
    {
        QStringList out;
        LOG_DATA d;
        // Taking lines consumes them, so a later call returns only newer lines.
        while (log.takeListLine(d))
            out << d.text;
        return out;
    }
    std::vector<AlarmKey> keys() const
    {
        std::vector<AlarmKey> out;
        for (const ALARM_DATA &a : lists.AlarmData)
            out.push_back(a.key());
        return out;
    }

    // Declared first, the clock is built before every other member and destroyed after them.
    ScopedManualClock clock;
    QTemporaryDir dir;
    TransportState state;
    Log log;
    NetworkModel model;
    MainSettings settings;
    AlarmLists lists;
    NetworkTreeModel tree;
    AlarmMonitor monitor;
    ObjectTypePtr stationType;
    ObjectTypePtr modemType;
    std::vector<EquipObjectPtr> stations;
};

} // namespace duve::test
