// Hover capture and the document hook, against a fake document: what a mouse-over on each kind
// of element does to the playlist, the sound and the shared state.

#include "picking/TEventObject.h"
#include "picking/TWebBrowser.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "shell/Transport.h"
#include "support/FakeDocument.h"
#include "support/RecordingErrorDisplay.h"
#include "support/RecordingSoundPlayer.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

#include <QTimer>

namespace {

// Nothing listens here: the window's own start-up navigation fails quietly, and the tests
// never run the event loop long enough for it to matter.
const QString kOrigin = QStringLiteral("http://127.0.0.1:9");

// A main window with recorders for error boxes and sounds, and a fake document completed in
// its browser.
struct Fixture {
    // Both recorders are declared ahead of the window because the window is handed their
    // addresses: members are destroyed in reverse order, so the window goes first and never
    // outlives what it points to.
    RecordingErrorDisplay errors;
    RecordingSoundPlayer sounds;
    std::unique_ptr<TFPlayListB> window;
    std::shared_ptr<FakeDocument> document = std::make_shared<FakeDocument>();

    Fixture()
    {
        TFPlayListBServices services;
        services.errorDisplay = &errors;
        services.soundPlayer = &sounds;
        window = std::make_unique<TFPlayListB>(kOrigin, std::move(services));
        // The document has to be in place before the completion, since it is the completion that
        // hooks whatever the browser holds then. Every test with a Fixture therefore starts with
        // CurrentDocument set and one sink already installed, which is why putCount starts from 1
        // in the later checks.
        browser()->setDocument(document);
        complete();
    }

    TWebBrowser* browser() const { return window->ui()->WebBrowser1; }
    // The browser's DocumentComplete, through the window's wiring.
    void complete() { browser()->OnDocumentComplete(browser(), nullptr, QVariant()); }
    // The browser's BeforeNavigate2; returns the URL argument as the handler left it.
    QVariant beforeNavigate(const QString& url)
    {
        // A named variable is needed because the handler writes its replacement address back
        // through this argument; the caller's url stays as it was.
        QVariant URL(url);
        browser()->OnBeforeNavigate2(browser(), nullptr, URL);
        return URL;
    }
    // Drops the result of the hover; tests that check the HRESULT, or need another tag or no href,
    // call document->hover themselves.
    void hoverLink(const QString& href) { document->hover(QStringLiteral("A"), href); }
    QStringList playlist() const
    {
        QStringList entries;
        for (int i = 0; i < window->ui()->ListBox1->count(); ++i)
            entries << window->ui()->ListBox1->item(i)->text();
        return entries;
    }
    QString elementInfo() const { return window->ui()->elementInfo->toPlainText(); }
};

QString article(const QString& path)
{
    return kOrigin + QStringLiteral("/Giornali/") + path;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and calls a slot once for each
// row its _data partner adds. Because the class carries Q_OBJECT inside a .cpp, the moc output has
// to be included at the end of the file.
class TestLinkCapture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The hover results live in globals that outlast a Fixture, so they are reset around every
    // test and every data row. Without this, an ArticleName left by one row could be added to the
    // playlist of the next.
    void init() { resetSharedState(); }
    void cleanup() { resetSharedState(); }

    void isArticleLink_data();
    void isArticleLink();
    void hoverOverLink_data();
    void hoverOverLink();
    void hoverOverOtherElements_data();
    void hoverOverOtherElements();
    void linkWithoutHrefUsesRememberedName();
    void entryTakenOutCanBePickedAgain();
    void nonArticleAnchorAfterArticleAddsNothing();
    void duplicatesAreCaseSensitive();
    void eleventhArticleRefused();
    void readingIgnoresHover();
    void beforeNavigateDropsDocument();
    void homeButton();

    void sinkInvoke_data();
    void sinkInvoke();
    void errorInsideHoverIsShownOnce();
    void completeWithoutDocumentChangesNothing();
    void completeWithNonHtmlDocument();
    void threeCompletionsLeaveOneHook();
};

void TestLinkCapture::isArticleLink_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("expected");
    const QString m = QStringLiteral("/Giornali/");
    QTest::newRow("article") << QStringLiteral("http://h/Giornali/giornale1/art12.mp3") << m << true;
    // The text must go on after the first marker. Here the marker starts at index 8 and is 10
    // characters long, so it ends at 18, the length of the text, and nothing is left to name an
    // article.
    QTest::newRow("marker ends text") << QStringLiteral("http://h/Giornali/") << m << false;
    QTest::newRow("marker twice") << QStringLiteral("http://h/Giornali/a/Giornali/b.mp3") << m << true;
    // The first marker decides: "a/Giornali/" still follows it, so this counts as an article
    // although the text also ends with a marker.
    QTest::newRow("second marker ends text") << QStringLiteral("http://h/Giornali/a/Giornali/") << m << true;
    QTest::newRow("marker is text") << m << m << false;
    QTest::newRow("one char after") << QStringLiteral("/Giornali/x") << m << true;
    QTest::newRow("no marker") << QStringLiteral("http://h/chisiamo.html") << m << false;
    QTest::newRow("other case") << QStringLiteral("http://h/giornali/a.mp3") << m << false;
    QTest::newRow("shorter than marker") << QStringLiteral("/Gio") << m << false;
    QTest::newRow("empty text") << QString() << m << false;
    QTest::newRow("empty marker") << QStringLiteral("abc") << QString() << false;
}

