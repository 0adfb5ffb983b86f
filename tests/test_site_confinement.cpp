// The view stays on the news site: what each kind of navigation to the site and to another
// origin ends as. The other origin is a second server on another loopback address; it must never
// hear from the view. The desktop's browser is a recorder.

#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/PickingSession.h"
#include "support/RecordingDesktopBrowser.h"
#include "support/SineWav.h"
#include "support/TestMain.h"

#include "picking/SiteConfinement.h"

#include <QWebEngineHistory>

namespace {

// Address of the page the confinement tests build for the loopback site. navigation() also expects
// the view to be back on it whenever a target was not shown.
const QString kHomePath = QStringLiteral("/page15tellora_menu_acc.html");

// The site's home page: one tall link per way of leaving it.
QString homePage(const QString& other)
{
    QString links;
    // Each pair is an element id and the attributes that make the link. The ids are what the
    // "click:" rows of navigation_data() name, so a link renamed here must be renamed there too.
    const QList<QPair<QString, QString>> anchors = {
        {"same", "href='/dest.html'"},
        {"other", "href='" + other + "/dest.html'"},
        {"redirect-same", "href='/to-same'"},
        {"redirect-other", "href='/to-other'"},
        {"blank-same", "target='_blank' href='/dest.html'"},
        {"blank-other", "target='_blank' href='" + other + "/dest.html'"},
    };
    // The block display and fixed height give each link a box of its own, so a click at its centre
    // cannot land on a neighbour.
    for (const auto& a : anchors)
        links += QStringLiteral("<p><a id='%1' %2 style='display:block;height:30px'>%1</a></p>").arg(a.first, a.second);
    // Both values go in through one arg() call, so a percent sign inside the links would not be
    // taken for a placeholder. The form has no button; a script row submits it by its id.
    return QStringLiteral("<!DOCTYPE html><html><body style='margin:0'>%1"
                          "<form id='post' method='post' action='%2/dest.html'><input name='x' value='1'></form>"
                          "</body></html>").arg(links, other);
}

// Shown means the view loads the target. OnDesktop means the recorder gets the address, Dropped
// that nobody does; both of these leave exactly one log line and the view where it was.
enum class Outcome { Shown, OnDesktop, Dropped };

}  // namespace

// Lets an Outcome travel as a column of the test table. The macro has to stand at global scope,
// which is why it comes after the anonymous namespace is closed.
Q_DECLARE_METATYPE(Outcome)

class TestSiteConfinement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void isSiteOrigin_data();
    void isSiteOrigin();
    void verdicts();
    void articleAudio_data();
    void articleAudio();
    void navigation_data();
    void navigation();
    void framesAndResourcesOfOtherOriginsLoad();
    void chiSiamoLinkGoesToDesktopBrowser();
    void audioIsNotShown_data();
    void audioIsNotShown();

private:
    // Asks the page itself for the element's box and returns its middle in viewport coordinates,
    // ready for mouseClick(). A box at left 0, top 16, 800 wide and 30 high gives (400, 31).
    QPoint centreOf(PickingSession& session, const QString& id)
    {
        const QVariantList r = session.runPageScript(QStringLiteral(
            "var r = document.getElementById('%1').getBoundingClientRect(); [r.left + r.width / 2, r.top + r.height / 2]").arg(id)).toList();
        // An id that is not on the page makes the script fail, so no pair comes back. The negative
        // point lets the caller tell this from a real position.
        if (r.size() != 2)
            return QPoint(-1, -1);
        return QPoint(qRound(r[0].toDouble()), qRound(r[1].toDouble()));
    }
};

