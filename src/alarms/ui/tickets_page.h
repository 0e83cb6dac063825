#pragma once
// The alarm window's trouble-ticket page: the event list with its hint panel, the note panel with
// the ticket-number list, the day load with its calendar. The page is built into the window's
// "Trouble Ticket" sheet; what it shows comes from TroubleTickets.

#include "alarms/tickets.h"
#include "main/settings.h"
#include "platform/msgbox.h"

#include <QDate>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QCalendarWidget;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeView;

namespace duve {

class TMyData;

// Draws the ticket rows: the severity image, alternating row shades, the ticket, station and time
// cells of an active event in its severity's colours.
class TicketRowDelegate : public QStyledItemDelegate
{
public:
    TicketRowDelegate(const MainSettings &settings, TMyData *data, QObject *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QColor rowColor = QColor(0xFF, 0xFF, 0xFF);
    QColor rowShadeColor = QColor(0xDF, 0xDF, 0xDF);

private:
    const MainSettings &m_settings;
    TMyData *m_data;
};

class TTicketPage : public QWidget, public TicketView
{
public:
    // sheet: the window's page to build into; tabs: the window's page control; popup: the window's
    // list menu with its "Edit Ticket..." item (found by name).
    TTicketPage(TroubleTickets &book, const MainSettings &settings, TMyData *data, QWidget *sheet, QTabWidget *tabs,
                QMenu *popup);
    ~TTicketPage() override;

    // Answers of the operator beyond message boxes; tests replace them.
    std::function<std::optional<QString>(const QString &caption, const QString &prompt, const QString &text)>
        inputQuery;
    // The parameter window of an event's equipment (a double click).
    std::function<void(const ALARM_DATA &event)> showParameters;

    QWidget *TTicket_ToolPnl = nullptr;
    QLabel *TTicket_TotalLbl = nullptr;
    QPushButton *TTicket_LoadBtn = nullptr;
    QToolButton *TTicket_CalendarBtn = nullptr;
    QToolButton *TTicket_NoteBtn = nullptr;
    QCalendarWidget *TTicket_MonthCalendar = nullptr;
    QSplitter *TTicket_Splitter = nullptr;
    QTreeView *TTicket_ListView = nullptr;
    QWidget *TTicket_HintPnl = nullptr;
    QLabel *TTicket_HintEquipBodyLbl = nullptr;
    QLabel *TTicket_HintEventBodyLbl = nullptr;
    QLabel *TTicket_HintDescBodyLbl = nullptr;
    QLabel *TTicket_HintLoadLbl = nullptr;
    QLabel *TTicket_HintInfoLbl = nullptr;
    QWidget *TTicket_NotePnl = nullptr;
    QLabel *TTicket_NoteUserLbl = nullptr;
    QPlainTextEdit *TTicket_NoteMemo = nullptr;
    QTreeView *TTicket_NoteNumList = nullptr;
    QLabel *TTicket_NoteCntLbl = nullptr;
    QToolButton *TTicket_NoteFirstBtn = nullptr;
    QToolButton *TTicket_NotePrevBtn = nullptr;
    QToolButton *TTicket_NoteNextBtn = nullptr;
    QToolButton *TTicket_NoteLastBtn = nullptr;
    QToolButton *TTicket_NoteAddBtn = nullptr;
    QToolButton *TTicket_NoteDelBtn = nullptr;
    QToolButton *TTicket_NoteQueryBtn = nullptr;
    QAction *Menu_EditTicket = nullptr;

    // The Tags of the design's controls.
    int LoadBtnTag = 0;
    int CalendarTag = 0;
    int HintInfoTag = 0;
    int NoteCntTag = 0;
    int NoteFirstTag = 0, NotePrevTag = 0, NoteNextTag = 0, NoteLastTag = 0, NoteDelTag = 0;
    int64_t EditTicketTag = 0; // the event of the row the popup opened on
    bool blinking() const { return m_blinkOn; }

    // Handlers.
    void Menu_EditTicketClick();
    void TTicket_NoteBtnClick();
    void TTicket_NoteQueryBtnClick();
    void TTicket_NoteAddBtnClick();
    void TTicket_NoteNavClick(int tag);
    void TTicket_NoteDelBtnClick();
    void TTicket_HintInfoLblClick();
    void TTicket_LoadBtnClick();
    void TTicket_CalendarBtnClick();
    void TTicket_MonthCalendarDblClick(const QDate &date);
    void TTicket_ListViewColumnClick(int column);
    void TTicket_ListViewSelectItem();
    void TTicket_ListViewMouseDown(const QPoint &pos);
    void TTicket_NoteNumListMouseDown(const QPoint &pos);
    void ShowTicketHint(const ALARM_DATA *event);
    // The alarm refresh, while the ticket-number list is shown, first offers to reload the
    // numbers; false stops the refresh.
    bool ticketRefreshAllowed();
    void resetLoadButton();

    // TicketView
    bool ticketTabActive() const override;
    void startTicketBlink() override;
    void showTicketTotal(const QString &text) override;
    void showTicketInfoHint(int count) override;
    void showTicketLoadHint(const QString &text) override;
    void ticketLoadEnded() override;
    void showTicketNote(const TicketNoteResult &note, const NoteTags &tags) override;
    void showNoTicketNotes() override;
    void ticketNoteAdded() override;
    void ticketNumbersChanged() override;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    const ALARM_DATA *selectedEvent() const;
    const ALARM_DATA *selectedNumber() const;
    QString loginUser() const;
    int ask(const QString &text, int buttons, MsgIcon icon, int defaultButton = 0) const;
    void startLoad(const QDate &day);
    void animate();
    void setTags(const NoteTags &tags);

    TroubleTickets &m_book;
    const MainSettings &m_settings;
    TMyData *m_data;
    QPointer<QWidget> m_sheet;
    QPointer<QTabWidget> m_tabs;
    QPointer<QMenu> m_popup;
    TicketRowDelegate *m_delegate = nullptr;
    QTimer *m_blink = nullptr;
    QTimer *m_anim = nullptr;
    bool m_blinkOn = false;
    int m_blinkFrame = 0;
    int m_frame = 1;
    QColor m_loadColor;
};

} // namespace duve
