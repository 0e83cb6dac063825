// The map's arithmetic: projection, tile file names, marker places, the transparent colour, the fit
// of the view to the stations, the wheel's gate and the PUT_COORD record.

#include "views/tilemap.h"

#include <gtest/gtest.h>

using namespace duve;
using namespace duve::tilemap;

// At level z the world is 2^(z+7) pixels wide, 256 at level 1, so the origin maps to 128,128. For
// example, at level 6 (8192 px), longitude 37.61556 gives (37.61556 + 180) / 360 * 8192 = 4952.
// The east edge and latitudes beyond the limit are clipped to the last pixel.
TEST(TileMap, ProjectionAtTheWorldsEdgesAndCentre)
{
    struct Case
    {
        int zoom;
        double lon, lat;
        QPoint pixel;
    } cases[] = {
        {1, 0, 0, {128, 128}},
        {1, -180, kMaxLatitude, {0, 0}},
        {1, 180, 0, {255, 128}}, // clipped to N - 1
        {1, 0, -90, {128, 255}}, // beyond the projection's limit
        {6, 37.61556, 55.75222, {4952, 2561}},
        {23, 180, -90, {(1 << 30) - 1, (1 << 30) - 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LonLatToPixel(c.zoom, c.lon, c.lat), c.pixel) << c.zoom << " " << c.lon << " " << c.lat;

    // The inverse maps pixel row 0 to the projection's latitude limit, about 85.0511 degrees.
    LonLat centre = PixelToLonLat(128, 128, 1);
    EXPECT_DOUBLE_EQ(centre.lon, 0);
    EXPECT_NEAR(centre.lat, 0, 1e-12);
    const LonLat corner = PixelToLonLat(0, 0, 1);
    EXPECT_DOUBLE_EQ(corner.lon, -180);
    EXPECT_NEAR(corner.lat, 85.0511287798, 1e-9);
    // Pixels outside the world are taken at its edge.
    const LonLat outside = PixelToLonLat(-500, 100000, 2);
    // At level 2 the world is 512 pixels, so x -500 is taken as 0 and y 100000 as 511.
    EXPECT_DOUBLE_EQ(outside.lon, -180);
    EXPECT_NEAR(outside.lat, PixelToLonLat(0, 511, 2).lat, 1e-12);
    // Back and forth stays on the pixel.
    for (int z : {1, 5, 12, 20}) {
        // Going from a pixel to a coordinate and back lands on the same pixel at both low and high
        // levels.
        const QPoint p = LonLatToPixel(z, 135.07197, 48.48017);
        const LonLat back = PixelToLonLat(p.x(), p.y(), z);
        EXPECT_EQ(LonLatToPixel(z, back.lon, back.lat), p) << z;
    }
}

// A tile is 256 pixels, so pixel 4952, 2561 lies in tile 19, 10. The folder above each x or y is
// the tile index divided by 1024: x 1500 goes under 1 and x 19 under 0. A level has 2^(z-1) tiles
// per side, so level 1 has only tile 0 and level 3 has tiles 0 to 3; levels 0 and 40 give no path.
TEST(TileMap, TileFilesAreBuiltFromNumbersOnly)
{
    EXPECT_EQ(tileOf(4952, 2561), QPoint(19, 10));
    EXPECT_EQ(tilePath(QStringLiteral("/start"), 3, 6, 19, 10),
              QStringLiteral("/start/cache/hc.hybrid/z6/0/x19/0/y10.png"));
    EXPECT_EQ(tilePath(QStringLiteral("/start"), 5, 1, 0, 0),
              QStringLiteral("/start/cache/hc.terrain/z1/0/x0/0/y0.png"));
    EXPECT_EQ(tilePath(QStringLiteral("/s"), 9, 12, 1500, 3),
              QStringLiteral("/s/cache/hc.hybrid/z12/1/x1500/0/y3.png"));
    // Outside the world at the level, or a level out of range: no file at all.
    EXPECT_TRUE(tilePath(QStringLiteral("/s"), 5, 1, 1, 0).isEmpty());
    EXPECT_TRUE(tilePath(QStringLiteral("/s"), 5, 3, -1, 0).isEmpty());
    EXPECT_TRUE(tilePath(QStringLiteral("/s"), 5, 3, 0, 4).isEmpty());
    EXPECT_TRUE(tilePath(QStringLiteral("/s"), 5, 0, 0, 0).isEmpty());
    EXPECT_TRUE(tilePath(QStringLiteral("/s"), 5, 40, 0, 0).isEmpty());
}

// A longitude beyond 180, a latitude beyond the limit or a NaN replaces both coordinates with the
// defaults, while zoom and map type are checked separately.
TEST(TileMap, ConstructionArgumentsOutOfRange)
{
    struct Case
    {
        double lon, lat;
        int zoom, type;
        MapStart want;
    } cases[] = {
        {10, 20, 4, 5, {10, 20, 4, 5}},
        {200, 20, 4, 5, {kDefaultLon, kDefaultLat, 4, 5}},
        {10, 86, 4, 5, {kDefaultLon, kDefaultLat, 4, 5}},
        {std::nan(""), 20, 4, 5, {kDefaultLon, kDefaultLat, 4, 5}},
        {10, 20, 2, 9, {10, 20, 7, 3}}, // a level outside 3..5 starts at 7, even above the limit
        {10, 20, 5, 4, {10, 20, 5, 4}},
    };
    for (const Case &c : cases) {
        const MapStart s = normaliseStart(c.lon, c.lat, c.zoom, c.type, 3, 5);
        EXPECT_DOUBLE_EQ(s.lon, c.want.lon);
        EXPECT_DOUBLE_EQ(s.lat, c.want.lat);
        EXPECT_EQ(s.zoom, c.want.zoom);
        EXPECT_EQ(s.mapType, c.want.mapType);
    }
}

// A shift leaves uncovered only a strip as wide as the shift, for example the rightmost 32 columns
// for dx 32. A shift larger than the image leaves the whole image, and no shift leaves nothing. A
// diagonal shift gives a column and a row that overlap in the corner.
TEST(TileMap, PanLeavesOnlyTheUncoveredStrips)
{
    const QSize image(640, 480);
    EXPECT_EQ(panStrips(image, 32, 0), std::vector<QRect>({QRect(608, 0, 32, 480)}));
    EXPECT_EQ(panStrips(image, -32, 0), std::vector<QRect>({QRect(0, 0, 32, 480)}));
    EXPECT_EQ(panStrips(image, 0, 32), std::vector<QRect>({QRect(0, 448, 640, 32)}));
    EXPECT_EQ(panStrips(image, -32, -32), std::vector<QRect>({QRect(0, 0, 32, 480), QRect(0, 0, 640, 32)}));
    EXPECT_EQ(panStrips(image, 2000, 0), std::vector<QRect>({QRect(0, 0, 640, 480)}));
    EXPECT_TRUE(panStrips(image, 0, 0).empty());
}

TEST(TileMap, MarkersStandOnTheTipOfThePin)
{
    // The pin's bottom centre stands on the point: for 128,128 and a 33 x 45 pin, x = 128 - 16 =
    // 112 and y = 128 - 45 = 83. The icon sits 4 pixels inside the pin and the label is centred 2
    // pixels below the point. The frame is 5 pixels wider than the label on each side and 1 pixel
    // taller above and below.
    const MarkerPlace m = placeMarkers(LonLatToPixel(1, 0, 0), QSize(33, 45), QSize(25, 27), QSize(60, 15));
    EXPECT_EQ(m.pin, QRect(112, 83, 33, 45));
    EXPECT_EQ(m.icon, QRect(116, 87, 25, 27));
    EXPECT_EQ(m.label, QRect(98, 130, 60, 15));
    EXPECT_EQ(m.frame, QRect(93, 129, 70, 17));

    // A dropped marker follows the same rule on the drop point; for example, x = 300 - 16 = 284
    // and y = 200 - 45 = 155.
    const MarkerPlace d = dropMarkers(QPoint(300, 200), QSize(33, 45), QSize(25, 27), QSize(60, 15));
    EXPECT_EQ(d.pin, QRect(284, 155, 33, 45));
    EXPECT_EQ(d.icon, QRect(288, 159, 25, 27));
    EXPECT_EQ(d.label, QRect(270, 202, 60, 15));
    EXPECT_EQ(d.frame, QRect(265, 201, 70, 17));
}

TEST(TileMap, TransparentColourAvoidsTheFirstFourStatusColours)
{
    // The candidate starts at 0xFFFFFF and drops by 0x0F0F0F while it equals one of the first four
    // colours. Here 0xFFFFFF is taken at index 0, so the result is 0xF0F0F0; once that is taken
    // too, it is 0xE1E1E1.
    std::array<uint32_t, 7> colours = {0xFFFFFF, 0xFF0000, 0x00FFFF, 0xFF00FF, 0x0000FF, 0xC0C0C0, 0x808000};
    EXPECT_EQ(transparentColour(colours), 0xF0F0F0u);
    colours[1] = 0xF0F0F0;
    EXPECT_EQ(transparentColour(colours), 0xE1E1E1u);
    colours = {0x000000, 0x111111, 0x222222, 0x333333, 0xFFFFFF, 0, 0};
    EXPECT_EQ(transparentColour(colours), 0xFFFFFFu) << "level 4 is not compared";
}

// In these cases the result is the highest level from 3 to 5 at which the stations' box fits the
// view, or the lowest level when none fits, whatever the starting level.
TEST(TileMap, FitToTheStationsBetweenTheLimits)
{
    const QSize client(800, 600);
    const QSize sel(43, 55);
    // One station climbs to the highest level.
    std::optional<FitResult> r = fitStations({{37.6, 55.7}}, client, sel, 3, 3, 5);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->zoom, 5);
    // Opposite sides of the world: down to the lowest level, even though it still does not fit.
    r = fitStations({{-170, 60}, {170, -60}}, client, sel, 5, 3, 5);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->zoom, 3);
    // The box's centre, with one selection pin's width of margin to the east.
    EXPECT_NEAR(r->centre.lon, 7.3828125, 1e-9);
    // Started at the top with a box that fits: stays there.
    r = fitStations({{37.6, 55.7}, {37.7, 55.8}}, client, sel, 5, 3, 5);
    EXPECT_EQ(r->zoom, 5);
    // The demo's stations fit at level 4 of an 800 x 600 view, not at 5.
    const std::vector<LonLat> demo = {
        {37.61556, 55.75222}, {82.92043, 55.0302}, {135.07197, 48.48017}, {20.51095, 54.71042}};
    r = fitStations(demo, client, sel, 3, 3, 5);
    EXPECT_EQ(r->zoom, 4);
    const QPoint west = LonLatToPixel(4, 20.51095, 55.75222);
    const QPoint east = LonLatToPixel(4, 135.07197, 48.48017);
    const QPoint c = LonLatToPixel(4, r->centre.lon, r->centre.lat);
    // The centre's x lies midway between the west and east stations plus half a selection pin's
    // width.
    EXPECT_NEAR(c.x(), (west.x() + east.x() + sel.width()) / 2, 1);
    // An empty station list gives no result.
    EXPECT_FALSE(fitStations({}, client, sel, 4, 3, 5));
}

