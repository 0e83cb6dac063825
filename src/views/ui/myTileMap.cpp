/*
 * Draws a tile map of stations. TMyTileMapForm holds the centre both as longitude/latitude and as
 * a world pixel at the current level. Relayout derives m_origin, the world pixel at the form's
 * top-left, fills an off-screen buffer from cached tiles, and MapImage paints that buffer. Panning
 * scrolls the buffer and reads only the uncovered strips; zooming, recentring and resizing rebuild
 * it. Each station's pin, frame, icon and label sit in its MapMarkers slots and follow m_origin.
 * Canvas, zoom-button and marker events all pass through eventFilter. MapHost callbacks supply the
 * settings, the model and every action outside the map.
 */
#include "views/ui/myTileMap.h"

#include "control/seamtimer.h"
#include "main/my_data.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "transport/messages.h"
#include "views/ui/bufferwarm.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is wrapped here; the constructor calls
// this before any ":/my_data" picture is loaded.
static void initMapResources()
{
    Q_INIT_RESOURCE(my_data);
}

namespace duve {

namespace {

// Slot indices into a station's MapMarkers. Loops from kPin to kLabel rely on these four being
// consecutive.
constexpr int kPin = 2;
constexpr int kFrame = 3;
constexpr int kIcon = 4;
constexpr int kLabel = 5;

QImage resource(const char *name)
{
    // Converted to ARGB32 so that callers can read and write pixels as QRgb; a missing resource
    // gives a null image.
    QImage img(QStringLiteral(":/my_data/images/") + QLatin1String(name) + QStringLiteral(".png"));
    return img.convertToFormat(QImage::Format_ARGB32);
}

QWidget *marker(const EquipObject &s, int slot)
{
    // Null when the slot is empty or holds no widget, so every caller checks the result.
    return qobject_cast<QWidget *>(s.MapMarkers[slot].data());
}

QColor statusColour(uint32_t colorRef)
{
    // Status colours are kept as Windows colour values; rgbFromColorRef turns one into the RGB
    // that QColor takes.
    return QColor(rgbFromColorRef(colorRef));
}

// The picture as shown: its transparent colour (the top-left pixel) left out.
QPixmap withoutTransparent(const QImage &picture)
{
    QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    if (img.isNull())
        return QPixmap();
    // Only RGB is compared, so a pixel matching the corner colour at any alpha becomes fully
    // transparent (0).
    const QRgb t = img.pixel(0, 0) & 0xFFFFFF;
    for (int y = 0; y < img.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFF) == t)
                line[x] = 0;
    }
    return QPixmap::fromImage(img);
}

// A picture of the given size as QPixmap(w, h) makes it, its memory made present in one call: the
// map's buffer is about the window's size and its first draw otherwise faults it in page by page.
QPixmap freshBuffer(int w, int h)
{
    // The default pixmap format is found once. The image is made in that format, so fromImage with
    // NoFormatConversion adopts its memory without a converting copy.
    static const QImage::Format format = QPixmap(1, 1).toImage().format();
    QImage image(w, h, format);
    if (image.isNull() || image.format() != format)
        return QPixmap(w, h);
    // Falls back to a plain QPixmap when allocation fails or the format differs.
    warmBuffer(image.constBits(), image.sizeInBytes());
    return QPixmap::fromImage(std::move(image), Qt::NoFormatConversion);
}

} // namespace

MapImage::MapImage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Image"));
    setMouseTracking(true);
    // The canvas covers the whole form and paints every pixel of itself: the form's background is
    // not filled beneath it first (two fills of the map's whole area on every expose).
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MapImage::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    // What the buffer does not cover (none yet, or a size not yet followed) shows the form's colour,
    // as the form's own background showed it.
    const QRegion uncovered = QRegion(e->rect()) - QRegion(buffer.rect());
    // Example: with an 800x600 buffer and an expose of 1000x700, only the strips to the right and
    // below are filled with the parent's window brush.
    if (!uncovered.isEmpty()) {
        const QBrush background = parentWidget() ? parentWidget()->palette().brush(QPalette::Window)
                                                 : palette().brush(QPalette::Window);
        for (const QRect &r : uncovered)
            p.fillRect(r, background);
    }
    // The canvas sits at the form's (0, 0) at the form's size, so the buffer's top-left is
    // m_origin.
    p.drawPixmap(0, 0, buffer);
}

MarkerFrame::MarkerFrame(QWidget *parent) : QWidget(parent)
{}

void MarkerFrame::setBrush(const QColor &c)
{
    // An unchanged colour triggers no repaint, so recolouring every station repaints only the
    // frames whose state changed.
    if (m_brush == c)
        return;
    m_brush = c;
    update();
}

void MarkerFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(m_brush);
    // The half-pixel offset keeps the 1-pixel outline inside the widget's bounds.
    p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 5, 5);
}