void TestLinkCapture::isArticleLink()
{
    QFETCH(QString, text);
    QFETCH(QString, marker);
    QFETCH(bool, expected);
    Fixture f;
    // Starts from the opposite of the expected answer, so the second comparison passes only if the
    // call itself stores its result in the global as well as returning it.
    LinkHasArticle = !expected;
    QCOMPARE(f.window->IsArticleLink(text, marker), expected);
    QCOMPARE(LinkHasArticle, expected);
}

void TestLinkCapture::hoverOverLink_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("entry");  // empty: nothing added
    QTest::newRow("article") << article("giornale1/art12.mp3") << "giornale1/art12.mp3";
    // The entry is cut after the first marker, so a second one stays inside the entry's name.
    QTest::newRow("marker twice") << article("a/Giornali/b.mp3") << "a/Giornali/b.mp3";
    QTest::newRow("one character") << article("x") << "x";
    // Accented letters and a character that takes two UTF-16 units must come through the cut
    // unchanged.
    QTest::newRow("unicode") << article(QStringLiteral("città/perché😀.mp3"))
                             << QStringLiteral("città/perché😀.mp3");
    QTest::newRow("marker ends link") << article("") << "";
    QTest::newRow("no marker") << kOrigin + "/chisiamo.html" << "";
    QTest::newRow("other case") << kOrigin + "/giornali/a.mp3" << "";
}

void TestLinkCapture::hoverOverLink()
{
    QFETCH(QString, href);
    QFETCH(QString, entry);
    Fixture f;
    QCOMPARE(f.document->hover(QStringLiteral("A"), href), com::S_OK);

    // The text box, HoveredHref and LinkMarker are filled for any link, article or not; only the
    // name, the entry and the sound depend on the outcome of the test.
    QCOMPARE(f.elementInfo(), href);
    QCOMPARE(HoveredHref, href);
    QCOMPARE(LinkMarker, QStringLiteral("/Giornali/"));
    QCOMPARE(LinkHasArticle, !entry.isEmpty());
    // For the rows that are no article this is empty only because init() cleared it: such a link
    // leaves an earlier name alone, as nonArticleAnchorAfterArticleAddsNothing shows.
    QCOMPARE(ArticleName, entry);
    QCOMPARE(f.playlist(), entry.isEmpty() ? QStringList() : QStringList{entry});
    QCOMPARE(f.sounds.played,
             entry.isEmpty() ? QStringList() : QStringList{kNavigationStartSound});
    QVERIFY(f.errors.shown.isEmpty());
}

void TestLinkCapture::hoverOverOtherElements_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("isAnchor");
    QTest::newRow("A") << "A" << true;
    QTest::newRow("a") << "a" << true;
    QTest::newRow("B") << "B" << false;
    QTest::newRow("IMG") << "IMG" << false;
    // Starts with the letter of an anchor, so the whole tag name has to be compared; the rows "A"
    // and "a" show that its case does not matter.
    QTest::newRow("ABBR") << "ABBR" << false;
    QTest::newRow("empty") << "" << false;
}

