// The chart window inside the satellite-link window: for each link a group panel (made by that
// window) with a header bar and one strip per modem, the master modem's value box on the left of
// the header and the slave's on the right; the groups stacked as a list or in two columns.

#include "main/links.h"
#include "main/my_data.h"
#include "main/settings.h"
#include "telemetry/ui/diag_frm.h"
#include "telemetry/ui/diag_valuelabel.h"
#include "transport/log.h"
#include "transport/messages.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>

namespace duve {

namespace {

// Null when there is no link list; otherwise whatever byId gives for the id.
CHANNEL *linkOf(ChannelList *links, int32_t id)
{
    return links ? links->byId(id) : nullptr;
}

// Null when the guarded object is gone or is not a widget.
QWidget *widgetOf(const QPointer<QObject> &o)
{
    return qobject_cast<QWidget *>(o.data());
}

// The value box is the label's parent frame: raised while its label is hot, sunken otherwise.
// Nothing happens for a null label or a parent that is not a QFrame.
void setBoxBevel(QLabel *label, bool raised)
{
    if (auto *box = label ? qobject_cast<QFrame *>(label->parentWidget()) : nullptr)
        box->setFrameShadow(raised ? QFrame::Raised : QFrame::Sunken);
}

} // namespace

// The first entry tied to a link and to this object; empty when the link window is gone or nothing
// matches. The label stays null if the value label is not a TChannelValueLabel.
ChannelChart linkChartOf(const TDiagnosticFrm &frm, const EquipObject &object)
{
    if (frm.linkWindow.isNull())
        return {};
    for (const EQ_ARHIV &e : frm.chartList) {
        if (e.linkId == 0 || e.object.lock().get() != &object)
            continue;
        ChannelChart c;
        c.chart = e.cntrl.Graphics.data();
        c.label = dynamic_cast<TChannelValueLabel *>(e.cntrl.valueLabel.data());
        return c;
    }
    return {};
}

// Colours one object's link strip for an alarm level: the chart title, the value box background
// and the label text. A level outside the default table is ignored. Without settings the default
// colours apply. Only the first matching entry is changed.
void LinkChartStatus(TDiagnosticFrm &frm, const EquipObject &object, int level, const MainSettings *settings)
{
    if (level < 0 || level >= int(kDefaultStatusColors.size()))
        return;
    for (EQ_ARHIV &e : frm.chartList) {
        if (e.linkId == 0 || e.object.lock().get() != &object)
            continue;
        const std::size_t l = std::size_t(level);
        const uint32_t back = settings ? settings->StatusColors[l] : kDefaultStatusColors[l];
        const uint32_t text = settings ? settings->StatusTextColors[l] : kDefaultStatusTextColors[l];
        if (TDiagChart *chart = e.cntrl.Graphics)
            ChartTitleStatus(*chart, level, settings);
        if (QWidget *box = e.cntrl.valueBox) {
            QPalette p = box->palette();
            p.setColor(QPalette::Window, QColor(rgbFromColorRef(back)));
            box->setPalette(p);
        }
        if (QLabel *label = e.cntrl.valueLabel) {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, QColor(rgbFromColorRef(text)));
            label->setPalette(p);
        }
        return;
    }
}

QString TDiagnosticFrm::linkTimeCaption(const ChartZone &zone)
{
    return msgText(MsgId::sDiagTime) + QStringLiteral(": ") + zoneText(zone);
}

