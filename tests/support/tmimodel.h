#pragma once
// A described equipment type with telemetry frames and the frames themselves, built in code for
// the telemetry tests, the decoder's fuzz target and its benchmark.

#include "model/objtypes.h"
#include "model/typefile.h"
#include "transport/records.h"

#include <QByteArray>
#include <cstring>
#include <vector>

namespace duve::test {

struct TmiParamSpec
{
    QString key;
    char letter = 'I';
    int32_t offset = 0; // in the frame's values, or in a table row
    int32_t decimals = 0;
    int32_t strLength = 0;
    int32_t viewFormat = 0;
    QString title;    // chart title; empty: the key
    int32_t axis = 1; // 0 none
    int32_t archive = 1;
    double scale = 1;
    QString unit;
};

inline ParameterPtr makeParam(const TmiParamSpec &s, int order)
{
    auto p = std::make_shared<TParameter>();
    p->key = s.key;
    p->displayName = s.key;
    p->valueType = s.letter;
    p->decimals = s.decimals;
    p->strLength = s.strLength;
    p->viewFormat = s.viewFormat;
    p->title = s.title.isEmpty() ? s.key : s.title;
    p->axis = s.axis;
    p->archiveFlag = s.archive;
    p->scale = s.scale;
    p->unit = s.unit;
    p->displayOrder = order;
    p->frameOffset = s.offset;
    p->chartColour = 0x80 + order;
    return p;
}

// A type with frame 1 of the flat parameters and, when columns are given, table frame 2 whose
// rows are rowSize bytes long.
inline ObjectTypePtr addTmiType(NetworkModel &model, int32_t typeNum, const std::vector<TmiParamSpec> &flat,
                                const std::vector<TmiParamSpec> &columns = {}, int32_t rowSize = 0)
{
    ObjectType t;
    t.TypeNum = typeNum;
    t.Name = QStringLiteral("Тип %1").arg(typeNum);
    t.ImageIndex = 50;
    t.Params.emplace();
    t.Kadrs.emplace();
    KadrTMI frame;
    frame.number = 1;
    int order = 0;
    for (const TmiParamSpec &s : flat) {
        ParameterPtr p = makeParam(s, ++order);
        t.Params->push_back(p);
        frame.items.push_back(KadrItem{p, s.offset});
    }
    frame.length = 0;
    t.Kadrs->push_back(std::move(frame));
    if (!columns.empty()) {
        auto table = std::make_shared<ParamTable>();
        table->name = QStringLiteral("Таблица");
        table->baseNumber = 2;
        KadrTMI rows;
        rows.number = 2;
        rows.length = rowSize;
        rows.table = table;
        rows.carriesTable = true;
        for (const TmiParamSpec &s : columns) {
            ParameterPtr p = makeParam(s, ++order);
            table->columns.push_back(p);
            rows.items.push_back(KadrItem{p, s.offset});
        }
        t.PrmTables.emplace();
        t.PrmTables->push_back(table);
        t.Kadrs->push_back(std::move(rows));
    }
    return model.addType(std::move(t));
}

inline EquipObjectPtr addTmiObject(NetworkModel &model, ObjectType &type, int32_t station, int32_t number)
{
    EquipObject o;
    o.TypeEQ = type.TypeNum;
    o.Station = station;
    o.Number = number;
    o.Name = QStringLiteral("Объект %1").arg(number);
    if (!type.Objects)
        type.Objects.emplace();
    EquipObjectPtr obj = model.addObject(type, std::move(o));
    CreateParamValues(model, *obj, type);
    return obj;
}

// A telemetry message: the header, then for the state frame its three words, for a table frame
// the row count at 40, then the body.
inline QByteArray tmiFrame(uint16_t frame, int32_t id, int32_t result, int32_t station, int32_t type, int32_t number,
                           int32_t time, const QByteArray &body = {}, int32_t rowCount = -1)
{
    QByteArray m(28, '\0');
    auto *p = reinterpret_cast<uint8_t *>(m.data());
    putU16(p, 100);
    putU16(p + 2, frame);
    putI32(p + 4, id);
    putI32(p + 8, result);
    putI32(p + 12, station);
    putI32(p + 16, type);
    putI32(p + 20, number);
    putI32(p + 24, time);
    if (rowCount >= 0) {
        m.append(QByteArray(16, '\0'));
        putI32(reinterpret_cast<uint8_t *>(m.data()) + 40, rowCount);
    }
    return m + body;
}

// Little-endian values at offsets of a byte block.
class Bytes
{
public:
    explicit Bytes(int size) : m_data(size, '\0') {}
    Bytes &i8(int at, int8_t v) { return put(at, &v, 1); }
    Bytes &i16(int at, int16_t v)
    {
        uint8_t b[2];
        putU16(b, uint16_t(v));
        return put(at, b, 2);
    }
    Bytes &i32(int at, int32_t v)
    {
        uint8_t b[4];
        putI32(b, v);
        return put(at, b, 4);
    }
    Bytes &f32(int at, float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return i32(at, int32_t(u));
    }
    Bytes &f64(int at, double v)
    {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        i32(at, int32_t(uint32_t(u)));
        return i32(at + 4, int32_t(uint32_t(u >> 32)));
    }
    Bytes &raw(int at, const QByteArray &bytes) { return put(at, bytes.constData(), int(bytes.size())); }
    QByteArray data() const { return m_data; }
    operator QByteArray() const { return m_data; }

private:
    Bytes &put(int at, const void *p, int n)
    {
        std::memcpy(m_data.data() + at, p, std::size_t(n));
        return *this;
    }
    QByteArray m_data;
};

} // namespace duve::test