TMyTileMapForm::TMyTileMapForm(QWidget *owner, double centerLon, double centerLat, int zoom, int mapType,
                               MapHost mapHost)
    : QWidget(owner), host(std::move(mapHost))
{
    initMapResources();
    setObjectName(QStringLiteral("MyTileMapForm"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    const TMainWin &mw = settings().MainWin;
    // The zoom limits come from the settings before normaliseStart clamps the requested start
    // against them.
    m_minZoom = mw.minZ;
    m_maxZoom = mw.maxZ;
    const tilemap::MapStart start = tilemap::normaliseStart(centerLon, centerLat, zoom, mapType, m_minZoom, m_maxZoom);
    m_lon = start.lon;
    m_lat = start.lat;
    m_zoom = start.zoom;
    m_mapType = start.mapType;
    // One trailing slash or backslash is dropped before tile names are built under the folder.
    if (host.startDir.endsWith(QLatin1Char('/')) || host.startDir.endsWith(QLatin1Char('\\')))
        host.startDir.chop(1);

    Image = new MapImage(this);
    // All of the canvas's mouse and wheel events are handled in eventFilter, not by MapImage.
    Image->installEventFilter(this);
    Image_Zup = new QLabel(this);
    Image_Zup->setObjectName(QStringLiteral("Image_Zup"));
    Image_Zup->setToolTip(QStringLiteral("Z up"));
    Image_Zdn = new QLabel(this);
    Image_Zdn->setObjectName(QStringLiteral("Image_Zdn"));
    Image_Zdn->setToolTip(QStringLiteral("Z down"));
    for (QLabel *b : {Image_Zup, Image_Zdn}) {
        b->resize(38, 38);
        b->setMouseTracking(true);
        // The zoom labels switch their pictures and zoom from within eventFilter.
        b->installEventFilter(this);
    }
    ImageMarkerSel_Map = new QLabel(this);
    ImageMarkerSel_Map->setObjectName(QStringLiteral("ImageMarkerSel_Map"));
    ImageMarkerSel_Map->setPixmap(QPixmap::fromImage(resource("marker_sel_map")));
    ImageMarkerSel_Sat = new QLabel(this);
    ImageMarkerSel_Sat->setObjectName(QStringLiteral("ImageMarkerSel_Sat"));
    ImageMarkerSel_Sat->setPixmap(QPixmap::fromImage(resource("marker_sel_sat")));
    for (QLabel *s : {ImageMarkerSel_Map, ImageMarkerSel_Sat}) {
        s->resize(43, 55);
        s->hide();
        // Transparent to the mouse, so the pin underneath a selection pin still receives hover and
        // presses.
        s->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    Image_MarkerTemp = resource("marker_template");
    SttnImg = resource("sttn");
    HubImg = resource("hub");
    // Five placeholders for alarm levels 0 to 4; RecolorMarkers replaces them with pictures
    // recoloured for each level.
    for (int k = 0; k < 5; ++k)
        ImageList_Markers << Image_MarkerTemp;

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    N1 = PopupMenu->addMenu(QStringLiteral("Имена ЗССС"));
    N1->setObjectName(QStringLiteral("N1"));
    MenuNameShow = N1->addAction(QStringLiteral("Показывать"));
    MenuNameShow->setObjectName(QStringLiteral("MenuNameShow"));
    MenuNameHide = N1->addAction(QStringLiteral("Скрывать"));
    MenuNameHide->setObjectName(QStringLiteral("MenuNameHide"));
    for (QAction *a : {MenuNameShow, MenuNameHide})
        a->setCheckable(true);
    connect(MenuNameShow, &QAction::triggered, this, [this] { MenuNameShowClick(); });
    connect(MenuNameHide, &QAction::triggered, this, [this] { MenuNameHideClick(); });
    MenuToCentre = PopupMenu->addMenu(QStringLiteral("В центре"));
    MenuToCentre->setObjectName(QStringLiteral("MenuToCentre"));
    MenuMoscow = MenuToCentre->addAction(QStringLiteral("Москва"));
    MenuMoscow->setObjectName(QStringLiteral("MenuMoscow"));
    // Data 0 marks the default centre; preparePopup skips this entry when it looks for stations
    // already listed.
    MenuMoscow->setData(0);
    connect(MenuMoscow, &QAction::triggered, this, [this] { MenuMoscowClick(0); });
    // preparePopup appends station entries after this separator.
    MenuBorder = MenuToCentre->addSeparator();

    TimerDragDrop = new SeamTimer(1000, this);
    // Each tick is counted by TimerDragDropTimer; dragging is allowed again after the fifth.
    TimerDragDrop->onTimer = [this] { TimerDragDropTimer(); };

    // FormCreate.
    const MainSettings &s = settings();
    // The centre first: the colour's first draw reads the tiles around it, which the first resize
    // keeps, not the tiles of the map's corner.
    m_centrePixel = LonLatToPixel(m_zoom, m_lon, m_lat);
    // setFormColour ends in Relayout(true), so this call is the map's first tile draw.
    setFormColour(s.OwnerDraw ? statusColour(s.OwnerDrColor) : palette().color(QPalette::Button));
    // Loads the idle pictures of both zoom buttons; later calls reload a picture only when its tag
    // changes.
    zoomButtonPictures(1, 1);
    // Builds the per-level pin pictures. Stations that already have markers are recoloured as
    // well.
    RecolorMarkers();
}

TMyTileMapForm::~TMyTileMapForm() = default;

MainSettings &TMyTileMapForm::settings()
{
    // Without host settings the form uses its own copy, so writes such as the stored centre stay
    // local.
    return host.settings ? *host.settings : m_ownSettings;
}

void TMyTileMapForm::setFormColour(const QColor &c)
{
    m_colour = c;
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
    setAutoFillBackground(true);
    Relayout(true);
}

std::vector<EquipObjectPtr> TMyTileMapForm::stations() const
{
    std::vector<EquipObjectPtr> out;
    if (!host.model)
        return out;
    // Stations are the objects of type 0. A missing model, type or list gives an empty result, and
    // null entries are skipped, so callers may dereference each one.
    const ObjectTypePtr type = host.model->FindType(0);
    if (!type || !type->Objects)
        return out;
    for (const EquipObjectPtr &s : *type->Objects)
        if (s)
            out.push_back(s);
    return out;
}

EquipObjectPtr TMyTileMapForm::stationOf(const QWidget *control) const
{
    if (!control)
        return nullptr;
    // A linear search over every station's four slots.
    for (const EquipObjectPtr &s : stations())
        for (int slot = kPin; slot <= kLabel; ++slot)
            if (s->MapMarkers[slot].data() == control)
                return s;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Tiles, zoom and panning.

void TMyTileMapForm::DrawTiles(const QRect &rect)
{
    // Before Relayout has made the buffer there is nothing to draw into.
    if (Image->buffer.isNull() || rect.isEmpty())
        return;
    QPainter p(&Image->buffer);
    p.setClipRect(rect);
    // The form colour goes down first, so tiles outside the world or failing to load leave it
    // showing.
    p.fillRect(rect, m_colour);
    // Example: origin x 1000 and a rect from x 0 to 300 cover world x 1000 to 1300, which are
    // tiles 3 to 5 (768 to 1535). The extra tile at the far edge is clipped.
    const QPoint first = tilemap::tileOf(int64_t(m_origin.x()) + rect.x(), int64_t(m_origin.y()) + rect.y());
    const QPoint last = tilemap::tileOf(int64_t(m_origin.x()) + rect.x() + rect.width(),
                                        int64_t(m_origin.y()) + rect.y() + rect.height());
    for (int i = first.x(); i <= last.x(); ++i) {
        for (int j = first.y(); j <= last.y(); ++j) {
            // Tile position in buffer pixels: tile 3 at origin 1000 starts at 768 - 1000 = -232,
            // partly off the left edge.
            const QRect dest(i * tilemap::kTileSize - m_origin.x(), j * tilemap::kTileSize - m_origin.y(),
                             tilemap::kTileSize, tilemap::kTileSize);
            const QString path = tilemap::tilePath(host.startDir, m_mapType, m_zoom, i, j);
            QImage tile;
            // Each tile is read per draw; a missing or unreadable one stays in the form's colour.
            if (!path.isEmpty() && QFile::exists(path) && tile.load(path, "PNG"))
                p.drawImage(dest, tile);
            else
                p.fillRect(dest, m_colour);
        }
    }
}

void TMyTileMapForm::Relayout(bool redraw, bool keep)
{
    // Example: centre pixel (5000, 3000) in an 800x600 form gives origin (4600, 2700).
    m_origin = QPoint(m_centrePixel.x() - width() / 2, m_centrePixel.y() - height() / 2);
    // Pan calls this with redraw false to move only the origin, then scrolls the buffer it already
    // has.
    if (!redraw)
        return;
    Image->setGeometry(0, 0, width(), height());
    const QPixmap old = Image->buffer;
    const std::optional<QPoint> oldOrigin = m_bufferOrigin;
    // At least 1x1, so a collapsed form still has a buffer that can be painted.
    Image->buffer = freshBuffer(std::max(1, width()), std::max(1, height()));
    // Records which world pixel the new buffer's corner shows; the next keeping Relayout uses it.
    m_bufferOrigin = m_origin;
    QRegion left(Image->buffer.rect());
    // Example: widening from 800 to 900 moves the origin 50 to the left, so the old image lands at
    // x 50 and only columns 0 to 49 and 850 to 899 are read from tiles.
    if (keep && oldOrigin && !old.isNull()) {
        // Each pixel depends on its place on the map alone: what the old buffer shows is copied,
        // and a window growing in a layout pass reads only the tiles of its new edges.
        const QRect kept(*oldOrigin - m_origin, old.size());
        QPainter p(&Image->buffer);
        // Source mode copies the old pixels exactly instead of blending them onto the new buffer.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawPixmap(kept.topLeft(), old);
        left -= kept;
    }
    // The region splits into disjoint rectangles, so no tile area is drawn twice.
    for (const QRect &r : left)
        DrawTiles(r);
    Image->update();
    PlaceZoomButtons();
    // Markers are positioned relative to m_origin, so they move after every relayout.
    PlaceStationMarkers();
}

void TMyTileMapForm::PlaceZoomButtons()
{
    // Bottom-left, 5 pixels from the edges, with 3 pixels between the buttons. Example: height 600
    // with 38-pixel buttons gives y 516 and 557.
    Image_Zup->move(5, height() - 5 - 2 * Image_Zup->height() - 3);
    Image_Zdn->move(5, Image_Zup->y() + Image_Zup->height() + 3);
    // Raised above the canvas and any station markers.
    Image_Zup->raise();
    Image_Zdn->raise();
}

void TMyTileMapForm::zoomChanged(bool report)
{
    // SetZoom passes false, so only ZoomIn and ZoomOut report the level through ShowMapZoom.
    if (report && host.ShowMapZoom)
        host.ShowMapZoom(m_zoom);
    // World pixels double with each level, so the centre pixel is recomputed from the stored
    // longitude and latitude.
    m_centrePixel = LonLatToPixel(m_zoom, m_lon, m_lat);
    Relayout(true);
}

void TMyTileMapForm::ZoomIn()
{
    if (m_zoom >= m_maxZoom)
        return;
    ++m_zoom;
    zoomChanged(true);
}

void TMyTileMapForm::ZoomOut()
{
    if (m_zoom <= m_minZoom)
        return;
    --m_zoom;
    zoomChanged(true);
}

void TMyTileMapForm::SetZoom(int level)
{
    if (level < m_minZoom || level > m_maxZoom)
        return;
    m_zoom = level;
    zoomChanged(false);
}

bool TMyTileMapForm::SetMapType(int type)
{
    // Any type from 0 to 7 is taken; only types 3, 4 and 5 have a selection pin (see
    // selectionPin).
    if (type < 0 || type > 7)
        return false;
    m_mapType = type;
    Relayout(true);
    return true;
}

void TMyTileMapForm::setCentre(double lon, double lat, bool store)
{
    m_lon = lon;
    m_lat = lat;
    if (store) {
        // Written into the settings' main-window record, shared with the host when it supplies
        // settings.
        settings().MainWin.CenterLon = lon;
        settings().MainWin.CenterLat = lat;
    }
}

void TMyTileMapForm::Pan(int dx, int dy)
{
    // The round trip through longitude and latitude keeps m_centrePixel matching the centre that
    // setCentre stores.
    m_centrePixel += QPoint(dx, dy);
    const tilemap::LonLat c = PixelToLonLat(m_centrePixel.x(), m_centrePixel.y(), m_zoom);
    setCentre(c.lon, c.lat, true);
    m_centrePixel = LonLatToPixel(m_zoom, m_lon, m_lat);
    // Only the origin moves here; the existing buffer is reused below.
    Relayout(false);
    // The buffer's pixels are then moved by (-dx, -dy): a pan of 32 to the east shifts the image
    // 32 pixels to the left.
    if (Image->buffer.isNull())
        return;
    // What stays visible moves; only the uncovered strips are read from the cache.
    Image->buffer.scroll(-dx, -dy, Image->buffer.rect());
    m_bufferOrigin = m_origin;
    // Example: an 800x600 buffer panned by (32, 0) leaves only the rightmost 32 columns to read.
    for (const QRect &strip : tilemap::panStrips(Image->buffer.size(), dx, dy))
        DrawTiles(strip);
    Image->update();
    PlaceStationMarkers();
}

void TMyTileMapForm::ImageDblClick(QPoint at)
{
    // A double-click recentres the map on the clicked point at the same level.
    const tilemap::LonLat c = PixelToLonLat(int64_t(m_origin.x()) + at.x(), int64_t(m_origin.y()) + at.y(), m_zoom);
    setCentre(c.lon, c.lat, true);
    m_centrePixel = LonLatToPixel(m_zoom, m_lon, m_lat);
    Relayout(true);
}

void TMyTileMapForm::WmMapZoom(bool in)
{
    // The map counts as busy while it zooms; the Idle guard sets the flag back on every return and
    // on an exception.
    m_idle = false;
    struct Idle
    {
        bool &flag;
        ~Idle() { flag = true; }
    } restore{m_idle};
    // wheelPoint is a screen position; mapped into the canvas to find the point to zoom around.
    const QPoint cursor = Image->mapFromGlobal(wheelPoint);
    if (in ? m_zoom >= m_maxZoom : m_zoom <= m_minZoom)
        return;
    // A turn outside the canvas does nothing; the right and bottom edges themselves still count as
    // inside.
    if (cursor.x() < 0 || cursor.x() > width() || cursor.y() < 0 || cursor.y() > height())
        return;
    const int z = m_zoom + (in ? 1 : -1);
    // Zooms about the cursor: the world point under it keeps the same screen position. Example:
    // 800x600 with the cursor at (600, 300) gives offset (200, 0), and the new centre is that
    // point's pixel at the new level minus (200, 0).
    const QPoint offset(cursor.x() - width() / 2, cursor.y() - height() / 2);
    const tilemap::LonLat p =
        PixelToLonLat(int64_t(m_origin.x()) + cursor.x(), int64_t(m_origin.y()) + cursor.y(), m_zoom);
    const QPoint px = LonLatToPixel(z, p.lon, p.lat);
    m_centrePixel = px - offset;
    const tilemap::LonLat c = PixelToLonLat(m_centrePixel.x(), m_centrePixel.y(), z);
    setCentre(c.lon, c.lat, true);
    m_zoom = z;
    if (host.ShowMapZoom)
        host.ShowMapZoom(m_zoom);
    // The selection pin would no longer sit on its station after the zoom.
    hideSelection();
    Relayout(true);
}

bool TMyTileMapForm::event(QEvent *e)
{
    // Both map-zoom event types are consumed here; an exception in the zoom is swallowed and the
    // event still counts as handled.
    if (int(e->type()) == WM_MAP_ZOOM_IN || int(e->type()) == WM_MAP_ZOOM_OUT) {
        try {
            WmMapZoom(int(e->type()) == WM_MAP_ZOOM_IN);
        } catch (...) {
        }
        return true;
    }
    return QWidget::event(e);
}

void TMyTileMapForm::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // A resize keeps the pixels already drawn and reads only the tiles of the new edges.
    Relayout(true, true);
}

void TMyTileMapForm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Every show rebuilds the pin pictures from the current status colours.
    RecolorMarkers();
}

void TMyTileMapForm::keyPressEvent(QKeyEvent *e)
{
    // Arrows pan 32 pixels; Home, PageUp, End and PageDown pan diagonally (up-left, up-right,
    // down-left, down-right).
    static const struct
    {
        int key;
        int dx;
        int dy;
    } keys[] = {{Qt::Key_Left, -32, 0}, {Qt::Key_Right, 32, 0},    {Qt::Key_Up, 0, -32},
                {Qt::Key_Down, 0, 32},  {Qt::Key_Home, -32, -32},  {Qt::Key_PageUp, 32, -32},
                {Qt::Key_End, -32, 32}, {Qt::Key_PageDown, 32, 32}};
    for (const auto &k : keys)
        if (e->key() == k.key) {
            Pan(k.dx, k.dy);
            return;
        }
    QWidget::keyPressEvent(e);
}

void TMyTileMapForm::zoomButtonPictures(int plus, int minus)
{
    // Tags: 1 idle, 2 hover, 3 pressed. Minus has no pressed picture, so its tag is only 1 or 2.
    if (m_zupTag != plus) {
        m_zupTag = plus;
        Image_Zup->setPixmap(QPixmap::fromImage(resource(plus == 1 ? "plus_1" : plus == 2 ? "plus_2" : "plus_3")));
    }
    if (m_zdnTag != minus) {
        m_zdnTag = minus;
        Image_Zdn->setPixmap(QPixmap::fromImage(resource(minus == 1 ? "minus_1" : "minus_2")));
    }
}

void TMyTileMapForm::ImageMouseMove(QMouseEvent *e)
{
    // Moving over bare map ends any hover state and sets the zoom buttons back to idle.
    hideSelection();
    endHover();
    if (m_zupTag != 1 || m_zdnTag != 1)
        zoomButtonPictures(1, 1);
    // Dragging with the left button moves the map with the cursor. Example: from (100, 100) to
    // (110, 100) gives Pan(-10, 0).
    if (e->buttons() & Qt::LeftButton) {
        const QPoint at = e->position().toPoint();
        Pan(m_dragPoint.x() - at.x(), m_dragPoint.y() - at.y());
        m_dragPoint = at;
        return;
    }
    const QPoint at = e->position().toPoint();
    const tilemap::LonLat p = PixelToLonLat(int64_t(m_origin.x()) + at.x(), int64_t(m_origin.y()) + at.y(), m_zoom);
    // Reports the geographic point under the cursor.
    if (host.ShowMapCoords)
        host.ShowMapCoords(p.lon, p.lat);
}

bool TMyTileMapForm::eventFilter(QObject *watched, QEvent *e)
{
    try {
        if (watched == Image) {
            switch (e->type()) {
            case QEvent::MouseButtonPress: {
                auto *m = static_cast<QMouseEvent *>(e);
                // Takes focus so the arrow keys reach keyPressEvent.
                setFocus();
                // A left press only records the drag anchor; the panning itself happens on move.
                if (m->button() == Qt::LeftButton)
                    m_dragPoint = m->position().toPoint();
                else if (m->button() == Qt::RightButton)
                    popupAt(m->globalPosition().toPoint());
                // Consumed, so MapImage never sees these mouse events.
                return true;
            }
            case QEvent::MouseMove:
                ImageMouseMove(static_cast<QMouseEvent *>(e));
                return true;
            case QEvent::MouseButtonDblClick:
                ImageDblClick(static_cast<QMouseEvent *>(e)->position().toPoint());
                return true;
            case QEvent::Wheel: {
                // Only turns over the map reach the main window's wheel zoom.
                auto *w = static_cast<QWheelEvent *>(e);
                // Only the vertical wheel delta is passed on; a purely horizontal turn is dropped.
                if (host.mouseWheel && w->angleDelta().y() != 0)
                    host.mouseWheel(w->globalPosition().toPoint(), w->angleDelta().y());
                return true;
            }
            default:
                return false;
            }
        }
        if (watched == Image_Zup || watched == Image_Zdn) {
            const bool up = watched == Image_Zup;
            switch (e->type()) {
            case QEvent::Enter:
            case QEvent::MouseMove:
                // Enter is passed on, while a move over the button is consumed.
                up ? zoomButtonPictures(2, 1) : zoomButtonPictures(1, 2);
                return e->type() == QEvent::MouseMove;
            case QEvent::MouseButtonPress:
                // The minus button shows its hover picture while pressed, since it has no pressed
                // picture.
                up ? zoomButtonPictures(3, 1) : zoomButtonPictures(1, 2);
                return true;
            case QEvent::MouseButtonRelease:
                up ? zoomButtonPictures(2, 1) : zoomButtonPictures(1, 2);
                // The zoom happens on release, and only for the left button.
                if (static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
                    up ? ZoomIn() : ZoomOut();
                return true;
            default:
                return false;
            }
        }
        // The remaining filtered children are the markers. All their mouse events go to
        // markerFilter and are consumed.
        if (auto *w = qobject_cast<QWidget *>(watched); w && w->parentWidget() == this) {
            if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove ||
                e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::MouseButtonDblClick) {
                markerFilter(w, e);
                return true;
            }
        }
    } catch (...) {
    }
    // Events the filter does not consume, and any event whose handling threw, reach the base
    // filter.
    return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------------------
// Station markers.

// Every marker of a kind shows one shared pixmap: converting the picture again for each of
// hundreds of stations was a noticeable part of a large network's start-up.
QPixmap TMyTileMapForm::markerPixmap(int level) const
{
    // Out-of-range levels take the nearest end: with five pictures, level 7 uses picture 4.
    const int k = std::clamp(level, 0, int(ImageList_Markers.size()) - 1);
    if (k < 0)
        return QPixmap();
    // The cache follows the size of the picture list.
    m_markerPixmaps.resize(ImageList_Markers.size());
    SharedPixmap &shared = m_markerPixmaps[k];
    const QImage &picture = ImageList_Markers[k];
    // RecolorMarkers assigns new images with new cache keys, so each level's pixmap is rebuilt
    // only after a recolour.
    if (shared.key != picture.cacheKey() || shared.pixmap.isNull()) {
        shared.key = picture.cacheKey();
        shared.pixmap = withoutTransparent(picture);
    }
    return shared.pixmap;
}

QPixmap TMyTileMapForm::stationPixmap(bool hub) const
{
    // Index 0 caches the station picture, index 1 the hub picture.
    SharedPixmap &shared = m_stationPixmaps[hub ? 1 : 0];
    const QImage &picture = hub ? HubImg : SttnImg;
    if (shared.key != picture.cacheKey() || shared.pixmap.isNull()) {
        shared.key = picture.cacheKey();
        shared.pixmap = QPixmap::fromImage(picture);
    }
    return shared.pixmap;
}

void TMyTileMapForm::createStationMarks(EquipObject &station)
{
    const MainSettings &s = settings();
    auto *pin = new QLabel(this);
    pin->setObjectName(QStringLiteral("Pin_%1").arg(station.Number));
    pin->setPixmap(markerPixmap(0));
    // Sized to the template, not to the current level's picture.
    pin->resize(Image_MarkerTemp.size());
    // Kept out of sight until placeOne or placeLoaded positions it.
    pin->move(-40, -40);
    pin->setCursor(Qt::PointingHandCursor);
    // Tag holds the station number; HubImgMouseMove reads it to find the station.
    pin->setProperty("Tag", station.Number);
    pin->setMouseTracking(true);

    auto *frame = new MarkerFrame(this);
    frame->setObjectName(QStringLiteral("Frame_%1").arg(station.Number));
    frame->setBrush(statusColour(s.StatusColors[0]));
    frame->setCursor(Qt::PointingHandCursor);
    // The frame follows the names setting; its geometry is set once the label exists
    // (createStationLabel).
    frame->setVisible(s.MainWin.StationLabelVisible != 0);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Icon_%1").arg(station.Number));
    // Stations numbered 1 and 200 get the hub picture; every other station gets the station
    // picture.
    const QPixmap picture = stationPixmap(station.Number == 1 || station.Number == 200);
    icon->setPixmap(picture);
    icon->resize(picture.size());
    icon->setCursor(Qt::PointingHandCursor);
    icon->setProperty("Tag", station.Number);
    icon->setMouseTracking(true);

    for (QWidget *w : {static_cast<QWidget *>(pin), static_cast<QWidget *>(frame), static_cast<QWidget *>(icon)})
        w->installEventFilter(this);
    // Only the pin and icon are shown here; the frame's visibility was set above.
    pin->show();
    icon->show();
    // The station's slots now hold these widgets; removeStationMarks deletes them.
    station.MapMarkers[kPin] = pin;
    station.MapMarkers[kFrame] = frame;
    station.MapMarkers[kIcon] = icon;
}

void TMyTileMapForm::createStationLabel(EquipObject &station)
{
    const MainSettings &s = settings();
    QWidget *pin = marker(station, kPin);
    QWidget *icon = marker(station, kIcon);
    if (icon)
        icon->setToolTip(station.Name);
    // The name is padded with a space on each side.
    auto *label = new QLabel(QStringLiteral(" ") + station.Name + QStringLiteral(" "), this);
    label->setObjectName(QStringLiteral("Label_%1").arg(station.Number));
    // A translucent label lets the coloured frame behind it show through.
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setFont(QFont(QStringLiteral("Arial"), 9));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, statusColour(s.StatusTextColors[0]));
    label->setPalette(p);
    label->setCursor(Qt::PointingHandCursor);
    label->adjustSize();
    if (pin && icon)
        label->move(icon->x() - (label->width() - icon->width()) / 2, pin->y() + pin->height() + 2);
    label->installEventFilter(this);
    station.MapMarkers[kLabel] = label;
    if (auto *frame = qobject_cast<MarkerFrame *>(marker(station, kFrame))) {
        frame->setBrush(statusColour(s.StatusColors[0]));
        // The frame reaches 5 pixels beyond the label at each side and 1 pixel above and below.
        frame->setGeometry(label->x() - 5, label->y() - 1, label->width() + 10, label->height() + 2);
        frame->setVisible(s.MainWin.StationLabelVisible != 0);
        // Raised before the label, so the label ends up on top of it.
        frame->raise();
    }
    label->setVisible(s.MainWin.StationLabelVisible != 0);
    label->raise();
}

void TMyTileMapForm::placeLoaded(EquipObject &station)
{
    // The pin's bottom centre, its tip, goes on the station's pixel.
    const QPoint at = LonLatToPixel(m_zoom, station.Longitude, station.Latitude) - m_origin;
    QWidget *pin = marker(station, kPin);
    QWidget *icon = marker(station, kIcon);
    if (pin) {
        pin->move(at.x() - pin->width() / 2, at.y() - pin->height());
        if (icon) {
            // The icon is centred across the pin and inset by the same amount from its top.
            // Example: pin 30 and icon 20 wide give d = 5.
            const int d = (pin->width() - icon->width()) / 2;
            icon->move(pin->x() + d, pin->y() + d);
        }
    } else if (icon) {
        icon->move(at.x() - icon->width() / 2, at.y() - icon->height());
    }
}

void TMyTileMapForm::refreshStation(EquipObject &station)
{
    // The pin and icon come back; the name only while names are shown, as everywhere else.
    const bool names = settings().MainWin.StationLabelVisible != 0;
    for (int slot : {kPin, kIcon})
        if (QWidget *w = marker(station, slot); w && w->isHidden())
            w->show();
    if (names)
        for (int slot : {kFrame, kLabel})
            if (QWidget *w = marker(station, slot); w && w->isHidden())
                w->show();
}

void TMyTileMapForm::removeStationMarks(EquipObject &station)
{
    // Clears the hover first so it never names a station whose widgets are gone.
    if (m_hovered == station.Number)
        m_hovered = 0;
    for (int slot = kPin; slot <= kLabel; ++slot) {
        // Deleting a null pointer does nothing, so empty slots pass through; each slot is nulled
        // afterwards.
        delete station.MapMarkers[slot].data();
        station.MapMarkers[slot] = nullptr;
    }
}

void TMyTileMapForm::colourStation(EquipObject &station, int picture, int frameColour, int labelColour)
{
    // A marker that already shows its state is left alone: the rights of a large network colour
    // every station at once, and each marker repainted is weighed against all its siblings.
    const MainSettings &s = settings();
    if (auto *pin = qobject_cast<QLabel *>(marker(station, kPin))) {
        const QPixmap shown = markerPixmap(picture);
        if (pin->pixmap().cacheKey() != shown.cacheKey())
            pin->setPixmap(shown);
    }
    // Indexes clamped to 0..6 stay inside the seven status colours.
    if (auto *frame = qobject_cast<MarkerFrame *>(marker(station, kFrame)))
        frame->setBrush(statusColour(s.StatusColors[std::clamp(frameColour, 0, 6)]));
    if (auto *label = qobject_cast<QLabel *>(marker(station, kLabel))) {
        const QColor text = statusColour(s.StatusTextColors[std::clamp(labelColour, 0, 6)]);
        const QPalette &now = label->palette();
        // setColor on a role sets all three colour groups, so the palette is left alone only when
        // all three already match.
        if (now.color(QPalette::Active, QPalette::WindowText) != text ||
            now.color(QPalette::Inactive, QPalette::WindowText) != text ||
            now.color(QPalette::Disabled, QPalette::WindowText) != text) {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, text);
            label->setPalette(p);
        }
    }
}

void TMyTileMapForm::hideStation(EquipObject &station)
{
    // Clears the hover for the hidden station.
    if (m_hovered == station.Number)
        m_hovered = 0;
    for (int slot = kPin; slot <= kLabel; ++slot)
        if (QWidget *w = marker(station, slot))
            w->hide();
}

void TMyTileMapForm::renameStation(EquipObject &station, const QString &hint)
{
    auto *label = qobject_cast<QLabel *>(marker(station, kLabel));
    if (!label)
        return;
    label->setText(station.Name);
    label->adjustSize();
    QWidget *icon = marker(station, kIcon);
    if (icon) {
        icon->setToolTip(hint);
        // Recentred on the icon at its new width; its vertical place stays.
        label->move(icon->x() + icon->width() / 2 - label->width() / 2, label->y());
        if (QWidget *pin = marker(station, kPin)) {
            const int d = (pin->width() - icon->width()) / 2;
            // The pin is put back around the icon, the reverse of the offset in placeLoaded.
            pin->move(icon->x() - d, icon->y() - d);
        }
    }
    if (QWidget *frame = marker(station, kFrame))
        frame->setGeometry(label->x() - 5, label->y() - 1, label->width() + 10, label->height() + 2);
}

void TMyTileMapForm::placeOne(EquipObject &station)
{
    QWidget *pin = marker(station, kPin);
    QWidget *icon = marker(station, kIcon);
    QWidget *label = marker(station, kLabel);
    QWidget *frame = marker(station, kFrame);
    // Without an icon a station is not placed.
    if (!icon)
        return;
    const QPoint tip = LonLatToPixel(m_zoom, station.Longitude, station.Latitude) - m_origin;
    // A station without a pin is laid out as if it had one the template's size.
    const QSize pinSize = pin ? pin->size() : Image_MarkerTemp.size();
    const tilemap::MarkerPlace m =
        tilemap::placeMarkers(tip, pinSize, icon->size(), label ? std::optional<QSize>(label->size()) : std::nullopt);
    if (pin)
        pin->move(m.pin.topLeft());
    icon->move(m.icon.topLeft());
    if (label) {
        label->move(m.label.topLeft());
        if (frame)
            frame->setGeometry(m.frame);
    }
}

void TMyTileMapForm::PlaceStationMarkers()
{
    try {
        for (const EquipObjectPtr &s : stations())
            placeOne(*s);
    } catch (...) {
    }
}

void TMyTileMapForm::PlaceStationMarker(EquipObject *station)
{
    if (!station)
        return;
    try {
        // A NaN or out-of-range longitude or latitude is replaced by the default place. Example:
        // longitude 200 becomes the default.
        const bool bad = std::isnan(station->Longitude) || std::isnan(station->Latitude) || station->Longitude < -180 ||
                         station->Longitude > 180 || station->Latitude < -tilemap::kMaxLatitude ||
                         station->Latitude > tilemap::kMaxLatitude;
        if (bad) {
            station->Longitude = tilemap::kDefaultLon;
            station->Latitude = tilemap::kDefaultLat;
        }
        // Without an icon the coordinates may have been corrected here but are not saved.
        if (!marker(*station, kIcon))
            return;
        placeOne(*station);
        // Saved after placing, so the host gets the same coordinates the map shows.
        if (host.SaveStationCoord)
            host.SaveStationCoord(*station);
    } catch (...) {
    }
}

void TMyTileMapForm::RecolorMarkers()
{
    const MainSettings &s = settings();
    // Unlike the level 0 to 3 status colours, so none of those fills is taken for transparency.
    const uint32_t transparent = tilemap::transparentColour(s.StatusColors);
    // Made opaque, so that it matches the corner comparison in withoutTransparent.
    const QRgb tRgb = rgbFromColorRef(transparent) | 0xFF000000u;
    const int count = int(ImageList_Markers.size());
    QList<QImage> pictures;
    for (int k = 0; k < count; ++k) {
        QImage img = Image_MarkerTemp.convertToFormat(QImage::Format_ARGB32);
        // A null template stops the loop, leaving fewer pictures; markerPixmap clamps levels to
        // whatever remains.
        if (img.isNull())
            break;
        // In the template, the top-left pixel marks transparency and the centre pixel marks the
        // fill to recolour.
        const QRgb t = img.pixel(0, 0) & 0xFFFFFF;
        const QRgb c = img.pixel(img.width() / 2, img.height() / 2) & 0xFFFFFF;
        // The loop runs to at most 4, so this index stays within the status colours.
        const QRgb status = rgbFromColorRef(s.StatusColors[std::min(k, 6)]) | 0xFF000000u;
        for (int y = 0; y < img.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                const QRgb px = line[x] & 0xFFFFFF;
                // Fill pixels take the level's colour, and corner-coloured pixels take the
                // computed transparent colour, which withoutTransparent then drops because it is
                // now the corner colour.
                if (px == c)
                    line[x] = status;
                else if (px == t)
                    line[x] = tRgb;
            }
        }
        pictures << img;
    }
    // The new images carry new cache keys, so markerPixmap rebuilds its shared pixmaps.
    ImageList_Markers = pictures;
    for (const EquipObjectPtr &st : stations()) {
        // Alarm levels are clamped to 0..4, matching the five pictures.
        const int level = std::clamp(st->AlarmLevel, 0, 4);
        if (auto *pin = qobject_cast<QLabel *>(marker(*st, kPin)))
            pin->setPixmap(markerPixmap(level));
        if (auto *frame = qobject_cast<MarkerFrame *>(marker(*st, kFrame)))
            frame->setBrush(statusColour(s.StatusColors[level]));
        if (auto *label = qobject_cast<QLabel *>(marker(*st, kLabel))) {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, statusColour(s.StatusTextColors[level]));
            label->setPalette(p);
        }
    }
}

