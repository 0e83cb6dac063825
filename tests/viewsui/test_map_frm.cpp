// The map window on its own: zoom limits, the strip a pan draws, a station placed out of range,
// and the selection pin by map type.

#include "main/settings.h"
#include "model/objtypes.h"
#include "platform/msgbox.h"
#include "views/tilemap.h"
#include "views/ui/myTileMap.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace duve;

namespace {

struct MapFixture
{
    MapFixture()
    {
        settings.MainWin.minZ = 3;
        settings.MainWin.maxZ = 5;
        auto type = std::make_shared<ObjectType>();
        type->TypeNum = 0;
        type->Objects.emplace();
        for (int32_t n : {1, 3}) {
            auto s = std::make_shared<EquipObject>();
            s->Number = n;
            s->Access = 11;
            s->Name = QStringLiteral("ЗС %1").arg(n);
            s->Longitude = 37.6 + n;
            s->Latitude = 55.7;
            type->Objects->push_back(s);
        }
        model.ObjectTypeList.push_back(type);
        host.settings = &settings;
        host.model = &model;
        host.startDir = dir.path();
        host.SaveStationCoord = [this](EquipObject &s) { saved << s.Number; };
        host.ShowMapZoom = [this](int level) { zooms << level; };
    }
    std::unique_ptr<TMyTileMapForm> make(int zoom, int type = 5)
    {
        auto map = std::make_unique<TMyTileMapForm>(nullptr, 37.61556, 55.75222, zoom, type, host);
        map->resize(640, 480);
        for (const EquipObjectPtr &s : *model.FindType(0)->Objects) {
            map->createStationMarks(*s);
            map->createStationLabel(*s);
        }
        map->PlaceStationMarkers();
        return map;
    }
    EquipObjectPtr station(int32_t n) { return model.FindType(0)->findObject(0, n); }
    void writeTile(int zoom, int i, int j, QRgb colour)
    {
        const QString path = tilemap::tilePath(dir.path(), 5, zoom, i, j);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(colour);
        tile.save(path, "PNG");
    }
    static void click(QWidget *w)
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }

    QTemporaryDir dir;
    MainSettings settings;
    NetworkModel model;
    MapHost host;
    QList<int32_t> saved;
    QList<int> zooms;
};

TEST(MapFrm, ZoomButtonsStopAtTheLimitsAndSetZoomIgnoresOthers)
{
    MapFixture f;
    auto map = f.make(4);
    MapFixture::click(map->Image_Zup);
    EXPECT_EQ(map->zoom(), 5);
    MapFixture::click(map->Image_Zup);
    EXPECT_EQ(map->zoom(), 5);
    EXPECT_EQ(f.zooms, QList<int>({5})) << "the limit reports nothing";
    map->SetZoom(2);
    map->SetZoom(6);
    EXPECT_EQ(map->zoom(), 5);
    map->SetZoom(3);
    EXPECT_EQ(map->zoom(), 3);
    MapFixture::click(map->Image_Zdn);
    EXPECT_EQ(map->zoom(), 3);
    // The centre does not move with the level.
    EXPECT_DOUBLE_EQ(map->centerLon(), 37.61556);

    // A start level outside the limits is 7, from where the map only goes down.
    auto high = f.make(2);
    EXPECT_EQ(high->zoom(), 7);
    high->ZoomIn();
    EXPECT_EQ(high->zoom(), 7);
    high->ZoomOut();
    EXPECT_EQ(high->zoom(), 6);
}

TEST(MapFrm, PanningEastDrawsOnlyTheUncoveredStrip)
{
    MapFixture f;
    auto map = f.make(3);
    // Every tile of the view in one colour, drawn once.
    const int tiles = int(tilemap::worldSize(3) / 256);
    for (int i = 0; i < tiles; ++i)
        for (int j = 0; j < tiles; ++j)
            f.writeTile(3, i, j, 0xFF102030);
    map->Relayout(true);
    // The cache changes behind the map: only what the pan uncovers is read again.
    for (int i = 0; i < tiles; ++i)
        for (int j = 0; j < tiles; ++j)
            f.writeTile(3, i, j, 0xFF405060);
    const QPoint origin = map->viewOrigin();
    map->Pan(32, 0);
    EXPECT_EQ(map->viewOrigin(), origin + QPoint(32, 0));
    const QImage img = map->Image->buffer.toImage();
    EXPECT_EQ(img.pixel(img.width() - 1, 100), 0xFF405060u);
    EXPECT_EQ(img.pixel(img.width() - 32, 100), 0xFF405060u);
    EXPECT_EQ(img.pixel(img.width() - 33, 100), 0xFF102030u);
    EXPECT_EQ(img.pixel(0, 100), 0xFF102030u);
    EXPECT_DOUBLE_EQ(f.settings.MainWin.CenterLon,
                     tilemap::PixelToLonLat(map->centrePixel().x(), map->centrePixel().y(), 3).lon);
}

