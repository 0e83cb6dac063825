// The network map through the real main window against the simulator: the demo stations on tiles
// of a cache in the start folder, their alarms, the zoom commands, the wheel, the coordinates under
// the cursor, and a station dragged to a place the server is asked to keep.

#include "main/my_data.h"
#include "main/treecmd.h"
#include "model/objnames.h"
#include "model/ui/treemenu.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "support/alarmstation.h"
#include "views/tilemap.h"
#include "views/ui/myTileMap.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QToolTip>

using namespace duve;

namespace {

// Format_RGB32 stores every pixel with an alpha of 0xFF, so the good tile's pixel can equal this
// value exactly only because the colour is fully opaque.
constexpr QRgb kTileColour = 0xFF336699;

// Each test runs with the current directory set to a fresh "start" folder under the fixture's dir.
// SetUp and TearDown bracket three process-wide settings the tests change: the current directory,
// the default QLocale and the installed Clock.
class MapE2E : public test::AlarmWorkstationE2E
{
protected:
    void SetUp() override
    {
        AlarmWorkstationE2E::SetUp();
        // The workstation reads its tile cache below the folder it starts in.
        m_oldCurrent = QDir::currentPath();
        start = dir.filePath(QStringLiteral("start"));
        ASSERT_TRUE(QDir().mkpath(start));
        // Set before any test makes its TMainFrm, so the window finds the tiles that writeTile has
        // already laid out under start.
        ASSERT_TRUE(QDir::setCurrent(start));
    }
    void TearDown() override
    {
        QDir::setCurrent(m_oldCurrent);
        // ZoomByButtonsMenuAndWheelAndCoordinatesUnderTheCursor sets a Russian default locale.
        // Resetting it keeps later tests writing decimal points, not commas.
        QLocale::setDefault(QLocale::c());
        // Undoes the ManualClock that some tests install, so no other test reads a frozen time.
        Clock::install(nullptr);
        AlarmWorkstationE2E::TearDown();
    }

    void writeTile(int type, int zoom, int i, int j, QRgb colour)
    {
        // tilemap::tilePath places a tile by layer type, zoom, column i and row j under start. The
        // parent folders are made first because the cache tree is empty at the start of a test.
        const QString path = tilemap::tilePath(start, type, zoom, i, j);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        // 256 px is the tile edge the tests assume when they turn tile indices into world pixels,
        // as in tile.x() * 256.
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(colour);
        ASSERT_TRUE(tile.save(path, "PNG"));
    }

    // The workstation logged in, shown, with every station's place from the server.
    void open(TMainFrm &frm, TransportState &state)
    {
        // open waits until two things are true. Every station's icon hint has a "Долгота" line,
        // which means its place came from the server. The map is wider than 200 px, which means
        // the window has been laid out. Only then do tests compare marker geometry.
        ASSERT_TRUE(state.flLoaded.load());
        frm.resize(1200, 900);
        frm.show();
        ASSERT_TRUE(frm.KartaFrm);
        ASSERT_TRUE(pump([&] {
            for (const EquipObjectPtr &s : *frm.model.FindType(0)->Objects) {
                // Slot 4 holds the station's icon widget; slot 2 holds the pin and slot 5 the name
                // label, as the tests below use them.
                auto *icon = qobject_cast<QWidget *>(s->MapMarkers[4].data());
                if (!icon || !icon->toolTip().contains(QStringLiteral("Долгота")))
                    return false;
            }
            return frm.KartaFrm->width() > 200;
        }));
    }

    EquipObjectPtr station(TMainFrm &frm, int32_t number) { return frm.model.FindType(0)->findObject(0, number); }
    static QWidget *mark(const EquipObjectPtr &s, int slot)
    {
        // qobject_cast gives nullptr when the slot holds no object or an object that is not a
        // widget, so callers ASSERT on the result before using it.
        return qobject_cast<QWidget *>(s->MapMarkers[slot].data());
    }