// Only anchors count; anything else clears the hidden text box, resets the test result and
// stops there, even with a name remembered from before.
void TestLinkCapture::hoverOverOtherElements()
{
    QFETCH(QString, tag);
    QFETCH(bool, isAnchor);
    Fixture f;
    // Leftovers of an earlier hover are planted first, so that what is cleared and what is kept
    // can be told apart from what was simply empty.
    f.window->ui()->elementInfo->setPlainText(QStringLiteral("old"));
    LinkHasArticle = true;
    ArticleName = QStringLiteral("p/remembered.mp3");

    // The href is a valid article in every row, which leaves the tag as the only reason for a
    // hover to be ignored.
    f.document->hover(tag, article("p/new.mp3"));

    if (isAnchor) {
        QCOMPARE(f.playlist(), QStringList{"p/new.mp3"});
        QCOMPARE(f.sounds.played.size(), 1);
    } else {
        QCOMPARE(f.elementInfo(), QString());
        QCOMPARE(LinkHasArticle, false);
        QCOMPARE(ArticleName, QStringLiteral("p/remembered.mp3"));
        QVERIFY(HoveredHref.isEmpty());
        QVERIFY(f.playlist().isEmpty());
        QVERIFY(f.sounds.played.isEmpty());
    }
}

// With no href the article test fails, yet the name remembered in ArticleName is still added.
// Whoever clears or keeps ArticleName therefore decides what such an anchor does.
void TestLinkCapture::linkWithoutHrefUsesRememberedName()
{
    Fixture f;
    ArticleName = QStringLiteral("p/remembered.mp3");
    f.document->hover(QStringLiteral("A"), QVariant());  // <a name="x">, no link
    QCOMPARE(f.elementInfo(), QString());
    QCOMPARE(LinkHasArticle, false);
    QCOMPARE(f.playlist(), QStringList{"p/remembered.mp3"});
    QCOMPARE(f.sounds.played.size(), 1);
}

// An entry taken out of the playlist leaves room in a full list and can be picked again; an anchor
// that is no article, hovered after the last pick was taken out, does not bring it back.
void TestLinkCapture::entryTakenOutCanBePickedAgain()
{
    Fixture f;
    for (int i = 0; i < 10; ++i)
        f.hoverLink(article(QStringLiteral("g/a%1.mp3").arg(i)));
    // The list already holds g/a0.mp3 to g/a9.mp3, so this one is refused; it gets in further
    // down, once an entry has left.
    f.hoverLink(article(QStringLiteral("g/eleventh.mp3")));
    QCOMPARE(f.playlist().size(), 10);
    f.window->runHandler([&] { f.window->transport().takeOut(QStringLiteral("g/a3.mp3")); });
    QCOMPARE(f.playlist().size(), 9);
    f.hoverLink(article(QStringLiteral("g/eleventh.mp3")));
    QCOMPARE(f.playlist().size(), 10);
    QCOMPARE(f.playlist().last(), QStringLiteral("g/eleventh.mp3"));
    f.window->runHandler([&] { f.window->transport().takeOut(QStringLiteral("g/a5.mp3")); });
    f.hoverLink(article(QStringLiteral("g/a3.mp3")));
    QCOMPARE(f.playlist().last(), QStringLiteral("g/a3.mp3"));
    QCOMPARE(f.playlist().size(), 10);

    // g/a3.mp3 was also the last link hovered, so taking it out has to clear the remembered name
    // too; otherwise the anchor without href on the next line would add it again.
    f.window->runHandler([&] { f.window->transport().takeOut(QStringLiteral("g/a3.mp3")); });
    f.document->hover(QStringLiteral("A"), QVariant());  // <a name="x">: the last name taken is gone
    QCOMPARE(f.playlist().size(), 9);
    QVERIFY(!f.playlist().contains(QStringLiteral("g/a3.mp3")));
    // One sound for each entry added: the first ten, then g/eleventh.mp3, then g/a3.mp3 the second
    // time. The refused hover and the anchor without href make none.
    QCOMPARE(f.sounds.played.size(), 12);
    QVERIFY(f.errors.shown.isEmpty());
}

void TestLinkCapture::nonArticleAnchorAfterArticleAddsNothing()
{
    Fixture f;
    f.hoverLink(article("p/one.mp3"));
    f.hoverLink(kOrigin + "/chisiamo.html");
    f.hoverLink(article(""));
    QCOMPARE(f.playlist(), QStringList{"p/one.mp3"});
    QCOMPARE(f.sounds.played.size(), 1);
    // Neither of the two later links replaces the remembered name, and as that name is already
    // listed it is not added twice.
    QCOMPARE(ArticleName, QStringLiteral("p/one.mp3"));
}

