// The window tests need one QApplication for the whole run, on the offscreen platform with the
// screen their binary was built for, unless the environment names another platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", JC_TEST_PLATFORM);
    // The window keeps its choices in the user's config folder: the tests use one of their own.
    const QByteArray config = QDir::temp().filePath(QStringLiteral("jobcollector-tests-config-%1")
                                                        .arg(QCoreApplication::applicationPid()))
                                  .toUtf8();
    qputenv("XDG_CONFIG_HOME", config);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("jobcollector-tests"));
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QDir(QString::fromUtf8(config)).removeRecursively();
    return result;
}
