#pragma once
// The alarm window's lists as item models over the record lists: a row shows the texts the record's
// row holds, and a record's row is found through the model. Nothing is copied per record for the
// current list; the models of the cleared and archived lists keep their rows' texts.

#include "alarms/alarmlist.h"

#include <QAbstractTableModel>
#include <QImage>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <deque>
#include <functional>
#include <list>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace duve {

struct MainSettings;

// Whether a row's record is still in its list, by address, without walking the list per row: the
// addresses are taken once and taken again when the list's size or ends moved. The lists only grow
// at the end, lose records at the front or are emptied, and a model takes its rows again after
// each of those, so a change in the middle that keeps size and ends does not happen.
template <class Record> class RecordLookup
{
public:
    explicit RecordLookup(const std::list<Record> &records) : m_records(records) {}

    // The record at this address while the list holds it, else null.
    const Record *find(const Record *id) const
    {
        if (!id)
            return nullptr;
        if (stale())
            take();
        return m_live.count(id) ? id : nullptr;
    }
    // The list changed under the rows: the addresses are taken again on the next look-up.
    void reset() { m_taken = false; }

private:
    bool stale() const { return !m_taken || m_size != m_records.size() || m_front != frontOf() || m_back != backOf(); }
    const Record *frontOf() const { return m_records.empty() ? nullptr : &m_records.front(); }
    const Record *backOf() const { return m_records.empty() ? nullptr : &m_records.back(); }
    void take() const
    {
        m_live.clear();
        m_live.reserve(m_records.size());
        for (const Record &r : m_records)
            m_live.insert(&r);
        m_size = m_records.size();
        m_front = frontOf();
        m_back = backOf();
        m_taken = true;
    }

    const std::list<Record> &m_records;
    mutable std::unordered_set<const Record *> m_live;
    mutable std::size_t m_size = 0;
    mutable const Record *m_front = nullptr;
    mutable const Record *m_back = nullptr;
    mutable bool m_taken = false;
};

// AlarmListView's model: the records of AlarmData that have a row, ordered by begin time.
class CurrentAlarmModel : public QAbstractTableModel
{
public:
    CurrentAlarmModel(AlarmDataList &records, QObject *parent = nullptr);

    // AlarmSortMode: 0 newest first, any other oldest first.
    const int *sortMode = nullptr;
    // The row images (AlarmImg_Tree); unset: no image.
    std::function<QImage(int image)> imageOf;

    // Takes the records' rows again: rows added or removed in one place are inserted or removed
    // as such, anything else resets the model.
    void refresh();
    // The row of a record, -1 when it has none.
    int rowOf(const AlarmKey &key) const;
    AlarmKey keyAt(int row) const { return m_keys[std::size_t(row)]; }
    // The record of a row; null when it is gone.
    ALARM_DATA *record(int row) const;

    void setHeaderText(int column, const QString &text);
    QString headerText(int column) const { return m_headers.value(column); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<AlarmKey> ordered() const;

    AlarmDataList &m_records;
    std::vector<AlarmKey> m_keys;
    mutable std::unordered_map<AlarmKey, int, AlarmKeyHash> m_rows; // built on the first look-up
    mutable bool m_rowsValid = false;
    QStringList m_headers;
};

// A list of past alarms (cleared this run, or read from the archive): the records that have a row,
// in the order of the list's sort mode.
class PastAlarmModel : public QAbstractTableModel
{
public:
    PastAlarmModel(const std::list<ALARM_DATA> &records, QStringList headers, QObject *parent = nullptr);