void TMyTileMapForm::ShowStationNames()
{
    try {
        // With names shown there is no temporary hover label, so the hover state is cleared.
        const bool shown = settings().MainWin.StationLabelVisible != 0;
        if (shown)
            m_hovered = 0;
        for (const EquipObjectPtr &st : stations()) {
            QWidget *pin = marker(*st, kPin);
            // Stations without access keep their name widgets as they are.
            if (st->Access == 0 || !pin)
                continue;
            if (QWidget *frame = marker(*st, kFrame)) {
                // Frame and label are centred under the pin, the label 1 pixel lower.
                frame->move(pin->x() + pin->width() / 2 - frame->width() / 2, pin->y() + pin->height());
                frame->setVisible(shown);
            }
            if (QWidget *label = marker(*st, kLabel)) {
                label->move(pin->x() + pin->width() / 2 - label->width() / 2, pin->y() + pin->height() + 1);
                label->setVisible(shown);
                label->raise();
            }
        }
    } catch (...) {
    }
}

void TMyTileMapForm::MenuNameShowClick()
{
    settings().MainWin.StationLabelVisible = 1;
    ShowStationNames();
}

void TMyTileMapForm::MenuNameHideClick()
{
    settings().MainWin.StationLabelVisible = 0;
    ShowStationNames();
}

