// The list of the page's titles (Ctrl+T) against pages: which links become titles (the link
// capture's own test, once each, in the page's order, under their headings), links a page adds
// later, a new page, pages that try to get at the list, and the pick from it, which is a
// mouse-over of the link and says why when it is turned away.

#include "picking/TWebBrowser.h"
#include "shell/ArticleEntry.h"
#include "shell/PageTitlesModel.h"
#include "shell/TPageTitles.h"
#include "support/FakeDocument.h"
#include "support/LoopbackServer.h"
#include "support/PickingSession.h"
#include "support/SineWav.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

#include <QAccessible>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTimer>

namespace {

const QString kHomePath = QStringLiteral("/page15tellora_menu_acc.html");

// Every announcement the window shows, repeats included, in order.
struct Heard : QObject {
    QStringList said;
    explicit Heard(TFPlayListB& window) { window.ui()->Panel1->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ChildPolished) {
            auto* label = qobject_cast<QLabel*>(static_cast<QChildEvent*>(event)->child());
            if (label && label->objectName() == QLatin1String("AnnuncioTesto"))
                said << label->text();
        }
        return false;
    }
    bool waitFor(const QString& text, int count = 1)
    {
        return QTest::qWaitFor([&] { return said.count(text) >= count; }, 5000);
    }
};

TPageTitles* titles(PickingSession& s)
{
    return s.window->findChild<TPageTitles*>(QStringLiteral("PageTitles"));
}

PageTitlesModel* model(PickingSession& s)
{
    return titles(s)->model();
}

QStringList column(const QAbstractItemModel* m, int role)
{
    QStringList out;
    for (int i = 0; i < m->rowCount(); ++i)
        out << m->index(i, 0).data(role).toString();
    return out;
}

bool activate(PickingSession& s)
{
    s.window->activateWindow();
    return QTest::qWaitForWindowActive(s.window.get());
}

// The window on La Voce di Valbrina, active, and the page's titles as the page has them.
bool onPaper(PickingSession& s, QList<PickingSession::Title>& pageTitles)
{
    if (!s.start() || !s.openPaper(QStringLiteral("vocevalbrina")) || !activate(s))
        return false;
    pageTitles = s.articleTitles();
    return !pageTitles.isEmpty();
}

// Ctrl+T as the keyboard gives it, to whatever has the focus.
void ctrlT(PickingSession& s)
{
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : s.window.get(), Qt::Key_T, Qt::ControlModifier);
}

// Opens the list and waits for it to hold `rows` titles and to have the keyboard.
bool openWith(PickingSession& s, int rows)
{
    ctrlT(s);
    return QTest::qWaitFor([&] { return titles(s)->hasKeyboard() && model(s)->rowCount() == rows; }, 5000);
}

void key(PickingSession& s, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(titles(s)->list(), k, mods);
}

QString link(const QString& href, const QString& text, const QString& more = QString())
{
    return QStringLiteral("<p><a href='%1' %3>%2</a></p>").arg(href, text, more);
}

