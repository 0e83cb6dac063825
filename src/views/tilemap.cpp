/*
 * Maps longitude and latitude to pixels of a square Web Mercator world and back, names cached tile
 * files, and lays out map drawing. The layout covers repaint strips after a pan, pin and label
 * rectangles, a zoom and centre fitting all stations, a wheel throttle and the PUT_COORD request.
 */
#include "views/tilemap.h"

#include <algorithm>
#include <cmath>

namespace duve::tilemap {

namespace {

double clip(double v, double lo, double hi)
{
    return std::min(std::max(v, lo), hi);
}

int level(int zoom)
{
    return std::clamp(zoom, 1, kMaxLevel);
}

} // namespace

int64_t worldSize(int zoom)
{
    // Zoom 1 is one tile wide and each level doubles it; a zoom of 0 or less counts as 1, and one
    // above kMaxLevel counts as kMaxLevel.
    return int64_t(kTileSize) << (level(zoom) - 1);
}

QPoint LonLatToPixel(int zoom, double lon, double lat)
{
    const double n = double(worldSize(zoom));
    if (std::isnan(lon))
        lon = 0;
    if (std::isnan(lat))
        lat = 0;
    // Clipping the latitude keeps 1 - s above zero, so the logarithm stays finite.
    lat = clip(lat, -kMaxLatitude, kMaxLatitude);
    lon = clip(lon, -180, 180);
    const double x = (lon + 180) / 360;
    const double s = std::sin(lat * M_PI / 180);
    const double y = 0.5 - std::log((1 + s) / (1 - s)) / (4 * M_PI);
    // Rounded and held in 0..n-1: lon 0, lat 0 lands at trunc(n/2 + 0.5), the middle; lon 180
    // gives n + 0.5, clipped to n - 1.
    return QPoint(int(std::trunc(clip(n * x + 0.5, 0, n - 1))), int(std::trunc(clip(n * y + 0.5, 0, n - 1))));
}

LonLat PixelToLonLat(int64_t px, int64_t py, int zoom)
{
    const double n = double(worldSize(zoom));
    const double x = clip(double(px), 0, n - 1) / n - 0.5;
    const double y = 0.5 - clip(double(py), 0, n - 1) / n;
    LonLat p;
    p.lat = 90 - 360 * std::atan(std::exp(-2 * M_PI * y)) / M_PI;
    p.lon = 360 * x;
    return p;
}

QPoint tileOf(int64_t x, int64_t y)
{
    return QPoint(int(x / kTileSize), int(y / kTileSize));
}

QString layerName(int mapType)
{
    return mapType == kMapTerrain ? QStringLiteral("hc.terrain") : QStringLiteral("hc.hybrid");
}

QString tilePath(const QString &startDir, int mapType, int zoom, int64_t i, int64_t j)
{
    if (zoom < 1 || zoom > kMaxLevel)
        return QString();
    const int64_t tiles = worldSize(zoom) / kTileSize;
    if (i < 0 || j < 0 || i >= tiles || j >= tiles)
        return QString();
    // Folders group 1024 tiles each way: i = 2500 and j = 70 give /2/x2500/0/y70.png under the
    // zoom folder.
    return startDir + QStringLiteral("/cache/") + layerName(mapType) +
           QStringLiteral("/z%1/%2/x%3/%4/y%5.png").arg(zoom).arg(i / 1024).arg(i).arg(j / 1024).arg(j);
}

MapStart normaliseStart(double lon, double lat, int zoom, int mapType, int minZoom, int maxZoom)
{
    MapStart s;
    // Map types outside 3..5 become kMapSatellite and a bad zoom becomes 7; bad or NaN coordinates
    // keep MapStart's defaults.
    s.mapType = mapType < 3 || mapType > 5 ? kMapSatellite : mapType;
    s.zoom = zoom < minZoom || zoom > maxZoom ? 7 : zoom;
    const bool bad = std::isnan(lon) || std::isnan(lat) || lon < -180 || lon > 180 || lat < -85 || lat > 85;
    if (!bad) {
        s.lon = lon;
        s.lat = lat;
    }
    return s;
}

std::vector<QRect> panStrips(QSize image, int dx, int dy)
{
    const int w = image.width();
    const int h = image.height();
    std::vector<QRect> out;
    // For an 800x600 image, dx = 30 and dy = -1000 give the right strip (770, 0, 30, 600) and the
    // whole image as the top strip.
    const int sx = std::min(std::abs(dx), w);
    const int sy = std::min(std::abs(dy), h);
    if (sx > 0)
        out.push_back(dx < 0 ? QRect(0, 0, sx, h) : QRect(w - sx, 0, sx, h));
    if (sy > 0)
        out.push_back(dy < 0 ? QRect(0, 0, w, sy) : QRect(0, h - sy, w, sy));
    return out;
}

MarkerPlace placeMarkers(QPoint tip, QSize pin, QSize icon, std::optional<QSize> label)
{
    MarkerPlace m;
    // The pin's bottom centre sits on tip: tip (100, 200), a 32x40 pin and a 24x24 icon put the
    // pin at (84, 160) and the icon, inset 4, at (88, 164); a 50x14 label goes to (75, 202).
    m.pin = QRect(QPoint(tip.x() - pin.width() / 2, tip.y() - pin.height()), pin);
    const int inset = (pin.width() - icon.width()) / 2;
    m.icon = QRect(QPoint(m.pin.left() + inset, m.pin.top() + inset), icon);
    if (label) {
        m.label = QRect(QPoint(m.icon.left() + icon.width() / 2 - label->width() / 2, m.pin.top() + pin.height() + 2),
                        *label);
        m.frame = QRect(m.label.left() - 5, m.label.top() - 1, label->width() + 10, label->height() + 2);
    }
    return m;
}

MarkerPlace dropMarkers(QPoint drop, QSize pin, QSize icon, std::optional<QSize> label)
{
    MarkerPlace m;
    m.pin = QRect(QPoint(drop.x() - pin.width() / 2, drop.y() - pin.height()), pin);
    m.icon = QRect(QPoint(drop.x() - icon.width() / 2, m.pin.top() + (pin.width() - icon.width()) / 2), icon);
    if (label) {
        m.label = QRect(QPoint(drop.x() - label->width() / 2, drop.y() + 2), *label);
        m.frame = QRect(drop.x() - label->width() / 2 - 5, drop.y() + 1, label->width() + 10, label->height() + 2);
    }
    return m;
}

uint32_t transparentColour(const std::array<uint32_t, 7> &statusColours)
{
    // Only the first four status colours are checked. From 0xFFFFFF the candidate steps down by
    // 0x0F0F0F until it is unused, and after ten taken candidates the eleventh is returned
    // unchecked.
    uint32_t candidate = 0xFFFFFF;
    for (int i = 0; i < 10; ++i) {
        const bool taken =
            std::find(statusColours.begin(), statusColours.begin() + 4, candidate) != statusColours.begin() + 4;
        if (!taken)
            break;
        candidate -= 0x0F0F0F;
    }
    return candidate;
}

std::optional<FitResult> fitStations(const std::vector<LonLat> &stations, QSize client, QSize selection, int startZoom,
                                     int minZoom, int maxZoom)
{
    if (stations.empty())
        return std::nullopt;
    LonLat lo = stations.front();
    LonLat hi = stations.front();
    for (const LonLat &s : stations) {
        lo.lon = std::min(lo.lon, s.lon);
        lo.lat = std::min(lo.lat, s.lat);
        hi.lon = std::max(hi.lon, s.lon);
        hi.lat = std::max(hi.lat, s.lat);
    }
    int z = startZoom;
    QPoint p1;
    int64_t w = 0;
    int64_t h = 0;
    const auto box = [&](int zoom) {
        p1 = LonLatToPixel(zoom, lo.lon, hi.lat);
        const QPoint p2 = LonLatToPixel(zoom, hi.lon, lo.lat);
        w = int64_t(p2.x()) - p1.x() + selection.width();
        h = int64_t(p2.y()) - p1.y() + selection.height();
        return w < client.width() && h < client.height();
    };
    // A fitting start zoom rises until the next level fails, and then box is rerun so p1, w and h
    // match the chosen level. Otherwise the zoom drops until it fits or reaches minZoom, which may
    // still not fit.
    if (box(z)) {
        while (z < maxZoom) {
            ++z;
            if (!box(z)) {
                --z;
                box(z);
                break;
            }
        }
    } else {
        while (z > minZoom) {
            --z;
            if (box(z))
                break;
        }
    }
    FitResult r;
    r.zoom = z;
    // p1 (1000, 2000), w 300, h 200 and a 20x40 selection give the centre pixel (1150, 2060).
    r.centre = PixelToLonLat(p1.x() + w / 2, p1.y() + h / 2 - selection.height(), z);
    return r;
}

bool wheelPasses(int64_t now, int64_t &stamp, bool mapIdle)
{
    // The stamp moves only on a pass: with stamp 100, now 102 is refused and 103 passes and
    // becomes the stamp.
    if (now - stamp <= 2 || !mapIdle)
        return false;
    stamp = now;
    return true;
}

int32_t coordToWire(double degrees)
{
    // Truncated at 1e-5 degree and clamped to the int32 range: 37.617634 gives 3761763.
    const double v = std::trunc(degrees * 100000.0);
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

Control makePutCoord(int32_t requestId, int32_t sessionId, int32_t station, double lon, double lat)
{
    Control c = Control::make(PUT_COORD, requestId, sessionId);
    c.setI32At(12, station);
    c.setI32At(16, coordToWire(lon));
    c.setI32At(20, coordToWire(lat));
    return c;
}

QString stationHint(const QString &name, double lon, double lat)
{
    return name + QStringLiteral("\rДолгота: %1°\rШирота: %2°").arg(lon, 0, 'f', 5).arg(lat, 0, 'f', 5);
}

} // namespace duve::tilemap