void TestSiteConfinement::isSiteOrigin_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("same");
    QTest::newRow("page") << "http://127.0.0.1:8080/testate/a.html" << true;
    // QUrl lower-cases the scheme when it parses, so this is the same origin as the row above.
    QTest::newRow("upper-case scheme") << "HTTP://127.0.0.1:8080/" << true;
    QTest::newRow("other port") << "http://127.0.0.1:8081/" << false;
    QTest::newRow("other host") << "http://127.0.0.2:8080/" << false;
    QTest::newRow("other scheme") << "https://127.0.0.1:8080/" << false;
    // User info is not part of an origin: scheme, host and port all match, so the address counts
    // as the site.
    QTest::newRow("user info") << "http://user@127.0.0.1:8080/x" << true;
    QTest::newRow("data") << "data:text/html,hi" << false;
    QTest::newRow("about") << "about:blank" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
}

void TestSiteConfinement::isSiteOrigin()
{
    QFETCH(QString, url);
    QFETCH(bool, same);
    SiteConfinement c;
    QVERIFY(!c.isSiteOrigin(QUrl(url)));  // nothing is the site before one is set
    c.setSiteOrigin(QUrl(QStringLiteral("http://127.0.0.1:8080")));
    QCOMPARE(c.isSiteOrigin(QUrl(url)), same);

    SiteConfinement https;
    https.setSiteOrigin(QUrl(QStringLiteral("https://news.example")));
    // The site was set without a port, and 443 is the default for https, so the two are equal. The
    // next check differs in scheme and therefore also in default port.
    QVERIFY(https.isSiteOrigin(QUrl(QStringLiteral("https://news.example:443/a"))));
    QVERIFY(!https.isSiteOrigin(QUrl(QStringLiteral("http://news.example/a"))));
}

// What the rules say without a browser: a click counts once, only for its own address and never
// for a redirect; only links to web sites go to the desktop; an article's audio is never shown,
// and picked only when the user followed it in the main frame.
void TestSiteConfinement::verdicts()
{
    using V = SiteConfinement::Verdict;
    using C = SiteConfinement::Cause;
    SiteConfinement c;
    c.setSiteOrigin(QUrl(QStringLiteral("http://127.0.0.1:8080")));
    const QUrl site(QStringLiteral("http://127.0.0.1:8080/a.html"));
    const QUrl other(QStringLiteral("https://other.example/p"));
    const QUrl audio(QStringLiteral("http://127.0.0.1:8080/Giornali/p/a.mp3"));
    auto judge = [&](const QUrl& url, C cause, bool mainFrame = true, bool byUser = false) {
        return c.judge({url, cause, mainFrame, byUser});
    };

    QCOMPARE(judge(site, C::Link), V::Allow);
    QCOMPARE(judge(site, C::Redirect), V::Allow);
    QCOMPARE(judge(other, C::Link), V::Refuse);
    c.linkClicked(other);
    QCOMPARE(judge(QUrl(QStringLiteral("https://other.example/q")), C::Link), V::Refuse);
    QCOMPARE(judge(other, C::Redirect), V::Refuse);
    QCOMPARE(judge(other, C::Link, false), V::Allow);  // a frame of another origin: part of the page
    QCOMPARE(judge(other, C::Other), V::OpenOnDesktop);
    QCOMPARE(judge(other, C::Link), V::Refuse);  // the click was used up
    QCOMPARE(judge(other, C::Program), V::Allow);
    const QUrl file(QStringLiteral("file:///usr/bin/xterm"));
    c.linkClicked(file);
    QCOMPARE(judge(file, C::Link), V::Refuse);

    QCOMPARE(judge(site, C::NewWindow), V::Allow);
    QCOMPARE(judge(other, C::NewWindow, true, true), V::OpenOnDesktop);
    QCOMPARE(judge(other, C::NewWindow), V::Refuse);
    QCOMPARE(judge(QUrl(QStringLiteral("about:blank")), C::NewWindow, true, true), V::Refuse);
    QCOMPARE(judge(file, C::NewWindow, true, true), V::Refuse);

    c.linkClicked(audio);
    QCOMPARE(judge(audio, C::Link, false), V::RefuseAudio);  // a frame's link: the click stays
    QCOMPARE(judge(audio, C::Redirect), V::RefuseAudio);
    QCOMPARE(judge(audio, C::Program), V::RefuseAudio);
    QCOMPARE(judge(audio, C::Link), V::RefuseAndPick);
    QCOMPARE(judge(audio, C::Link), V::RefuseAudio);  // the click was used up
    QCOMPARE(judge(audio, C::NewWindow, true, true), V::RefuseAndPick);
    QCOMPARE(judge(audio, C::NewWindow), V::RefuseAudio);
}