// A page of every kind of link and heading the list must tell apart.
QString mixedPage()
{
    return QStringLiteral(
        "<!DOCTYPE html><html><head><title>Pagina di prova</title></head><body>"
        "<p><a id='first' href='/Giornali/p/prima.mp3'>  Prima   notizia,\n  senza sezione </a></p>"
        "<h1>Giornale di prova</h1><h2>Cronaca</h2>"
        "<h3><a href='/Giornali/p/a1.mp3'>Titolo <b>uno</b></a></h3>"
        "<p><a href='/Giornali/p/a2.mp3'><img alt='foto' width='20' height='20' "
        "src='data:image/gif;base64,R0lGODlhAQABAAAAACw='></a></p>"
        "<p><a href='/chisiamo.html'>Chi siamo</a> <a href='/Giornali/'>Cartella</a></p>"
        "<p><a href='/Giornali/p/a1.mp3'>Titolo uno, di nuovo</a></p>"
        "<p><a href='/Giornali/p/nascosto.mp3' style='display:none'>Nascosto</a>"
        "<a href='/Giornali/p/invisibile.mp3' style='visibility:hidden'>Invisibile</a></p>"
        "<h2 style='display:none'>Sezione nascosta</h2><h2>Sport</h2>"
        "<p><a href='/Giornali/p/A3.mp3'>Maiuscole</a> <a href='/Giornali/p/a3.mp3'>Minuscole</a></p>"
        "<div role='heading'>Cultura</div>"
        "<p><a href='/x/Giornali/p/a4.mp3'>Più a fondo</a> <a href='/Giornali/p/a5.mp3'>&lt;i&gt;Segni&lt;/i&gt;</a></p>"
        "<iframe srcdoc=\"<a href='/Giornali/p/cornice.mp3'>Nella cornice</a>\"></iframe>"
        "<div id='host'></div>"
        "<svg width='60' height='30'><a href='/Giornali/p/svg.mp3'><text y='20'>SVG</text></a></svg>"
        "<script>document.getElementById('host').attachShadow({mode: 'open'}).innerHTML ="
        " \"<a href='/Giornali/p/ombra.mp3'>Ombra</a>\";</script>"
        "</body></html>");
}

// A site of its own: the mixed page as the home page, plain papers, a page without articles.
struct OwnSite {
    LoopbackServer site{"127.0.0.1"};
    LoopbackServer other{"127.0.0.2"};
    PickingSession session;

    bool start(const QString& home)
    {
        other.page("/dest.html", QStringLiteral("<html><body>altro sito</body></html>"));
        site.page(kHomePath.toStdString(), home);
        site.page("/uno.html", QStringLiteral("<html><head><title>Uno</title></head><body><h2>Notizie</h2>%1%2</body></html>")
                                   .arg(link("/Giornali/u/1.mp3", "Uno primo"), link("/Giornali/u/2.mp3", "Uno secondo")));
        site.page("/vuota.html", QStringLiteral("<html><head><title>Vuota</title></head><body>%1</body></html>")
                                     .arg(link("/chisiamo.html", "Chi siamo")));
        site.content("/suono", sineWav(16000, 1, 3000, 1500), "audio/wav");
        if (!other.start())
            return false;
        site.redirect("/altrove", other.origin() + QStringLiteral("/dest.html"));
        return site.start() && session.startAt(site.origin()) && activate(session);
    }
    QUrl address(const QString& path) const { return QUrl(site.origin() + path); }
};

QString plainPage(int n, const QString& script = QString())
{
    QString links;
    for (int i = 1; i <= n; ++i)
        links += link(QStringLiteral("/Giornali/t/%1.mp3").arg(i), QStringLiteral("Titolo %1").arg(i));
    return QStringLiteral("<!DOCTYPE html><html><head><title>Prove</title></head><body>"
                          "<h2>Notizie</h2><div id='list'>%1</div>"
                          "<p><a id='redirect' href='/altrove' style='display:block;height:30px'>altrove</a></p>"
                          "<p><a id='sound' href='/suono' style='display:block;height:30px'>suono</a></p>"
                          "<script>%2</script></body></html>")
        .arg(links, script);
}

}  // namespace

class TestPageTitles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entryIsTheLinkCapturesOwn_data();
    void entryIsTheLinkCapturesOwn();
    void mergeKeepsRowsInPlace();
    void whatAPageShows();
    void linksThePageAddsJoin();
    void aNewPageReplacesTheList();
    void hostilePages_data();
    void hostilePages();
    void moveThenPick();
    void refusalsAreSaid();
    void keyboardComesBack();
};

