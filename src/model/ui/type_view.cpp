/*
 * Turns an equipment type into rows of column texts and shows them in the form's report lists. The
 * helper functions build one row each for a parameter, an event or a telemetry frame item.
 * listView builds each read-only list and fill replaces all its rows at once. listType sets the
 * caption and refills the parameter, event and TMI lists from paramRows, alarmRows and tmiRows;
 * the channel command list is only built and cleared. When owner drawing is on, TypeRowDelegate
 * paints the rows of three lists itself, reading the form's color fields at every paint.
 */
#include "model/ui/type_view.h"

#include "model/treeselect.h"
#include "model/ui/treedraw.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace duve {

namespace {

// Gives the parameter list's type text for a value-type letter, with the decimals or string length
// appended where the type has them, e.g. 'D' with 2 decimals gives "DOUBLE.2". An unknown letter
// shows its character code.
QString letterType(char letter, const TParameter &p)
{
    switch (letter) {
    case 'C':
        return QStringLiteral("CHAR");
    case 'D':
        return QStringLiteral("DOUBLE.%1").arg(p.decimals);
    case 'F':
        return QStringLiteral("FLOAT.%1").arg(p.decimals);
    case 'I':
        return QStringLiteral("INT.%1").arg(p.decimals);
    case 'J':
        return QStringLiteral("SHORT.%1").arg(p.decimals);
    case 'K':
        return QStringLiteral("LONG");
    case 'S':
        return QStringLiteral("STRING.%1").arg(p.strLength);
    default:
        return QStringLiteral("UNKNOWN[%1]").arg(int(letter));
    }
}

// Bare type names for the TMI list, with no decimals or length; 'I' reads "INTEGER" here but "INT"
// in letterType.
QString frameType(char letter)
{
    switch (letter) {
    case 'C':
        return QStringLiteral("CHAR");
    case 'D':
        return QStringLiteral("DOUBLE");
    case 'F':
        return QStringLiteral("FLOAT");
    case 'I':
        return QStringLiteral("INTEGER");
    case 'J':
        return QStringLiteral("SHORT");
    case 'K':
        return QStringLiteral("LONG");
    case 'S':
        return QStringLiteral("STRING");
    default:
        return QStringLiteral("UNKNOWN [%1]").arg(int(letter));
    }
}

// Floating types print with %g, so 0.5 stays "0.5"; every other letter is truncated to an integer,
// so 3.7 gives "3".
QString limitText(char letter, double v)
{
    if (letter == 'D' || letter == 'F')
        return QString::asprintf("%g", v);
    return QString::number(qint64(v));
}

// The column order must match PrmListView's headers: name, mask, field key, index, type, command,
// editability, values.
QStringList paramRow(const TParameter &p)
{
    QStringList r;
    r << p.displayName;
    // A zero mask leaves the cell empty; otherwise it shows as 8-digit hex and decimal, e.g. 16
    // gives "x00000010 / 16".
    r << (p.bitMask != 0
              ? QString::asprintf("x%08llx / %llu", (unsigned long long)p.bitMask, (unsigned long long)p.bitMask)
              : QString());
    r << p.key << QString::number(p.displayOrder) << letterType(p.valueType, p) << QString::number(p.controlId);
    QString edit;
    // Each flag after the first adds a leading space, so with only TYPE_LNEDIT set the text starts
    // with a space.
    if (p.editFlags & TYPE_NOEDIT)
        edit = QStringLiteral("TYPE_NOEDIT");
    if (p.editFlags & TYPE_LNEDIT)
        edit += QStringLiteral(" TYPE_LNEDIT");
    if (p.editFlags & TYPE_CBEDIT)
        edit += QStringLiteral(" TYPE_CBEDIT");
    r << edit;
    QString values;
    if (p.namedValues && !p.namedValues->isEmpty()) {
        for (const TParameterValue &v : *p.namedValues)
            values += QStringLiteral("%1 [%2]; ").arg(v.name).arg(v.value);
    } else if (QByteArrayLiteral("CDFIJ").contains(p.valueType) && p.valueType != 0 && p.minimum != p.maximum) {
        values = QStringLiteral("min=") + limitText(p.valueType, p.minimum) + QStringLiteral(" max=") +
                 limitText(p.valueType, p.maximum);
    }
    r << values;
    return r;
}

// Drops every leading '-' and '+', e.g. "+-Temp" gives "Temp"; a name made only of signs gives an
// empty string.
QString withoutLeadingSigns(QString name)
{
    int k = 0;
    while (k < name.size() && (name[k] == QLatin1Char('-') || name[k] == QLatin1Char('+')))
        ++k;
    return name.mid(k);
}

// Severities 1 to 4 have names; any other value shows its number.
QString severityText(int32_t v)
{
    switch (v) {
    case 1:
        return QStringLiteral("WARNING");
    case 2:
        return QStringLiteral("MINOR");
    case 3:
        return QStringLiteral("MAJOR");
    case 4:
        return QStringLiteral("CRITICAL");
    default:
        return QStringLiteral("Unknown[%1]").arg(v);
    }
}

// Puts a flat, read-only, whole-row-selecting list on the page with zero margins; each pair gives
// a column caption and its width in pixels, in order.
QTreeWidget *listView(QWidget *page, const char *name, const QList<QPair<QString, int>> &columns)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *v = new QTreeWidget(page);
    v->setObjectName(QLatin1String(name));
    v->setRootIsDecorated(false);
    v->setUniformRowHeights(true);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList captions;
    for (const auto &c : columns)
        captions << c.first;
    v->setHeaderLabels(captions);
    for (int i = 0; i < columns.size(); ++i)
        v->header()->resizeSection(i, columns[i].second);
    layout->addWidget(v);
    return v;
}

