#pragma once
// The tile map window inside the main window's client panel. The map issue draws the tiles; this
// holds the centre, zoom and map type it was created with.

#include <QLabel>
#include <QScrollArea>

namespace duve {

class TMyTileMapForm : public QScrollArea
{
public:
    TMyTileMapForm(QWidget *owner, double centerLon, double centerLat, int zoom, int mapType)
        : QScrollArea(owner), m_lon(centerLon), m_lat(centerLat), m_zoom(zoom), m_mapType(mapType)
    {
        setObjectName(QStringLiteral("MyTileMapForm"));
        auto *label = new QLabel(QStringLiteral("%1, %2").arg(centerLat, 0, 'f', 5).arg(centerLon, 0, 'f', 5));
        label->setAlignment(Qt::AlignCenter);
        setWidget(label);
        setWidgetResizable(true);
    }
    double centerLon() const { return m_lon; }
    double centerLat() const { return m_lat; }
    int zoom() const { return m_zoom; }
    int mapType() const { return m_mapType; }

private:
    double m_lon;
    double m_lat;
    int m_zoom;
    int m_mapType;
};

} // namespace duve