bool TDiagnosticFrm::CreateChannelGraphics()
{
    // True once this call builds any strip; entries that already have a panel do not count.
    bool made = false;
    try {
        const MainSettings *s = host->settings;
        // When the window's own object has expired, it takes the first entry whose object is still
        // alive.
        if (object.expired())
            for (const EQ_ARHIV &e : chartList)
                if (!e.object.expired()) {
                    object = e.object;
                    break;
                }
        // Computed once and put on the x axis of every strip built below.
        const QString caption = linkTimeCaption(zone());
        for (EQ_ARHIV &e : chartList) {
            const EquipObjectPtr o = e.object.lock();
            CHANNEL *link = linkOf(links, e.linkId);
            QWidget *group = link ? widgetOf(link->GroupPnl) : nullptr;
            const ObjectTypePtr type = o ? o->myType.lock() : nullptr;
            // Entries whose object, link group or type is gone are skipped. They get no strip.
            if (!o || !group || !type)
                continue;
            // A built strip keeps its panel, so calling again builds only the strips still
            // missing.
            if (e.cntrl.panel)
                continue;
            TDiagChart *chart = buildStrip(e, *o, *type);
            made = true;
            link->ChartsMade = 1;
            QWidget *panel = e.cntrl.panel;
            panel->setParent(group);
            if (auto *gl = qobject_cast<QBoxLayout *>(group->layout()))
                gl->addWidget(panel);
            // Each strip panel is config.Height tall; fitLinkGroups adds that much per visible
            // panel to its group.
            panel->setFixedHeight(config.Height);
            panel->show();

            chart->xAxis->setLabel(caption);
            // Without automatic vertical scaling, the right axis is fixed at 0 to 100.
            if (!config.AutoVert)
                chart->yAxis2->setRange(0, 100);
            // The level's text colour goes with its band: white text alone would vanish on white.
            ChartTitleStatus(*chart, o->AlarmLevel, s);
            // The link charts take live points from the start.
            chart->legendText = [this](TDiagChart &c) { ChartGetLegendText(c); };

            // The modem's value box in the header bar: master on the left, slave on the right.
            QWidget *header = widgetOf(link->HeaderPnl);
            // The modem is the master only when its station, type and number all match the link's
            // master; any other modem is treated as the slave.
            const bool master =
                o->Station == link->MasterSttn && o->TypeEQ == link->MasterTypeEQ && o->Number == link->MasterNumEQ;
            // The box is made only once per entry. Later calls reuse it.
            if (header && !e.cntrl.valueBox) {
                auto *box = new QFrame(header);
                box->setObjectName(master ? QStringLiteral("MasterBox") : QStringLiteral("SlaveBox"));
                box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                box->setCursor(Qt::PointingHandCursor);
                box->setAutoFillBackground(true);
                QPalette bp = box->palette();
                // New boxes start in the level 0 colours; LinkChartStatus recolours them for other
                // levels.
                const uint32_t back = s ? s->StatusColors[0] : kDefaultStatusColors[0];
                const uint32_t text = s ? s->StatusTextColors[0] : kDefaultStatusTextColors[0];
                bp.setColor(QPalette::Window, QColor(rgbFromColorRef(back)));
                box->setPalette(bp);
                box->setFixedWidth(100);
                box->setMouseTracking(true);
                // The window filters the box's mouse events, and the label's below, for hover,
                // press and click.
                box->installEventFilter(this);
                auto *bl = new QHBoxLayout(box);
                bl->setContentsMargins(1, 1, 1, 1);
                auto *label = new TChannelValueLabel(QStringLiteral(" "), box);
                label->setObjectName(QStringLiteral("ValueLbl"));
                QFont f = header->font();
                f.setBold(true);
                label->setFont(f);
                label->setTextFormat(Qt::PlainText);
                label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                QPalette lp = label->palette();
                lp.setColor(QPalette::WindowText, QColor(rgbFromColorRef(text)));
                label->setPalette(lp);
                label->setCursor(Qt::PointingHandCursor);
                label->setMouseTracking(true);
                label->installEventFilter(this);
                bl->addWidget(label);
                if (auto *hl = qobject_cast<QBoxLayout *>(header->layout())) {
                    // The master's box goes first in the header bar and the slave's is appended,
                    // as described in the file's opening comment.
                    if (master)
                        hl->insertWidget(0, box);
                    else
                        hl->addWidget(box);
                }
                e.cntrl.valueBox = box;
                e.cntrl.valueLabel = label;
            }
            // The first left-axis parameter's value shows in the box.
            if (QLabel *label = e.cntrl.valueLabel) {
                // Only the first series on the left axis is shown; a chart with none leaves the
                // label text as it was.
                for (int i = 0; i < chart->seriesCount(); ++i) {
                    if (chart->graph(i)->valueAxis() != chart->yAxis)
                        continue;
                    const QString title = chart->seriesTitle(i);
                    const QFontMetrics fm(font());
                    // The box is sized for the title followed by a sample value, e.g. 10 plus the
                    // advance of "Temp: 55.5  ".
                    e.cntrl.valueBox->setFixedWidth(10 + fm.horizontalAdvance(title + QStringLiteral(": 55.5  ")));
                    // Records which series the label shows.
                    label->setProperty("series", i);
                    label->setText(QStringLiteral("  ") + title + QStringLiteral(": "));
                    break;
                }
            }
            // Bottom margin: room for two-line time labels unless one UTC day is shown.
            const bool oneUtcDay = dayCount == 1 && zone().gmt;
            const QFontMetrics cf(chart->font());
            // With one UTC day the margin is 1. Otherwise it is relative to the strip height: font
            // height 14 and Height 200 give 100*14/200+1 = 8.
            chart->setProperty("marginBottom", oneUtcDay ? 1 : 100 * cf.height() / std::max(1, config.Height) + 1);
        }
    } catch (const std::exception &ex) {
        // The strips made so far stay.
        trace(QStringLiteral("TDiagnosticFrm::CreateChannelGraphics Error: ") + QString::fromUtf8(ex.what()));
    }
    return made;
}

