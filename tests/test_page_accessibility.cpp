// The page as a screen reader finds it: the real program, started as a user starts it on a
// desktop where an assistive technology is on, shows the site's pages on the accessibility bus
// (AT-SPI) with their titles, links and headings, the links named with the text the page shows.
// Runs on a private session bus and a private X server; the pages are walked with the keyboard.

#include "support/SiteServer.h"
#include "support/TestMain.h"
#include "support/XvfbDisplay.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocumentFragment>

namespace {
XvfbDisplay xvfb;
const bool xvfbStarted = xvfb.start();

QString plain(const QString& html)
{
    return QTextDocumentFragment::fromHtml(html).toPlainText().simplified();
}

// What the page's file says a reader should find: its title, its links' texts and its headings'
// texts, in page order.
struct Page {
    QString title;
    QStringList links;
    QStringList headings;
};

Page pageInFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString html = QString::fromUtf8(file.readAll());
    const auto opts = QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption;
    Page page;
    page.title = plain(QRegularExpression(QStringLiteral("<title>(.*?)</title>"), opts).match(html).captured(1));
    for (const auto& m : QRegularExpression(QStringLiteral("<a\\b[^>]*>(.*?)</a>"), opts).globalMatch(html))
        page.links << plain(m.captured(1));
    for (const auto& m : QRegularExpression(QStringLiteral("<h([1-6])\\b[^>]*>(.*?)</h\\1>"), opts).globalMatch(html))
        page.headings << plain(m.captured(2)).toLower();  // the pages' style may print them in capitals
    return page;
}

QStringList strings(const QJsonValue& v)
{
    QStringList list;
    for (const QJsonValue& s : v.toArray())
        list << s.toString().simplified();
    return list;
}

bool setA11yStatus(const QString& property)
{
    QDBusMessage set = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << property << QVariant::fromValue(QDBusVariant(true));
    return QDBusConnection::sessionBus().call(set).type() == QDBusMessage::ReplyMessage;
}
}  // namespace

class TestPageAccessibility : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!XvfbDisplay::toolsPresent())
            QSKIP("SKIP: Xvfb is not installed");
        QVERIFY2(xvfbStarted, "Xvfb did not start");
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "runs on a private session bus (dbus-run-session)");
        // What a screen reader does on starting: it says so on the session bus (which starts the
        // accessibility bus), before the program starts.
        QVERIFY(setA11yStatus(QStringLiteral("IsEnabled")));
        QVERIFY(setA11yStatus(QStringLiteral("ScreenReaderEnabled")));
    }

    void pagesInTheTree();
};

void TestPageAccessibility::pagesInTheTree()
{
    SiteServer site;
    QVERIFY(site.start());
    QTemporaryDir home;
    QVERIFY(home.isValid());

    // The program as the desktop starts it: nothing in its environment about accessibility.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON",
                             "QT_ACCESSIBILITY"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(TELLORA_APP_BIN), {QStringLiteral("--site"), site.origin()});
    QVERIFY(program.waitForStarted());
    auto stopProgram = qScopeGuard([&] {
        program.terminate();
        if (!program.waitForFinished(5000))
            program.kill();
    });

    // No window manager here: the keys reach the window once it has the X focus.
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QProcess search;
            search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                     QStringLiteral("--name"), QStringLiteral("TELLORA Brevilo")});
            search.waitForFinished();
            window = QString::fromLatin1(search.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
            return !window.isEmpty();
        }(),
        20000);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), window}), 0);

    // The home page, then each newspaper's page and back, following the links the page shows.
    struct Step {
        QString follow;  // the link followed to get there, empty for the page the program opens
        QString file;    // the page's file in the site
    };
    const QString menu = QStringLiteral("page15tellora_menu_acc.html");
    const QString back = QStringLiteral("Altri giornali");
    const QList<Step> steps{
        {QString(), menu},
        {QStringLiteral("La Voce di Valbrina"), QStringLiteral("testate/vocevalbrina.html")},
        {back, menu},
        {QStringLiteral("Il Corriere Tellorese"), QStringLiteral("testate/corrieretellorese.html")},
        {back, menu},
        {QStringLiteral("La Lanterna di Porto Ulivo"), QStringLiteral("testate/lanternaportoulivo.html")},
        {back, menu},
        {QStringLiteral("Cronache di Montefiorello"), QStringLiteral("testate/cronachemontefiorello.html")},
    };
    QStringList follow;
    for (const Step& s : steps.mid(1))
        follow << s.follow;

    QProcess reader;
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral(TELLORA_TEST_SOURCE_DIR "/support/atspi_page.py"),
                             QStringLiteral("tellora-brevilo")}
                     + follow);
    QVERIFY(reader.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(reader.state() == QProcess::NotRunning, 240000);
    QList<QJsonObject> seen;
    for (const QByteArray& line : reader.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            seen << QJsonDocument::fromJson(line).object();

    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString what = steps[i].follow.isEmpty() ? QStringLiteral("the home page")
                                                       : QStringLiteral("after following \"%1\"").arg(steps[i].follow);
        QVERIFY2(i < seen.size(), qPrintable(QStringLiteral("no page in the tree ") + what));
        const Page expected = pageInFile(site.root() + QLatin1Char('/') + steps[i].file);
        QVERIFY2(!expected.links.isEmpty(), qPrintable(steps[i].file));
        QCOMPARE(seen[i].value(QStringLiteral("document")).toString(), expected.title);
        QCOMPARE(strings(seen[i].value(QStringLiteral("links"))), expected.links);
        QCOMPARE(strings(seen[i].value(QStringLiteral("headings"))).join(QLatin1Char('|')).toLower(),
                 expected.headings.join(QLatin1Char('|')));
    }
    QCOMPARE(reader.exitCode(), 0);
}

TELLORA_TEST_MAIN(TestPageAccessibility)
#include "test_page_accessibility.moc"
