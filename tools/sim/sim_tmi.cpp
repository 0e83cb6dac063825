/*
 * Answers equipment-state polls (code 100) with a state frame plus one telemetry frame for each
 * described frame of the object's type, filling parameters with values that change on every call.
 * load reads type files from the project's Equipment folder into m_model, and install points the
 * 100 handler at frames. Values recorded by applyControl replace the matching parameters' values
 * under m_controlLock. startPush runs a thread that sends the same frames unsolicited at a fixed
 * period, optionally with late, truncated and error frames; stopPush and the destructor join it.
 */
#include "sim/sim_tmi.h"

#include "model/typefile.h"
#include "platform/clock.h"
#include "platform/cp1251.h"
#include "sim/sim_poll.h"
#include "transport/records.h"

#include <QDir>
#include <cstring>

namespace duve::sim {

namespace {

constexpr int32_t kDottedQuad = 2; // view format bit of an IPv4 address

// Unknown value types give width 0, so they always fit and nothing is written; a negative string
// length also counts as 0.
int64_t widthOf(const TParameter &p)
{
    switch (p.valueType) {
    case 'C':
        return 1;
    case 'J':
        return 2;
    case 'I':
    case 'K':
    case 'F':
        return 4;
    case 'D':
        return 8;
    case 'S':
        return std::max(p.strLength, 0);
    default:
        return 0;
    }
}

// A value of parameter n that moves with the tick: named values in turn, numbers in a small range.
void putValue(uint8_t *at, const TParameter &p, int n, int tick)
{
    // step cycles through 0 to 15. For example, tick 2 and n 1 give (6 + 5) % 16 = 11, so a plain
    // whole number is 41 and a plain real is 5 + 1 + 5.5 = 11.5.
    const int step = (tick * 3 + n * 5) % 16;
    // Whole numbers are temperatures, counts and the like: 30 to 45 stays on a chart's default scale.
    int32_t whole = 30 + step;
    if (p.namedValues && !p.namedValues->isEmpty())
        whole = p.namedValues->at((tick + n) % p.namedValues->size()).value;
    double real = 5.0 + n + step * 0.5;
    // A parameter with limits moves in the middle half of them, where its archive lies too.
    if (p.minimum < p.maximum && (p.valueType == 'F' || p.valueType == 'D'))
        real = p.minimum + (p.maximum - p.minimum) * (0.25 + 0.5 * step / 15.0);
    else if (p.minimum < p.maximum && (p.valueType == 'I' || p.valueType == 'J') && !p.namedValues)
        whole = int32_t(p.minimum + (p.maximum - p.minimum) * (0.25 + 0.5 * step / 15.0));
    switch (p.valueType) {
    case 'C':
        // A one-byte value keeps whole % 100, so a named value of 150 goes out as 50.
        at[0] = uint8_t(int8_t(whole % 100));
        break;
    case 'J':
        putU16(at, uint16_t(int16_t(whole)));
        break;
    case 'I':
    case 'K':
        putI32(at, whole);
        break;
    case 'F': {
        const float f = float(real);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        putU32(at, u);
        break;
    }
    case 'D': {
        uint64_t u;
        std::memcpy(&u, &real, 8);
        // The low 32 bits of the double's bit pattern go first, then the high 32.
        putU32(at, uint32_t(u));
        putU32(at + 4, uint32_t(u >> 32));
        break;
    }
    case 'S': {
        const int64_t length = std::max(p.strLength, 0);
        // View format 4 gets raw bytes counting up from tick + n. Other strings get cp1251 text at
        // most length - 1 bytes long, so a zero from the zeroed buffer always ends it.
        if (p.viewFormat == 4) {
            for (int64_t i = 0; i < length; ++i)
                at[i] = uint8_t(tick + n + i);
        } else if (length > 0) {
            const QByteArray text = toCp1251(QStringLiteral("Знач %1").arg(tick)).left(int(length - 1));
            std::memcpy(at, text.constData(), std::size_t(text.size()));
        }
        break;
    }
    default:
        break;
    }
}

// Builds a zeroed message of at least 28 bytes: code 100, the frame number, then the id, result,
// station, type, number and time words.
QByteArray head(uint16_t frame, int32_t id, int32_t result, int32_t station, int32_t type, int32_t number, int32_t time,
                int size)
{
    QByteArray m(std::max(size, 28), '\0');
    auto *p = reinterpret_cast<uint8_t *>(m.data());
    putU16(p, 100);
    putU16(p + 2, frame);
    putI32(p + 4, id);
    putI32(p + 8, result);
    putI32(p + 12, station);
    putI32(p + 16, type);
    putI32(p + 20, number);
    putI32(p + 24, time);
    return m;
}

} // namespace

TelemetryScript::TelemetryScript(Simulator &sim) : m_sim(sim)
{}

TelemetryScript::~TelemetryScript()
{
    stopPush();
}

void TelemetryScript::startPush(int seconds, const QList<std::array<int32_t, 3>> &objects, bool faults)
{
    stopPush();
    // The earlier thread is already joined, so a non-positive period or an empty object list
    // simply leaves push stopped.
    if (seconds <= 0 || objects.isEmpty())
        return;
    m_pushStop = false;
    m_push = std::thread([this, seconds, objects, faults] {
        // Fault rounds go through these results in turn.
        static const int32_t results[] = {-122, -117, -116, -114, -110, -109, -107, -104, -103};
        std::unique_lock<std::mutex> lock(m_pushLock);
        for (int round = 0;; ++round) {
            // wait_for releases m_pushLock only while waiting, so the sends run with it held, and
            // stopPush's flag is seen at the next wait.
            if (m_pushWake.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_pushStop; }))
                return;
            // Objects take turns, one per period. With faults on, every fifth round (4, 9, ...)
            // also sends late frames, frames cut by 3 bytes and an error frame for the same
            // object.
            const auto &o = objects[round % objects.size()];
            sendUnsolicited(o[0], o[1], o[2]);
            if (faults && round % 5 == 4) {
                sendLate(o[0], o[1], o[2]);
                sendTruncated(o[0], o[1], o[2], 3);
                sendResult(o[0], o[1], o[2], results[(round / 5) % std::size(results)]);
            }
        }
    });
}