// Which addresses are an article's audio, which the view never opens.
void TestSiteConfinement::articleAudio_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("audio");
    QTest::newRow("article") << "http://127.0.0.1:8080/Giornali/p/a.mp3" << true;
    QTest::newRow("any name under the folder") << "http://127.0.0.1:8080/Giornali/x" << true;
    QTest::newRow("with a query") << "http://127.0.0.1:8080/Giornali/p/a.mp3?x=1" << true;
    QTest::newRow("escaped letter") << "http://127.0.0.1:8080/Giornal%69/p/a.mp3" << true;
    QTest::newRow("the folder itself") << "http://127.0.0.1:8080/Giornali/" << false;
    QTest::newRow("other case") << "http://127.0.0.1:8080/giornali/p/a.mp3" << false;
    QTest::newRow("deeper") << "http://127.0.0.1:8080/x/Giornali/p/a.mp3" << false;
    QTest::newRow("a page") << "http://127.0.0.1:8080/testate/p.html" << false;
    QTest::newRow("other origin") << "http://127.0.0.2:8080/Giornali/p/a.mp3" << false;
}

void TestSiteConfinement::articleAudio()
{
    QFETCH(QString, url);
    QFETCH(bool, audio);
    SiteConfinement c;
    c.setSiteOrigin(QUrl(QStringLiteral("http://127.0.0.1:8080")));
    QCOMPARE(c.isArticleAudio(QUrl(url)), audio);
}

void TestSiteConfinement::navigation_data()
{
    QTest::addColumn<QString>("how");     // "click:<id>" or "script:<source>"; OTHER is the other origin
    QTest::addColumn<bool>("toOther");    // where the view is asked to go in the end
    QTest::addColumn<Outcome>("outcome");

    QTest::newRow("click, same") << "click:same" << false << Outcome::Shown;
    QTest::newRow("click, other") << "click:other" << true << Outcome::OnDesktop;
    QTest::newRow("redirect, same") << "click:redirect-same" << false << Outcome::Shown;
    // The clicked address is /to-other on the site itself, so the click does not cover the other
    // origin that the redirect leads to.
    QTest::newRow("redirect, other") << "click:redirect-other" << true << Outcome::Dropped;
    QTest::newRow("script, same") << "script:location.href = '/dest.html'" << false << Outcome::Shown;
    QTest::newRow("script, other") << "script:location.href = 'OTHER/dest.html'" << true << Outcome::Dropped;
    QTest::newRow("form post, other") << "script:document.getElementById('post').submit()" << true << Outcome::Dropped;
    QTest::newRow("new window click, same") << "click:blank-same" << false << Outcome::Shown;
    QTest::newRow("new window click, other") << "click:blank-other" << true << Outcome::OnDesktop;
    // A new window for the site's own page ends as Shown because the same view loads it; the test
    // waits for the document in that view.
    QTest::newRow("new window script, same") << "script:window.open('/dest.html')" << false << Outcome::Shown;
    QTest::newRow("new window script, other") << "script:window.open('OTHER/dest.html')" << true << Outcome::Dropped;
}

