#pragma once

#include "alarms/commandrec.h"
#include "alarms/ui/alarm.h"

#include <QCoreApplication>
#include <QString>
#include <vector>

namespace duve::bench {

// A day of commands into the alarm window as the reader delivers them, in pages of 100, oldest
// first; a few share a second, as a busy day's journal has them.
inline void showCommandDay(TAlarmFrm &frm, int count)
{
    std::vector<COMMND_ARH> page;
    for (int i = 0; i < count; ++i) {
        COMMND_ARH c;
        c.day = 14;
        c.month = 12;
        c.year = 2026;
        c.time = int32_t(int64_t(i) * 86400 / count);
        c.numzs = 1 + i % 50;
        c.typeeq = 1;
        c.numeq = 1 + i % 4;
        c.commnd = 5;
        c.cmdText = QStringLiteral("Work");
        c.value = QString::number(i % 3);
        c.user = QStringLiteral("oper");
        c.host = QStringLiteral("arm");
        page.push_back(std::move(c));
        if (page.size() == 100) {
            frm.ShowCommands(std::move(page));
            page.clear();
        }
    }
    if (!page.empty())
        frm.ShowCommands(std::move(page));
    QCoreApplication::processEvents();
}

} // namespace duve::bench