// Replaces every row in one add call. Each string list fills one item's columns from the left, so
// a shorter row leaves its trailing columns empty.
void fill(QTreeWidget *v, const QList<QStringList> &rows)
{
    v->clear();
    QList<QTreeWidgetItem *> items;
    for (const QStringList &r : rows)
        items << new QTreeWidgetItem(r);
    v->addTopLevelItems(items);
}

// Rows striped from the first, cells separated by lines; texts cut with "..." to their cells.
class TypeRowDelegate : public QStyledItemDelegate
{
public:
    // The form is not owned; the delegate is parented to its list view, so the form must outlive
    // the views.
    TypeRowDelegate(TTypeViewFrm *frm, QObject *parent) : QStyledItemDelegate(parent), m_frm(frm) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // With owner drawing off, the style paints the cell and none of the striping or lines
        // below apply.
        if (!m_frm->ownerDraw()) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &pal = option.palette;
        // Even rows (0, 2, …) take the shade color and odd rows the plain row color; a selected
        // row uses the palette highlight instead.
        const QColor back = selected ? pal.color(QPalette::Highlight)
                                     : qcolor(index.row() % 2 == 0 ? m_frm->RowShadeColor : m_frm->RowColor);
        const QColor text = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
        const QRect r = option.rect;
        p->save();
        p->fillRect(r, back);
        p->setPen(text);
        p->setFont(option.font);
        const QFontMetrics fm(option.font);
        // Text starts 2 px in for the first column and 6 px for the others. The width passed to
        // shortened is the cell width less 2, plus the inset for columns after the first. For
        // example, a 100 px cell in column 1 allows text narrower than 92 px.
        const int inset = index.column() == 0 ? 2 : 6;
        const QString shown =
            TTypeViewFrm::shortened(index.data().toString(), fm, r.width() - (index.column() == 0 ? 0 : inset) - 2);
        p->drawText(QRect(r.left() + inset, r.top(), r.width() - inset, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    shown);
        p->setPen(qcolor(m_frm->LineColor));
        // Each cell draws its own right edge and bottom line, which together form the grid.
        p->drawLine(r.right(), r.top(), r.right(), r.bottom() - 1);
        p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        // The dotted focus frame is drawn only around the first cell of the focused row.
        if (option.state & QStyle::State_HasFocus && index.column() == 0) {
            p->setPen(QPen(text, 1, Qt::DotLine));
            p->drawRect(r.adjusted(0, 0, -1, -1));
        }
        p->restore();
    }

private:
    TTypeViewFrm *m_frm;
};

} // namespace