void TDiagnosticFrm::UpdateChannelsPosition()
{
    try {
        if (!links || links->empty())
            return;
        // Only the table and list layouts are handled. For any other mode the groups are left
        // where they are.
        const bool table = channelsMode == QLatin1String("ChTableMenu");
        if (!table && channelsMode != QLatin1String("ChListMenu"))
            return;
        // Hidden groups take no place in the layout.
        std::vector<QWidget *> groups;
        for (CHANNEL &c : links->items)
            if (QWidget *g = widgetOf(c.GroupPnl); g && !g->isHidden())
                groups.push_back(g);
        // The chart of the group's master modem: the first entry whose object matches the link's
        // master station, type and number. Null if there is none.
        const auto masterChart = [this](QWidget *group) -> EQ_ARHIV * {
            for (CHANNEL &c : links->items)
                if (widgetOf(c.GroupPnl) == group)
                    for (EQ_ARHIV &e : chartList)
                        if (const EquipObjectPtr o = e.object.lock(); o && o->Station == c.MasterSttn &&
                                                                      o->TypeEQ == c.MasterTypeEQ &&
                                                                      o->Number == c.MasterNumEQ)
                            return &e;
            return nullptr;
        };
        // Two charts per row: the master modem's chart takes half the width.
        const auto narrow = [&](QWidget *group, int width) {
            // Skips the search when there are no charts.
            EQ_ARHIV *e = chartList.empty() ? nullptr : masterChart(group);
            TDiagChart *c = e ? e->cntrl.Graphics.data() : nullptr;
            if (!c)
                return;
            // With config.Single the chart's maximum width is lifted; otherwise it is fixed to the
            // given width.
            if (config.Single)
                c->setMaximumWidth(QWIDGETSIZE_MAX);
            else
                c->setFixedWidth(width);
            // Keeps the mark button at the chart's right edge after the width change.
            if (QToolButton *b = e->cntrl.markBtn)
                b->move(c->width() - 1 - b->width(), b->y());
        };
        int W = scroll->width();
        const int G = 5;
        // The scrollbar width is taken off W when the content is taller than the scroll area.
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        if (table) {
            // Groups are dealt alternately to two columns by index; each column's height sums its
            // groups plus a gap G after each.
            int heights[2] = {0, 0};
            for (std::size_t i = 0; i < groups.size(); ++i)
                heights[i % 2] += groups[i]->height() + G;
            // The taller column decides both the scrollbar and the strips' minimum height.
            const int H = std::max(heights[0], heights[1]);
            if (scroll->height() < H)
                W -= scrollBar;
            // Two columns with three gaps: W=1000 gives C=(1000-15)/2=492, columns at x 5 and 502,
            // and the master chart 246 wide.
            const int C = (W - 3 * G) / 2;
            int tops[2] = {G, G};
            for (std::size_t i = 0; i < groups.size(); ++i) {
                const int col = int(i % 2);
                groups[i]->setGeometry(col == 0 ? G : 2 * G + C, tops[col], C, groups[i]->height());
                tops[col] += groups[i]->height() + G;
                narrow(groups[i], C / 2);
            }
            // Lets the scroll area scroll over the taller column.
            strips->setMinimumHeight(H);
        } else {
            // In list mode, groups stack without gaps at full width; T is their total height.
            int T = 0;
            for (QWidget *g : groups)
                T += g->height();
            if (scroll->height() < T)
                W -= scrollBar;
            int y = 0;
            for (QWidget *g : groups) {
                g->setGeometry(0, y, W, g->height());
                y += g->height();
                // The master chart takes half the full width.
                narrow(g, W / 2);
            }
            strips->setMinimumHeight(T);
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("TDiagnosticFrm::UpdateChannelsPosition Error...") + QString::fromUtf8(e.what()));
    }
}

