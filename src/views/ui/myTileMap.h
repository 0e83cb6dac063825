#pragma once
// The network map: cached tiles drawn into a back buffer (Image) with the stations' marker controls
// as child widgets on top, zoom buttons, panning, the station pop-up menu, hover hints and the drag
// of a station to a new place that the server is asked to keep.

#include "main/settings.h"
#include "model/objtypes.h"
#include "views/tilemap.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QMenu;
class QAction;

namespace duve {

class SeamTimer;

// What the map uses of the main window. Every part may be unset (a map without a main window).
struct MapHost
{
    MainSettings *settings = nullptr; // the map values of MainWin, the names switch, the colours
    NetworkModel *model = nullptr;
    QString startDir; // the tile cache lies in its "cache" folder
    // TMainFrm::ShowMapCoords and TMainFrm::ShowMapZoom.
    std::function<void(double lon, double lat)> ShowMapCoords;
    std::function<void(int level)> ShowMapZoom;
    // flActiveHint: the stations' hints show only while it is on.
    std::function<bool()> activeHint;
    // TMainFrm::SaveStationCoord of a station with its marker.
    std::function<void(EquipObject &station)> SaveStationCoord;
    // The station's node in the network tree; opening it selects (or re-opens) and expands it.
    std::function<bool(const EquipObject &station)> hasTreeNode;
    std::function<void(EquipObject &station)> openStation;
    // PUT_COORD of a station's new place; false when nothing was sent.
    std::function<bool(int32_t station, double lon, double lat)> putCoord;
    std::function<QString()> userName;
    // A wheel turn over the map: the main window's FormMouseWheelUp (delta > 0) or Down.
    std::function<void(QPoint global, int delta)> mouseWheel;
};

// Image: the map canvas; paints the back buffer.
class MapImage : public QWidget
{
    Q_OBJECT
public:
    explicit MapImage(QWidget *parent);
    QPixmap buffer;

protected:
    void paintEvent(QPaintEvent *) override;
};

// A station's label frame: a rounded rectangle with a black pen.
class MarkerFrame : public QWidget
{
    Q_OBJECT
public:
    explicit MarkerFrame(QWidget *parent);
    void setBrush(const QColor &c);
    QColor brush() const { return m_brush; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_brush = Qt::white;
};

class TMyTileMapForm : public QWidget
{
    Q_OBJECT
public:
    TMyTileMapForm(QWidget *owner, double centerLon, double centerLat, int zoom, int mapType, MapHost host = {});
    ~TMyTileMapForm() override;

    MapHost host;

    // Components.
    MapImage *Image = nullptr;
    QLabel *Image_Zup = nullptr;
    QLabel *Image_Zdn = nullptr;
    QLabel *ImageMarkerSel_Sat = nullptr;
    QLabel *ImageMarkerSel_Map = nullptr;
    QImage Image_MarkerTemp;
    QImage SttnImg;
    QImage HubImg;
    QList<QImage> ImageList_Markers; // picture k: the pin of alarm level k, transparent colour at (0, 0)
    QMenu *PopupMenu = nullptr;
    QMenu *N1 = nullptr; // "Имена ЗССС"
    QAction *MenuNameShow = nullptr;
    QAction *MenuNameHide = nullptr;
    QMenu *MenuToCentre = nullptr; // "В центре"
    QAction *MenuMoscow = nullptr;
    QAction *MenuBorder = nullptr;
    SeamTimer *TimerDragDrop = nullptr;
    int TimerDragDropTag = 0;

    // The projection at the map's levels.
    static QPoint LonLatToPixel(int zoom, double lon, double lat) { return tilemap::LonLatToPixel(zoom, lon, lat); }
    static tilemap::LonLat PixelToLonLat(int64_t x, int64_t y, int zoom) { return tilemap::PixelToLonLat(x, y, zoom); }

    void ZoomIn();
    void ZoomOut();
    void SetZoom(int level);
    bool SetMapType(int type);
    int GetMapType() const { return m_mapType; }
    void DrawTiles(const QRect &rect);
    // keep: the back buffer keeps what the old and the new view share (a resize); only the rest
    // is drawn from the tiles.
    void Relayout(bool redraw, bool keep = false);
    void PlaceZoomButtons();
    void Pan(int dx, int dy);
    void ImageDblClick(QPoint at);

