#include "alarms/ui/alarmmodel.h"

#include "alarms/alarmview.h"
#include "alarms/commandlist.h"
#include "alarms/pastlists.h"
#include "main/my_data.h"
#include "main/settings.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QTimeZone>
#include <QTreeView>
#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace duve {

namespace {

const QStringList kCurrentHeaders = {QStringLiteral("Начало(по убыванию)"), QStringLiteral("ЗС"),
                                     QStringLiteral("Оборудование"),        QStringLiteral("Сообщение"),
                                     QStringLiteral("Номер аларма"),        QStringLiteral("Описание")};

QString columnText(const AlarmRow &row, int column)
{
    switch (column) {
    case 0:
        return row.caption;
    case 1:
        return row.station;
    case 2:
        return row.equipment;
    case 3:
        return row.message;
    case 4:
        return row.number;
    case 5:
        return row.description;
    default:
        return QString();
    }
}

QString pastColumnText(const AlarmRow &row, int column)
{
    switch (column) {
    case 0:
        return row.caption;
    case 1:
        return row.end;
    default:
        return columnText(row, column - 1);
    }
}

} // namespace

// ---- current list ----

CurrentAlarmModel::CurrentAlarmModel(AlarmDataList &records, QObject *parent)
    : QAbstractTableModel(parent), m_records(records), m_headers(kCurrentHeaders)
{}

std::vector<AlarmKey> CurrentAlarmModel::ordered() const
{
    struct Entry
    {
        int32_t time;
        AlarmKey key;
    };
    std::vector<Entry> entries;
    entries.reserve(m_records.size());
    for (const ALARM_DATA &alarm : m_records)
        if (alarm.Row)
            entries.push_back({alarm.Alarm.b_utime, alarm.key()});
    const bool newestFirst = !sortMode || *sortMode == 0;
    // Equal times keep the list's order (newest added first).
    if (newestFirst)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry &a, const Entry &b) { return a.time > b.time; });
    else
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry &a, const Entry &b) { return a.time < b.time; });
    std::vector<AlarmKey> keys;
    keys.reserve(entries.size());
    for (const Entry &e : entries)
        keys.push_back(e.key);
    return keys;
}

void CurrentAlarmModel::refresh()
{
    std::vector<AlarmKey> keys = ordered();
    const std::size_t oldSize = m_keys.size();
    const std::size_t newSize = keys.size();
    std::size_t prefix = 0;
    while (prefix < oldSize && prefix < newSize && m_keys[prefix] == keys[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < oldSize - prefix && suffix < newSize - prefix &&
           m_keys[oldSize - 1 - suffix] == keys[newSize - 1 - suffix])
        ++suffix;

    if (prefix == oldSize && prefix == newSize) {
        if (newSize > 0)
            emit dataChanged(index(0, 0), index(int(newSize) - 1, columnCount() - 1));
        return;
    }
    m_rowsValid = false;
    if (prefix + suffix == oldSize) {
        // Rows added in one place.
        beginInsertRows({}, int(prefix), int(newSize - suffix) - 1);
        m_keys = std::move(keys);
        endInsertRows();
    } else if (prefix + suffix == newSize) {
        beginRemoveRows({}, int(prefix), int(oldSize - suffix) - 1);
        m_keys = std::move(keys);
        endRemoveRows();
    } else {
        beginResetModel();
        m_keys = std::move(keys);
        endResetModel();
        return;
    }
    if (!m_keys.empty())
        emit dataChanged(index(0, 0), index(int(m_keys.size()) - 1, columnCount() - 1));
}

int CurrentAlarmModel::rowOf(const AlarmKey &key) const
{
    if (!m_rowsValid) {
        m_rows.clear();
        m_rows.reserve(m_keys.size());
        for (std::size_t i = 0; i < m_keys.size(); ++i)
            m_rows.emplace(m_keys[i], int(i));
        m_rowsValid = true;
    }
    const auto it = m_rows.find(key);
    return it == m_rows.end() ? -1 : it->second;
}

ALARM_DATA *CurrentAlarmModel::record(int row) const
{
    if (row < 0 || std::size_t(row) >= m_keys.size())
        return nullptr;
    return m_records.find(m_keys[std::size_t(row)]);
}

void CurrentAlarmModel::setHeaderText(int column, const QString &text)
{
    if (column < 0 || column >= m_headers.size() || m_headers[column] == text)
        return;
    m_headers[column] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int CurrentAlarmModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_keys.size());
}

int CurrentAlarmModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(kCurrentHeaders.size());
}

QVariant CurrentAlarmModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const ALARM_DATA *alarm = record(index.row());
    if (!alarm || !alarm->Row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return columnText(*alarm->Row, index.column());
    case Qt::DecorationRole:
        if (index.column() == 0 && imageOf)
            return imageOf(alarm->Row->image);
        return {};
    case AlarmImageRole:
        return alarm->Row->image;
    case AlarmSeverityRole:
        return alarm->Alarm.seta;
    case AlarmFlagsRole:
        return alarm->Flags;
    case AlarmEndRole:
        return alarm->e_utime;
    default:
        return {};
    }
}

QVariant CurrentAlarmModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_headers.value(section);
    return {};
}

// ---- rows added to a sorted list ----

namespace {

// std::stable_sort's order. The readers' pages come in the order of their times: already in the
// list's order, or in the other one with rows of equal keys in their own order; both are put in
// order without sorting.
template <class Row, class Less> void stableOrder(std::vector<Row> &rows, Less less)
{
    if (std::is_sorted(rows.begin(), rows.end(), less))
        return;
    if (std::is_sorted(rows.rbegin(), rows.rend(), less)) {
        // Turned round, then each run of equal rows turned back into its own order.
        std::reverse(rows.begin(), rows.end());
        for (auto first = rows.begin(); first != rows.end();) {
            auto last = first + 1;
            while (last != rows.end() && !less(*first, *last) && !less(*last, *first))
                ++last;
            std::reverse(first, last);
            first = last;
        }
        return;
    }
    std::stable_sort(rows.begin(), rows.end(), less);
}

// Inserts rows into sorted ones. added is in its own final order; goesBefore(n, o) tells whether
// the new row n is shown above the old row o (false for every old row above n's place, true from
// its place on). Each run of new rows landing between the same two old rows is one insertion.
template <class Row, class Before, class Insert>
void insertRowRuns(std::deque<Row> &rows, std::vector<Row> &added, Before goesBefore, Insert inserting)
{
    std::vector<std::size_t> at(added.size());
    for (std::size_t i = 0; i < added.size(); ++i) {
        const auto from = i > 0 ? rows.begin() + std::ptrdiff_t(at[i - 1]) : rows.begin();
        at[i] =
            std::size_t(std::partition_point(from, rows.end(), [&](const Row &o) { return !goesBefore(added[i], o); }) -
                        rows.begin());
    }
    // From the last run back, so that the places of the runs before stay as they are.
    std::size_t end = added.size();
    while (end > 0) {
        std::size_t first = end - 1;
        while (first > 0 && at[first - 1] == at[end - 1])
            --first;
        const std::size_t place = at[end - 1];
        inserting(int(place), int(place + (end - first) - 1), [&] {
            rows.insert(rows.begin() + std::ptrdiff_t(place),
                        std::make_move_iterator(added.begin() + std::ptrdiff_t(first)),
                        std::make_move_iterator(added.begin() + std::ptrdiff_t(end)));
        });
        end = first;
    }
}

} // namespace

// ---- past lists ----

PastAlarmModel::PastAlarmModel(const std::list<ALARM_DATA> &records, QStringList headers, QObject *parent)
    : QAbstractTableModel(parent), m_records(records), m_lookup(records), m_headers(std::move(headers))
{}

PastAlarmModel::Shown PastAlarmModel::shownOf(const ALARM_DATA &alarm)
{
    return {*alarm.Row,    alarm.Alarm.seta, alarm.Flags,  alarm.Alarm.b_utime,
            alarm.e_utime, alarm.equipPT,    alarm.typePT, &alarm};
}

void PastAlarmModel::refresh()
{
    std::vector<const ALARM_DATA *> shown;
    // Newest added first, so that equal keys show the latest record on top.
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
        if (it->Row)
            shown.push_back(&*it);
    const int mode = sortMode ? *sortMode : 0;
    std::stable_sort(shown.begin(), shown.end(),
                     [mode](const ALARM_DATA *a, const ALARM_DATA *b) { return comparePastRows(*a, *b, mode) < 0; });
    m_lookup.reset();
    beginResetModel();
    m_rows.clear();
    for (const ALARM_DATA *alarm : shown)
        m_rows.push_back(shownOf(*alarm));
    endResetModel();
}