QLabel *TMyTileMapForm::selectionPin() const
{
    // Types 3 and 4 use the satellite selection pin, type 5 the map one; other types show none.
    if (m_mapType == 3 || m_mapType == 4)
        return ImageMarkerSel_Sat;
    if (m_mapType == 5)
        return ImageMarkerSel_Map;
    return nullptr;
}

void TMyTileMapForm::hideSelection()
{
    // Tag goes back to 0, meaning no station is selected.
    for (QLabel *s : {ImageMarkerSel_Sat, ImageMarkerSel_Map})
        if (s->isVisible()) {
            s->hide();
            s->setProperty("Tag", 0);
        }
}

void TMyTileMapForm::endHover()
{
    // A hover label only appears while names are hidden; ending the hover hides it again along
    // with its frame.
    if (m_hovered != 0) {
        for (const EquipObjectPtr &st : stations())
            if (st->Number == m_hovered) {
                QWidget *label = marker(*st, kLabel);
                if (label && label->isVisible()) {
                    label->hide();
                    if (QWidget *frame = marker(*st, kFrame))
                        frame->hide();
                }
                break;
            }
    }
    m_hovered = 0;
}

void TMyTileMapForm::showSelectionAround(QWidget *pin, int station)
{
    QLabel *sel = selectionPin();
    if (!sel || !pin)
        return;
    sel->setProperty("Tag", station);
    // Centred on the pin. Example: a 43x55 selection around a 30x40 pin goes 6 pixels left and 7
    // pixels up.
    sel->move(pin->x() - (sel->width() - pin->width()) / 2, pin->y() - (sel->height() - pin->height()) / 2);
    sel->show();
    sel->raise();
}