void TestLinkCapture::duplicatesAreCaseSensitive()
{
    Fixture f;
    f.hoverLink(article("p/art1.mp3"));
    f.hoverLink(article("p/art1.mp3"));
    f.hoverLink(article("p/Art1.mp3"));
    // Repeats the first entry while another one is last, so the search for duplicates has to cover
    // the whole list and not just its end.
    f.hoverLink(article("p/art1.mp3"));
    QCOMPARE(f.playlist(), (QStringList{"p/art1.mp3", "p/Art1.mp3"}));
    QCOMPARE(f.sounds.played.size(), 2);
}

void TestLinkCapture::eleventhArticleRefused()
{
    Fixture f;
    QStringList expected;
    for (int i = 1; i <= 10; ++i) {
        f.hoverLink(article(QStringLiteral("p/a%1.mp3").arg(i)));
        expected << QStringLiteral("p/a%1.mp3").arg(i);
    }
    QCOMPARE(f.playlist(), expected);
    f.hoverLink(article("p/a11.mp3"));
    QCOMPARE(f.playlist(), expected);
    QCOMPARE(f.sounds.played.size(), 10);
    // The name is remembered before the limit is applied, so a refused article still replaces the
    // previous one here.
    QCOMPARE(ArticleName, QStringLiteral("p/a11.mp3"));
}

void TestLinkCapture::readingIgnoresHover()
{
    Fixture f;
    f.window->ui()->elementInfo->setPlainText(QStringLiteral("old"));
    // A running Timer1 is what marks a reading in progress. The hover must then stop before it
    // touches anything, the text box included, hence the "old" text that has to survive.
    f.window->Timer1->start();
    f.hoverLink(article("p/a.mp3"));
    f.window->Timer1->stop();
    QVERIFY(f.playlist().isEmpty());
    QVERIFY(f.sounds.played.isEmpty());
    QCOMPARE(f.elementInfo(), QStringLiteral("old"));
    QVERIFY(ArticleName.isEmpty());
}

void TestLinkCapture::beforeNavigateDropsDocument()
{
    Fixture f;
    QVERIFY(CurrentDocument);
    const QVariant url = f.beforeNavigate(kOrigin + "/Giornali/p.html");
    QVERIFY(!CurrentDocument);
    // The handler replaces the requested page with the home address, whatever was asked for.
    QCOMPARE(url.toString(), f.window->homeAddress());

    // The page still holds the sink, but hovering does nothing until the next completion.
    f.hoverLink(article("p/a.mp3"));
    QVERIFY(f.playlist().isEmpty());
    // The browser still holds the same fake document, so this completion sets CurrentDocument
    // again and hovering works as before.
    f.complete();
    f.hoverLink(article("p/a.mp3"));
    QCOMPARE(f.playlist(), QStringList{"p/a.mp3"});
    QVERIFY(f.errors.shown.isEmpty());
}

void TestLinkCapture::homeButton()
{
    Fixture f;
    f.hoverLink(article("p/a.mp3"));
    QVERIFY(!ArticleName.isEmpty());
    f.window->ui()->BitBtn2->click();
    QCOMPARE(HomeAddress, kOrigin + "/page15tellora_menu_acc.html");
    // Going home forgets the remembered name but keeps the playlist.
    QVERIFY(ArticleName.isEmpty());
    QCOMPARE(f.playlist(), QStringList{"p/a.mp3"});
    QVERIFY(f.errors.shown.isEmpty());
}

void TestLinkCapture::sinkInvoke_data()
{
    QTest::addColumn<long>("dispId");
    QTest::addColumn<bool>("withHandler");
    QTest::addColumn<com::HRESULT>("result");
    QTest::addColumn<int>("calls");
    // Member 0 is the default member, the one an event property calls on the object assigned to
    // it. Any other id is refused without running the handler, and a sink with no handler still
    // answers S_OK.
    QTest::newRow("value") << 0L << true << com::S_OK << 1;
    QTest::newRow("value, no handler") << 0L << false << com::S_OK << 0;
    QTest::newRow("other member") << 5L << true << com::E_NOTIMPL << 0;
    QTest::newRow("negative member") << -1L << true << com::E_NOTIMPL << 0;
}