void PastAlarmModel::append(const std::vector<const ALARM_DATA *> &added)
{
    const int mode = sortMode ? *sortMode : 0;
    std::vector<Shown> rows;
    rows.reserve(added.size());
    // As refresh orders them: the newest first, and above the older records of equal keys.
    for (auto it = added.rbegin(); it != added.rend(); ++it)
        if ((*it)->Row)
            rows.push_back(shownOf(**it));
    stableOrder(rows, [mode](const Shown &a, const Shown &b) {
        return comparePastTimes(a.begin, a.end, b.begin, b.end, mode) < 0;
    });
    insertRowRuns(
        m_rows, rows,
        [mode](const Shown &n, const Shown &o) { return comparePastTimes(n.begin, n.end, o.begin, o.end, mode) <= 0; },
        [this](int first, int last, const auto &insert) {
            beginInsertRows(QModelIndex(), first, last);
            insert();
            endInsertRows();
        });
}

EquipObjectPtr PastAlarmModel::equipAt(int row) const
{
    return row >= 0 && std::size_t(row) < m_rows.size() ? m_rows[std::size_t(row)].equip.lock() : nullptr;
}

ObjectTypePtr PastAlarmModel::typeAt(int row) const
{
    return row >= 0 && std::size_t(row) < m_rows.size() ? m_rows[std::size_t(row)].type.lock() : nullptr;
}

const ALARM_DATA *PastAlarmModel::record(int row) const
{
    if (row < 0 || std::size_t(row) >= m_rows.size())
        return nullptr;
    return m_lookup.find(m_rows[std::size_t(row)].id);
}

int PastAlarmModel::rowOf(const ALARM_DATA *record) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == record)
            return int(i);
    return -1;
}

int32_t PastAlarmModel::imageAt(int row) const
{
    return row >= 0 && std::size_t(row) < m_rows.size() ? m_rows[std::size_t(row)].row.image : -1;
}

void PastAlarmModel::setHeaderText(int column, const QString &text)
{
    if (column < 0 || column >= m_headers.size())
        return;
    m_headers[column] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int PastAlarmModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PastAlarmModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant PastAlarmModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || std::size_t(index.row()) >= m_rows.size())
        return {};
    const Shown &s = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return pastColumnText(s.row, index.column());
    case Qt::DecorationRole:
        if (index.column() == 0 && imageOf)
            return imageOf(s.row.image);
        return {};
    case AlarmImageRole:
        return s.row.image;
    case AlarmSeverityRole:
        return s.seta;
    case AlarmFlagsRole:
        return s.flags;
    case AlarmEndRole:
        return s.end;
    default:
        return {};
    }
}

QVariant PastAlarmModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_headers.value(section);
    return {};
}

// ---- a flat list's view ----

void FlatListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    if (!uniformRowHeights() || topLeft.parent().isValid() || bottomRight.row() <= topLeft.row()) {
        QTreeView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // The first row goes the tree view's way: the height of every row is taken from it. The rows
    // below keep their places, heights and (no) children: what is on the screen is drawn again.
    QTreeView::dataChanged(topLeft, topLeft.siblingAtColumn(bottomRight.column()), roles);
    viewport()->update();
#if QT_CONFIG(accessibility)
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::DataChanged);
        event.setFirstRow(topLeft.row() + 1);
        event.setFirstColumn(topLeft.column());
        event.setLastRow(bottomRight.row());
        event.setLastColumn(bottomRight.column());
        QAccessible::updateAccessibility(&event);
    }
#endif
}

// ---- command list ----

CommandArhModel::CommandArhModel(const std::list<COMMND_ARH> &records, QObject *parent)
    : QAbstractTableModel(parent), m_records(records), m_lookup(records), m_headers(commandHeaders())
{}

std::vector<CommandArhModel::Shown> CommandArhModel::shownOf(const std::vector<const COMMND_ARH *> &records) const
{
    // The sort key once a record, the zone's offset once a day.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    std::vector<Shown> rows;
    rows.reserve(records.size());
    int day = -1, month = -1, year = -1;
    int64_t midnight = 0;
    for (const COMMND_ARH *c : records) {
        if (!c->Row)
            continue;
        if (c->day != day || c->month != month || c->year != year) {
            day = c->day;
            month = c->month;
            year = c->year;
            midnight = commandSortKey(*c, zone) - c->time;
        }
        rows.push_back({*c->Row, c, midnight + c->time});
    }
    const bool ascending = sortMode && *sortMode == 1;
    stableOrder(rows,
                [ascending](const Shown &a, const Shown &b) { return ascending ? a.key < b.key : a.key > b.key; });
    return rows;
}