TEST(MapFrm, AResizedMapShowsWhatAFreshDrawOfItsNewSizeShows)
{
    MapFixture f;
    // Every tile of level 3 different in every pixel: a kept part copied a pixel off shows.
    const int tiles = int(tilemap::worldSize(3) / 256);
    for (int i = 0; i < tiles; ++i)
        for (int j = 0; j < tiles; ++j) {
            const QString path = tilemap::tilePath(f.dir.path(), 5, 3, i, j);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QImage tile(256, 256, QImage::Format_RGB32);
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    tile.setPixel(x, y, qRgb((i * 37 + x) & 255, (j * 53 + y) & 255, (i * 8 + j * 3 + x + y) & 255));
            ASSERT_TRUE(tile.save(path, "PNG"));
        }
    auto map = f.make(3);
    map->show();
    // Growing, shrinking, odd sizes and one side at a time, as a layout pass and the operator do.
    const QSize sizes[] = {{900, 700}, {500, 300}, {821, 613}, {821, 200}, {301, 613}, {1203, 17}, {640, 480}};
    for (const QSize &size : sizes) {
        map->resize(size);
        ASSERT_EQ(map->Image->buffer.size(), size);
        TMyTileMapForm fresh(nullptr, 37.61556, 55.75222, 3, 5, f.host);
        fresh.resize(size);
        fresh.Relayout(true);
        EXPECT_EQ(map->viewOrigin(), fresh.viewOrigin()) << size.width() << 'x' << size.height();
        EXPECT_TRUE(map->Image->buffer.toImage() == fresh.Image->buffer.toImage())
            << size.width() << 'x' << size.height();
    }
}

TEST(MapFrm, AWholeViewShowsEachTileInItsPlaceAndTheFormColourWhereATileIsMissingOrUnreadable)
{
    MapFixture f;
    // Tiles of level 4 each different in every pixel; every fifth one missing, every seventh one a
    // file that is no picture, and one in a palette format of its own.
    const int tiles = int(tilemap::worldSize(4) / 256);
    for (int i = 0; i < tiles; ++i)
        for (int j = 0; j < tiles; ++j) {
            const int n = i * tiles + j;
            if (n % 5 == 0)
                continue;
            const QString path = tilemap::tilePath(f.dir.path(), 5, 4, i, j);
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (n % 7 == 0) {
                QFile bad(path);
                ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
                bad.write("\x89PNG not really");
                continue;
            }
            QImage tile(256, 256, QImage::Format_RGB32);
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    tile.setPixel(x, y, qRgb((i * 37 + x) & 255, (j * 53 + y) & 255, (n + x * y) & 255));
            if (n == 22)
                tile = tile.convertToFormat(QImage::Format_Indexed8);
            ASSERT_TRUE(tile.save(path, "PNG"));
        }
    f.settings.OwnerDraw = true;
    f.settings.OwnerDrColor = 0x00336699;
    for (const QSize &size : {QSize(1600, 1000), QSize(333, 517), QSize(40, 30)}) {
        auto map = f.make(4);
        map->resize(size);
        map->Relayout(true);
        // What the tiles make, drawn one after another as the map has always drawn them.
        QImage expected(size, QImage::Format_RGB32);
        expected.fill(map->formColour());
        {
            QPainter p(&expected);
            const QPoint o = map->viewOrigin();
            for (int i = 0; i < tiles; ++i)
                for (int j = 0; j < tiles; ++j) {
                    QImage tile;
                    if (tile.load(tilemap::tilePath(f.dir.path(), 5, 4, i, j), "PNG"))
                        p.drawImage(QPoint(i * 256, j * 256) - o, tile);
                }
        }
        EXPECT_TRUE(map->Image->buffer.toImage().convertToFormat(QImage::Format_RGB32) == expected)
            << size.width() << 'x' << size.height();
    }
}