void TestSiteConfinement::navigation()
{
    QFETCH(QString, how);
    QFETCH(bool, toOther);
    QFETCH(Outcome, outcome);

    LoopbackServer site("127.0.0.1");
    LoopbackServer other("127.0.0.2");
    QVERIFY(site.start());
    // The other origin's page must exist, so nothing is dropped only because it is missing.
    other.page("/dest.html", QStringLiteral("<html><body>altro sito</body></html>"));
    // The other server is started before its origin is written into the home page and the redirect
    // below.
    QVERIFY(other.start());
    site.page(kHomePath.toStdString(), homePage(other.origin()));
    site.page("/dest.html", QStringLiteral("<html><body>arrivo</body></html>"));
    site.redirect("/to-same", QStringLiteral("/dest.html"));
    site.redirect("/to-other", other.origin() + QStringLiteral("/dest.html"));

    // Capturing begins before the session starts, so the Shown rows also require that starting up
    // logs nothing in this category.
    LogCapture log("tellora.picking");
    PickingSession session;
    RecordingDesktopBrowser desktop;
    QVERIFY(session.startAt(site.origin()));
    session.browser()->setDesktopBrowser(&desktop);
    QStringList beforeNavigate;
    // The handler already in place is kept and called from the replacement, so the test listens in
    // without taking away the normal handling.
    auto windowHandler = session.browser()->OnBeforeNavigate2;
    session.browser()->OnBeforeNavigate2 = [&](QObject* s, com::IDispatch* d, QVariant& url) {
        beforeNavigate << url.toString();
        windowHandler(s, d, url);
    };

    const QUrl home(site.origin() + kHomePath);
    // For the redirect rows this is the final address, not the /to-same or /to-other that was
    // clicked.
    const QUrl target((toOther ? other.origin() : site.origin()) + QStringLiteral("/dest.html"));
    if (how.startsWith(QLatin1String("click:"))) {
        const QPoint p = centreOf(session, how.mid(6));
        QVERIFY(p.x() >= 0);
        // The web view takes its input through a child widget, its focus proxy; a click sent to
        // the view itself would not reach the page.
        QTest::mouseClick(session.view()->focusProxy(), Qt::LeftButton, {}, p);
    } else {
        // mid(7) cuts off "script:", as mid(6) above cuts off "click:". The trailing "true" makes
        // the script end in a plain value instead of, say, the window that window.open() returns.
        session.runPageScript(how.mid(7).replace(QLatin1String("OTHER"), other.origin()) + QStringLiteral("; true"));
    }

    switch (outcome) {
    case Outcome::Shown:
        QVERIFY(session.waitForDocument(target));
        QVERIFY(beforeNavigate.contains(target.toString()));
        QVERIFY(desktop.opened.isEmpty());
        QVERIFY(log.lines().isEmpty());
        break;
    case Outcome::OnDesktop:
        QTRY_COMPARE_WITH_TIMEOUT(desktop.opened, QList<QUrl>{target}, 10000);
        QCOMPARE(log.lines().size(), 1);
        break;
    case Outcome::Dropped:
        // The log line is awaited first because it shows that the decision has been taken; only
        // then does an empty recorder mean anything.
        QTRY_COMPARE_WITH_TIMEOUT(log.lines().size(), 1, 10000);
        QVERIFY(desktop.opened.isEmpty());
        break;
    }
    if (outcome != Outcome::Shown) {
        // The view stays on its page, hooked: hovering there still works.
        QVERIFY(log.lines().constFirst().contains(target.toDisplayString()));
        // A refused target is never announced through OnBeforeNavigate2, so the handlers there see
        // only navigations that go ahead.
        QVERIFY(!beforeNavigate.contains(target.toString()));
        QVERIFY(session.waitForDocument(home));
    }
    // Holds for every row, OnDesktop included: the address is handed over without the view
    // fetching anything from it.
    QCOMPARE(other.requests(), QStringList());
    QVERIFY(session.errors.shown.isEmpty());
}