// The list's entry for a link is the one a mouse-over of it adds, for every kind of link.
void TestPageTitles::entryIsTheLinkCapturesOwn_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("entry");
    QTest::newRow("article") << "http://127.0.0.1:9/Giornali/p/a.mp3" << "p/a.mp3";
    QTest::newRow("the folder itself") << "http://127.0.0.1:9/Giornali/" << "";
    QTest::newRow("the marker twice") << "http://h/Giornali/a/Giornali/b.mp3" << "a/Giornali/b.mp3";
    QTest::newRow("deeper") << "http://h/x/Giornali/p/a.mp3" << "p/a.mp3";
    QTest::newRow("with a query") << "http://h/Giornali/p/a.mp3?x=1" << "p/a.mp3?x=1";
    QTest::newRow("other case") << "http://h/giornali/p/a.mp3" << "";
    QTest::newRow("a page") << "http://h/testate/p.html" << "";
    QTest::newRow("one character after") << "http://h/Giornali/x" << "x";
}

void TestPageTitles::entryIsTheLinkCapturesOwn()
{
    QFETCH(QString, href);
    QFETCH(QString, entry);
    QCOMPARE(articleEntryOf(href), entry);

    resetSharedState();
    RecordingErrorDisplay errors;
    RecordingSoundPlayer sounds;
    TFPlayListBServices services;
    services.errorDisplay = &errors;
    services.soundPlayer = &sounds;
    TFPlayListB window(QStringLiteral("http://127.0.0.1:9"), std::move(services));
    auto document = std::make_shared<FakeDocument>();
    window.ui()->WebBrowser1->setDocument(document);
    window.ui()->WebBrowser1->OnDocumentComplete(window.ui()->WebBrowser1, nullptr, QVariant());
    document->hover(QStringLiteral("A"), href);
    QCOMPARE(window.ui()->ListBox1->count(), entry.isEmpty() ? 0 : 1);
    if (!entry.isEmpty())
        QCOMPARE(window.ui()->ListBox1->item(0)->text(), entry);
    resetSharedState();
}

// A new reading of the page keeps the rows that stay where they are (and the cursor on its row);
// only a page that reorders them starts the list again.
void TestPageTitles::mergeKeepsRowsInPlace()
{
    auto links = [](const QStringList& names, const QString& group = QStringLiteral("G")) {
        QList<PageLink> out;
        for (const QString& n : names)
            out.append({QStringLiteral("http://h/Giornali/") + n, n.toUpper(), n.startsWith(QLatin1Char('z')) ? QStringLiteral("Z") : group});
        return out;
    };
    PageTitlesModel m;
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);

    m.setLinks(links({"b", "d"}));
    QCOMPARE(resets.count(), 1);
    const QPersistentModelIndex d = m.index(1);
    m.setLinks(links({"a", "b", "c", "d", "e"}));
    QCOMPARE(resets.count(), 1);
    QCOMPARE(inserted.count(), 3);  // a, c, e: each where the page has it
    QCOMPARE(column(&m, PageTitlesModel::EntryRole), (QStringList{"a", "b", "c", "d", "e"}));
    QCOMPARE(d.row(), 3);
    // "a" now starts the group: the row that started it before says so no more.
    QVERIFY(changed.count() >= 1);
    QCOMPARE(m.index(0).data(PageTitlesModel::StartsGroupRole).toBool(), true);
    QCOMPARE(m.index(1).data(PageTitlesModel::StartsGroupRole).toBool(), false);

    for (QSignalSpy* spy : {&resets, &inserted, &removed, &changed})
        spy->clear();
    m.setLinks(links({"a", "b", "c", "d", "e"}));  // the same again: nothing at all
    QCOMPARE(resets.count() + inserted.count() + removed.count() + changed.count(), 0);

    m.setLinks(links({"a", "d", "z"}));
    QCOMPARE(removed.count(), 2);  // b and c, then e
    QCOMPARE(resets.count(), 0);
    QCOMPARE(d.row(), 1);
    QCOMPARE(m.spokenText(2), QStringLiteral("Z, sezione Z"));

    m.setListed({QStringLiteral("d")});
    QCOMPARE(m.spokenText(1), QStringLiteral("D, nella PlayList"));
    QCOMPARE(m.index(1).data(PageTitlesModel::ListedRole).toBool(), true);

    m.setLinks(links({"d", "a"}));  // reordered
    QCOMPARE(resets.count(), 1);
    QCOMPARE(column(&m, Qt::DisplayRole), (QStringList{"D", "A"}));
}