void TestLinkCapture::sinkInvoke()
{
    QFETCH(long, dispId);
    QFETCH(bool, withHandler);
    QFETCH(com::HRESULT, result);
    QFETCH(int, calls);
    TEventObject sink;
    int called = 0;
    if (withHandler)
        sink.OnEvent = [&] { ++called; };
    QCOMPARE(sink.Invoke(dispId), result);
    QCOMPARE(called, calls);
    // The sink offers neither type information nor lookup by name; callers reach it through Invoke
    // alone.
    QCOMPARE(sink.GetTypeInfoCount(), com::E_NOTIMPL);
    QCOMPARE(sink.GetIDsOfNames(), com::E_NOTIMPL);
}

void TestLinkCapture::errorInsideHoverIsShownOnce()
{
    Fixture f;
    // Preset to a failure, so the S_OK below can only come from the hover.
    com::HRESULT result = com::E_NOTIMPL;
    f.window->ui()->elementInfo->setPlainText(QStringLiteral("old"));
    try {
        // Reading the tag name fails inside the handler. The error has to end there, shown once,
        // with success returned to the document, because an exception must not travel through the
        // caller of the sink.
        result = f.document->hover(QStringLiteral("A"), article("p/a.mp3"), /*failTagName=*/true);
    } catch (...) {
        QFAIL("an error escaped the sink");
    }
    QCOMPARE(result, com::S_OK);
    QCOMPARE(f.errors.shown, QStringList{"Unspecified error."});
    QVERIFY(f.playlist().isEmpty());
    QVERIFY(f.sounds.played.isEmpty());

    // Hovering goes on working afterwards.
    f.hoverLink(article("p/a.mp3"));
    QCOMPARE(f.playlist(), QStringList{"p/a.mp3"});
    QCOMPARE(f.errors.shown.size(), 1);
}

void TestLinkCapture::completeWithoutDocumentChangesNothing()
{
    Fixture f;
    const com::IDispatchPtr sink = f.document->onmouseover();
    f.browser()->setDocument(nullptr);
    f.complete();
    // QCOMPARE needs the same type on both sides, hence the cast to the interface CurrentDocument
    // holds.
    QCOMPARE(CurrentDocument, std::static_pointer_cast<com::IHTMLDocument2>(f.document));
    QCOMPARE(f.document->onmouseover(), sink);
    // Still the one hook put by the Fixture: a completion with no document leaves the earlier
    // document and its sink in force.
    QCOMPARE(f.document->putCount, 1);
    QVERIFY(f.errors.shown.isEmpty());
}

void TestLinkCapture::completeWithNonHtmlDocument()
{
    Fixture f;
    // A bare IDispatch lacks the HTML document interface. Unlike a null document, which keeps the
    // earlier one, it is reported and CurrentDocument is emptied.
    f.browser()->setDocument(std::make_shared<com::IDispatch>());
    f.complete();
    QCOMPARE(f.errors.shown, QStringList{"Interface not supported."});
    QVERIFY(!CurrentDocument);
    // The first fake document still holds its sink, but with CurrentDocument empty the hover does
    // nothing.
    f.hoverLink(article("p/a.mp3"));
    QVERIFY(f.playlist().isEmpty());
}

// A page whose frames complete one after the other: each completion installs a new sink on the
// top-level document and the replaced ones are released.
void TestLinkCapture::threeCompletionsLeaveOneHook()
{
    Fixture f;  // first completion
    // Weak pointers, since a shared one would itself keep the sink alive. They expire only if the
    // document's onmouseover was the last owner, so nothing else may hold on to a replaced sink.
    std::weak_ptr<com::IDispatch> first = f.document->onmouseover();
    f.complete();
    std::weak_ptr<com::IDispatch> second = f.document->onmouseover();
    f.complete();
    QCOMPARE(f.document->putCount, 3);
    QVERIFY(first.expired());
    QVERIFY(second.expired());
    QVERIFY(std::dynamic_pointer_cast<TEventObject>(f.document->onmouseover()));

    f.hoverLink(article("p/a.mp3"));
    QCOMPARE(f.playlist(), QStringList{"p/a.mp3"});
    QCOMPARE(f.sounds.played.size(), 1);
}

TELLORA_TEST_MAIN(TestLinkCapture)
#include "test_link_capture.moc"
