// The window tests need one QApplication for the whole run, on the offscreen platform with the
// screen their binary was built for, unless the environment names another platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", JC_TEST_PLATFORM);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("jobcollector-tests"));
    // The window's settings go to a folder of the run's own, never the user's.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
