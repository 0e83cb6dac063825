#pragma once
// The equipment type viewer: a type's parameters, events and telemetry frames as its description
// file gave them, in three report lists with their own striped rows.

#include "main/settings.h"
#include "model/objtypes.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QTabWidget;
class QTreeWidget;

namespace duve {

class TTypeViewFrm : public QWidget
{
public:
    explicit TTypeViewFrm(const MainSettings &settings, QWidget *owner = nullptr);
    void FormCreate();

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheetPrm = nullptr;
    QWidget *TabSheetAlarm = nullptr;
    QWidget *TabSheetTmi = nullptr;
    QWidget *TabSheet1 = nullptr;
    QTreeWidget *PrmListView = nullptr;
    QTreeWidget *AlarmListView = nullptr;
    QTreeWidget *TmiListView = nullptr;
    QTreeWidget *ChannlCmdListView = nullptr;

    uint32_t LineColor = 0;
    uint32_t RowColor = 0;
    uint32_t RowShadeColor = 0;
    bool ownerDraw() const { return m_ownerDraw; }

    // Fills the three lists and the caption with the type.
    void listType(const ObjectType &type);
    void clearLists();

    // The rows of each list, caption first.
    static QList<QStringList> paramRows(const ObjectType &type);
    static QList<QStringList> alarmRows(const ObjectType &type);
    static QList<QStringList> tmiRows(const ObjectType &type);
    // The text cut with "..." until it is narrower than the width.
    static QString shortened(const QString &text, const QFontMetrics &fm, int width);

private:
    bool m_ownerDraw = true;
    uint32_t m_ownerDrColor = 0x515151;
};

} // namespace duve
