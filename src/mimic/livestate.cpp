/*
 * Works out what a station's diagram shows from each equipment object's live state, and asks the
 * server for that state. The status row depends on the object's block, alarm level and mode. A
 * bound value is looked up in the object's parameter slots, then in its table rows. It is then
 * turned into a number for matching colour and picture entries, or into text with its unit. A
 * picture is found by a name built from a number. TFormRequest collects the station's devices when
 * it is built. It sends one state request per timer tick, at least kPauseMs apart. It stops for
 * good on a station alarm, on closing, on a failed send or at the end of the list.
 */
#include "mimic/livestate.h"

#include "alarms/alarmlist.h"
#include "platform/clock.h"
#include "transport/log.h"
#include "transport/messages.h"

#include <QDir>
#include <QImageReader>
#include <cmath>

namespace duve {

// A SessionID of 0 means no block, so it never matches, even for a session id of 0.
bool blockedHere(const EquipObject &e, int32_t sessionId)
{
    return e.Block.SessionID != 0 && e.Block.SessionID == sessionId;
}

// Own block wins, then any alarm, then the mode. Example: level 3 gives row 3, level 7 or a
// negative level gives kRowWarning, and no alarm with Mode 1 gives kRowNormal.
int32_t statusRow(const EquipObject &e, int32_t sessionId)
{
    if (blockedHere(e, sessionId))
        return kRowBlockedHere;
    if (e.AlarmLevel != 0)
        return e.AlarmLevel >= 1 && e.AlarmLevel <= 4 ? e.AlarmLevel : kRowWarning;
    return e.Mode == 1 ? kRowNormal : kRowNotWorking;
}

// The same order as statusRow with the alarm left out.
int32_t resetStatusRow(const EquipObject &e, int32_t sessionId)
{
    if (blockedHere(e, sessionId))
        return kRowBlockedHere;
    return e.Mode == 1 ? kRowNormal : kRowNotWorking;
}

namespace {

const PrmBuffer *liveSlotValue(const std::optional<PrmValueList> &list, const QString &key)
{
    if (!list)
        return nullptr;
    for (const PrmValue &slot : *list) {
        // A slot whose parameter has expired is passed over.
        const ParameterPtr p = slot.param.lock();
        if (!p || p->key != key)
            continue;
        // The first slot with the key decides, received or not.
        return slot.current && slot.received ? slot.current.get() : nullptr;
    }
    return nullptr;
}

const TParameterValue *liveNamedValue(const TParameter &p, int32_t value)
{
    if (!p.namedValues)
        return nullptr;
    for (const TParameterValue &v : *p.namedValues)
        if (v.value == value)
            return &v;
    return nullptr;
}

} // namespace

// Table rows are searched only when the object's own slots give nothing; there the first received
// row with the key is taken.
const PrmBuffer *boundValue(const EquipObject &e, const TParameter &p)
{
    if (const PrmBuffer *v = liveSlotValue(e.PrmValues, p.key))
        return v;
    // A table parameter: any row.
    if (e.TblValues)
        for (const PrmValue &slot : *e.TblValues) {
            const ParameterPtr q = slot.param.lock();
            if (q && q->key == p.key && slot.current && slot.received)
                return slot.current.get();
        }
    return nullptr;
}

std::optional<int32_t> valueNumber(const TParameter &p, const PrmBuffer &v)
{
    int64_t n = 0;
    switch (p.valueType) {
    case 'C':
        n = v.c;
        break;
    case 'D':
        // Doubles and floats are clamped to the int32 range, then truncated toward zero. Example:
        // 3.9 gives 3, -3.9 gives -3, 1e12 gives 2147483647; NaN or infinity gives no number.
        if (!std::isfinite(v.d))
            return std::nullopt;
        n = int64_t(std::trunc(std::clamp(v.d, -2147483648.0, 2147483647.0)));
        break;
    case 'F':
        if (!std::isfinite(v.f))
            return std::nullopt;
        n = int64_t(std::trunc(std::clamp(double(v.f), -2147483648.0, 2147483647.0)));
        break;
    case 'I':
        n = v.i;
        break;
    case 'K':
        n = v.k;
        break;
    case 'J':
        n = v.j;
        break;
    default:
        return std::nullopt;
    }
    // With a mask the number becomes 1 or 0. Example: mask 4 and value 6 give 1, value 3 gives 0.
    if (p.bitMask != 0)
        n = (p.bitMask & uint64_t(n)) != 0 ? 1 : 0;
    return int32_t(n);
}

QString valueText(const TParameter &p, const PrmBuffer &v, bool secondBinding)
{
    const int d = std::clamp(p.decimals, 0, 20);
    // On a second binding, a named value is set apart by a leading space.
    const QString blank = secondBinding ? QStringLiteral(" ") : QString();
    const bool named = p.namedValues.has_value();
    QString text;
    const auto integer = [&](int32_t value) {
        if (named) {
            if (const TParameterValue *nv = liveNamedValue(p, value))
                return blank + nv->name;
            return QString::number(value);
        }
        // Decimals scale an integer down through float. Example: 1234 with decimals 2 gives
        // "12.34". A named integer never gets decimals, even when no name matches.
        if (d > 0)
            return QString::asprintf("%.*f", d, double(float(double(value) / std::pow(10.0, d))));
        return QString::number(value);
    };
    switch (p.valueType) {
    case 'C':
        text = integer(v.c);
        break;
    case 'I':
        text = integer(v.i);
        break;
    case 'J':
        text = integer(v.j);
        break;
    case 'K':
        // 'K' always tries the names and never uses decimals.
        if (const TParameterValue *nv = liveNamedValue(p, v.k))
            text = blank + nv->name;
        else
            text = QString::number(v.k);
        break;
    case 'D':
        text = QString::asprintf("%.*f", d, v.d);
        break;
    case 'F':
        text = QString::asprintf("%.*f", d, double(v.f));
        break;
    case 'S':
        text = v.s;
        break;
    default:
        return QString();
    }
    // The space is added even when the unit is empty.
    return text + QLatin1Char(' ') + p.unit;
}

const COLOR_VAL *matchingEntry(const CtrlValList *list, int32_t number, bool skipNegative)
{
    if (!list)
        return nullptr;
    for (const COLOR_VAL &entry : *list) {
        // The first defined entry with that value wins; with skipNegative, an entry with a
        // negative colour is passed over and the search goes on.
        if (!entry.defined || entry.value != number)
            continue;
        if (skipNegative && entry.colour < 0)
            continue;
        return &entry;
    }
    return nullptr;
}

QString namedHint(const QString &hint, const QString &name)
{
    // Example: hint "Pump: old" with name "On" gives "Pump: On"; a hint without a colon is kept
    // whole before ": ".
    const int colon = hint.indexOf(QLatin1Char(':'));
    return (colon < 0 ? hint : hint.left(colon)) + QStringLiteral(": ") + name;
}

QString captionHead(const QString &text)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    // A colon at position 0, or no colon, gives an empty head. Example: "Temp:25" gives "Temp: ".
    return colon >= 1 ? text.left(colon) + QStringLiteral(": ") : QString();
}