void TMyTileMapForm::bringStationToFront(EquipObject &station, bool pinFirst)
{
    QWidget *pin = marker(station, kPin);
    QWidget *icon = marker(station, kIcon);
    QWidget *frame = marker(station, kFrame);
    QWidget *label = marker(station, kLabel);
    // Hidden frames and labels are not raised.
    const auto raiseVisible = [](QWidget *w) {
        if (w && w->isVisible())
            w->raise();
    };
    // The last widget raised ends up on top: pinFirst leaves the name above, otherwise the pin and
    // icon end up above.
    if (pinFirst) {
        if (pin)
            pin->raise();
        if (icon)
            icon->raise();
        raiseVisible(frame);
        raiseVisible(label);
    } else {
        raiseVisible(frame);
        raiseVisible(label);
        if (pin)
            pin->raise();
        if (icon)
            icon->raise();
    }
}

void TMyTileMapForm::HubImgMouseMove(QWidget *control, QPoint global)
{
    if (!control || control->parentWidget() != this || !qobject_cast<QLabel *>(control))
        return;
    // Only pins and icons carry a Tag; any other label reads 0 and matches no station.
    const int number = control->property("Tag").toInt();
    EquipObjectPtr st;
    for (const EquipObjectPtr &s : stations())
        if (s->Number == number) {
            st = s;
            break;
        }
    const bool names = settings().MainWin.StationLabelVisible != 0;
    bool ends = false;
    if (st && (st->MapMarkers[kPin].data() == control || st->MapMarkers[kIcon].data() == control)) {
        // With names hidden, another station's temporary label is hidden before this one's
        // appears.
        if (!names && m_hovered != 0 && m_hovered != st->Number)
            endHover();
        // Hovering the same station again changes nothing and shows no tooltip.
        if (m_hovered == st->Number) {
            ends = true;
        } else {
            QWidget *pin = marker(*st, kPin);
            showSelectionAround(pin, st->Number);
            QWidget *label = marker(*st, kLabel);
            // With names hidden, the label and frame are shown temporarily above the pin rather
            // than below it.
            if (!names && label && label->isHidden() && pin) {
                m_hovered = st->Number;
                if (QWidget *frame = marker(*st, kFrame)) {
                    // Moved to sit directly above the pin.
                    frame->move(frame->x(), pin->y() - frame->height());
                    frame->show();
                }
                label->move(label->x(), pin->y() - label->height() - 1);
                label->show();
            }
            bringStationToFront(*st, false);
        }
    }
    if (ends)
        return;
    // m_lastHint keeps the tooltip from being shown again on every move over the same control.
    if (host.activeHint && host.activeHint() && control != m_lastHint) {
        m_lastHint = control;
        if (!control->toolTip().isEmpty())
            QToolTip::showText(global, control->toolTip(), control);
    }
}