TEST(MapFrm, TheMapLooksAsWhenTheFormFilledItsBackgroundBeneathTheCanvas)
{
    MapFixture f;
    const int tiles = int(tilemap::worldSize(4) / 256);
    for (int i = 0; i < tiles; ++i)
        for (int j = 0; j < tiles; ++j)
            if ((i + j) % 3 != 0)
                f.writeTile(4, i, j, qRgb(i * 20, j * 20, 90));
    f.settings.OwnerDrColor = 0x00336699;
    f.settings.MainWin.StationLabelVisible = 1;
    auto map = f.make(4);
    map->resize(700, 500);
    map->show();
    map->PlaceStationMarkers();
    // The canvas as it is, then as it was: transparent to the form's own background fill.
    const auto both = [&](const char *what) {
        const QImage now = map->grab().toImage();
        map->Image->setAttribute(Qt::WA_OpaquePaintEvent, false);
        const QImage before = map->grab().toImage();
        map->Image->setAttribute(Qt::WA_OpaquePaintEvent, true);
        EXPECT_TRUE(now == before) << what;
    };
    both("tiles, missing tiles, pins, frames and names");
    // A buffer not yet drawn to the canvas's size leaves the rest in the form's colour.
    map->Image->buffer = QPixmap(123, 45);
    map->Image->buffer.fill(Qt::red);
    both("a smaller buffer");
    map->Image->buffer = QPixmap();
    both("no buffer");
    EXPECT_EQ(map->grab().toImage().pixel(300, 300), map->formColour().rgb());
}

TEST(MapFrm, AStationBeyondTheProjectionIsMovedToTheDefaultAndSaved)
{
    MapFixture f;
    auto map = f.make(4);
    const EquipObjectPtr s = f.station(3);
    s->Latitude = 89;
    // Placing all markers leaves the model alone and clips to the world's edge.
    map->PlaceStationMarkers();
    EXPECT_DOUBLE_EQ(s->Latitude, 89);
    QWidget *pin = qobject_cast<QWidget *>(s->MapMarkers[2].data());
    EXPECT_EQ(pin->y() + pin->height(), 0 - map->viewOrigin().y());
    EXPECT_TRUE(f.saved.isEmpty());
    map->PlaceStationMarker(s.get());
    EXPECT_DOUBLE_EQ(s->Longitude, tilemap::kDefaultLon);
    EXPECT_DOUBLE_EQ(s->Latitude, tilemap::kDefaultLat);
    EXPECT_EQ(f.saved, QList<int32_t>({3}));
    const QPoint tip = tilemap::LonLatToPixel(4, tilemap::kDefaultLon, tilemap::kDefaultLat) - map->viewOrigin();
    EXPECT_EQ(QPoint(pin->x() + pin->width() / 2, pin->y() + pin->height()), tip);
}

TEST(MapFrm, TheSelectionPinFollowsTheMapTypeAndMoscowShowsNone)
{
    struct Case
    {
        int type;
        const char *shown; // object name of the selection pin, or none
    } cases[] = {{5, "ImageMarkerSel_Map"}, {4, "ImageMarkerSel_Sat"}, {3, "ImageMarkerSel_Sat"}, {0, nullptr}};
    for (const Case &c : cases) {
        MapFixture f;
        auto map = f.make(4, 5);
        map->SetMapType(c.type);
        map->show();
        QWidget *pin = qobject_cast<QWidget *>(f.station(1)->MapMarkers[2].data());
        map->HubImgMouseMove(pin, pin->mapToGlobal(QPoint(3, 3)));
        const bool map5 = map->ImageMarkerSel_Map->isVisible();
        const bool sat = map->ImageMarkerSel_Sat->isVisible();
        EXPECT_EQ(map5, c.shown && QLatin1String(c.shown) == QLatin1String("ImageMarkerSel_Map")) << c.type;
        EXPECT_EQ(sat, c.shown && QLatin1String(c.shown) == QLatin1String("ImageMarkerSel_Sat")) << c.type;
        map->MenuMoscowClick(0);
        EXPECT_DOUBLE_EQ(map->centerLon(), tilemap::kDefaultLon);
    }
    // The marker pictures leave out the transparent colour and take the status colours.
    MapFixture f;
    f.settings.StatusColors[0] = 0xFFFFFF;
    f.settings.StatusColors[1] = 0xF0F0F0;
    auto map = f.make(4);
    EXPECT_EQ(map->ImageList_Markers[1].pixel(0, 0) & 0xFFFFFF, 0xE1E1E1u);
    EXPECT_EQ(map->ImageList_Markers[1].pixel(16, 22) & 0xFFFFFF, 0xF0F0F0u);
}