void CommandArhModel::refresh()
{
    std::vector<const COMMND_ARH *> records;
    for (const COMMND_ARH &c : m_records)
        records.push_back(&c);
    std::vector<Shown> rows = shownOf(records);
    m_lookup.reset();
    beginResetModel();
    m_rows.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endResetModel();
}

void CommandArhModel::append(const std::vector<const COMMND_ARH *> &added)
{
    std::vector<Shown> rows = shownOf(added);
    const bool ascending = sortMode && *sortMode == 1;
    // Below the older records of equal keys, as refresh's stable order puts them.
    insertRowRuns(
        m_rows, rows, [ascending](const Shown &n, const Shown &o) { return ascending ? n.key < o.key : n.key > o.key; },
        [this](int first, int last, const auto &insert) {
            beginInsertRows(QModelIndex(), first, last);
            insert();
            endInsertRows();
        });
}

const COMMND_ARH *CommandArhModel::record(int row) const
{
    if (row < 0 || std::size_t(row) >= m_rows.size())
        return nullptr;
    return m_lookup.find(m_rows[std::size_t(row)].id);
}

int CommandArhModel::rowOf(const COMMND_ARH *record) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == record)
            return int(i);
    return -1;
}

int CommandArhModel::reverseOrder(int followed)
{
    // The rows are ordered by key with equal keys in list order: turned round as a whole, then each
    // run of equal keys turned back, they are in the stable order of the other direction. Equal
    // neighbours are noted while turning (by the new place of the upper one of the pair), so only
    // the runs are visited again, not the whole list.
    // The number of rows stays, so each row only takes another record's texts: told as a change of
    // every row's data, the view repaints its rows without laying all of them out again as after a
    // reset. What a view holds by row (its selection, its current row) is its owner's to clear.
    const std::size_t n = m_rows.size();
    if (n == 0)
        return -1;
    int followedTo = followed >= 0 && std::size_t(followed) < n ? int(n) - 1 - followed : -1;
    std::vector<std::size_t> ties;
    const std::size_t half = n / 2;
    auto front = m_rows.begin();
    auto back = std::prev(m_rows.end());
    int64_t frontKey = 0; // old key of row i - 1
    int64_t backKey = 0;  // old key of row n - i
    for (std::size_t i = 0; i < half; ++i, ++front, --back) {
        if (i > 0) {
            if (front->key == frontKey) // old rows i - 1, i
                ties.push_back(n - 1 - i);
            if (back->key == backKey) // old rows n - 1 - i, n - i
                ties.push_back(i - 1);
        }
        frontKey = front->key;
        backKey = back->key;
        using std::swap;
        swap(*front, *back);
    }
    if (half > 0) {
        if (n % 2 == 0) {
            if (frontKey == backKey) // old rows half - 1, half
                ties.push_back(half - 1);
        } else {
            if (front->key == frontKey) // old rows half - 1, half (the middle one stays)
                ties.push_back(half);
            if (front->key == backKey) // old rows half, half + 1
                ties.push_back(half - 1);
        }
    }
    std::sort(ties.begin(), ties.end());
    for (std::size_t t = 0; t < ties.size();) {
        std::size_t last = t;
        while (last + 1 < ties.size() && ties[last + 1] == ties[last] + 1)
            ++last;
        const int first = int(ties[t]), end = int(ties[last]) + 2;
        std::reverse(m_rows.begin() + first, m_rows.begin() + end);
        if (followedTo >= first && followedTo < end)
            followedTo = first + end - 1 - followedTo;
        t = last + 1;
    }
    emit dataChanged(index(0, 0), index(int(n) - 1, columnCount() - 1));
    return followedTo;
}

void CommandArhModel::setHeaderText(int column, const QString &text)
{
    if (column < 0 || column >= m_headers.size())
        return;
    m_headers[column] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QModelIndex CommandArhModel::index(int row, int column, const QModelIndex &parent) const
{
    // Asked once a row by the view's layout after each reset: no calls back for the counts.
    if (parent.isValid() || row < 0 || std::size_t(row) >= m_rows.size() || column < 0 || column >= m_headers.size())
        return {};
    return createIndex(row, column);
}

Qt::ItemFlags CommandArhModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

int CommandArhModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CommandArhModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant CommandArhModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || std::size_t(index.row()) >= m_rows.size())
        return {};
    const Shown &s = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return s.texts.value(index.column());
    case Qt::DecorationRole:
        if (index.column() == 0 && imageOf)
            return imageOf(6);
        return {};
    case AlarmImageRole:
        return 6;
    default:
        return {};
    }
}