// One page with every kind of link: the titles are its article links a mouse-over could pick,
// once each, in its order, each under the nearest heading before it that is not a title itself.
void TestPageTitles::whatAPageShows()
{
    OwnSite own;
    QVERIFY(own.start(mixedPage()));
    PickingSession& s = own.session;
    QVERIFY(openWith(s, 7));
    const PageTitlesModel* m = model(s);
    QCOMPARE(column(m, PageTitlesModel::EntryRole),
             (QStringList{"p/prima.mp3", "p/a1.mp3", "p/a2.mp3", "p/A3.mp3", "p/a3.mp3", "p/a4.mp3", "p/a5.mp3"}));
    QCOMPARE(column(m, Qt::DisplayRole), (QStringList{"Prima notizia, senza sezione", "Titolo uno", "p/a2.mp3",
                                                      "Maiuscole", "Minuscole", "Più a fondo", "<i>Segni</i>"}));
    QCOMPARE(column(m, PageTitlesModel::GroupRole),
             (QStringList{"", "Cronaca", "Cronaca", "Sport", "Sport", "Cultura", "Cultura"}));
    QCOMPARE(column(m, Qt::AccessibleTextRole),
             (QStringList{"Prima notizia, senza sezione", "Titolo uno, sezione Cronaca", "p/a2.mp3",
                          "Maiuscole, sezione Sport", "Minuscole", "Più a fondo, sezione Cultura", "<i>Segni</i>"}));
    // What the page shows is shown as it is, never taken for markup.
    QCOMPARE(m->index(6).data(Qt::ToolTipRole).toString(), QStringLiteral("<p>&lt;i&gt;Segni&lt;/i&gt;</p>"));
    QCOMPARE(titles(s)->list()->accessibleName(), QStringLiteral("Titoli della pagina Pagina di prova"));
    // The title a pick announces is the one the mouse-over reports: hovering the first link gives
    // the same text.
    const QVariantList r = s.runPageScript(QStringLiteral(
        "var r = document.getElementById('first').getBoundingClientRect(); [r.left + 4, r.top + r.height / 2]")).toList();
    QCOMPARE(r.size(), 2);
    Heard heard(*s.window);
    QTest::mouseMove(s.view()->focusProxy(), QPoint(int(r[0].toDouble()), int(r[1].toDouble())));
    QVERIFY(heard.waitFor(QStringLiteral("Scelto Prima notizia, senza sezione: 1 di 10 nella PlayList")));
    QTRY_COMPARE(m->index(0).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Prima notizia, senza sezione, nella PlayList"));
    QVERIFY(s.errors.shown.isEmpty());
}

// Links the page adds while the list is open join it where the page has them; a page that adds
// one link after another is read a few times, not once per link, and the list never starts again.
void TestPageTitles::linksThePageAddsJoin()
{
    OwnSite own;
    QVERIFY(own.start(plainPage(3)));
    PickingSession& s = own.session;
    QVERIFY(openWith(s, 3));
    QSignalSpy resets(model(s), &QAbstractItemModel::modelReset);
    QSignalSpy reads(s.browser()->links(), &TPageLinks::linksRead);
    titles(s)->list()->setCurrentIndex(model(s)->index(1));

    // One before the first, then 200 at the end, one every 5 ms.
    s.runPageScript(QStringLiteral(
        "var list = document.getElementById('list');"
        "list.insertAdjacentHTML('afterbegin', \"<p><a href='/Giornali/t/0.mp3'>Titolo 0</a></p>\");"
        "var n = 4; var t = setInterval(function () {"
        "  list.insertAdjacentHTML('beforeend', \"<p><a href='/Giornali/t/\" + n + \".mp3'>Titolo \" + n + \"</a></p>\");"
        "  if (++n > 203) clearInterval(t); }, 5); true"));
    QTRY_COMPARE_WITH_TIMEOUT(model(s)->rowCount(), 204, 10000);
    QTest::qWait(TPageLinks::kAfterChangeMs * 2);
    QCOMPARE(model(s)->index(0).data(PageTitlesModel::EntryRole).toString(), QStringLiteral("t/0.mp3"));
    QCOMPARE(model(s)->index(203).data(PageTitlesModel::EntryRole).toString(), QStringLiteral("t/203.mp3"));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(titles(s)->list()->currentIndex().row(), 2);  // still on "Titolo 2"
    // 200 links over about a second and a half (timers run late on a busy machine): a reading at
    // most every kAfterChangeMs.
    QVERIFY2(reads.count() <= 20, qPrintable(QString::number(reads.count())));

    // Closed, the list reads nothing, however the page changes.
    key(s, Qt::Key_Escape);
    reads.clear();
    s.runPageScript(QStringLiteral("document.getElementById('list').insertAdjacentHTML('beforeend', "
                                   "\"<p><a href='/Giornali/t/x.mp3'>X</a></p>\"); true"));
    QTest::qWait(TPageLinks::kAfterChangeMs * 2);
    QCOMPARE(reads.count(), 0);
    QVERIFY(s.errors.shown.isEmpty());
}

// A new page replaces the list: emptied while it loads, its titles once it has completed, and a
// page without articles says so.
void TestPageTitles::aNewPageReplacesTheList()
{
    OwnSite own;
    QVERIFY(own.start(plainPage(3)));
    PickingSession& s = own.session;
    QVERIFY(openWith(s, 3));
    Heard heard(*s.window);
    QSignalSpy gone(s.browser()->links(), &TPageLinks::linksGone);

    s.browser()->Navigate(own.address(QStringLiteral("/uno.html")).toString());
    QVERIFY(s.waitForDocument(own.address(QStringLiteral("/uno.html"))));
    QTRY_COMPARE(column(model(s), PageTitlesModel::EntryRole), (QStringList{"u/1.mp3", "u/2.mp3"}));
    QCOMPARE(gone.count(), 1);
    QTRY_COMPARE(titles(s)->list()->accessibleName(), QStringLiteral("Titoli della pagina Uno"));
    QVERIFY(titles(s)->hasKeyboard());
    QCOMPARE(titles(s)->list()->currentIndex().row(), 0);  // a new page: its first title, said

    s.browser()->Navigate(own.address(QStringLiteral("/vuota.html")).toString());
    QVERIFY(heard.waitFor(QStringLiteral("Nessun articolo in questa pagina")));
    QCOMPARE(model(s)->rowCount(), 0);
    key(s, Qt::Key_Escape);
    QVERIFY(!titles(s)->isOpen());
    // Opened on it again: said again.
    QVERIFY(openWith(s, 0));
    QVERIFY(heard.waitFor(QStringLiteral("Nessun articolo in questa pagina"), 2));
    QVERIFY(s.errors.shown.isEmpty());
}

// Pages that try to get at the list, and the pages the view refuses or leaves: the list holds the
// page's real article links and nothing else, nothing is picked, and a document that is no page
// is not taken for an empty one.
void TestPageTitles::hostilePages_data()
{
    QTest::addColumn<QString>("script");  // in the page, at its load
    QTest::addColumn<QString>("then");    // "click:<id>", "script:<source>" or empty, with the list open

    QTest::newRow("DOM methods overridden") << QStringLiteral(
        "Document.prototype.querySelectorAll = function () { return []; };"
        "Element.prototype.getClientRects = function () { return []; };"
        "Object.defineProperty(HTMLAnchorElement.prototype, 'href', { get: function () { return '/Giornali/finto.mp3'; } });"
        "Object.defineProperty(Node.prototype, 'textContent', { get: function () { return 'finto'; } });")
                                            << QString();
    QTest::newRow("looks for the list's hook and the channel") << QStringLiteral(
        "document.title = [typeof window.__telloraPageLinks, typeof qt, typeof QWebChannel].join(' ');")
                                                               << QString();
    QTest::newRow("keys and clicks of its own") << QString()
        << QStringLiteral("script:['keydown', 'keypress', 'keyup'].forEach(function (t) {"
                          " document.dispatchEvent(new KeyboardEvent(t, { key: 'Enter', bubbles: true })); });"
                          "document.querySelectorAll('a').forEach(function (a) {"
                          " a.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })); a.focus(); });");
    QTest::newRow("changes all the time") << QStringLiteral(
        "setInterval(function () { document.getElementById('list').setAttribute('data-t', Date.now());"
        " document.body.appendChild(document.createTextNode('.')); }, 5);") << QString();
    QTest::newRow("a redirect to another site") << QString() << QStringLiteral("click:redirect");
    QTest::newRow("an answer that is a sound") << QString() << QStringLiteral("click:sound");
    QTest::newRow("a script to an article's audio") << QString()
                                                    << QStringLiteral("script:location.href = '/Giornali/t/1.mp3';");
}

void TestPageTitles::hostilePages()
{
    QFETCH(QString, script);
    QFETCH(QString, then);
    OwnSite own;
    QVERIFY(own.start(plainPage(3, script)));
    PickingSession& s = own.session;
    const QUrl home(own.site.origin() + kHomePath);
    Heard heard(*s.window);
    QSignalSpy reads(s.browser()->links(), &TPageLinks::linksRead);
    QVERIFY(openWith(s, 3));
    if (then.startsWith(QLatin1String("click:"))) {
        const QVariantList r = s.runPageScript(QStringLiteral(
            "var r = document.getElementById('%1').getBoundingClientRect(); [r.left + 10, r.top + r.height / 2]")
            .arg(then.mid(6))).toList();
        QCOMPARE(r.size(), 2);
        QTest::mouseClick(s.view()->focusProxy(), Qt::LeftButton, {}, QPoint(int(r[0].toDouble()), int(r[1].toDouble())));
    } else if (!then.isEmpty()) {
        s.runPageScript(then.mid(7) + QStringLiteral("; true"));
    }
    QTest::qWait(1500);
    QVERIFY(s.waitForDocument(home));
    QTRY_COMPARE_WITH_TIMEOUT(column(model(s), PageTitlesModel::EntryRole),
                              (QStringList{"t/1.mp3", "t/2.mp3", "t/3.mp3"}), 5000);
    QCOMPARE(column(model(s), Qt::DisplayRole), (QStringList{"Titolo 1", "Titolo 2", "Titolo 3"}));
    if (script.contains(QLatin1String("__telloraPageLinks")))
        QCOMPARE(s.view()->title(), QStringLiteral("undefined undefined undefined"));
    if (script.contains(QLatin1String("setInterval")))
        QVERIFY2(reads.count() <= 12, qPrintable(QString::number(reads.count())));  // 1.5 s of changes
    QVERIFY(!heard.said.contains(QStringLiteral("Nessun articolo in questa pagina")));
    QVERIFY(s.playlist().isEmpty());
    QVERIFY(s.sounds.played.isEmpty());
    QVERIFY(titles(s)->isOpen());
    QVERIFY(own.other.requests().isEmpty());
    QVERIFY(s.errors.shown.isEmpty());
}

// Moving through the list picks nothing; Enter and a double click pick exactly as a mouse-over
// of the link does: the entry, one chime, the announcement.
void TestPageTitles::moveThenPick()
{
    PickingSession s;
    QList<PickingSession::Title> pageTitles;
    QVERIFY2(onPaper(s, pageTitles), qPrintable(s.site.errorOutput()));
    QVERIFY(openWith(s, int(pageTitles.size())));
    QListView* list = titles(s)->list();
    QVERIFY(!list->currentIndex().isValid());  // nothing under the cursor until the first move
    Heard heard(*s.window);

    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Up})
        key(s, k);
    QTest::keyClicks(list, QStringLiteral("nu"));  // "Nuova biblioteca nella vecchia stazione"
    QCOMPARE(list->currentIndex().data(Qt::DisplayRole).toString(), QStringLiteral("Nuova biblioteca nella vecchia stazione"));
    key(s, Qt::Key_Space);  // goes on typing; the reading does not start
    QTest::qWait(300);
    QVERIFY(s.playlist().isEmpty());
    QVERIFY(s.sounds.played.isEmpty());
    QVERIFY(!s.window->readingHoldsPicks());

    const int row = list->currentIndex().row();
    const QString entry = playlistEntryFor(pageTitles[row].href);
    key(s, Qt::Key_Return);
    QCOMPARE(s.playlist(), QStringList{entry});
    QCOMPARE(s.sounds.played, QStringList{kNavigationStartSound});
    QVERIFY(heard.waitFor(QStringLiteral("Scelto Nuova biblioteca nella vecchia stazione: 1 di 10 nella PlayList")));
    QVERIFY(titles(s)->isOpen());  // open for the next one
    QCOMPARE(list->currentIndex().data(PageTitlesModel::ListedRole).toBool(), true);

    const QModelIndex first = model(s)->index(0);
    const QPoint at = list->visualRect(first).center();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(s.playlist(), (QStringList{entry, playlistEntryFor(pageTitles[0].href)}));
    QCOMPARE(s.sounds.played.size(), 2);
    QVERIFY(s.errors.shown.isEmpty());
}

