#pragma once
// The store of the links made in the satellite-link window, in the profile's settings: section
// "SatChannels" with "ChannelsCount", and per link a section "SatChannels\Channel_NN" (NN from 01)
// with "name", "EQ_count", the master's "Master_Sttn", "Master_TypeEQ", "Master_NumEQ" and each
// member's "NN_Sttn", "NN_TypeEQ", "NN_NumEQ" (NN from 01).

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace duve {

class RegistryIniFile;

QString linkStoreSection(int number);                  // "SatChannels\Channel_07"
QString linkStoreMemberIdent(int k, const char *what); // "03_Sttn"

struct StoredLinkObject
{
    int32_t station = 0;
    int32_t type = 0;
    int32_t number = 0;
    friend bool operator==(const StoredLinkObject &, const StoredLinkObject &) = default;
};

struct StoredLink
{
    int number = 0;                        // the section's number
    QString name;                          // "Channel #" + number when none is stored
    StoredLinkObject master;               // zeros when none is stored
    std::vector<StoredLinkObject> members; // each member with a station value once, by their first numbers
};

struct LinkStore
{
    std::vector<StoredLink> links; // by their numbers
    // The counts that disagree with what the store holds, as lines for the log.
    QStringList disagreements;
};

// Reads the links the store holds, whatever its counts say: the link sections and member entries
// present are read, each once, and a count that disagrees with them is reported, not followed
// (a link count only when a section lies beyond it or it is negative or no number). A
// link with no members and no member count above 0 (a link saved while it had no members) is left
// out. The reader is set to keep the file's section list (RegistryIniFile::keepSectionList).
LinkStore readLinkStore(RegistryIniFile &reg);

} // namespace duve