// Returns the text unchanged when it is strictly narrower than width. Otherwise it chops
// characters from the end until the text plus "..." is narrower. If nothing fits, the result is
// "..." alone, even when that is wider than width.
QString TTypeViewFrm::shortened(const QString &text, const QFontMetrics &fm, int width)
{
    if (fm.horizontalAdvance(text) < width)
        return text;
    QString t = text;
    while (!t.isEmpty() && fm.horizontalAdvance(t + QStringLiteral("...")) >= width)
        t.chop(1);
    return t + QStringLiteral("...");
}

TTypeViewFrm::TTypeViewFrm(const MainSettings &settings, QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("TypeViewFrm"));
    resize(783, 540);
    setWindowTitle(QStringLiteral("Тип объекта не определен"));
    // Only these two settings are kept; later changes to the settings object do not reach the
    // form.
    m_ownerDraw = settings.OwnerDraw;
    m_ownerDrColor = settings.OwnerDrColor;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setTabPosition(QTabWidget::South);
    QFont tabs(QStringLiteral("Arial"));
    tabs.setPixelSize(15);
    tabs.setBold(true);
    PageControl1->setFont(tabs);
    layout->addWidget(PageControl1);
    // Each page is created without a parent; addTab reparents it into the tab widget.
    const auto page = [this](const char *name, const QString &caption) {
        auto *w = new QWidget;
        w->setObjectName(QLatin1String(name));
        PageControl1->addTab(w, caption);
        return w;
    };
    TabSheetPrm = page("TabSheetPrm", QStringLiteral("Параметры"));
    TabSheetAlarm = page("TabSheetAlarm", QStringLiteral("События"));
    TabSheetTmi = page("TabSheetTmi", QStringLiteral("TМИ кадры"));
    TabSheet1 = page("TabSheet1", QStringLiteral("Канальная команда"));
    // Index 3 is the channel command page, which stays hidden.
    PageControl1->setTabVisible(3, false);
    PrmListView = listView(TabSheetPrm, "PrmListView",
                           {{QStringLiteral("Наименование"), 300},
                            {QStringLiteral("Маска"), 80},
                            {QStringLiteral("Поле"), 80},
                            {QStringLiteral("Индекс"), 60},
                            {QStringLiteral("Тип"), 100},
                            {QStringLiteral("Команда"), 70},
                            {QStringLiteral("Изменяемый"), 90},
                            {QStringLiteral("Значения"), 200}});
    AlarmListView = listView(TabSheetAlarm, "AlarmListView",
                             {{QStringLiteral("Номер"), 60},
                              {QStringLiteral("Наименование"), 300},
                              {QStringLiteral("Критичность"), 100},
                              {QStringLiteral("Параметр"), 200}});
    TmiListView = listView(TabSheetTmi, "TmiListView",
                           {{QStringLiteral("Номер"), 80},
                            {QStringLiteral("Параметр"), 200},
                            {QStringLiteral("Тип"), 80},
                            {QStringLiteral("Позиция"), 70},
                            {QStringLiteral("Ось"), 200}});
    ChannlCmdListView = listView(TabSheet1, "ChannlCmdListView",
                                 {{QStringLiteral("Команда"), 80},
                                  {QStringLiteral("Номер"), 60},
                                  {QStringLiteral("Параметр"), 250},
                                  {QStringLiteral("Тип"), 100},
                                  {QStringLiteral("Позиция"), 70}});
    // The TMI page is the one shown first.
    PageControl1->setCurrentWidget(TabSheetTmi);
    // The channel command list keeps the default painting; each delegate is parented to its view
    // and is deleted with it.
    for (QTreeWidget *v : {PrmListView, AlarmListView, TmiListView})
        v->setItemDelegate(new TypeRowDelegate(this, v));

    // The row colors are derived from the default palette's base color at construction. The shade
    // comes from the row color, and the line color is a shade of that shade. The delegate reads
    // these fields at every paint, so changing them takes effect on the next repaint.
    const QColor base = QPalette().color(QPalette::Base);
    RowColor = colorRef(base.red(), base.green(), base.blue());
    RowShadeColor = ShadeColor(RowColor);
    LineColor = ShadeColor(RowShadeColor);
}

void TTypeViewFrm::FormCreate()
{
    // Must run after the constructor, since it recolors the lists the constructor made; without
    // owner drawing it uses the palette's button color.
    const QColor c = m_ownerDraw ? qcolor(m_ownerDrColor) : QPalette().color(QPalette::Button);
    for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(PrmListView),
                       static_cast<QWidget *>(AlarmListView), static_cast<QWidget *>(TmiListView)}) {
        // Both the Window and Base roles are set, so the form background and the empty area of
        // each list match.
        QPalette p = w->palette();
        p.setColor(QPalette::Window, c);
        p.setColor(QPalette::Base, c);
        w->setPalette(p);
    }
}

