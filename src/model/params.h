#pragma once
// Parameter descriptions of an equipment type and the readers of their sections.

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace duve {

class IniFile;

enum EditFlags : int32_t { TYPE_NOEDIT = 1, TYPE_LNEDIT = 2, TYPE_CBEDIT = 4 };

// Parameters of a string group carry no length of their own; frames give them this many bytes,
// and record offsets and table rows use the same so that both agree.
constexpr int32_t kStringSlotSize = 30;

struct TParameterValue
{
    QString valueText; // for string parameters the value itself
    QString name;
    int32_t offered = 0; // 0 when the name began with "#"
    int32_t value = 0;   // for string parameters the entry's position from 0
    // A range of values sharing the name, bounds in the parameter's representation.
    bool range = false;
    double rangeLow = 0;
    double rangeHigh = 0;
};

struct TParameter
{
    int32_t packFlag = 0;
    uint64_t bitMask = 0; // 64 bits: a double packs bits up to 63
    int32_t groupFlag = 0;
    int32_t viewFormat = 0;
    int32_t strLength = 0;
    int32_t decimals = 0;
    int32_t recordOffset = 0;
    int32_t displayOrder = 0;
    int32_t editFlags = 0;
    int32_t controlId = 0;
    int32_t controlGroupNumber = 0;
    char valueType = 0; // C D F I J K S; 0 marks a parameter not yet re-read
    int32_t chartColour = 0;
    double chartMin = 0;
    double chartMax = 0;
    int32_t chartMenuItem = -1; // index into NetworkModel::chartMenuItems, -1 none
    double scale = 1;
    int32_t chartImageIndex = -1; // index into NetworkModel::chartImages, -1 none
    int32_t archiveFlag = 0;
    int32_t axis = 0; // 1 left, 2 right
    int32_t archiveColumn = 0;
    int32_t frameOffset = 0;
    QString title;
    QString subTitle; // compared with the chart key when group charts are merged
    QString chartKey;
    // The limits as the parameter's own type holds them (an 8-bit limit of 300 reads back as 44).
    double minimum = 0;
    double maximum = 0;
    QString displayName;
    QString key;
    QString unit;
    QString note;
    QString controlCaption;
    std::optional<QList<TParameterValue>> namedValues;
};

using ParameterPtr = std::shared_ptr<TParameter>;
using ParameterRef = std::weak_ptr<TParameter>;
// Owning list; parameters are shared so that frames, chart lists and value cells can hold weak
// references that notice when a re-read drops the parameter.
using ParameterList = std::vector<ParameterPtr>;

// First element whose key equals the key, or null.
ParameterPtr findParameter(const ParameterList &list, const QString &key);

// Bytes a value of the parameter's type takes in a frame or a table row.
int32_t valueSize(const TParameter &p);

// Counts of a "Struct" value: doubles, floats, integers, shorts, characters, strings.
struct StructCounts
{
    int32_t total = 0;
    int32_t counts[6] = {0, 0, 0, 0, 0, 0};

    // Group (0..5) of the 1-based slot n, or -1 beyond the total.
    int groupOf(int64_t n) const;
    // Offset of slot j (1-based) when every slot before it takes its group's frame size.
    int64_t slotOffset(int64_t j) const;
};

// Frame size of a value of group g: 8 4 4 2 1 and 30 for strings.
int32_t groupSlotSize(int g);

struct ParamProperty
{
    int32_t kind = 0; // 0 plain text, 1 "|n[:name]|text", 2 "#name#text"
    int32_t number = 0;
    QString rest;
    QString name;
};

// The "&" keys that ReadParameterTable collects, each with its 1-based parameter number; the first
// entry names the section to read.
struct SectionRef
{
    QString name;
    int32_t number = 0;
};
using SectionList = QList<SectionRef>;

// Negative counts are read as 0 and the total saturates, so a malformed Struct cannot make a
// reader walk backwards or overflow. Always true: a count that is not a number is 0.
bool ParseDottedNumbers(QString text, StructCounts &result);
// False when a "|" reference has no second "|" or its number is not an integer.
bool ParseParamReference(const QString &text, ParamProperty &result);

// Reads one parameter section (the first name of sections, or "BASE") into list: existing keys are
// updated, new ones appended, and the list is sorted by display order. False, list untouched, when
// the section is missing or its Struct is empty.
bool ReadParameterTable(ParameterList &list, const IniFile &ini, SectionList *sections);

// Named values of "Enum": prefix_i_Nam / prefix_i_Val for i = 1..count. Counts above this are cut:
// every entry is created even when its keys are missing, and a count comes straight from the file.
constexpr int32_t kMaxNamedValues = 4096;

// Shared steps of the parameter readers.
namespace paramread {
char letterOfGroup(int group);
int bitsOf(char letter);
QString stripHashes(const QString &s, bool *had = nullptr);
QString noteText(const QString &raw);
// Limits read from MinMax, converted as the value type stores them.
void readLimits(TParameter &p, const IniFile &ini);
// bitNames: names as written, offered 0 (bit fields); textValues: a string parameter's values are
// texts numbered by position.
void readNamedValues(TParameter &p, const IniFile &ini, const QString &prefix, int32_t count, bool bitNames,
                     bool textValues);
} // namespace paramread

} // namespace duve
