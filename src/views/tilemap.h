#pragma once
// The network map's arithmetic, without widgets: the Web Mercator projection at the map's levels,
// the tile cache's file names, the marker geometry, the transparent colour of the marker pictures,
// the fit of the view to the stations, the wheel's gate and the PUT_COORD record.

#include "transport/records.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace duve::tilemap {

constexpr double kMaxLatitude = 85.05112878;
constexpr double kDefaultLon = 37.61556;
constexpr double kDefaultLat = 55.75222;
constexpr int kTileSize = 256;
// The highest level whose world still fits the pixel integers.
constexpr int kMaxLevel = 23;
constexpr int kMapTerrain = 5;
constexpr int kMapSatellite = 3;
constexpr int32_t PUT_COORD = 72;

struct LonLat
{
    double lon = 0;
    double lat = 0;
};

// The world's width and height in pixels at a level: level 1 is one tile.
int64_t worldSize(int zoom);
// TMyTileMapForm::LonLatToPixel and PixelToLonLat.
QPoint LonLatToPixel(int zoom, double lon, double lat);
LonLat PixelToLonLat(int64_t x, int64_t y, int zoom);

// The tile holding a world pixel.
QPoint tileOf(int64_t x, int64_t y);
// The cache file of tile (i, j) at a level below the start folder; empty for a tile outside the
// world at that level (nothing else reaches the name: it is made of numbers only).
QString tilePath(const QString &startDir, int mapType, int zoom, int64_t i, int64_t j);
QString layerName(int mapType);

// The constructor's arguments as the map takes them.
struct MapStart
{
    double lon = kDefaultLon;
    double lat = kDefaultLat;
    int zoom = 4;
    int mapType = kMapTerrain;
};
MapStart normaliseStart(double lon, double lat, int zoom, int mapType, int minZoom, int maxZoom);

// The strips a pan by (dx, dy) leaves uncovered in a W x H image: the vertical one first.
std::vector<QRect> panStrips(QSize image, int dx, int dy);

// A station's marker controls for the tip of its pin at a point of the map.
struct MarkerPlace
{
    QRect pin;
    QRect icon;
    QRect label;
    QRect frame;
};
MarkerPlace placeMarkers(QPoint tip, QSize pin, QSize icon, std::optional<QSize> label);
// After a drop: the pin's tip at the drop point, the label under it.
MarkerPlace dropMarkers(QPoint drop, QSize pin, QSize icon, std::optional<QSize> label);

// The colour the marker pictures leave transparent: white, made darker until it is none of the
// status colours of the levels 0 to 3 (Windows colour values 0x00BBGGRR).
uint32_t transparentColour(const std::array<uint32_t, 7> &statusColours);

// ZoomToStations' search: the largest level between the limits at which the stations' box with
// one selection pin of margin fits the client area, and the box's centre. Null without stations.
struct FitResult
{
    int zoom = 0;
    LonLat centre;
};
std::optional<FitResult> fitStations(const std::vector<LonLat> &stations, QSize client, QSize selection, int startZoom,
                                     int minZoom, int maxZoom);

// One wheel direction's gate: a turn passes when more than two seconds passed since the last one
// that passed and the map is idle; the stamp then takes now.
bool wheelPasses(int64_t now, int64_t &stamp, bool mapIdle);

// Degrees to the wire's hundred-thousandths, the fraction dropped towards zero.
int32_t coordToWire(double degrees);
// PUT_COORD: station at 12, longitude at 16, latitude at 20.
Control makePutCoord(int32_t requestId, int32_t sessionId, int32_t station, double lon, double lat);

// "%s\rДолгота: %.5f°\rШирота: %.5f°": the station icon's hint once the server sent its place.
QString stationHint(const QString &name, double lon, double lat);

} // namespace duve::tilemap