// What the rules turn away is said, with the reason, each time it is asked for.
void TestPageTitles::refusalsAreSaid()
{
    PickingSession s;
    QList<PickingSession::Title> pageTitles;
    QVERIFY2(onPaper(s, pageTitles), qPrintable(s.site.errorOutput()));
    QVERIFY(pageTitles.size() >= 12);
    QVERIFY(openWith(s, int(pageTitles.size())));
    Heard heard(*s.window);
    const QString first = model(s)->index(0).data().toString();

    key(s, Qt::Key_Return);  // nothing under the cursor: nothing picked
    QVERIFY(heard.waitFor(QStringLiteral("Nessun titolo sotto il cursore: le frecce scorrono i titoli")));
    key(s, Qt::Key_Down);
    key(s, Qt::Key_Return);
    key(s, Qt::Key_Return);
    key(s, Qt::Key_Return);
    QVERIFY(heard.waitFor(QStringLiteral("Già nella PlayList: %1").arg(first), 2));
    for (int i = 1; i < 10; ++i) {
        key(s, Qt::Key_Down);
        key(s, Qt::Key_Return);
    }
    QCOMPARE(s.playlist().size(), 10);
    key(s, Qt::Key_Down);
    const QString eleventh = titles(s)->list()->currentIndex().data().toString();
    key(s, Qt::Key_Return);
    key(s, Qt::Key_Return);
    QVERIFY(heard.waitFor(QStringLiteral("PlayList piena, 10 di 10: %1 non aggiunto").arg(eleventh), 2));
    QCOMPARE(s.sounds.played, QStringList(10, kNavigationStartSound));

    // Emptied, the states follow; during a reading every pick is held back, and said so.
    s.window->ui()->btMCIStop->click();
    QTRY_VERIFY(s.playlist().isEmpty());
    QTRY_COMPARE(model(s)->index(0).data(PageTitlesModel::ListedRole).toBool(), false);
    key(s, Qt::Key_Return);
    QTRY_COMPARE(s.playlist().size(), 1);
    s.window->ui()->btMCILeggi->click();
    QTRY_VERIFY(s.window->readingHoldsPicks());
    key(s, Qt::Key_Home);
    key(s, Qt::Key_Return);
    QVERIFY(heard.waitFor(QStringLiteral("Lettura in corso, %1 non aggiunto: StopCancTutto svuota la PlayList e ne "
                                         "fa scegliere una nuova").arg(first)));
    QCOMPARE(s.playlist().size(), 1);
    QCOMPARE(s.sounds.played.count(kNavigationStartSound), 11);
    s.window->ui()->btMCIStop->click();
    QVERIFY(s.errors.shown.isEmpty());
}

