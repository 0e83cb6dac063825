// duve-tiles: draws plain demo tiles into a start folder's tile cache, so that the demo's map has
// something to show without any real map data: each tile in its layer's colour with a 10-degree
// graticule and its "z/x/y" written in the middle.
//
//   duve-tiles <start folder>    hc.terrain levels 1 to 5 and hc.hybrid levels 1 to 4

#include "views/tilemap.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

using namespace duve::tilemap;

namespace {

bool drawTile(const QString &path, int zoom, int i, int j, bool terrain)
{
    QImage tile(kTileSize, kTileSize, QImage::Format_RGB32);
    tile.fill(terrain ? QColor(206, 226, 190) : QColor(58, 74, 96));
    QPainter p(&tile);
    const QColor line = terrain ? QColor(120, 150, 120) : QColor(150, 170, 200);
    p.setPen(QPen(line, 1));
    const int ox = i * kTileSize;
    const int oy = j * kTileSize;
    for (int lon = -180; lon <= 180; lon += 10) {
        const int x = LonLatToPixel(zoom, lon, 0).x() - ox;
        if (x >= 0 && x < kTileSize)
            p.drawLine(x, 0, x, kTileSize - 1);
    }
    for (int lat = -80; lat <= 80; lat += 10) {
        const int y = LonLatToPixel(zoom, 0, lat).y() - oy;
        if (y >= 0 && y < kTileSize)
            p.drawLine(0, y, kTileSize - 1, y);
    }
    p.setPen(terrain ? QColor(60, 80, 60) : QColor(220, 230, 240));
    p.drawRect(0, 0, kTileSize - 1, kTileSize - 1);
    p.drawText(tile.rect(), Qt::AlignCenter, QStringLiteral("%1/%2/%3").arg(zoom).arg(i).arg(j));
    p.end();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return tile.save(path, "PNG");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: duve-tiles <start folder>\n");
        return 2;
    }
    const QString start = QString::fromLocal8Bit(argv[1]);
    int written = 0;
    for (const auto &[type, top] : {std::pair{kMapTerrain, 5}, std::pair{kMapSatellite, 4}}) {
        for (int z = 1; z <= top; ++z) {
            const int tiles = int(worldSize(z) / kTileSize);
            for (int i = 0; i < tiles; ++i)
                for (int j = 0; j < tiles; ++j) {
                    const QString path = tilePath(start, type, z, i, j);
                    if (path.isEmpty() || !drawTile(path, z, i, j, type == kMapTerrain)) {
                        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                        return 1;
                    }
                    ++written;
                }
        }
    }
    std::printf("%d demo tiles in %s/cache\n", written, qPrintable(start));
    return 0;
}