    std::function<QImage(int image)> imageOf;
    // The list's sort mode (0, 1, 10, 11).
    const int *sortMode = nullptr;
    void refresh();
    // Rows for records just added at the list's end (each with its row), placed where refresh
    // would place them and inserted as such: the view keeps its rows, selection and position.
    void append(const std::vector<const ALARM_DATA *> &added);
    // The objects of a row's alarm, null when unknown.
    EquipObjectPtr equipAt(int row) const;
    ObjectTypePtr typeAt(int row) const;
    // The row's record in the list, null when it is gone; the row of a record, -1 when it has none.
    const ALARM_DATA *record(int row) const;
    int rowOf(const ALARM_DATA *record) const;
    int32_t imageAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void setHeaderText(int column, const QString &text);
    QString headerText(int column) const { return m_headers.value(column); }
    QStringList headers() const { return m_headers; }

private:
    struct Shown
    {
        AlarmRow row;
        int32_t seta = 0;
        uint32_t flags = 0;
        int32_t begin = 0;
        int32_t end = 0;
        std::weak_ptr<EquipObject> equip;
        std::weak_ptr<ObjectType> type;
        const ALARM_DATA *id = nullptr; // compared with the list's records, never read through
    };
    static Shown shownOf(const ALARM_DATA &alarm);
    const std::list<ALARM_DATA> &m_records;
    RecordLookup<ALARM_DATA> m_lookup;
    std::deque<Shown> m_rows; // new rows mostly go to the top
    QStringList m_headers;
};

// The command list: the journal records that have a row, in the order of CommandSortMode.
class CommandArhModel : public QAbstractTableModel
{
public:
    CommandArhModel(const std::list<COMMND_ARH> &records, QObject *parent = nullptr);

    const int *sortMode = nullptr;
    std::function<QImage(int image)> imageOf;
    void refresh();
    // Rows for records just added at the list's end (each with its row), placed where refresh
    // would place them and inserted as such.
    void append(const std::vector<const COMMND_ARH *> &added);
    const COMMND_ARH *record(int row) const;
    // The row of a record, -1 when it has none.
    int rowOf(const COMMND_ARH *record) const;
    // CommandSortMode flipped: the same rows in the other order, records of equal dates keeping
    // their list order as refresh gives it. Told as every row's data changed, not as a reset.
    // Returns where the row `followed` went, -1 for none.
    int reverseOrder(int followed = -1);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void setHeaderText(int column, const QString &text);
    QString headerText(int column) const { return m_headers.value(column); }
    QStringList headers() const { return m_headers; }

private:
    struct Shown
    {
        QStringList texts;
        const COMMND_ARH *id = nullptr; // compared with the list's records, never read through
        int64_t key = 0;                // commandSortKey
        friend void swap(Shown &a, Shown &b) noexcept
        {
            a.texts.swap(b.texts);
            std::swap(a.id, b.id);
            std::swap(a.key, b.key);
        }
    };
    std::vector<Shown> shownOf(const std::vector<const COMMND_ARH *> &records) const;
    const std::list<COMMND_ARH> &m_records;
    RecordLookup<COMMND_ARH> m_lookup;
    std::deque<Shown> m_rows;
    QStringList m_headers;
};

// A tree view for a flat list of rows of one height. A change of many rows' data (the command list
// turned round by date) is a repaint of what is on the screen: the tree view itself would look for
// that part by asking the place of each row from the top of the range.
class FlatListView : public QTreeView
{
public:
    using QTreeView::QTreeView;

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles = {}) override;
};

// The owner drawing of an alarm row: stripes, severity colours in the station cell (and in the
// time cell of a new or ended current alarm), highlight for the selected row.
class AlarmRowDelegate : public QStyledItemDelegate
{
public:
    AlarmRowDelegate(const MainSettings &settings, QObject *parent = nullptr);

    QRgb RowColor = 0xFFFFFFFF;
    QRgb RowShadeColor = 0xFFDFDFDF;
    int stationColumn = 1;    // 1 in the current list, 2 in the cleared list, -1 none
    bool currentList = true;  // the time cell may take the severity colours
    bool ownerDraw = true;    // off: the platform draws the rows
    bool commandRows = false; // command list: stripes only, no alarm colours
    bool gridLines = false;   // the view shows grid lines

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The caption cut to a width: "..." appended and characters before it removed while the text is
    // wider than the cell, keeping at least one.
    static QString shortened(const QString &text, const QFontMetrics &metrics, int width);

private:
    const MainSettings &m_settings;
};

} // namespace duve
