// The alarm window's service lists and list commands as the main window connects them.

#include "alarms/tickets.h"
#include "alarms/ui/alarm.h"
#include "alarms/ui/tickets_page.h"
#include "app/main_frm.h"
#include "transport/ui/session.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace duve {

void TMainFrm::connectServiceRows()
{
    // Connection and check rows may come from the client thread: they reach the window through
    // the main window's queue. The login's rows come before the alarm window exists; they wait.
    const auto rowPoster = [this](bool check) {
        return [this, check](const QString &caption, const QString &text) {
            QMetaObject::invokeMethod(
                this,
                [this, check, caption, text] {
                    if (!m_alarmWindowWhole) {
                        if (m_earlyServiceRows.size() < 100)
                            m_earlyServiceRows.push_back({check, caption, text});
                        return;
                    }
                    if (check)
                        AlarmFrm->addCheckRow(caption, text);
                    else
                        AlarmFrm->addLoginRow(caption, text);
                },
                Qt::AutoConnection);
        };
    };
    Session->link.hooks.addLoginRow = rowPoster(false);
    Session->registration.hooks.addLoginRow = rowPoster(false);
    Session->replies.addCheckRow = rowPoster(true);
}

void TMainFrm::connectAlarmLists()
{
    // The rows that came before the window.
    for (const ServiceRow &row : m_earlyServiceRows) {
        if (row.check)
            AlarmFrm->addCheckRow(row.caption, row.text);
        else
            AlarmFrm->addLoginRow(row.caption, row.text);
    }
    m_earlyServiceRows.clear();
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
