// The wiring check: after a login and the start-up through the real main window, every hook of the
// core objects the window composes is set, except those of the waiting table.

#include "app/wiring.h"
#include "support/workstation.h"

using namespace duve;

namespace {

class WiringE2E : public test::WorkstationE2E
{
};

TEST_F(WiringE2E, EveryHookTheProgramNeedsIsSetAfterTheStartUp)
{
    TransportState state;
    TMainFrm frm(state, hooks());
    ASSERT_FALSE(frm.closingAtStart());
    ASSERT_TRUE(state.flLoaded.load());

    const QStringList unset = frm.unsetHooks();
    const QStringList unexpected = unexpectedlyUnset(unset);
    EXPECT_TRUE(unexpected.isEmpty()) << "unset hooks:\n" << qPrintable(unexpected.join(QLatin1Char('\n')));
    // The table lists only what is still unset, so it shrinks as the subsystems arrive.
    const QStringList stale = waitingButSet(unset);
    EXPECT_TRUE(stale.isEmpty()) << "set, yet in the waiting table:\n" << qPrintable(stale.join(QLatin1Char('\n')));
    state.flClosing = true;
}

} // namespace
