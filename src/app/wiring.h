#pragma once
// The hooks the running program may leave unset: those whose owner is a window or subsystem that is
// not built yet, and seams that are empty on purpose. Every other hook the main window gathers must
// be set once the start-up has ended.

#include <QString>
#include <QStringList>
#include <span>

namespace duve {

struct WaitingHook
{
    const char *hook;     // "<struct>.<field>", as TMainFrm::unsetHooks names it
    const char *waitsFor; // the subsystem or window that will set it, or why it stays empty
    // A seam that is empty on purpose in the program (tests may fill it); not a missing link.
    bool seam = false;
};

std::span<const WaitingHook> waitingHooks();
// The unset hooks that are not in the waiting table, each with nothing else.
QStringList unexpectedlyUnset(const QStringList &unset);
// The entries of the waiting table, seams aside, that are set after all (the table is out of date).
QStringList waitingButSet(const QStringList &unset);

} // namespace duve
