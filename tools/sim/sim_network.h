#pragma once
// The demo network on the simulator: the station list (25), each station's project configuration
// (26), the type description files (30, LZW-packed), the rights table (13) and the alarm table
// (103). Read from "network.txt" and the "Equipment" folder of the project folder, or built in
// code (the start-up benchmark). Answers can be withheld to test the workstation's time-outs.

#include "sim/simulator.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <functional>
#include <mutex>

namespace duve::sim {

struct NetworkObject
{
    int32_t station = 0;
    int32_t type = 0;
    int32_t number = 0;
    int32_t parentType = 0;
    int32_t parentNumber = 0;
};

class DemoNetwork
{
public:
    // Reads network.txt of the project folder; the type files are read when asked for.
    bool load(const QString &projectDir, QString *error = nullptr);

    void addStation(int32_t number);
    void addObject(const NetworkObject &object);
    // A type file held in memory instead of the project folder.
    void setTypeFile(const QString &name, const QByteArray &bytes);
    // The file's answer carries its name and packed data of size 0 (not the bare head).
    void setZeroSizeFile(const QString &name);
    void removeStation(int32_t number);

    QList<int32_t> stations() const;
    QList<NetworkObject> objects() const;
    // The types that have objects, in the order of first appearance.
    QList<int32_t> typesWithObjects() const;

    // Uploads (33): a checked and unpacked file is kept in memory and served to later GET_FILEs; a
    // non-zero result refuses them. The file last uploaded under a name, empty when none.
    void setUploadResult(int32_t result);
    QByteArray uploadedFile(const QString &name) const;
    QByteArray putFile(int32_t id, const QByteArray &record);

    // Installs the handlers of 13, 25, 26, 30, 33 and 103.
    void install(Simulator &sim);

    // A request for which this returns true is recorded but not answered.
    void setWithhold(std::function<bool(const ReceivedRequest &)> withhold);

    // Answers as the server builds them (also used by tests directly).
    QByteArray stationTable(int32_t id) const;
    QByteArray projectConfig(int32_t id, int32_t station) const;
    QByteArray typeFile(int32_t id, const QString &name) const;

    static constexpr int32_t kNoFile = -118;

private:
    bool withheld(const ReceivedRequest &r) const;

    mutable std::mutex m_lock;
    QString m_projectDir;
    QList<int32_t> m_stations;
    QList<NetworkObject> m_objects;
    QMap<QString, QByteArray> m_files;
    QSet<QString> m_zeroSize;
    QMap<QString, QByteArray> m_uploads;
    int32_t m_uploadResult = 0;
    std::function<bool(const ReceivedRequest &)> m_withhold;
};

} // namespace duve::sim
