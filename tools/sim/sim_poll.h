#pragma once
// The simulator's answers to the equipment-state poll and the link, script and phone requests:
// a state frame for every object asked for (100), the link table (27), link creation and removal
// (28, 29), each station's scripts (35), script runs (36), station phones (53) and coordinate
// changes (72). Read from "links.txt", "scripts.txt" and "phones.txt" of the project folder.

#include "main/links.h"
#include "sim/simulator.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace duve::sim {

struct PollData
{
    std::vector<ChannelWireEntry> links;
    std::map<int32_t, std::vector<std::pair<QString, int32_t>>> scripts; // station: name, value
    std::map<int32_t, QString> phones;
};

// A missing file leaves its part empty; a malformed line is an error naming file and line.
bool loadPollData(const QString &projectDir, PollData &data, QString *error = nullptr);

// The server's link table as state: 27 answers it, 28 adds a link (-110 when a modem is already in
// a link, -117 for a modem the network lacks), 29 removes the link with the six numbers (-110 when
// none); 28 and 29 of an operator's session get -104. Answers to 28 and 29 can be withheld.
struct LinkTableState
{
    std::vector<ChannelWireEntry> links() const;
    void setLinks(std::vector<ChannelWireEntry> links);
    // While set, 28 and 29 change the table but their answers are not sent.
    void withholdAnswers(bool on);

    mutable std::mutex lock;
    std::vector<ChannelWireEntry> table;
    std::vector<ModemKey> modems; // the network's modems; empty: every modem exists
    bool withhold = false;
};

void installPollHandlers(Simulator &sim);
std::shared_ptr<LinkTableState> installPollHandlers(Simulator &sim, PollData data);

// Frame 0 of an object: its state, working, no differences from its reference settings.
QByteArray stateFrame(int32_t id, int32_t station, int32_t type, int32_t number, int32_t time, int32_t mode = 1);
QByteArray linkTable(int32_t id, const std::vector<ChannelWireEntry> &links);
QByteArray scriptList(int32_t id, const std::vector<std::pair<QString, int32_t>> &scripts);
// The station's phone, or INVALID_STATION for a station without one.
QByteArray phoneAnswer(int32_t id, int32_t station, const PollData &data);

} // namespace duve::sim