TEST(MapFrm, ADropThatCannotBeSentPutsTheMarkerBackAndAStationWithoutRightsIsNotOpened)
{
    MapFixture f;
    bool sent = false;
    f.host.putCoord = [&](int32_t, double, double) { return sent; };
    QList<int32_t> opened;
    f.host.hasTreeNode = [](const EquipObject &) { return true; };
    f.host.openStation = [&](EquipObject &s) { opened << s.Number; };
    f.host.userName = [] { return QStringLiteral("ivanov"); };
    auto map = f.make(4);
    map->show();
    const EquipObjectPtr s = f.station(3);
    auto *pin = qobject_cast<QWidget *>(s->MapMarkers[2].data());
    const QRect home = pin->geometry();

    // The socket is down and cannot be brought back: nothing went, so the marker goes back.
    MessageBoxSeam::reset();
    MessageBoxSeam::setNextAnswer(IDYES);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(pin->mapToGlobal(QPoint(5, 5))), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pin, &press);
    map->ImageDragDrop(pin, QPoint(300, 200));
    EXPECT_EQ(MessageBoxSeam::shown().size(), 1);
    EXPECT_EQ(pin->geometry(), home);
    EXPECT_EQ(f.saved, QList<int32_t>({3}));
    EXPECT_DOUBLE_EQ(s->Longitude, 40.6);

    // A drop without a press (no drag began) moves nothing.
    map->ImageDragDrop(pin, QPoint(300, 200));
    EXPECT_EQ(pin->geometry(), home);
    EXPECT_EQ(MessageBoxSeam::shown().size(), 1);

    // Without rights the double click only says so.
    s->Access = 0;
    map->HubImgDblClick(pin);
    ASSERT_EQ(MessageBoxSeam::shown().size(), 2);
    EXPECT_EQ(MessageBoxSeam::shown()[1].text, QStringLiteral("Пользователь'ivanov'не имеет прав доступа к ЗС ЗС 3"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(map->dragAllowed());
    s->Access = 11;
    map->HubImgDblClick(pin);
    EXPECT_EQ(opened, QList<int32_t>({3}));
    MessageBoxSeam::reset();
}

} // namespace

TEST(MapFrm, MarkersShareTheirPixmapsAndShowAChangedPictureAtOnce)
{
    MapFixture f;
    f.settings.StatusColors[0] = 0xFFFFFF;
    f.settings.StatusColors[2] = 0x0000FF; // red, as a colour reference
    auto map = f.make(4);
    const auto pixmapOf = [&](int32_t station, int slot) {
        return qobject_cast<QLabel *>(f.station(station)->MapMarkers[slot].data())->pixmap();
    };
    constexpr int pin = 2, icon = 4;
    // Station 1 is a hub, station 3 is not: one pin picture, two icons.
    EXPECT_EQ(pixmapOf(1, pin).cacheKey(), pixmapOf(3, pin).cacheKey());
    EXPECT_NE(pixmapOf(1, icon).cacheKey(), pixmapOf(3, icon).cacheKey());
    EXPECT_EQ(pixmapOf(1, icon).size(), map->HubImg.size());
    EXPECT_EQ(pixmapOf(3, icon).size(), map->SttnImg.size());
    EXPECT_EQ(pixmapOf(1, pin).toImage().pixel(16, 22) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(qAlpha(pixmapOf(1, pin).toImage().pixel(0, 0)), 0);

    // A station in alarm takes that level's picture; the others keep theirs.
    map->colourStation(*f.station(3), 2, 2, 2);
    EXPECT_EQ(pixmapOf(3, pin).toImage().pixel(16, 22) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixmapOf(1, pin).toImage().pixel(16, 22) & 0xFFFFFF, 0xFFFFFFu);

    // New status colours reach every pin, not the pixmaps made before.
    f.settings.StatusColors[0] = 0x00FF00; // green
    f.settings.StatusColors[2] = 0xFF0000; // blue
    f.station(3)->AlarmLevel = 2;
    map->RecolorMarkers();
    EXPECT_EQ(pixmapOf(1, pin).toImage().pixel(16, 22) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(pixmapOf(3, pin).toImage().pixel(16, 22) & 0xFFFFFF, 0x0000FFu);
}
