#pragma once
// The rows of the start-up loading shown in the login window: event, status and a small image that
// alternates with each step of progress and stays on the second one when the step ends.
//
// A large network adds thousands of rows in a few seconds. New rows are kept back and announced
// together by listNew(), once a frame: a view lays its rows out again for every insertion it is
// told of. Changes to a row already listed are announced at once.

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <vector>

namespace duve {

class LoadingRowsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { EventColumn, StatusColumn, ColumnCount };

    explicit LoadingRowsModel(QObject *parent = nullptr);

    // The images of a running step (0) and of a step that moved on or ended (1).
    void setImages(const QIcon &running, const QIcon &moved);

    // A new row, image 0; listed at the next listNew().
    void add(const QString &event, const QString &status, int total);
    // Announces the rows added since the last call; false when there were none.
    bool listNew();
    void clear();

    // Every row, listed or not, and the ones a view sees.
    int size() const { return int(m_rows.size()); }
    int listed() const { return m_listed; }

    // The newest row, listed or not. Only with size() > 0.
    const QString &lastEvent() const { return m_rows.back().event; }
    int lastTotal() const { return m_rows.back().total; }
    int lastImage() const { return m_rows.back().image; }
    void setLast(const QString &status, int image);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Row
    {
        QString event;
        QString status;
        int total = 0;
        int image = 0;
    };
    std::vector<Row> m_rows;
    int m_listed = 0;
    QIcon m_images[2];
};

} // namespace duve