void TMyTileMapForm::preparePopup()
{
    for (const EquipObjectPtr &st : stations()) {
        // Only stations the operator may access and that have a tree node get a menu entry.
        if (st->Access < 1 || !(host.hasTreeNode && host.hasTreeNode(*st)))
            continue;
        // Stations already listed are skipped; entries are added over time and never removed here.
        bool listed = false;
        for (QAction *a : MenuToCentre->actions())
            if (a != MenuMoscow && !a->isSeparator() && a->data().toInt() == st->Number)
                listed = true;
        if (listed)
            continue;
        QAction *a = MenuToCentre->addAction(st->Name);
        a->setObjectName(QStringLiteral("MenuToCentre_%1").arg(st->Number));
        a->setData(st->Number);
        const int number = st->Number;
        // The number is captured by value, so the entry centres on its station even after the loop
        // has moved on.
        connect(a, &QAction::triggered, this, [this, number] { MenuMoscowClick(number); });
    }
    const bool names = settings().MainWin.StationLabelVisible != 0;
    MenuNameShow->setChecked(names);
    MenuNameHide->setChecked(!names);
}

void TMyTileMapForm::popupAt(QPoint global)
{
    preparePopup();
    PopupMenu->popup(global);
}

void TMyTileMapForm::MenuMoscowClick(int tag)
{
    EquipObjectPtr found;
    try {
        // Tag 0 or less centres on the default place.
        if (tag <= 0) {
            m_lon = tilemap::kDefaultLon;
            m_lat = tilemap::kDefaultLat;
        } else {
            for (const EquipObjectPtr &st : stations())
                if (st->Number == tag) {
                    // A station without access or without a tree node leaves the centre unchanged,
                    // though the map is still redrawn.
                    if (st->Access > 0 && host.hasTreeNode && host.hasTreeNode(*st)) {
                        found = st;
                        m_lon = st->Longitude;
                        m_lat = st->Latitude;
                    }
                    break;
                }
        }
    } catch (...) {
        // Any exception falls back to the default centre.
        m_lon = tilemap::kDefaultLon;
        m_lat = tilemap::kDefaultLat;
    }
    m_centrePixel = LonLatToPixel(m_zoom, m_lon, m_lat);
    Relayout(true);
    if (found) {
        // The selection is placed after Relayout, once the pin has its new position.
        showSelectionAround(marker(*found, kPin), found->Number);
        bringStationToFront(*found, true);
    }
}