void TelemetryScript::stopPush()
{
    {
        std::lock_guard<std::mutex> guard(m_pushLock);
        m_pushStop = true;
    }
    m_pushWake.notify_all();
    // joinable is false when no thread is running, so stopPush can be called even when push never
    // started.
    if (m_push.joinable())
        m_push.join();
}

void TelemetryScript::load(const QList<int32_t> &types)
{
    m_model.equipmentDir = QDir(m_sim.projectDir()).filePath(QStringLiteral("Equipment"));
    for (int32_t number : types) {
        // Types already in the model are skipped, so load can be called again with more types.
        if (m_model.FindType(number))
            continue;
        ObjectType t;
        t.TypeNum = number;
        ObjectTypePtr type = m_model.addType(std::move(t));
        ReadTypeFile(m_model, *type);
    }
}

void TelemetryScript::install()
{
    m_sim.setHandler(100, [this](const ReceivedRequest &r) {
        const auto field = [&r](int offset) {
            return r.record.size() >= offset + 4
                       ? getI32(reinterpret_cast<const uint8_t *>(r.record.constData()) + offset)
                       : 0;
        };
        return frames(r.id, field(12), field(16), field(20), int32_t(Clock::current()->unixTime()));
    });
}

QByteArray TelemetryScript::described(const KadrTMI &kadr, int32_t id, int32_t station, int32_t type, int32_t number,
                                      int32_t time, int tick) const
{
    if (kadr.carriesTable) {
        // The frame alternates between 2 and 3 rows by tick. The row count is at 40 and the rows
        // start at 44, each kadr.length bytes long.
        const int rows = 2 + tick % 2; // 2 and 3 rows in turn
        const int rowSize = std::max(kadr.length, 0);
        QByteArray m = head(uint16_t(kadr.number), id, 0, station, type, number, time, 44 + rows * rowSize);
        auto *p = reinterpret_cast<uint8_t *>(m.data());
        putI32(p + 40, rows);
        for (int r = 0; r < rows; ++r) {
            int n = 0;
            for (const KadrItem &item : kadr.items) {
                const ParameterPtr param = item.param.lock();
                // n counts every item, even one whose parameter is gone, so an item's number stays
                // fixed; adding r makes the rows differ.
                ++n;
                // An item that does not fit inside the row is left zero.
                if (param && item.offset >= 0 && item.offset + widthOf(*param) <= rowSize)
                    putValue(p + 44 + r * rowSize + item.offset, *param, n + r, tick);
            }
        }
        return m;
    }
    // The data covers the declared length and the end of every live item, so a short declared
    // length never cuts a value.
    int64_t size = std::max(kadr.length, 0);
    for (const KadrItem &item : kadr.items)
        if (const ParameterPtr param = item.param.lock())
            size = std::max<int64_t>(size, int64_t(item.offset) + widthOf(*param));
    QByteArray m = head(uint16_t(kadr.number), id, 0, station, type, number, time, int(28 + size));
    auto *p = reinterpret_cast<uint8_t *>(m.data());
    std::map<int32_t, QByteArray> controlled;
    {
        std::lock_guard<std::mutex> guard(m_controlLock);
        // Copies this object's controls out under the lock, keyed by control identifier.
        for (const auto &[key, value] : m_controlled)
            if (std::get<0>(key) == station && std::get<1>(key) == type && std::get<2>(key) == number)
                controlled[std::get<3>(key)] = value;
    }
    int n = 0;
    for (const KadrItem &item : kadr.items) {
        ++n;
        const ParameterPtr param = item.param.lock();
        if (!param || item.offset < 0)
            continue;
        if (param->valueType == 'I' && (param->viewFormat & kDottedQuad)) {
            // A device's IPv4 address stays put: 10.0.<station>.<number>.
            uint8_t *at = p + 28 + item.offset;
            at[0] = 10;
            at[1] = 0;
            at[2] = uint8_t(station);
            at[3] = uint8_t(number);
        } else if (const auto set = controlled.find(param->controlId);
                   param->controlId != 0 && set != controlled.end() && param->valueType != 'S') {
            // Copies the narrower of the parameter's width and the stored bytes; string parameters
            // never take a control.
            const int64_t width = std::min<int64_t>(widthOf(*param), set->second.size());
            std::memcpy(p + 28 + item.offset, set->second.constData(), std::size_t(width));
        } else {
            putValue(p + 28 + item.offset, *param, n, tick);
        }
    }
    return m;
}