QString valuePicturePath(const QString &folder, int32_t number)
{
    if (number < 0)
        return QString();
    // At least three digits: 7 gives IMG_007, 1234 gives IMG_1234.
    const QString wanted = QStringLiteral("IMG_%1").arg(number, 3, 10, QLatin1Char('0'));
    const QDir dir(folder);
    // The pictures come from systems that ignore letter case: any spelling of the name counts.
    const QStringList names = dir.entryList(QDir::Files);
    for (const QString &name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        const QString path = dir.filePath(name);
        // No extension: the content says what the picture is.
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        // A file with a matching name but unreadable content is passed over, and later files may
        // still match.
        if (reader.canRead())
            return path;
    }
    return QString();
}

Control makeStateRequest(TransportState &state, int32_t station, int32_t type, int32_t number)
{
    Control request = Control::make(100, state.nextRequestId(), state.SessionID);
    request.setI32At(12, station);
    request.setI32At(16, type);
    request.setI32At(20, number);
    request.setI32At(24, 0);
    return request;
}

TFormRequest::TFormRequest(MimicState &state, int32_t station, QObject *parent)
    : QObject(parent), m_state(state), m_station(station)
{
    // A quarter of the poll period, kept between 10 and 250 ms. Example: pollMs 2000 gives 250,
    // pollMs 20 gives 10.
    m_timer.setInterval(std::clamp(state.pollMs / 4, 10, 250));
    connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
    if (!state.model)
        return;
    for (const ObjectTypePtr &type : state.model->ObjectTypeList) {
        // Type 0, the network type, types without parameters and types without objects are never
        // asked about.
        if (!type || type->TypeNum == 0 || type->TypeNum == TYPE_NETWORK || !type->Params || type->Params->empty() ||
            !type->hasObjects())
            continue;
        for (const EquipObjectPtr &e : *type->Objects)
            if (e && e->Station == station)
                m_devices.emplace_back(type->TypeNum, e->Number);
    }
}