void TMyTileMapForm::ZoomToStations(int startZoom)
{
    try {
        const std::vector<EquipObjectPtr> all = stations();
        if (all.empty())
            return;
        std::vector<tilemap::LonLat> places;
        // Only stations with access count towards the box.
        for (const EquipObjectPtr &st : all)
            if (st->Access != 0)
                places.push_back({st->Longitude, st->Latitude});
        // Stations none of which the operator may see give no box: the view stays.
        const std::optional<tilemap::FitResult> fit =
            tilemap::fitStations(places, size(), ImageMarkerSel_Map->size(), startZoom, m_minZoom, m_maxZoom);
        if (!fit)
            return;
        // An unchanged fit skips the redraw and the zoom report.
        if (fit->zoom == m_zoom && fit->centre.lon == m_lon && fit->centre.lat == m_lat)
            return;
        m_zoom = fit->zoom;
        m_lon = fit->centre.lon;
        m_lat = fit->centre.lat;
        m_centrePixel = LonLatToPixel(m_zoom, m_lon, m_lat);
        Relayout(true);
        if (host.ShowMapZoom)
            host.ShowMapZoom(m_zoom);
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------------
// Dragging a station.

void TMyTileMapForm::markerFilter(QWidget *w, QEvent *e)
{
    auto *m = static_cast<QMouseEvent *>(e);
    // Frames are not labels, so they can never start a drag.
    const bool canDrag = qobject_cast<QLabel *>(w) != nullptr; // pin, icon or name label
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        if (m->button() == Qt::RightButton) {
            popupAt(m->globalPosition().toPoint());
        } else if (m->button() == Qt::LeftButton && canDrag && m_dragAllowed) {
            // Records the grab point inside the widget and on screen; m_dragAllowed is false while
            // the double-click lock lasts.
            m_pressPoint = m->position().toPoint();
            m_pressGlobal = m->globalPosition().toPoint();
            m_dragged = w;
            m_dragging = false;
        }
        break;
    case QEvent::MouseMove:
        // Example: 3 pixels right and 2 down sum to 5, which starts the drag.
        if ((m->buttons() & Qt::LeftButton) && m_dragged == w) {
            // The drag starts once the mouse has moved 5 pixels.
            if (!m_dragging && (m->globalPosition().toPoint() - m_pressGlobal).manhattanLength() >= 5) {
                m_dragging = true;
                w->setCursor(Qt::ClosedHandCursor);
            }
        } else if (m->buttons() == Qt::NoButton) {
            // A move with no buttons held is a hover.
            HubImgMouseMove(w, m->globalPosition().toPoint());
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m->button() == Qt::LeftButton && m_dragging && m_dragged == w) {
            m_dragging = false;
            w->setCursor(Qt::PointingHandCursor);
            // childAt returns the topmost widget at the point, so a drop onto another marker does
            // not return the canvas.
            const QPoint at = mapFromGlobal(m->globalPosition().toPoint());
            // Only a drop on the map itself moves a station; one on a marker does nothing.
            if (childAt(at) == Image)
                ImageDragDrop(w, Image->mapFrom(this, at));
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (m->button() == Qt::LeftButton)
            HubImgDblClick(w);
        break;
    default:
        break;
    }
}

void TMyTileMapForm::ImageDragDrop(QWidget *dropped, QPoint at)
{
    try {
        // Accepted only when the drag began on this same widget; the drag state is cleared either
        // way.
        const bool accepted = m_dragAllowed && m_dragged && m_dragged == dropped;
        m_dragged = nullptr;
        m_dragging = false;
        if (!accepted || !dropped || dropped->parentWidget() != this || !qobject_cast<QLabel *>(dropped))
            return;
        // The dropped widget keeps the offset at which it was grabbed.
        dropped->move(at.x() - m_pressPoint.x(), at.y() - m_pressPoint.y());
        const EquipObjectPtr st = stationOf(dropped);
        if (!st)
            return;
        QWidget *pin = marker(*st, kPin);
        QWidget *icon = marker(*st, kIcon);
        QWidget *label = marker(*st, kLabel);
        QWidget *frame = marker(*st, kFrame);
        // Without a pin or icon, the template and station pictures supply the sizes.
        const tilemap::MarkerPlace m =
            tilemap::dropMarkers(at, pin ? pin->size() : Image_MarkerTemp.size(), icon ? icon->size() : SttnImg.size(),
                                 label ? std::optional<QSize>(label->size()) : std::nullopt);
        if (pin)
            pin->move(m.pin.topLeft());
        if (icon)
            icon->move(m.icon.topLeft());
        if (label)
            label->move(m.label.topLeft());
        if (frame && label)
            frame->setGeometry(m.frame);
        hideSelection();
        if (!pin)
            return;
        // The pin's tip, its bottom centre, plus the origin gives the world pixel of the new
        // place.
        const tilemap::LonLat p = PixelToLonLat(int64_t(pin->x()) + pin->width() / 2 + m_origin.x(),
                                                int64_t(pin->y()) + pin->height() + m_origin.y(), m_zoom);
        // The default locale decides the decimal separator in the question.
        const QLocale locale;
        MsgRequest box;
        box.text = QStringLiteral("Вы хотите сохранить новые координаты станции ") + st->Name +
                   QStringLiteral("?\r\nДолгота: ") + locale.toString(p.lon, 'f', 5) + QStringLiteral("°\r\nШирота: ") +
                   locale.toString(p.lat, 'f', 5) + QStringLiteral("°");
        box.caption = msgText(MsgId::sAtten);
        box.buttons = MB_YESNO;
        box.icon = MsgIcon::Question;
        box.topMost = true;
        // Yes asks the host to send the place; No puts the markers back where they were.
        if (MessageBoxSeam::show(box) == IDYES) {
            // The model takes the place once the server keeps it; a request that cannot go puts the
            // marker back, so the map never shows a place the server was not asked to keep.
            if (!(host.putCoord && host.putCoord(st->Number, p.lon, p.lat)))
                PlaceStationMarker(st.get());
        } else {
            // The stored coordinates are unchanged, so this moves the markers back and saves the
            // same place again.
            PlaceStationMarker(st.get());
        }
    } catch (...) {
    }
}

void TMyTileMapForm::HubImgDblClick(QWidget *control)
{
    EquipObjectPtr st;
    // Pins, icons and labels all open the station, but only a station that has a tree node.
    for (const EquipObjectPtr &s : stations())
        if ((s->MapMarkers[kPin].data() == control || s->MapMarkers[kIcon].data() == control ||
             s->MapMarkers[kLabel].data() == control) &&
            host.hasTreeNode && host.hasTreeNode(*s)) {
            st = s;
            break;
        }
    if (!st)
        return;
    // Without access the operator gets a warning naming the user and the station, and nothing
    // opens.
    if (st->Access == 0) {
        MsgRequest box;
        box.text = msgText(MsgId::sUsers) + QStringLiteral("'") + (host.userName ? host.userName() : QString()) +
                   QStringLiteral("'") + msgText(MsgId::sPrmDenied2) + st->Name;
        box.caption = msgText(MsgId::sAtten);
        box.icon = MsgIcon::Warning;
        box.topMost = true;
        MessageBoxSeam::show(box);
        return;
    }
    // A double-click follows a press that set m_dragged, so dragging is locked until the timer's
    // fifth tick.
    if (m_dragged) {
        m_dragAllowed = false;
        TimerDragDropTag = 0;
        TimerDragDrop->start();
        m_dragged = nullptr;
        m_dragging = false;
    }
    if (host.openStation)
        host.openStation(*st);
}

void TMyTileMapForm::TimerDragDropTimer()
{
    // After five ticks the timer stops and dragging is allowed again.
    ++TimerDragDropTag;
    if (TimerDragDropTag >= 5) {
        TimerDragDrop->stop();
        TimerDragDropTag = 0;
        m_dragAllowed = true;
        m_dragged = nullptr;
        m_dragging = false;
    }
}

} // namespace duve
