/*
 * Loads names, station coordinates and user grants from network.txt and names.txt, and installs
 * the simulator's answers to codes 37 (an object's name), 71 (a station's coordinates) and 72
 * (storing them). network.txt supplies the stations and objects that get made-up names, and
 * names.txt lines then overwrite or add to them. The NameData is moved into a shared copy that
 * only the handler of 37 reads. Coordinates live in a StationPlaces guarded by its own mutex and
 * shared by 71, 72 and the caller, which also receives the rights that installUserHandlers
 * returns.
 */
#include "sim/sim_names.h"

#include "platform/cp1251.h"
#include "sim/sim_users.h"

#include <QFile>
#include <QTextStream>
#include <cmath>

namespace duve::sim {

namespace {

// Concatenates each value as the 4 bytes putI32 writes, in the given order; for example {1, 2, 3}
// gives 12 bytes.
QByteArray i32s(std::initializer_list<int32_t> values)
{
    QByteArray out;
    for (int32_t v : values) {
        char b[4];
        putI32(reinterpret_cast<uint8_t *>(b), v);
        out.append(b, 4);
    }
    return out;
}

// Returns the file's non-empty lines, read as UTF-8, with everything from '#' cut and the rest
// trimmed. *ok tells whether the file opened, and a file that does not open yields an empty list.
QStringList lines(const QString &path, bool *ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly | QIODevice::Text);
    QStringList out;
    if (!*ok)
        return out;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        QString line = in.readLine();
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    }
    return out;
}

// Degrees as text to units of 1e-5 degree, rounded to the nearest; "37.61729" gives 3761729, and
// text that is not a number gives 0.
int32_t hundredThousandths(const QString &text)
{
    return int32_t(std::lround(text.toDouble() * 100000.0));
}

} // namespace

bool loadNameData(const QString &projectDir, NameData &data, QString *error)
{
    bool ok = false;
    // network.txt is optional here: ok is overwritten by the names.txt read below, so a missing
    // network.txt only means no stations and no made-up names. Lines of any other form are
    // skipped.
    for (const QString &line : lines(projectDir + QStringLiteral("/network.txt"), &ok)) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() >= 2 && f[0] == QLatin1String("station"))
            data.stations.push_back(f[1].toInt());
        else if (f.size() >= 4 && f[0] == QLatin1String("object"))
            data.names.try_emplace(
                {f[1].toInt(), f[2].toInt(), f[3].toInt()},
                QStringLiteral("Объект T%1 #%2").arg(f[2].toInt(), 3, 10, QLatin1Char('0')).arg(f[3]));
    }
    for (int32_t st : data.stations)
        data.names.try_emplace({st, 0, 0}, QStringLiteral("ЗС %1").arg(st));
    const QStringList named = lines(projectDir + QStringLiteral("/names.txt"), &ok);
    if (!ok) {
        if (error)
            *error = QStringLiteral("cannot read %1/names.txt").arg(projectDir);
        return false;
    }
    for (const QString &line : named) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() >= 5 && f[0] == QLatin1String("name"))
            data.names[{f[1].toInt(), f[2].toInt(), f[3].toInt()}] = f.mid(4).join(QLatin1Char(' '));
        else if (f.size() == 4 && f[0] == QLatin1String("coord"))
            data.coords[f[1].toInt()] = {hundredThousandths(f[2]), hundredThousandths(f[3])};
        else if (f.size() == 5 && f[0] == QLatin1String("grant"))
            data.grants[f[1].toLower()].push_back({f[2].toInt(), f[3].toInt(), f[4].toInt()});
    }
    return true;
}

void StationPlaces::setPutResult(int32_t result)
{
    std::lock_guard<std::mutex> guard(lock);
    putResult = result;
}

std::optional<std::pair<int32_t, int32_t>> StationPlaces::place(int32_t station) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto it = coords.find(station);
    if (it == coords.end())
        return std::nullopt;
    return it->second;
}

std::shared_ptr<StationPlaces> installNameHandlers(Simulator &sim)
{
    NameData data;
    // The load result is ignored: without names.txt the handlers still run on whatever network.txt
    // gave.
    loadNameData(sim.projectDir(), data);
    return installNameHandlers(sim, std::move(data));
}

std::shared_ptr<StationPlaces> installNameHandlers(Simulator &sim, NameData data)
{
    auto places = std::make_shared<StationPlaces>();
    places->coords = data.coords;
    auto shared = std::make_shared<NameData>(std::move(data));
    sim.setHandler(37, [shared](const ReceivedRequest &r) {
        const int32_t st = getI32(reinterpret_cast<const uint8_t *>(r.record.constData()) + 12);
        const int32_t type = getI32(reinterpret_cast<const uint8_t *>(r.record.constData()) + 16);
        const int32_t number = getI32(reinterpret_cast<const uint8_t *>(r.record.constData()) + 20);
        // For type 0 the number is ignored, so any number finds the station's name, but the answer
        // still echoes the requested number.
        const auto it = shared->names.find({st, type, type == 0 ? 0 : number});
        if (it == shared->names.end())
            return QList<QByteArray>{Simulator::message(37, r.id, -107, i32s({st, type, number}) + QByteArray(1, 0))};
        return QList<QByteArray>{
            Simulator::message(37, r.id, 0, i32s({st, type, number}) + toCp1251(it->second) + QByteArray(1, 0))};
    });
    sim.setHandler(71, [places](const ReceivedRequest &r) {
        const int32_t st = getI32(reinterpret_cast<const uint8_t *>(r.record.constData()) + 12);
        // A station without coordinates is answered with 0, 0 and result 0, not with an error.
        const auto c = places->place(st).value_or(std::pair<int32_t, int32_t>{0, 0});
        return QList<QByteArray>{Simulator::message(71, r.id, 0, i32s({st, c.first, c.second}))};
    });
    // The server keeps the place it takes; the answer carries nothing but the result.
    sim.setHandler(72, [places](const ReceivedRequest &r) {
        const auto *record = reinterpret_cast<const uint8_t *>(r.record.constData());
        // 24 bytes are needed for the three values at offsets 12, 16 and 20.
        if (r.record.size() < 24)
            return QList<QByteArray>{Simulator::message(72, r.id, -4)};
        // The lock is held across both the check and the store, so a setPutResult from another
        // thread cannot fall between them.
        std::lock_guard<std::mutex> guard(places->lock);
        // A non-zero putResult refuses the request: nothing is stored, and the same value goes
        // back as the result.
        if (places->putResult == 0)
            places->coords[getI32(record + 12)] = {getI32(record + 16), getI32(record + 20)};
        return QList<QByteArray>{Simulator::message(72, r.id, places->putResult)};
    });
    places->rights = installUserHandlers(sim, shared->grants);
    return places;
}

} // namespace duve::sim