// Ctrl+T acts wherever the focus is; Escape or Ctrl+T again gives the keyboard back where it was.
// While the list is open every control of the window keeps its place and size.
void TestPageTitles::keyboardComesBack()
{
    PickingSession s;
    QList<PickingSession::Title> pageTitles;
    QVERIFY2(onPaper(s, pageTitles), qPrintable(s.site.errorOutput()));
    const int n = int(pageTitles.size());
    // The window's controls: the panels and what they hold.
    auto controls = [&s] {
        QMap<QString, QRect> places;
        for (QWidget* panel : {s.window->ui()->Panel1, s.window->ui()->Panel2}) {
            places.insert(panel->objectName(), panel->geometry());
            for (QWidget* w : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (!w->objectName().isEmpty() && w != titles(s) && w->objectName() != QLatin1String("AnnuncioTesto"))
                    places.insert(w->objectName(), w->geometry());
        }
        return places;
    };
    const QMap<QString, QRect> places = controls();
    QVERIFY(places.contains(QStringLiteral("WebBrowser1")) && places.contains(QStringLiteral("btMCIStop")));

    for (QWidget* from : {static_cast<QWidget*>(s.listBox()), static_cast<QWidget*>(s.window->ui()->BitBtn2), s.view()->focusProxy()}) {
        from->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(from->hasFocus());
        QVERIFY(openWith(s, n));
        key(s, Qt::Key_Escape);
        QVERIFY(!titles(s)->isOpen());
        QTRY_VERIFY(from->hasFocus());
        QVERIFY(openWith(s, n));
        ctrlT(s);
        QVERIFY(!titles(s)->isOpen());
        QTRY_VERIFY(from->hasFocus());
    }
    // Open, the list lies over the page's right and moves nothing.
    QVERIFY(openWith(s, n));
    const QRect page = s.browser()->geometry();
    QCOMPARE(titles(s)->geometry(), QRect(page.right() - TPageTitles::kWidth + 1, page.top(), TPageTitles::kWidth, page.height()));
    QCOMPARE(controls(), places);
    // Tab leaves it; Ctrl+T brings the keyboard back to it rather than closing it.
    s.listBox()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(!titles(s)->hasKeyboard());
    ctrlT(s);
    QTRY_VERIFY(titles(s)->hasKeyboard());
    // Given back to the page, its focused title is focused again for a screen reader to hear of
    // it, which picks nothing.
    key(s, Qt::Key_Escape);
    s.view()->focusProxy()->setFocus(Qt::OtherFocusReason);
    QVERIFY(s.runPageScript(QStringLiteral("var a = document.querySelector('a.titolo'); a.focus(); window.focused = 0;"
                                           " a.addEventListener('focus', function () { ++window.focused; });"
                                           " document.activeElement === a")).toBool());
    s.browser()->refocus();
    QTRY_COMPARE(s.runPageScript(QStringLiteral("document.activeElement === document.querySelector('a.titolo') ? window.focused : -1")).toInt(), 1);
    QTest::qWait(500);
    QVERIFY(s.playlist().isEmpty());
    QVERIFY(s.errors.shown.isEmpty());
}

TELLORA_TEST_MAIN(TestPageTitles)
#include "test_page_titles.moc"
