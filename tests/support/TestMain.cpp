#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Every test program runs with a QApplication, so window and printing code can be exercised
// (under QT_QPA_PLATFORM=offscreen).
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The agent's daily log goes beside the executable; a test run keeps it in a scratch folder instead.
    QTemporaryDir logDir;
    if (qEnvironmentVariableIsEmpty("VELNORI_LOG_DIR") && logDir.isValid())
        qputenv("VELNORI_LOG_DIR", logDir.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
