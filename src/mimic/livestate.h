#pragma once
// What a live station diagram shows of its equipment, without the window: the status row of a
// device, the value a binding shows (its number for colours and pictures, its text for labels),
// the value entries and hints, and the state requests a freshly loaded diagram sends for its
// station's devices.

#include "mimic/diagram.h"
#include "mimic/mimicstate.h"
#include "model/objtypes.h"
#include "transport/records.h"

#include <QObject>
#include <QTimer>
#include <optional>
#include <vector>

namespace duve {

class AlarmDataList;

// Rows of the status colour tables.
constexpr int32_t kRowNormal = 0;
constexpr int32_t kRowWarning = 1;
constexpr int32_t kRowNotWorking = 5;
constexpr int32_t kRowBlockedHere = 6;

// Whether this session holds the device's block. A free device (no holder) is never held by us,
// also while there is no session (session 0).
bool blockedHere(const EquipObject &e, int32_t sessionId);
// The row by holder, alarm level and operating mode.
int32_t statusRow(const EquipObject &e, int32_t sessionId);
// The row of the status reset, which knows no alarm level: 6, 0 or 5.
int32_t resetStatusRow(const EquipObject &e, int32_t sessionId);

// The received value of a parameter on a device: the first slot (base values, then table rows)
// whose parameter has the same key; null when none matches or nothing arrived yet.
const PrmBuffer *boundValue(const EquipObject &e, const TParameter &p);
// The number of a value for colours and pictures; none for text values. A bit mask turns it
// into 0 or 1.
std::optional<int32_t> valueNumber(const TParameter &p, const PrmBuffer &v);
// The text of a value with a blank and the units after it. The second binding puts one blank
// before a named value's name.
QString valueText(const TParameter &p, const PrmBuffer &v, bool secondBinding = false);
// The first entry naming the value; pictures of the first binding pass over negative colours.
const COLOR_VAL *matchingEntry(const CtrlValList *list, int32_t number, bool skipNegative = false);
// A hint up to its first colon, then ": " and the name.
QString namedHint(const QString &hint, const QString &name);
// A caption or hint up to its first colon (at 1 or later) with ": " after it; empty without one.
QString captionHead(const QString &text);
// The value picture "IMG_%03d" in the folder, found whatever the letter case of its name, and
// only when its content is a picture; empty when there is none.
QString valuePicturePath(const QString &folder, int32_t number);

// The equipment-state request (code 100) of one device, frame 0.
Control makeStateRequest(TransportState &state, int32_t station, int32_t type, int32_t number);

// The state requests of a loaded live diagram: one device of the station every 3 seconds, by the
// clock seam, on the main thread (the alarm list and the model are read only there). Devices with
// a no-answer alarm (event 99) are skipped at once; the station's own alarm ends the walk.
class TFormRequest : public QObject
{
public:
    static constexpr int kPauseMs = 3000;
    static constexpr int32_t kNoAnswerEvent = 99;

    TFormRequest(MimicState &state, int32_t station, QObject *parent = nullptr);
    ~TFormRequest() override;

    void Resume();
    void Stop();
    bool finished() const { return m_finished; }
    int32_t station() const { return m_station; }
    // One look: sends the next request when the pause is over (the timer calls it).
    void step();

private:
    bool stationInAlarm() const;
    bool noAnswer(const EquipObject &e) const;
    bool send(const EquipObject &e);

    MimicState &m_state;
    int32_t m_station = 0;
    bool m_finished = false;
    bool m_stop = false;
    // The devices to ask, by key: the model may change between two requests.
    std::vector<std::pair<int32_t, int32_t>> m_devices; // type, number
    std::size_t m_next = 0;
    int64_t m_lastSentMs = 0;
    bool m_sentAny = false;
    QTimer m_timer;
};

} // namespace duve