// Sizes each link group to its header and frame plus config.Height for each visible strip panel,
// then lays the groups out again.
void TDiagnosticFrm::fitLinkGroups()
{
    if (!links || linkWindow.isNull())
        return;
    try {
        for (CHANNEL &c : links->items) {
            auto *group = qobject_cast<QFrame *>(widgetOf(c.GroupPnl));
            QWidget *header = widgetOf(c.HeaderPnl);
            if (!group || !header)
                continue;
            const int closed = header->height() + 2 * group->frameWidth();
            // A group standing at exactly its closed height stays closed.
            if (group->height() == closed)
                continue;
            int height = closed;
            for (const EQ_ARHIV &e : chartList)
                if (e.linkId == c.Id && e.cntrl.panel && !e.cntrl.panel->isHidden())
                    height += config.Height;
            group->setFixedHeight(height);
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("TDiagnosticFrm::fitLinkGroups Error: ") + QString::fromUtf8(e.what()));
    }
    // Runs even after an exception, so the layout follows whatever heights were set.
    UpdateChannelsPosition();
}

// Finds the entry whose value label was clicked and passes its object to the host's parameter
// callback. Nothing happens if the object has expired or there is no callback.
void TDiagnosticFrm::ChannelPrmClick(QLabel *label)
{
    try {
        for (EQ_ARHIV &e : chartList) {
            if (!label || e.cntrl.valueLabel.data() != label)
                continue;
            if (const EquipObjectPtr o = e.object.lock(); o && host->strip.equipParams)
                host->strip.equipParams(o);
            return;
        }
    } catch (...) {
        trace(QStringLiteral("TDiagnosticFrm::ChannelPrmClick Error..."));
    }
}

// Hovering the same label again does nothing. Moving to another control lowers the previous
// label's box; a newly hovered label has its box raised.
void TDiagnosticFrm::ChannelMouseMove(QWidget *control, QPoint globalPos)
{
    if (!control || control == hotLabel.data())
        return;
    // QLabel derives from QFrame, so this shows tooltips for value boxes only, never for labels.
    if (qobject_cast<QFrame *>(control) && !qobject_cast<QLabel *>(control) && !control->toolTip().isEmpty())
        QToolTip::showText(globalPos, control->toolTip(), control);
    if (hotLabel) {
        setBoxBevel(hotLabel, false);
        hotLabel = nullptr;
    }
    if (auto *label = qobject_cast<QLabel *>(control)) {
        hotLabel = label;
        setBoxBevel(label, true);
    }
}

void TDiagnosticFrm::ChannelMouseDown(QWidget *control, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    // A press on any control other than the hot label drops the hot label.
    if (hotLabel && hotLabel.data() != control) {
        setBoxBevel(hotLabel, false);
        hotLabel = nullptr;
    }
    if (hotLabel && qobject_cast<QLabel *>(control))
        setBoxBevel(hotLabel, false); // pressed look
}

// Releasing on the hot label raises its box again, undoing the pressed look.
void TDiagnosticFrm::ChannelMouseUp(QWidget *control, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    if (hotLabel && hotLabel.data() != control) {
        setBoxBevel(hotLabel, false);
        hotLabel = nullptr;
    }
    if (hotLabel && qobject_cast<QLabel *>(control))
        setBoxBevel(hotLabel, true);
}

// Handles only the value boxes and labels of this window's entries. It always returns false, so
// the event still reaches the control.
bool TDiagnosticFrm::channelEvent(QFrame *control, QEvent *event)
{
    bool ours = false;
    for (const EQ_ARHIV &e : chartList)
        if (control == e.cntrl.valueBox.data() || control == e.cntrl.valueLabel.data())
            ours = true;
    if (!ours)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
        ChannelMouseMove(control, static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        return false;
    case QEvent::MouseButtonPress:
        ChannelMouseDown(control, static_cast<QMouseEvent *>(event)->button());
        return false;
    case QEvent::MouseButtonRelease: {
        auto *m = static_cast<QMouseEvent *>(event);
        ChannelMouseUp(control, m->button());
        // A click counts only if the left button is released inside the control, and only on a
        // label.
        if (m->button() == Qt::LeftButton && control->rect().contains(m->position().toPoint()))
            if (auto *label = qobject_cast<QLabel *>(control))
                ChannelPrmClick(label);
        return false;
    }
    default:
        return false;
    }
}

} // namespace duve