void TelemetryScript::applyControl(int32_t station, int32_t type, int32_t number, int32_t controlId,
                                   const QByteArray &value)
{
    std::lock_guard<std::mutex> guard(m_controlLock);
    m_controlled[{station, type, number, controlId}] = value;
}

QList<QByteArray> TelemetryScript::frames(int32_t id, int32_t station, int32_t type, int32_t number, int32_t time)
{
    // Every call advances the tick, so polled, unsolicited, late and truncated frames all move the
    // values.
    const int tick = ++m_tick;
    // A mode set through modeOf reaches the state frame; without modeOf the mode is 1.
    QList<QByteArray> out{stateFrame(id, station, type, number, time, modeOf ? modeOf(station, type, number) : 1)};
    const ObjectTypePtr t = m_model.FindType(type);
    if (!t || !t->Kadrs)
        return out;
    // Frames numbered below 1 and frames without items are skipped; a type without frames answers
    // only with the state frame.
    for (const KadrTMI &kadr : *t->Kadrs)
        if (kadr.number >= 1 && !kadr.items.empty())
            out << described(kadr, id, station, type, number, time, tick);
    return out;
}

bool TelemetryScript::sendAll(const QList<QByteArray> &frames)
{
    bool any = false;
    for (const QByteArray &f : frames)
        any = m_sim.send(f) || any;
    return any;
}

bool TelemetryScript::sendUnsolicited(int32_t station, int32_t type, int32_t number)
{
    return sendAll(frames(0, station, type, number, int32_t(Clock::current()->unixTime())));
}

bool TelemetryScript::sendLate(int32_t station, int32_t type, int32_t number)
{
    // Stamped 86400 seconds back, without the state frame.
    QList<QByteArray> late = frames(0, station, type, number, int32_t(Clock::current()->unixTime() - 86400));
    late.removeFirst();
    return sendAll(late);
}

bool TelemetryScript::sendTruncated(int32_t station, int32_t type, int32_t number, int cut)
{
    QList<QByteArray> cutShort = frames(0, station, type, number, int32_t(Clock::current()->unixTime()));
    cutShort.removeFirst();
    for (QByteArray &f : cutShort)
        f.chop(std::min<qsizetype>(cut, f.size() - 12));
    return sendAll(cutShort);
}

bool TelemetryScript::sendResult(int32_t station, int32_t type, int32_t number, int32_t result)
{
    // A bare 28-byte head of frame 1 that carries the given result.
    return m_sim.send(head(1, 0, result, station, type, number, int32_t(Clock::current()->unixTime()), 28));
}

} // namespace duve::sim