QVariant CommandArhModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_headers.value(section);
    return {};
}

// ---- drawing ----

AlarmRowDelegate::AlarmRowDelegate(const MainSettings &settings, QObject *parent)
    : QStyledItemDelegate(parent), m_settings(settings)
{}

QString AlarmRowDelegate::shortened(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) < width)
        return text;
    QString cut = text + QStringLiteral("...");
    while (cut.size() > 4 && metrics.horizontalAdvance(cut) >= width)
        cut.remove(cut.size() - 4, 1);
    return cut;
}

void AlarmRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!ownerDraw) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // A row without its record is not drawn.
    const QVariant severity = index.data(AlarmSeverityRole);
    if (!commandRows && !severity.isValid())
        return;
    painter->save();
    const int s = severity.toInt();
    const std::size_t level = s >= 1 && s <= 4 ? std::size_t(s) : 1;
    QColor alarmBack = QColor::fromRgb(rgbFromColorRef(m_settings.StatusColors[level]));
    const QColor alarmText = QColor::fromRgb(rgbFromColorRef(m_settings.StatusTextColors[level]));
    const bool odd = index.row() % 2 == 1;
    QColor rowColor = QColor::fromRgb(odd ? RowColor : RowShadeColor);
    if (!odd)
        alarmBack = QColor::fromRgb(lightenAlarmColor(alarmBack.rgb()));
    if ((alarmBack.rgb() & 0xFFFFFF) == 0xFFFFFF)
        alarmBack = rowColor;
    QColor textColor = option.palette.color(QPalette::Text);

    const bool selected = option.state & QStyle::State_Selected;
    QRect cell = option.rect;
    if (index.column() == 0) {
        // The icon keeps the stripe, also in a selected row.
        painter->fillRect(cell, rowColor);
    }
    if (selected) {
        rowColor = option.palette.color(QPalette::Highlight);
        textColor = option.palette.color(QPalette::HighlightedText);
    }

    bool alarmCell = false;
    if (!commandRows) {
        if (index.column() == stationColumn) {
            alarmCell = true;
        } else if (index.column() == 0 && currentList) {
            const uint32_t flags = index.data(AlarmFlagsRole).toUInt();
            alarmCell = (flags & AF_UNACK) || index.data(AlarmEndRole).toInt() != 0;
        }
    }

    int textLeft = cell.left() + 6;
    if (index.column() == 0) {
        const QImage image = index.data(Qt::DecorationRole).value<QImage>();
        const int iconWidth = image.isNull() ? 0 : image.width() + 2;
        if (!image.isNull())
            painter->drawImage(cell.left(), cell.top() + (cell.height() - image.height()) / 2, image);
        cell.setLeft(cell.left() + iconWidth);
        textLeft = cell.left() + 2;
    }
    painter->fillRect(cell, alarmCell ? alarmBack : rowColor);
    const QColor cellText = alarmCell ? alarmText : textColor;
    painter->setPen(cellText);
    painter->setFont(option.font);
    const QFontMetrics metrics(option.font);
    const QString text = shortened(index.data(Qt::DisplayRole).toString(), metrics, cell.right() - textLeft);
    const QRect textRect(textLeft, cell.top(), cell.right() - textLeft + 1, cell.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);

    if (gridLines) {
        // After the first column the pen is still grey; after the others it has the cell's text colour.
        painter->setPen(index.column() == 0 ? QColor(0x80, 0x80, 0x80) : cellText);
        painter->drawLine(option.rect.right() - 1, option.rect.top(), option.rect.right() - 1,
                          option.rect.bottom() - 1);
        painter->drawLine(option.rect.left(), option.rect.bottom() - 1, option.rect.right(), option.rect.bottom() - 1);
    }
    // The focused row: a dotted frame around it from the caption's cell on.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    if (view && view->hasFocus() && view->currentIndex().isValid() && view->currentIndex().row() == index.row()) {
        painter->setPen(QPen(textColor, 1, Qt::DotLine));
        const QRect frame = index.column() == 0 ? cell : option.rect;
        painter->drawLine(frame.topLeft(), frame.topRight());
        painter->drawLine(frame.bottomLeft(), frame.bottomRight());
        if (index.column() == 0)
            painter->drawLine(frame.topLeft(), frame.bottomLeft());
        if (index.model() && index.column() == index.model()->columnCount() - 1)
            painter->drawLine(frame.topRight(), frame.bottomRight());
    }
    painter->restore();
}

} // namespace duve