// Frames and images of other origins are part of the site's pages; a frame completes like any
// document.
void TestSiteConfinement::framesAndResourcesOfOtherOriginsLoad()
{
    LoopbackServer site("127.0.0.1");
    LoopbackServer other("127.0.0.2");
    other.page("/frame.html", QStringLiteral("<html><body>lettore</body></html>"));
    other.page("/pic.svg", QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>"));
    QVERIFY(site.start());
    QVERIFY(other.start());
    // One arg() fills both places, so picture and frame come from the same other origin.
    site.page(kHomePath.toStdString(), QStringLiteral("<html><body><img src='%1/pic.svg'>"
                                                      "<iframe src='%1/frame.html'></iframe></body></html>").arg(other.origin()));
    PickingSession session;
    int completions = 0;
    QVERIFY(session.startAt(site.origin()));
    auto windowHandler = session.browser()->OnDocumentComplete;
    session.browser()->OnDocumentComplete = [&](QObject* s, com::IDispatch* d, const QVariant& u) {
        ++completions;
        windowHandler(s, d, u);
    };
    // Both requests must arrive at the other server itself, which shows that confinement applies
    // to top-level navigation and not to what a page embeds.
    QTRY_VERIFY_WITH_TIMEOUT(other.requests().contains("GET /frame.html") && other.requests().contains("GET /pic.svg"), 10000);
    session.browser()->Navigate(site.origin() + kHomePath);  // once more, now counting completions
    // The picture adds no completion of its own.
    QTRY_COMPARE_WITH_TIMEOUT(completions, 2, 10000);        // the frame and the page
    QVERIFY(session.errors.shown.isEmpty());
}

// As a user tries it on the demo site: the link to another site on "Chi siamo", clicked, opens
// nothing in the view and reaches the desktop's browser; the page stays and still picks.
void TestSiteConfinement::chiSiamoLinkGoesToDesktopBrowser()
{
    PickingSession session;
    RecordingDesktopBrowser desktop;
    QVERIFY2(session.start(), qPrintable(session.site.errorOutput()));
    session.browser()->setDesktopBrowser(&desktop);
    const QUrl chiSiamo(session.site.origin() + QStringLiteral("/chisiamo.html"));
    session.browser()->Navigate(chiSiamo.toString());
    QVERIFY(session.waitForDocument(chiSiamo));

    // The href property, unlike the attribute, is the resolved absolute address, so it can be
    // compared with what the recorder receives.
    const QString href = session.runPageScript(QStringLiteral("document.getElementById('altro-sito').href")).toString();
    // Makes sure the demo page's link really leaves the site; with a link to the same host the
    // rest would prove nothing.
    QVERIFY(!QUrl(href).host().isEmpty() && QUrl(href).host() != QUrl(session.site.origin()).host());
    QTest::mouseClick(session.view()->focusProxy(), Qt::LeftButton, {}, centreOf(session, QStringLiteral("altro-sito")));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.opened, QList<QUrl>{QUrl(href)}, 10000);
    QVERIFY(session.waitForDocument(chiSiamo));
    QVERIFY(session.errors.shown.isEmpty());
}

// An article's audio never opens in the view, whichever way the view is sent there: it would play
// in the engine's own player, in place of the page. Only a link the user followed picks the
// article. An answer that is a sound at another address is silenced and the view goes back.
void TestSiteConfinement::audioIsNotShown_data()
{
    QTest::addColumn<QString>("how");      // as in navigation()
    QTest::addColumn<QString>("path");     // what the view is sent to
    QTest::addColumn<bool>("picked");      // the article joins the playlist
    QTest::addColumn<bool>("answered");    // the view got the sound and went back

    QTest::newRow("click on an article") << "click:article" << "/Giornali/p/a.wav" << true << false;
    QTest::newRow("click on an article, new window") << "click:article-blank" << "/Giornali/p/a.wav" << true << false;
    QTest::newRow("script to an article") << "script:location.href = '/Giornali/p/a.wav'" << "/Giornali/p/a.wav" << false << false;
    QTest::newRow("redirect to an article") << "click:to-article" << "/Giornali/p/a.wav" << false << false;
    QTest::newRow("click on a sound elsewhere") << "click:sound" << "/suono" << false << true;
    QTest::newRow("script to a sound elsewhere") << "script:location.href = '/suono'" << "/suono" << false << true;
}

