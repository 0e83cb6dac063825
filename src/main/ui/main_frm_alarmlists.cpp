// The alarm window's service lists and list commands as the main window connects them.

#include "alarms/tickets.h"
#include "alarms/ui/alarm.h"
#include "alarms/ui/tickets_page.h"
#include "main/ui/main_frm.h"
#include "transport/ui/session.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace duve {

// Connects the alarm window to the session and the tickets. The session's link, registration and
// reply hooks add login and check rows to the alarm window through the main window's queue. The
// alarm window's clear-tickets hook empties the ticket store and resets the ticket page's hint and
// note widgets. AlarmFrm is used without a check, so the alarm window must exist before this runs.
void TMainFrm::connectAlarmLists()
{
    // Connection and check rows may come from the client thread: they reach the window through
    // the main window's queue.
    const auto rowPoster = [this](void (TAlarmFrm::*add)(const QString &, const QString &)) {
        return [this, add](const QString &caption, const QString &text) {
            // With Qt::AutoConnection the lambda runs at once on the main window's thread and is
            // queued from any other thread; caption and text are captured by value so that they
            // outlive the caller.
            QMetaObject::invokeMethod(
                this,
                [this, add, caption, text] {
                    // The window is checked when the row is delivered, not when the hook is set,
                    // because a queued row can arrive after the window is gone.
                    if (AlarmFrm)
                        (AlarmFrm.data()->*add)(caption, text);
                },
                Qt::AutoConnection);
        };
    };
    if (Session) {
        Session->link.hooks.addLoginRow = rowPoster(&TAlarmFrm::addLoginRow);
        Session->registration.hooks.addLoginRow = rowPoster(&TAlarmFrm::addLoginRow);
        Session->replies.addCheckRow = rowPoster(&TAlarmFrm::addCheckRow);
    }
    AlarmFrm->hooks.clearTickets = [this] {
        if (!Tickets)
            return;
        Tickets->clearTickets();
        if (!TicketPage)
            return;
        for (QLabel *l : {TicketPage->TTicket_HintEquipBodyLbl, TicketPage->TTicket_HintEventBodyLbl,
                          TicketPage->TTicket_HintDescBodyLbl})
            if (l)
                l->clear();
        if (TicketPage->TTicket_HintInfoLbl)
            TicketPage->TTicket_HintInfoLbl->hide();
        if (TicketPage->TTicket_NoteMemo)
            TicketPage->TTicket_NoteMemo->clear();
        if (TicketPage->TTicket_NoteUserLbl)
            TicketPage->TTicket_NoteUserLbl->setText(QStringLiteral("User:"));
        if (TicketPage->TTicket_NoteCntLbl)
            TicketPage->TTicket_NoteCntLbl->setText(QStringLiteral(".."));
    };
}

} // namespace duve
