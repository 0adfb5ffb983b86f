#pragma once
#include <QApplication>
#include <QtTest>
#include <unistd.h>

// Like QTEST_MAIN, with the environment every test of this project wants: offscreen by default,
// and (only when running as root) WebEngine's sandbox off, since Chromium refuses to start as
// root with it on. The program itself never turns the sandbox off.
inline void prepareTestEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
}

#define TELLORA_TEST_MAIN(TestObject)                                 \
    int main(int argc, char** argv)                                   \
    {                                                                 \
        prepareTestEnvironment();                                     \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);   \
        QApplication app(argc, argv);                                 \
        TestObject tc;                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                    \
        return QTest::qExec(&tc, argc, argv);                         \
    }