    // The station markers.
    void PlaceStationMarkers();
    void PlaceStationMarker(EquipObject *station);
    void RecolorMarkers();
    void ShowStationNames();
    void ZoomToStations(int startZoom);
    void MenuNameShowClick();
    void MenuNameHideClick();
    void MenuMoscowClick(int tag);
    // The pop-up menu filled as a right press fills it; shown at a screen point unless told not to.
    void preparePopup();
    void popupAt(QPoint global);
    void HubImgMouseMove(QWidget *control, QPoint global);
    void HubImgDblClick(QWidget *control);
    // The drop of a dragged marker control at a point of Image.
    void ImageDragDrop(QWidget *dropped, QPoint at);
    void TimerDragDropTimer();

    // Marker controls of a new station, in the order the station list makes them: pin, frame and
    // icon before its saved place is read, the name label after.
    void createStationMarks(EquipObject &station);
    void createStationLabel(EquipObject &station);
    // The saved place read at start: pin and icon placed, nothing saved.
    void placeLoaded(EquipObject &station);
    // A station listed again: its hidden icon and label are shown.
    void refreshStation(EquipObject &station);
    void removeStationMarks(EquipObject &station);
    // The pin takes picture `picture`, the frame status colour frameColour, the label's text status
    // text colour labelColour.
    void colourStation(EquipObject &station, int picture, int frameColour, int labelColour);
    void hideStation(EquipObject &station);
    // A renamed station: label text, icon hint and places.
    void renameStation(EquipObject &station, const QString &hint);

    // The form's state.
    double centerLon() const { return m_lon; }
    double centerLat() const { return m_lat; }
    int zoom() const { return m_zoom; }
    int minZoom() const { return m_minZoom; }
    int maxZoom() const { return m_maxZoom; }
    QPoint viewOrigin() const { return m_origin; }
    QPoint centrePixel() const { return m_centrePixel; }
    bool idle() const { return m_idle; }
    bool dragAllowed() const { return m_dragAllowed; }
    QWidget *draggedControl() const { return m_dragged.data(); }
    int hoveredStation() const { return m_hovered; }
    QPoint wheelPoint;
    QColor formColour() const { return m_colour; }
    void setFormColour(const QColor &c);

    // The station owning a marker control, or null.
    EquipObjectPtr stationOf(const QWidget *control) const;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void WmMapZoom(bool in);
    void ImageMouseMove(QMouseEvent *e);
    void zoomButtonPictures(int plus, int minus);
    void zoomChanged(bool report);
    void hideSelection();
    void endHover();
    void showSelectionAround(QWidget *pin, int station);
    QLabel *selectionPin() const;
    void bringStationToFront(EquipObject &station, bool pinFirst);
    void placeOne(EquipObject &station);
    void markerFilter(QWidget *w, QEvent *e);
    void setCentre(double lon, double lat, bool store);
    std::vector<EquipObjectPtr> stations() const;
    MainSettings &settings();
    QPixmap markerPixmap(int level) const;
    QPixmap stationPixmap(bool hub) const;

    // A picture's pixmap made once and shared by every marker showing it, remade when the
    // picture changes (its cache key then changes too).
    struct SharedPixmap
    {
        qint64 key = 0;
        QPixmap pixmap;
    };
    mutable QList<SharedPixmap> m_markerPixmaps; // one per entry of ImageList_Markers
    mutable SharedPixmap m_stationPixmaps[2];    // station, hub

    double m_lon = tilemap::kDefaultLon;
    double m_lat = tilemap::kDefaultLat;
    int m_zoom = 4;
    int m_minZoom = 3;
    int m_maxZoom = 5;
    int m_mapType = tilemap::kMapTerrain;
    QPoint m_centrePixel;
    QPoint m_origin;
    // The view origin the back buffer was last drawn or scrolled for; none before the first draw.
    std::optional<QPoint> m_bufferOrigin;
    QPoint m_dragPoint;
    bool m_idle = true;
    QColor m_colour;
    int m_hovered = 0;
    QPointer<QWidget> m_lastHint;
    bool m_dragAllowed = true;
    QPointer<QWidget> m_dragged;
    QPoint m_pressPoint;
    QPoint m_pressGlobal;
    bool m_dragging = false;
    int m_zupTag = 3;
    int m_zdnTag = 0;
    MainSettings m_ownSettings;
};

} // namespace duve
