// The field walk behind the wiring check: it must name every empty hook of a struct, also in a
// nested struct, and nothing that is set or is not a hook.

#include "app/hookcheck.h"

#include <QObject>
#include <gtest/gtest.h>

using namespace duve;

// Not in an anonymous namespace: the walk spells field names through an object of external linkage.
namespace hookcheck_test {

struct Inner
{
    std::function<bool()> connected;
    std::function<void(int)> showLength;
};

struct Outer
{
    QString text;
    int count = 0;
    std::function<void()> first;
    QPointer<QObject> window;
    Inner queue;
    const int *value = nullptr;
    std::optional<int> maybe;
    std::function<QString(const QString &, int)> last;
};

} // namespace hookcheck_test

namespace {

using hookcheck_test::Outer;

TEST(HookCheck, NamesEveryEmptyHookAndNullPointerByItsField)
{
    Outer hooks;
    EXPECT_EQ(hookcheck::unsetHooks(hooks, QStringLiteral("Outer.")),
              (QStringList{"Outer.first", "Outer.window", "Outer.queue.connected", "Outer.queue.showLength",
                           "Outer.value", "Outer.last"}));

    QObject window;
    const int value = 1;
    hooks.first = [] {};
    hooks.window = &window;
    hooks.queue.showLength = [](int) {};
    hooks.value = &value;
    hooks.last = [](const QString &s, int) { return s; };
    EXPECT_EQ(hookcheck::unsetHooks(hooks), QStringList{"queue.connected"});
    hooks.queue.connected = [] { return true; };
    EXPECT_TRUE(hookcheck::unsetHooks(hooks).isEmpty());
}

} // namespace