    // The operator presses on a marker control, moves the mouse and lets go over a point of the map.
    static void drag(QWidget *control, QWidget *image, QPoint drop)
    {
        // Press, move and release are sent synchronously with QApplication::sendEvent. Any
        // MessageBoxSeam answer therefore has to be queued before the call, because the question
        // is asked inside the release.
        const QPoint local(5, 5);
        const QPoint g0 = control->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(g0), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(control, &press);
        // The drop point is given in the image's coordinates. It goes through global coordinates
        // and back into the control's coordinates, so the control gets positions outside its own
        // rectangle, as it does while the mouse is held.
        const QPoint g1 = image->mapToGlobal(drop);
        // In a move event, button is NoButton while buttons still reports LeftButton as held; this
        // is how a drag in progress looks.
        QMouseEvent move(QEvent::MouseMove, QPointF(control->mapFromGlobal(g1)), QPointF(g1), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(control, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(control->mapFromGlobal(g1)), QPointF(g1),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(control, &release);
    }

    std::vector<sim::ReceivedRequest> putCoords() const
    {
        std::vector<sim::ReceivedRequest> out;
        // Keeps only the simulator's requests with code 72, the requests the drag test checks as
        // PUT_COORD.
        for (const sim::ReceivedRequest &r : sim.requests())
            if (r.code == 72)
                out.push_back(r);
        return out;
    }

    static int32_t field(const sim::ReceivedRequest &r, int offset)
    {
        // Reads a 32-bit integer at a byte offset into the request record. In the drag test,
        // offsets 8, 12, 16 and 20 hold the session, the station number, the longitude and the
        // latitude, the last two times 100000.
        return getI32(reinterpret_cast<const uint8_t *>(r.record.constData()) + offset);
    }

    QString start;

private:
    QString m_oldCurrent;
};

TEST_F(MapE2E, DemoStationsStandOnTheTilesAtTheirPlacesColouredByTheirAlarms)
{
    // Level 4 (the default): Moscow's tile, a corrupt one beside it, the rest missing.
    const QPoint moscow = tilemap::LonLatToPixel(4, 37.61556, 55.75222);
    const QPoint tile = tilemap::tileOf(moscow.x(), moscow.y());
    // The good tile goes on layer type 5, the layer that Menu_MapClick selects in the Screenshots
    // test, at level 4, which is the default zoom.
    writeTile(5, 4, tile.x(), tile.y(), kTileColour);
    // The next tile to the east holds bytes that are not a PNG, so decoding it fails. The map has
    // to leave that area in the form colour, as it does for a tile that does not exist.
    const QString corrupt = tilemap::tilePath(start, 5, 4, tile.x() + 1, tile.y());
    QDir().mkpath(QFileInfo(corrupt).absolutePath());
    QFile f(corrupt);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();

    TransportState state;
    TMainFrm frm(state, hooks());
    open(frm, state);
    TMyTileMapForm *map = frm.KartaFrm;
    EXPECT_EQ(map->parentWidget(), frm.Pnl_Client);
    EXPECT_EQ(map->zoom(), 4);

    // Every station's pin has its tip at the station's place, its icon in the head, its hint.
    for (const EquipObjectPtr &s : *frm.model.FindType(0)->Objects) {
        QWidget *pin = mark(s, 2);
        QWidget *icon = mark(s, 4);
        ASSERT_TRUE(pin && icon && mark(s, 3) && mark(s, 5)) << s->Number;
        // LonLatToPixel gives world pixels at the zoom level. Subtracting viewOrigin turns them
        // into map widget coordinates, which are the same coordinates as the markers' geometry.
        const QPoint tip = tilemap::LonLatToPixel(4, s->Longitude, s->Latitude) - map->viewOrigin();
        // placeMarkers derives the expected pin and icon rectangles from the tip and the sizes of
        // the pin, the icon and the name label. The markers must match them exactly.
        const tilemap::MarkerPlace place = tilemap::placeMarkers(tip, pin->size(), icon->size(), mark(s, 5)->size());
        EXPECT_EQ(pin->geometry(), place.pin) << s->Number;
        EXPECT_EQ(icon->geometry(), place.icon) << s->Number;
        EXPECT_EQ(icon->toolTip(), tilemap::stationHint(s->Name, s->Longitude, s->Latitude));
        EXPECT_FALSE(mark(s, 5)->isVisible()) << "names are off by default";
    }
    const EquipObjectPtr khabarovsk = station(frm, 3);
    EXPECT_DOUBLE_EQ(khabarovsk->Longitude, 135.07197);
    EXPECT_EQ(khabarovsk->Name, QStringLiteral("Хабаровск"));

    // The tile is drawn, the corrupt and the missing ones stay in the form's colour.
    const QImage shown = map->Image->buffer.toImage();
    // Each sample point is 10 px inside its tile, so it cannot land on a tile edge. The missing
    // tile is the one directly below the good tile.
    const QPoint inTile = QPoint(tile.x() * 256 + 10, tile.y() * 256 + 10) - map->viewOrigin();
    const QPoint inCorrupt = QPoint((tile.x() + 1) * 256 + 10, tile.y() * 256 + 10) - map->viewOrigin();
    const QPoint inMissing = QPoint(tile.x() * 256 + 10, (tile.y() + 1) * 256 + 10) - map->viewOrigin();
    // pixel() outside the image returns 0, so the points are checked to lie inside first. If they
    // do not, the image size and view origin are printed.
    ASSERT_TRUE(shown.rect().contains(inTile) && shown.rect().contains(inCorrupt) && shown.rect().contains(inMissing))
        << shown.width() << "x" << shown.height() << " " << map->viewOrigin().x() << "," << map->viewOrigin().y();
    EXPECT_EQ(shown.pixel(inTile), kTileColour);
    EXPECT_EQ(shown.pixel(inCorrupt), map->formColour().rgb());
    EXPECT_EQ(shown.pixel(inMissing), map->formColour().rgb());

    // Moscow's major alarm colours its pin; a critical one at Khabarovsk colours that one.
    const auto pinColour = [&](const EquipObjectPtr &s) {
        // Samples the centre of the pin's pixmap and masks off alpha, so only the RGB colour is
        // compared with the status colour.
        auto *pin = qobject_cast<QLabel *>(mark(s, 2));
        const QImage img = pin->pixmap().toImage();
        return img.pixel(img.width() / 2, img.height() / 2) & 0xFFFFFF;
    };
    const auto status = [&](int level) { return rgbFromColorRef(frm.shell.settings.StatusColors[level]) & 0xFFFFFF; };
    // The simulator's demo data gives Moscow, station 1, a level-3 alarm at start. Khabarovsk
    // starts at level 0.
    ASSERT_TRUE(pump([&] { return station(frm, 1)->AlarmLevel == 3; }));
    EXPECT_EQ(pinColour(station(frm, 1)), status(3));
    EXPECT_EQ(pinColour(khabarovsk), status(0));
    AlarmWireEntry critical;
    critical.numzs = 3;
    critical.typeeq = 1;
    critical.numeq = 1;
    critical.type = 4;
    critical.seta = 4;
    critical.alarmdesc = QStringLiteral("Неисправность синтезатора");
    // The key {3, 1, 1, 4} is numzs, typeeq, numeq and type. With seta 4 this raises Khabarovsk to
    // AlarmLevel 4.
    ASSERT_TRUE(alarms.raise(critical));
    ASSERT_TRUE(pump([&] { return khabarovsk->AlarmLevel == 4; }));
    EXPECT_EQ(pinColour(khabarovsk), status(4));
    // Its clearing, once aged out, takes the colour back.
    ASSERT_TRUE(alarms.clear({3, 1, 1, 4}));
    // A cleared alarm stays in AlarmData with a non-zero e_utime, and the station keeps its level
    // until the alarm ages out.
    ASSERT_TRUE(pump([&] {
        const ALARM_DATA *a = frm.AlarmData.find({3, 1, 1, 4});
        return a && a->e_utime != 0;
    }));
    // With a timeout of 0, any cleared alarm is already old. Calling the timer handler directly
    // runs the check now, instead of waiting for EquipCheckTmr to fire.
    frm.shell.settings.IniData.AlarmTimeout = 0;
    frm.equipCheck->EquipCheckTmrTimer(&frm.EquipCheckTmr);
    ASSERT_TRUE(pump([&] { return khabarovsk->AlarmLevel == 0; }));
    EXPECT_EQ(pinColour(khabarovsk), status(0));
    EXPECT_EQ(pinColour(station(frm, 1)), status(3));

    // The operator has no rights at Kaliningrad: its markers are gone from the map.
    const EquipObjectPtr kaliningrad = station(frm, 7);
    // All four slots, 2 through 5, must be hidden, not only the pin.
    for (int slot = 2; slot <= 5; ++slot)
        EXPECT_FALSE(mark(kaliningrad, slot)->isVisible()) << slot;
    state.flClosing = true;
}

TEST_F(MapE2E, ZoomByButtonsMenuAndWheelAndCoordinatesUnderTheCursor)
{
    auto clock = std::make_shared<ManualClock>();
    // Installed before the window is made, so the wheel's two-second rule reads time from this
    // clock and not from the system clock.
    Clock::install(clock);
    TransportState state;
    TMainFrm frm(state, hooks());
    open(frm, state);
    TMyTileMapForm *map = frm.KartaFrm;
    const auto levelChecked = [&]() {
        // Returns the data of the checked level action, or 0 if none is checked, so the test can
        // see whether the menu follows each zoom change.
        int checked = 0;
        for (QAction *a : frm.MenuLevelSelect->actions())
            if (a->isChecked())
                checked = a->data().toInt();
        return checked;
    };

    // Level 4 goes to 5, the upper limit unless maxZ is set in the profile.
    frm.ToolBtn_MapBig->trigger();
    EXPECT_EQ(map->zoom(), 5);
    EXPECT_EQ(frm.Label_MapCurZ->text(), QStringLiteral("5"));
    EXPECT_EQ(levelChecked(), 5);
    // At the limit the label and hints are written again with the unchanged level.
    frm.Label_MapCurZ->clear();
    frm.NetMapToBig->trigger();
    EXPECT_EQ(map->zoom(), 5);
    EXPECT_EQ(frm.Label_MapCurZ->text(), QStringLiteral("5"));
    EXPECT_EQ(frm.ToolBtn_MapBig->toolTip(), QStringLiteral("Текущий уровень 5\r\nМаксимальный уровень 5"));
    frm.ToolBtn_MapSmall->trigger();
    EXPECT_EQ(map->zoom(), 4);
    // The level menu lives under "Перейти" > "Карта сети".
    EXPECT_TRUE(frm.Menu_NetMap->actions().contains(frm.MenuLevelSelect->menuAction()));
    // The first entry of the level menu is level 3. Choosing it is also stored in
    // MainWin.CurrentZ.
    frm.MenuLevelSelect->actions().first()->trigger();
    EXPECT_EQ(map->zoom(), 3);
    EXPECT_EQ(frm.shell.settings.MainWin.CurrentZ, 3);
    EXPECT_EQ(levelChecked(), 3);

    // The wheel over the map: one zoom per direction and two seconds, about the cursor.
    const QPoint centre(map->width() / 2 + 40, map->height() / 2 + 30);
    // The cursor is put off the middle by (40, 30), so zooming about the cursor gives a different
    // result from zooming about the centre.
    const QPoint world = map->viewOrigin() + centre;
    const tilemap::LonLat under = tilemap::PixelToLonLat(world.x(), world.y(), 3);
    const auto wheel = [&](int delta) {
        // An angleDelta of 120 is one wheel notch. The event goes to the Image widget, which is
        // the widget that handles the wheel.
        QWheelEvent e(QPointF(centre), QPointF(map->Image->mapToGlobal(centre)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(map->Image, &e);
        QCoreApplication::processEvents();
    };
    wheel(120);
    ASSERT_TRUE(pump([&] { return map->zoom() == 4; }));
    EXPECT_EQ(levelChecked(), 4);
    const QPoint again = tilemap::LonLatToPixel(4, under.lon, under.lat) - map->viewOrigin();
    // After going from level 3 to 4, the same longitude and latitude must map back to the cursor
    // within 2 px of rounding.
    EXPECT_LE((again - centre).manhattanLength(), 2) << "the point under the cursor stays there";
    // Traced in seconds: an up-turn at 0 takes effect. Up-turns at 0 and at 2 are dropped. A
    // down-turn at 2 takes effect. An up-turn at 3 takes effect.
    wheel(120);
    clock->advanceSeconds(2);
    wheel(120);
    QCoreApplication::processEvents();
    EXPECT_EQ(map->zoom(), 4) << "a second turn within two seconds is dropped";
    wheel(-120);
    ASSERT_TRUE(pump([&] { return map->zoom() == 3; })) << "the other direction has its own time";
    clock->advanceSeconds(1);
    wheel(120);
    ASSERT_TRUE(pump([&] { return map->zoom() == 4; }));

    // The coordinates under the cursor, in the user's locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // A plain mouse move over the image updates CoordLbl at once. The expected text uses five
    // decimals in the Russian locale, so the decimal separator is a comma.
    const QPoint at(100, 80);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(map->Image->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(map->Image, &move);
    const tilemap::LonLat p =
        tilemap::PixelToLonLat(map->viewOrigin().x() + at.x(), map->viewOrigin().y() + at.y(), map->zoom());
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    EXPECT_EQ(frm.CoordLbl->text(), QStringLiteral(" Д: ") + ru.toString(p.lon, 'f', 5) + QStringLiteral("°  Ш: ") +
                                        ru.toString(p.lat, 'f', 5) + QStringLiteral("° "));
    EXPECT_TRUE(frm.CoordLbl->text().contains(QLatin1Char(',')));

    // The layer switch redraws from the other layer once.
    frm.Menu_SatClick();
    // The satellite layer is type 3. The switch checks one menu item, unchecks the other and
    // stores the type in MainWin.CurrentZ's section as MapCacheType.
    EXPECT_EQ(map->GetMapType(), 3);
    EXPECT_TRUE(frm.Menu_Sat->isChecked());
    EXPECT_FALSE(frm.Menu_Map->isChecked());
    EXPECT_EQ(frm.shell.settings.MainWin.MapCacheType, 3);
    state.flClosing = true;
}

TEST_F(MapE2E, ADraggedStationIsAskedAboutSentAndKeptAfterARestart)
{
    const QPoint target(4952, 2561); // world pixel at level 6: longitude 37.61719, latitude 55.75185
    {
        // Read with the other settings when the main window is made.
        RegistryIniFile reg(QStringLiteral("SOFTWARE\\KESTREL\\") + kDefaultProfile);
        // Written in its own scope and synced before TMainFrm is made, which reads the profile in
        // its constructor. Raising maxZ to 6 is what lets the map open at level 6.
        reg.writeInteger(QStringLiteral("MainWin"), QStringLiteral("maxZ"), 6);
        reg.writeInteger(QStringLiteral("MainWin"), QStringLiteral("CurrentZ"), 6);
        reg.sync();
    }
    {
        TransportState state;
        TMainFrm frm(state, hooks());
        open(frm, state);
        TMyTileMapForm *map = frm.KartaFrm;
        ASSERT_EQ(map->maxZoom(), 6) << frm.shell.settings.MainWin.maxZ << " " << frm.shell.settings.MainWin.CurrentZ;
        ASSERT_EQ(map->zoom(), 6);
        const EquipObjectPtr moved = station(frm, 3);
        const QPoint drop = target - map->viewOrigin();
        // The drop must land on the image. Otherwise the release would happen outside the map.
        ASSERT_TRUE(map->rect().contains(drop));

        // No: nothing is sent and the marker goes back exactly.
        QWidget *pin = mark(moved, 2);
        // The "No" drag starts from the icon (slot 4), and the "Yes" drag starts from the pin
        // (slot 2), so both controls are exercised.
        const QRect before = pin->geometry();
        MessageBoxSeam::reset();
        MessageBoxSeam::setNextAnswer(IDNO);
        drag(mark(moved, 4), map->Image, drop);
        ASSERT_EQ(MessageBoxSeam::shown().size(), 1);
        EXPECT_EQ(MessageBoxSeam::shown()[0].text,
                  QStringLiteral("Вы хотите сохранить новые координаты станции Хабаровск?\r\nДолгота: 37.61719°\r\n"
                                 "Широта: 55.75185°"));
        EXPECT_EQ(pin->geometry(), before);
        EXPECT_TRUE(putCoords().empty());

        // Yes: PUT_COORD with the place truncated to hundred-thousandths; the model follows the answer.
        MessageBoxSeam::reset();
        MessageBoxSeam::setNextAnswer(IDYES);
        drag(mark(moved, 2), map->Image, drop);
        ASSERT_TRUE(pump([&] { return !putCoords().empty(); }));
        const sim::ReceivedRequest r = putCoords().front();
        EXPECT_EQ(field(r, 8), state.SessionID.load());
        EXPECT_EQ(field(r, 12), 3);
        EXPECT_EQ(field(r, 16), 3761718);
        EXPECT_EQ(field(r, 20), 5575184);
        // The model's place changes only after the server answers, so the test waits until
        // Longitude reads 37.61718.
        ASSERT_TRUE(pump([&] { return std::abs(moved->Longitude - 37.61718) < 1e-9; }));
        EXPECT_DOUBLE_EQ(moved->Latitude, 55.75184);
        // QRect::bottom() is top + height - 1. So bottomLeft + (half the width, 1) is the first
        // pixel below the pin, and that pixel must be the station's place.
        EXPECT_EQ(pin->geometry().bottomLeft() + QPoint(pin->width() / 2, 1),
                  tilemap::LonLatToPixel(6, 37.61718, 55.75184) - map->viewOrigin());
        const RegistryIniFile reg(frm.shell.settings.MainWin.RegistryRoot);
        // The accepted place is also written as a string under RegistryRoot, keyed by station 3.
        EXPECT_EQ(reg.readString(kStationsCoord, stationCoordKey(3, "Lon"), QString()), QStringLiteral("37.61718"));

        // A refused place puts the marker back and tells why.
        places->setPutResult(-4);
        // setPutResult(-4) makes the server refuse. The test waits for both the second request and
        // the second message box, then sets the result back to 0.
        MessageBoxSeam::reset();
        MessageBoxSeam::setNextAnswer(IDYES);
        const QRect kept = pin->geometry();
        // The drop is moved by (60, 40), so this drag asks for a place different from the one just
        // stored.
        drag(mark(moved, 2), map->Image, drop + QPoint(60, 40));
        ASSERT_TRUE(pump([&] { return putCoords().size() == 2 && MessageBoxSeam::shown().size() == 2; }));
        EXPECT_TRUE(MessageBoxSeam::shown()[1].text.startsWith(QStringLiteral("Отрицательный результат")));
        EXPECT_EQ(pin->geometry(), kept);
        EXPECT_DOUBLE_EQ(moved->Longitude, 37.61718);
        places->setPutResult(0);

        // A double click locks dragging for five ticks of the clock.
        QWidget *icon = mark(moved, 4);
        // A press comes before the double click because Qt delivers a double click after a press.
        // The double click selects the station in the network tree and locks dragging.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(icon->mapToGlobal(QPoint(5, 5))),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(icon, &press);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(icon->mapToGlobal(QPoint(5, 5))),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(icon, &dbl);
        EXPECT_FALSE(map->dragAllowed());
        EXPECT_EQ(frm.TreeFrm->NetworkTree->currentIndex(),
                  frm.TreeFrm->treeModel().indexOf(frm.TreeFrm->treeModel().nodeOf(moved.get())));
        // Four ticks of TimerDragDropTimer keep the lock. The fifth tick releases it.
        for (int i = 0; i < 4; ++i)
            map->TimerDragDropTimer();
        EXPECT_FALSE(map->dragAllowed());
        map->TimerDragDropTimer();
        EXPECT_TRUE(map->dragAllowed());
        state.flClosing = true;
    }
    // The server and the profile keep the place.
    TransportState state;
    // A second window with fresh TransportState has only the server and the profile to learn the
    // place from.
    TMainFrm frm(state, hooks());
    open(frm, state);
    const EquipObjectPtr moved = station(frm, 3);
    EXPECT_DOUBLE_EQ(moved->Longitude, 37.61718);
    EXPECT_DOUBLE_EQ(moved->Latitude, 55.75184);
    state.flClosing = true;
}

TEST_F(MapE2E, NamesHoverPopupAndFitToTheStations)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    open(frm, state);
    TMyTileMapForm *map = frm.KartaFrm;
    const EquipObjectPtr moscow = station(frm, 1);
    const EquipObjectPtr novosibirsk = station(frm, 200);

    // Hovering a station shows its name above the pin and the selection pin around it.
    QWidget *pin = mark(moscow, 2);
    // A move at (3, 3) inside Moscow's pin starts the hover. A later move over empty image at (2,
    // 2) ends it.
    QMouseEvent over(QEvent::MouseMove, QPointF(3, 3), QPointF(pin->mapToGlobal(QPoint(3, 3))), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pin, &over);
    EXPECT_EQ(map->hoveredStation(), 1);
    EXPECT_TRUE(mark(moscow, 5)->isVisible());
    // The name label's bottom edge sits 2 px above the pin's top.
    EXPECT_EQ(mark(moscow, 5)->geometry().bottom(), pin->y() - 2);
    EXPECT_TRUE(map->ImageMarkerSel_Map->isVisible());
    QMouseEvent away(QEvent::MouseMove, QPointF(2, 2), QPointF(map->Image->mapToGlobal(QPoint(2, 2))), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(map->Image, &away);
    EXPECT_EQ(map->hoveredStation(), 0);
    EXPECT_FALSE(mark(moscow, 5)->isVisible());
    EXPECT_FALSE(map->ImageMarkerSel_Map->isVisible());

    // Names on and off through the pop-up menu; a station is listed once under "В центре".
    map->preparePopup();
    map->preparePopup();
    int listed = 0;
    for (QAction *a : map->MenuToCentre->actions())
        listed += a->data().toInt() == 200 ? 1 : 0;
    EXPECT_EQ(listed, 1);
    EXPECT_TRUE(map->MenuNameHide->isChecked());
    map->MenuNameShow->trigger();
    EXPECT_TRUE(mark(novosibirsk, 5)->isVisible());
    // Showing names is stored as StationLabelVisible = 1.
    EXPECT_EQ(frm.shell.settings.MainWin.StationLabelVisible, 1);

    // A rename moves the label under the icon's centre.
    ASSERT_TRUE(pump([&] { return novosibirsk->Access != 0; }));
    // The rename waits until the station's Access is non-zero, meaning its rights have come from
    // the server.
    frm.treeMenu->commands().NetworkTreeEdited(frm.TreeFrm->treeModel().nodeOf(novosibirsk.get()),
                                               QStringLiteral("Новосибирск-Главная станция"), true);
    auto *label = qobject_cast<QLabel *>(mark(novosibirsk, 5));
    EXPECT_EQ(label->text(), QStringLiteral("Новосибирск-Главная станция"));
    QWidget *icon = mark(novosibirsk, 4);
    // A tolerance of 1 px allows for rounding when the label's width and the icon's width are
    // halved.
    EXPECT_LE(std::abs(label->geometry().center().x() - icon->geometry().center().x()), 1);

    // Centre on a station, then fit all of them.
    for (QAction *a : map->MenuToCentre->actions())
        if (a->data().toInt() == 200)
            a->trigger();
    // Actions in MenuToCentre carry the station number as their data. Triggering number 200
    // centres the map exactly on its longitude.
    EXPECT_DOUBLE_EQ(map->centerLon(), novosibirsk->Longitude);
    // Fitting the map must bring every station's pin rectangle wholly inside the map widget.
    frm.ToolBtn_MapClick();
    for (const EquipObjectPtr &s : *frm.model.FindType(0)->Objects)
        EXPECT_TRUE(map->rect().contains(mark(s, 2)->geometry())) << s->Number;
    state.flClosing = true;
}

TEST_F(MapE2E, CentreLevelLayerAndNamesSurviveARestart)
{
    double lon = 0;
    double lat = 0;
    {
        TransportState state;
        TMainFrm frm(state, hooks());
        open(frm, state);
        TMyTileMapForm *map = frm.KartaFrm;
        // Level 4 goes to 3. After that, the layer is set to satellite, names are turned on and
        // the view is panned by (64, -32). SaveIniData then writes all of it before the window
        // closes.
        frm.ToolBtn_MapSmallClick();
        frm.Menu_SatClick();
        map->MenuNameShowClick();
        map->Pan(64, -32);
        lon = map->centerLon();
        lat = map->centerLat();
        frm.SaveIniData();
        state.flClosing = true;
    }
    TransportState state;
    TMainFrm frm(state, hooks());
    open(frm, state);
    TMyTileMapForm *map = frm.KartaFrm;
    EXPECT_EQ(map->zoom(), 3);
    EXPECT_EQ(map->GetMapType(), 3);
    EXPECT_NEAR(map->centerLon(), lon, 1e-5);
    EXPECT_NEAR(map->centerLat(), lat, 1e-5);
    EXPECT_EQ(frm.Label_MapCurZ->text(), QStringLiteral("3"));
    EXPECT_TRUE(mark(station(frm, 1), 5)->isVisible());
    const RegistryIniFile reg(frm.shell.settings.MainWin.RegistryRoot);
    // A default of -1 tells an absent key apart from a stored 0.
    EXPECT_EQ(reg.readInteger(QStringLiteral("MainWin"), QStringLiteral("MapPosX"), -1), 0);
    state.flClosing = true;
}

// Pictures of the map on the demo tiles, for looking at: DUVE_SHOT_DIR=<folder> (under xvfb-run).
TEST_F(MapE2E, Screenshots)
{
    // Screenshots are only taken when DUVE_SHOT_DIR is set. Otherwise the test is skipped.
    const QString shots = qEnvironmentVariable("DUVE_SHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "DUVE_SHOT_DIR unset";
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/../duve-tiles");
    // The duve-tiles tool sits one folder above the test binary. It fills the start folder's cache
    // and must exit with code 0 before the window reads any tiles.
    ASSERT_EQ(QProcess::execute(tool, {start}), 0) << qPrintable(tool);
    TransportState state;
    TMainFrm frm(state, hooks());
    open(frm, state);
    TMyTileMapForm *map = frm.KartaFrm;
    const auto shot = [&](const QString &name) {
        QCoreApplication::processEvents();
        frm.grab().save(QDir(shots).filePath(QStringLiteral("map_%1.png").arg(name)));
    };
    // Each layer, 5 for the map and 3 for satellite, is captured at levels 3 and 5, giving four
    // pictures.
    for (int type : {5, 3}) {
        type == 5 ? frm.Menu_MapClick() : frm.Menu_SatClick();
        for (int level : {3, 5}) {
            frm.MenuLevelFirstClick(level);
            shot(QStringLiteral("type%1_level%2").arg(type).arg(level));
        }
    }
    frm.Menu_MapClick();
    frm.MenuLevelFirstClick(4);
    map->MenuNameShowClick();
    shot(QStringLiteral("names_on"));
    map->MenuNameHideClick();
    QWidget *pin = mark(station(frm, 200), 2);
    QMouseEvent over(QEvent::MouseMove, QPointF(3, 3), QPointF(pin->mapToGlobal(QPoint(3, 3))), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pin, &over);
    shot(QStringLiteral("hover"));
    // The popup is a top-level menu, so frm.grab() does not include it. It is grabbed on its own
    // and then hidden.
    map->popupAt(map->mapToGlobal(QPoint(200, 150)));
    QCoreApplication::processEvents();
    map->PopupMenu->grab().save(QDir(shots).filePath(QStringLiteral("map_popup.png")));
    map->PopupMenu->hide();
    state.flClosing = true;
}

} // namespace
