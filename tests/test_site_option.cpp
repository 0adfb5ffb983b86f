// The site chosen at start, through the built program run as a child: --site, TELLORA_SITE and
// site= in the settings file, in that order, over the build's default; a bad origin ends the
// program with status 2 and a message before anything graphical starts.

#include "support/TestMain.h"

#include <QProcess>
#include <QTemporaryDir>

class TestSiteOption : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chosenSite_data();
    void chosenSite();
    void helpNamesTheSources();
};

void TestSiteOption::chosenSite_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment");  // TELLORA_SITE; empty: unset
    QTest::addColumn<QString>("settings");     // site= in the settings file; empty: none
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");  // the site read (status 0), or a part of the message

    const QString fallback = QStringLiteral(TELLORA_SITE_ORIGIN);
    QTest::newRow("default") << QStringList{} << "" << "" << 0 << fallback;
    QTest::newRow("good") << QStringList{"--site", "https://news.example.org"} << "" << "" << 0
                          << "https://news.example.org";
    QTest::newRow("good, port, =, upper case, trailing slash")
        << QStringList{"--site=HTTP://News.Example.org:8080/"} << "" << "" << 0 << "http://news.example.org:8080";
    QTest::newRow("IPv6 loopback") << QStringList{"--site", "http://[::1]:8715"} << "" << "" << 0
                                   << "http://[::1]:8715";
    QTest::newRow("environment") << QStringList{} << "http://127.0.0.1:9000" << "" << 0 << "http://127.0.0.1:9000";
    QTest::newRow("settings file") << QStringList{} << "" << "https://giornali.example.net" << 0
                                   << "https://giornali.example.net";
    QTest::newRow("environment over settings") << QStringList{} << "http://a.example" << "http://b.example" << 0
                                               << "http://a.example";
    QTest::newRow("--site over environment") << QStringList{"--site", "http://c.example"} << "http://a.example" << ""
                                             << 0 << "http://c.example";
    QTest::newRow("bad scheme") << QStringList{"--site", "ftp://news.example.org"} << "" << "" << 2
                                << "must start with http:// or https://";
    QTest::newRow("file scheme") << QStringList{"--site", "file:///etc"} << "" << "" << 2 << "http:// or https://";
    QTest::newRow("path") << QStringList{"--site", "https://news.example.org/giornali"} << "" << "" << 2
                          << "must not have a path";
    QTest::newRow("user info") << QStringList{"--site", "https://me:secret@news.example.org"} << "" << "" << 2
                               << "user name or password";
    QTest::newRow("query") << QStringList{"--site", "https://news.example.org?x=1"} << "" << "" << 2
                           << "query or a fragment";
    QTest::newRow("no host") << QStringList{"--site", "http:news.example.org"} << "" << "" << 2 << "no host";
    QTest::newRow("empty") << QStringList{"--site", ""} << "" << "" << 2 << "it is empty";
    QTest::newRow("missing") << QStringList{"--site"} << "" << "" << 2 << "--site needs an origin";
    QTest::newRow("bad environment") << QStringList{} << "news.example.org" << "" << 2 << "from TELLORA_SITE";
    QTest::newRow("bad settings") << QStringList{} << "" << "https://news.example.org/x" << 2 << "site= in";
}

void TestSiteOption::chosenSite()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QFETCH(QString, settings);
    QFETCH(int, status);
    QFETCH(QString, output);

    QTemporaryDir config;
    QVERIFY(config.isValid());
    if (!settings.isEmpty()) {
        QVERIFY(QDir(config.path()).mkpath(QStringLiteral("tellora")));
        QFile file(config.filePath(QStringLiteral("tellora/tellora-brevilo.conf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nsite=" + settings.toUtf8() + "\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.remove(QStringLiteral("TELLORA_SITE"));
    if (!environment.isEmpty())
        env.insert(QStringLiteral("TELLORA_SITE"), environment);
    // A program that went on to open a window would fail here in another way: no display.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    QProcess program;
    program.setProcessEnvironment(env);
    // The bad ones are run as they would be started; the good ones are asked what they would read.
    program.start(QStringLiteral(TELLORA_APP_BIN), status == 0 ? arguments + QStringList{"--print-site"} : arguments);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput()).trimmed();
    const QString err = QString::fromLocal8Bit(program.readAllStandardError()).trimmed();
    QCOMPARE(program.exitCode(), status);
    if (status == 0) {
        QCOMPARE(out, output);
    } else {
        QVERIFY2(err.startsWith(QStringLiteral("tellora-brevilo: ")) && err.contains(output), qPrintable(err));
        QVERIFY(out.isEmpty());
    }
}

void TestSiteOption::helpNamesTheSources()
{
    QProcess program;
    program.start(QStringLiteral(TELLORA_APP_BIN), {QStringLiteral("--help")});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(program.readAllStandardOutput());
    for (const char* part : {"--site ORIGIN", "TELLORA_SITE", "site=", "tellora-brevilo.conf", TELLORA_SITE_ORIGIN,
                             "Ctrl+Backspace", "status 2"})
        QVERIFY2(help.contains(QLatin1String(part)), part);
}

TELLORA_TEST_MAIN(TestSiteOption)
#include "test_site_option.moc"