void TestSiteConfinement::audioIsNotShown()
{
    QFETCH(QString, how);
    QFETCH(QString, path);
    QFETCH(bool, picked);
    QFETCH(bool, answered);

    LoopbackServer site("127.0.0.1");
    QVERIFY(site.start());
    const QByteArray tone = sineWav(16000, 1, 3000, 1500);
    site.content("/Giornali/p/a.wav", tone, "audio/wav");
    site.content("/suono", tone, "audio/wav");
    site.redirect("/to-article", QStringLiteral("/Giornali/p/a.wav"));
    QString links;
    const QList<QPair<QString, QString>> anchors = {
        {"article", "href='/Giornali/p/a.wav'"},
        {"article-blank", "target='_blank' href='/Giornali/p/a.wav'"},
        {"to-article", "href='/to-article'"},
        {"sound", "href='/suono'"},
    };
    for (const auto& a : anchors)
        links += QStringLiteral("<p><a id='%1' %2 style='display:block;height:30px'>%1</a></p>").arg(a.first, a.second);
    site.page(kHomePath.toStdString(), QStringLiteral("<!DOCTYPE html><html><body style='margin:0'>%1</body></html>").arg(links));

    LogCapture log("tellora.picking");
    PickingSession session;
    QVERIFY(session.startAt(site.origin()));
    QStringList beforeNavigate;
    auto windowHandler = session.browser()->OnBeforeNavigate2;
    session.browser()->OnBeforeNavigate2 = [&](QObject* s, com::IDispatch* d, QVariant& url) {
        beforeNavigate << url.toString();
        windowHandler(s, d, url);
    };
    const QUrl home(site.origin() + kHomePath);
    const int historyBefore = session.view()->history()->count();
    bool audible = false;
    QObject::connect(session.view()->page(), &QWebEnginePage::recentlyAudibleChanged,
                     [&](bool on) { audible = audible || on; });
    // The pointer rests below the links: a mouse-over picks nothing.
    QTest::mouseMove(session.view()->focusProxy(), QPoint(10, session.view()->height() - 10));

    if (how.startsWith(QLatin1String("click:"))) {
        const QPoint p = centreOf(session, how.mid(6));
        QVERIFY(p.x() >= 0);
        QTest::mouseClick(session.view()->focusProxy(), Qt::LeftButton, {}, p);
    } else {
        session.runPageScript(how.mid(7) + QStringLiteral("; true"));
    }

    const QUrl target(site.origin() + path);
    if (answered) {
        QTRY_VERIFY_WITH_TIMEOUT(!log.lines().isEmpty(), 10000);
        QVERIFY(log.lines().constFirst().contains(target.toDisplayString()));
        QTRY_COMPARE_WITH_TIMEOUT(beforeNavigate.size(), 2, 10000);  // there and back
        QCOMPARE(beforeNavigate.constFirst(), target.toString());
        QVERIFY(session.waitForDocument(home));
        QTest::qWait(1000);  // time for a sound that should not come
    } else {
        if (picked)
            QTRY_COMPARE_WITH_TIMEOUT(session.playlist(), QStringList{QStringLiteral("p/a.wav")}, 10000);
        QTest::qWait(1000);  // time for a navigation that should not come
        // A redirect was announced as the navigation to its first address, and then not made:
        // the page was hooked again.
        QCOMPARE(beforeNavigate, how == QLatin1String("click:to-article")
                                     ? QStringList{site.origin() + QStringLiteral("/to-article")} : QStringList());
        QVERIFY(session.waitForDocument(home));
        QCOMPARE(session.view()->url(), home);
        QCOMPARE(session.view()->history()->count(), historyBefore);
        QVERIFY(CurrentDocument);
        QVERIFY(log.lines().isEmpty());
        QCOMPARE(session.playlist(), picked ? QStringList{QStringLiteral("p/a.wav")} : QStringList());
        if (!picked)  // nothing fetched it: neither the view nor the program
            QVERIFY(!site.requests().contains(QStringLiteral("GET ") + path));
    }
    QCOMPARE(session.sounds.played.size(), picked ? 1 : 0);
    QVERIFY(!audible);
    QVERIFY(session.errors.shown.isEmpty());
}

TELLORA_TEST_MAIN(TestSiteConfinement)
#include "test_site_confinement.moc"
