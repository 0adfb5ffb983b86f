// The command line and the site chosen at start, through the built program run as a child:
// --site, TELLORA_SITE and site= in the settings file, in that order, over the build's default; a
// bad origin, an unknown option or a stray argument ends the program with status 2 and a message
// before anything graphical starts; --help lists every key of the README's tables.

#include "support/TestMain.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

class TestSiteOption : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chosenSite_data();
    void chosenSite();
    void helpNamesTheSources();
    void helpListsEveryKeyOfTheReadme();
    void version();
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
    QTest::newRow("port out of range") << QStringList{"--site", "http://127.0.0.1:99999"} << "" << "" << 2
                                       << "the port 99999 is not a port: ports go from 1 to 65535";
    QTest::newRow("port not a number") << QStringList{"--site", "http://news.example.org:80a"} << "" << "" << 2
                                       << "the port \"80a\" is not a number";
    QTest::newRow("port 0") << QStringList{"--site=http://news.example.org:0"} << "" << "" << 2 << "the port 0";
    QTest::newRow("space after --site=") << QStringList{"--site=", "http://news.example.org"} << "" << "" << 2
                                         << "\"--site=\" is followed by a space: write --site=http://news.example.org";
    QTest::newRow("space at the end") << QStringList{"--site", "http://news.example.org "} << "" << "" << 2
                                      << "it ends with a space";
    QTest::newRow("space inside") << QStringList{"--site", "http://news. example.org"} << "" << "" << 2
                                  << "it has a space in it, after \"http://news.\"";
    QTest::newRow("stray argument") << QStringList{"http://news.example.org"} << "" << "" << 2
                                    << "unexpected argument \"http://news.example.org\"";
    QTest::newRow("unknown option") << QStringList{"--sito", "x"} << "" << "" << 2 << "Unknown option 'sito'";
    QTest::newRow("unknown short option") << QStringList{"-x"} << "" << "" << 2 << "Unknown option 'x'";
    // Qt's own options and the engine's go on to Qt, unchecked here.
    QTest::newRow("Qt's options") << QStringList{"-platform", "offscreen", "-reverse", "--webEngineArgs", "--whatever"}
                                  << "" << "" << 0 << fallback;
    QTest::newRow("space in the environment") << QStringList{} << " http://a.example" << "" << 2 << "it starts with a space";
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
    program.start(QStringLiteral(TELLORA_APP_BIN), status == 0 ? QStringList{"--print-site"} + arguments : arguments);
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
                             "--print-site", "--version", "status 2", "place.json"})
        QVERIFY2(help.contains(QLatin1String(part)), part);
}

// Each key of the README's table of keys and of its table of settings is in --help: a key added
// to the window and the README, but not to the help, fails here.
void TestSiteOption::helpListsEveryKeyOfTheReadme()
{
    QFile readme(QStringLiteral(TELLORA_SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'));
    // The first column of the table under `header`, up to its end.
    auto firstColumn = [&](const QString& header) {
        QStringList cells;
        qsizetype at = lines.indexOf(header);
        if (at < 0)
            return cells;
        for (at += 2; at < lines.size() && lines.at(at).startsWith(QLatin1Char('|')); ++at)
            cells << lines.at(at).section(QLatin1Char('|'), 1, 1).trimmed();
        return cells;
    };
    const QStringList keys = firstColumn(QStringLiteral("| Key | Button | Kept by |"));
    const QStringList settings = firstColumn(QStringLiteral("| Key | Read | Written |"));
    QVERIFY2(keys.size() >= 13, qPrintable(keys.join(QLatin1Char(','))));
    QVERIFY2(settings.size() >= 5, qPrintable(settings.join(QLatin1Char(','))));

    QProcess program;
    program.start(QStringLiteral(TELLORA_APP_BIN), {QStringLiteral("--help")});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString keysPart = help.section(QStringLiteral("Keys in the window:"), 1).section(QStringLiteral("Settings file:"), 0, 0);
    const QString settingsPart = help.section(QStringLiteral("Settings file:"), 1);
    QVERIFY(!keysPart.isEmpty() && !settingsPart.isEmpty());
    for (const QString& cell : keys) {
        // "Ctrl+Right / Ctrl+Left": each key at the start of a row, as its own word.
        for (const QString& key : cell.split(QStringLiteral(" / "))) {
            const QRegularExpression row(QStringLiteral("\\n  (\\S+ / )?%1( / \\S+)?  ").arg(QRegularExpression::escape(key)));
            QVERIFY2(row.match(keysPart).hasMatch(), qPrintable(key + QStringLiteral(" is not in --help")));
        }
    }
    for (QString key : settings) {
        key.remove(QLatin1Char('`'));
        QVERIFY2(settingsPart.contains(QStringLiteral("\n  %1=").arg(key)), qPrintable(key + QStringLiteral("= is not in --help")));
    }
}

void TestSiteOption::version()
{
    QProcess program;
    program.start(QStringLiteral(TELLORA_APP_BIN), {QStringLiteral("--version")});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), QStringLiteral("tellora-brevilo " TELLORA_VERSION "\n"));
}

TELLORA_TEST_MAIN(TestSiteOption)
#include "test_site_option.moc"