TFormRequest::~TFormRequest() = default;

void TFormRequest::Resume()
{
    // After Stop the walk never restarts.
    if (m_finished)
        return;
    m_timer.start();
    step();
}

void TFormRequest::Stop()
{
    m_stop = true;
    m_finished = true;
    m_timer.stop();
}

bool TFormRequest::stationInAlarm() const
{
    return m_state.alarms && m_state.alarms->contains(AlarmKey{m_station, 0, m_station, 0});
}

bool TFormRequest::noAnswer(const EquipObject &e) const
{
    return m_state.alarms && m_state.alarms->contains(AlarmKey{e.Station, e.TypeEQ, e.Number, kNoAnswerEvent});
}

void TFormRequest::step()
{
    try {
        const auto closing = [this] { return m_state.transport && m_state.transport->flClosing.load(); };
        if (m_finished)
            return;
        if (m_stop || closing() || !m_state.transport || !m_state.model) {
            Stop();
            return;
        }
        const int64_t now = Clock::current()->ticksMs();
        // The pause applies only after the first request.
        if (m_sentAny && now - m_lastSentMs < kPauseMs)
            return;
        while (m_next < m_devices.size()) {
            // Checked before each device, so a station alarm ends the walk even part way through.
            if (stationInAlarm()) {
                Stop();
                return;
            }
            const auto [typeNum, number] = m_devices[m_next++];
            const ObjectTypePtr type = m_state.model->FindType(typeNum);
            const EquipObjectPtr e = type ? type->findObject(m_station, number) : nullptr;
            if (!e || noAnswer(*e))
                continue; // the next device is asked without a pause
            if (!send(*e)) {
                Stop();
                return;
            }
            m_sentAny = true;
            // now is read once per tick, so the pause counts from the start of the tick in which
            // the request was sent.
            m_lastSentMs = now;
            return;
        }
        // Reached when the list is used up; the walk is then finished.
        Stop();
    } catch (...) {
        Stop();
    }
}

bool TFormRequest::send(const EquipObject &e)
{
    TransportState &t = *m_state.transport;
    const Control request = makeStateRequest(t, e.Station, e.TypeEQ, e.Number);
    if (!QueueRequest(t, request, m_state.queue))
        return false;
    // A request queued while closing counts as sent, but nothing is shown or logged.
    if (t.flClosing.load())
        return true;
    if (m_state.showMsgName)
        m_state.showMsgName(QStringLiteral(" Мнемосхема ЗС: ") + msgText(MsgId::sPrmCntrl) + msgText(MsgId::sPrmState));
    m_state.logLine(
        LOG_COMMAND,
        msgText(MsgId::sPrmCntrl) + QStringLiteral("[%1 ID:%2 ] ").arg(request.code()).arg(request.id()) +
            msgText(MsgId::sPrmState) +
            QStringLiteral("ЗС[%1] Тип[%2] #%3 кадр[%4]").arg(e.Station).arg(e.TypeEQ).arg(e.Number).arg(0));
    return true;
}

} // namespace duve