TEST(TileMap, WheelPassesOncePerTwoSecondsAndDirection)
{
    // Each direction keeps its own last time, and a turn passes only when more than 2 has gone by
    // since the last turn that passed. For example, 1000 passes, 1002 does not and 1003 does.
    int64_t up = 0;
    int64_t down = 0;
    EXPECT_TRUE(wheelPasses(1000, up, true));
    EXPECT_FALSE(wheelPasses(1001, up, true));
    EXPECT_FALSE(wheelPasses(1002, up, true));
    EXPECT_TRUE(wheelPasses(1001, down, true)) << "the other direction has its own time";
    EXPECT_TRUE(wheelPasses(1003, up, true));
    EXPECT_FALSE(wheelPasses(1010, up, false)) << "a busy map drops the turn";
    // A turn dropped while the map is busy leaves the stored time at 1003.
    EXPECT_EQ(up, 1003);
}

TEST(TileMap, PutCoordCarriesTruncatedHundredThousandths)
{
    const LonLat p = PixelToLonLat(4952, 2561, 6);
    EXPECT_EQ(QString::number(p.lon, 'f', 5), QStringLiteral("37.61719"));
    EXPECT_EQ(QString::number(p.lat, 'f', 5), QStringLiteral("55.75185"));
    // The values 7 at offset 12 and the coordinates at offsets 16 and 20 are stored in
    // hundred-thousandths, truncated toward zero. So a longitude that prints as 37.61719 still
    // becomes 3761718, and -12.345678 becomes -1234567 rather than -1234568.
    const Control c = makePutCoord(17, 1234, 7, p.lon, p.lat);
    EXPECT_EQ(c.code(), 72);
    EXPECT_EQ(c.id(), 17);
    EXPECT_EQ(c.sessionId(), 1234);
    EXPECT_EQ(c.i32At(12), 7);
    EXPECT_EQ(c.i32At(16), 3761718);
    EXPECT_EQ(c.i32At(20), 5575184);
    // Every byte after the three fields is zero up to the record's end.
    for (int off = 24; off < Control::kSize; ++off)
        EXPECT_EQ(c.bytes[off], 0) << off;
    EXPECT_EQ(coordToWire(-12.345678), -1234567);
    EXPECT_EQ(coordToWire(12.345678), 1234567);
}
