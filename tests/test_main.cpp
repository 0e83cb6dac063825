#include "support/private_home.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every test program gets a home of its own, then a QApplication so that window tests, timers and
// queued events work; the platform is forced offscreen unless the caller chose one.
int main(int argc, char **argv)
{
    const duve::test::PrivateHome home(argc, argv); // before anything reads a setting; removed after the app
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int rc = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    return rc;
}