// Plain parameters come first, then each table: a one-cell row "*** Table: name" followed by one
// row per column parameter. A null Params or PrmTables is skipped.
QList<QStringList> TTypeViewFrm::paramRows(const ObjectType &t)
{
    QList<QStringList> rows;
    if (t.Params)
        for (const ParameterPtr &p : *t.Params)
            rows << paramRow(*p);
    if (t.PrmTables)
        for (const ParamTablePtr &table : *t.PrmTables) {
            rows << QStringList{QStringLiteral("*** Table: ") + table->name};
            for (const ParameterPtr &p : table->columns)
                rows << paramRow(*p);
        }
    return rows;
}

QList<QStringList> TTypeViewFrm::alarmRows(const ObjectType &t)
{
    QList<QStringList> rows;
    if (!t.Alarms)
        return rows;
    for (const TypeAlarm &a : *t.Alarms) {
        QStringList r{QString::number(a.event), a.name, severityText(a.severity)};
        // The event's parameter is held weakly; if it is gone the row has only three cells and the
        // parameter column stays empty.
        if (const ParameterPtr p = a.param.lock())
            r << withoutLeadingSigns(p->displayName);
        rows << r;
    }
    return rows;
}

QList<QStringList> TTypeViewFrm::tmiRows(const ObjectType &t)
{
    QList<QStringList> rows;
    if (t.Params) {
        int counter = 0;
        // Only parameters with a frame offset of 0 or more are listed. The counter counts only
        // those, so offsets -1, 4 and 8 give "TMI / 1" and "TMI / 2".
        for (const ParameterPtr &p : *t.Params) {
            if (p->frameOffset < 0)
                continue;
            QStringList r{QStringLiteral("TMI / %1").arg(++counter), p->displayName, frameType(p->valueType),
                          QString::number(p->frameOffset)};
            // The axis cell appears only when the parameter has a title: axis 1 is "LFT" and any
            // other value is "RGT", with " [DB]" appended when the archive flag is set.
            if (!p->title.isEmpty())
                r << (p->axis == 1 ? QStringLiteral("LFT") : QStringLiteral("RGT")) + QStringLiteral(" ") + p->title +
                         (p->archiveFlag ? QStringLiteral(" [DB]") : QString());
            rows << r;
        }
    }
    if (t.Kadrs)
        for (const KadrTMI &k : *t.Kadrs) {
            // Frames with no items get neither a header row nor item rows.
            if (k.items.empty())
                continue;
            rows << QStringList{QString(), QStringLiteral("*** TMI Kadr #%1 ***").arg(k.number)};
            int pos = 0;
            for (const KadrItem &item : k.items) {
                // Items are numbered from 1 within their frame, e.g. frame 5's second item is "5 /
                // 2".
                QStringList r{QStringLiteral("%1 / %2").arg(k.number).arg(++pos)};
                if (const ParameterPtr p = item.param.lock())
                    r << p->key + QStringLiteral(" :: ") + p->displayName << frameType(p->valueType);
                else
                    r << QStringLiteral("NOT found") << QStringLiteral("Unknown");
                r << QString::number(item.offset);
                rows << r;
            }
        }
    return rows;
}

void TTypeViewFrm::clearLists()
{
    // Also clears the channel command list, which listType never fills.
    for (QTreeWidget *v : {PrmListView, AlarmListView, TmiListView, ChannlCmdListView})
        v->clear();
}

void TTypeViewFrm::listType(const ObjectType &t)
{
    // For example, type "Pump" with number 7 gets the caption "Объект Pump [7]".
    setWindowTitle(QStringLiteral("Объект ") + t.Name + QStringLiteral(" [") + QString::number(t.TypeNum) +
                   QStringLiteral("]"));
    // fill clears each list first, so a second call replaces the previous type's rows rather than
    // adding to them.
    fill(PrmListView, paramRows(t));
    fill(AlarmListView, alarmRows(t));
    fill(TmiListView, tmiRows(t));
}

} // namespace duve
