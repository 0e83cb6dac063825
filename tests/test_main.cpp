#include <QApplication>
#include <gtest/gtest.h>

// Every test program gets a QApplication so that window tests, timers and queued events work;
// the platform is forced offscreen unless the caller chose one.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
