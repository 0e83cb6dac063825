#pragma once
// The links page's requests and what their answers do to the link list: ADD_LINE and DEL_LINE
// records from the chosen modems, and the local add and removal after a successful answer, made
// from the request that answer matched.

#include "main/links.h"
#include "transport/records.h"

#include <QString>
#include <functional>

namespace duve {

class Log;
struct TransportState;

// The link name's field of ADD_LINE and DEL_LINE; a new name has at most this many characters.
constexpr int kLinkNameOffset = 36;
constexpr int kLinkNameField = 72;
constexpr int kLinkNameMax = 60;

// A name the page accepts: at most 60 characters, every one of which cp1251 carries.
bool linkNameFits(const QString &name);

// The six numbers at +12 .. +32: master station, type, number; slave station, type, number.
void putLinkEnds(Control &request, const ModemKey &master, const ModemKey &slave);
ModemKey requestMaster(const Control &request);
ModemKey requestSlave(const Control &request);
QString requestLinkName(const Control &request);

struct LinkAnswerContext
{
    const NetworkModel &model;
    ChannelList &links;
    Log &log;
    const TransportState &state;
    // The presentation: every link gets what it lacks and the links follow the tree; and one
    // link's views freed (true when that laid the charts out one a row).
    std::function<void()> UpdateChannelsView;
    std::function<bool(CHANNEL &link)> DeleteChannelView;
    // Two charts a row again after a removal that switched them.
    std::function<void()> backToTwoPerRow;
};

// The created link of a successful ADD_LINE, checked against the model and the list and logged;
// returns the link added, or null.
CHANNEL *addCreatedLink(LinkAnswerContext &c, const Control &request);
// The link of a successful DEL_LINE (all six numbers match) with its views; false when none did.
bool removeDeletedLink(LinkAnswerContext &c, const Control &request);

} // namespace duve
