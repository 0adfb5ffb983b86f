// The built demo site: the home page links every newspaper page, every article link of every
// newspaper page has its MP3, each MP3 decodes to a short duration (a few seconds) or, for at
// least two articles at the end of each newspaper, a real one (1 to 3 minutes), and articles.txt
// lists exactly the article links in page order. Reads the built files (the MP3s' headers only),
// no server.
#include "support/SiteServer.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWebEngineView>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

namespace {

const QString kRoot = QStringLiteral(TELLORA_SITE_ROOT);
const QString kHome = QStringLiteral("/page15tellora_menu_acc.html");

QString readText(const QString& sitePath)
{
    QFile f(kRoot + sitePath);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct Anchor {
    QString href;
    QString text;
};

// Anchors as written (href attribute text and inner text).
QList<Anchor> anchors(const QString& html)
{
    static const QRegularExpression re(
        QStringLiteral("<a\\s[^>]*href=\"([^\"]*)\"[^>]*>(.*?)</a>"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    QList<Anchor> out;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(1), m.captured(2)});
    }
    return out;
}

// The newspaper pages the home page links to, in order.
QStringList paperPages()
{
    QStringList pages;
    for (const Anchor& a : anchors(readText(kHome)))
        if (a.href.startsWith(QStringLiteral("/testate/")) && !pages.contains(a.href)) pages.append(a.href);
    return pages;
}

}  // namespace

class TestSiteContent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        gst_init(nullptr, nullptr);
        QVERIFY2(QFileInfo(kRoot + kHome).isFile(), qPrintable(kRoot + kHome + " not built"));
    }

    void homeLinksEveryPaper()
    {
        const QStringList pages = paperPages();
        QVERIFY2(pages.size() >= 3, "the menu must offer at least 3 newspapers");
        for (const QString& p : pages)
            QVERIFY2(QFileInfo(kRoot + p).isFile(), qPrintable(p + " missing"));
        // Every built newspaper page is reachable from the menu.
        const QStringList built = QDir(kRoot + "/testate").entryList({"*.html"}, QDir::Files);
        for (const QString& b : built)
            QVERIFY2(pages.contains("/testate/" + b), qPrintable(b + " is not linked from the menu"));
        // The menu itself holds no article link (hovering it must add nothing).
        for (const Anchor& a : anchors(readText(kHome)))
            QVERIFY2(!a.href.contains(QStringLiteral("/Giornali/")), qPrintable(a.href));
    }

    void articleLinks_data()
    {
        QTest::addColumn<QString>("page");
        for (const QString& p : paperPages()) QTest::newRow(qPrintable(p)) << p;
    }

    void articleLinks()
    {
        QFETCH(QString, page);
        const QString html = readText(page);
        QVERIFY(!html.isEmpty());
        static const QRegularExpression article(QStringLiteral("^/Giornali/([a-z0-9_-]+)/([a-z0-9_-]+)\\.mp3$"));
        int count = 0;
        bool hasMenuLink = false;
        QString paper;
        for (const Anchor& a : anchors(html)) {
            if (a.href == kHome) hasMenuLink = true;
            if (!a.href.contains(QStringLiteral("/Giornali/"))) continue;
            const auto m = article.match(a.href);
            QVERIFY2(m.hasMatch(), qPrintable("odd article link " + a.href));
            if (paper.isEmpty()) paper = m.captured(1);
            QCOMPARE(m.captured(1), paper);
            // The title is the anchor's own text: no inner element would be the hover target.
            QVERIFY2(!a.text.contains(QLatin1Char('<')) && !a.text.trimmed().isEmpty(), qPrintable(a.href));
            QVERIFY2(QFileInfo(kRoot + a.href).size() > 0, qPrintable(a.href + " not built"));
            ++count;
        }
        QVERIFY2(count >= 8 && count <= 14, qPrintable(QStringLiteral("%1 articles").arg(count)));
        QVERIFY2(hasMenuLink, "no link back to the menu");
    }

    void articleIndexMatchesPages()
    {
        QStringList fromPages;
        for (const QString& p : paperPages())
            for (const Anchor& a : anchors(readText(p)))
                if (a.href.startsWith(QStringLiteral("/Giornali/")))
                    fromPages.append(a.href.mid(QStringLiteral("/Giornali/").size()));
        QCOMPARE(SiteServer::articles(), fromPages);
    }

    void everyMp3Decodes()
    {
        GError* err = nullptr;
        GstDiscoverer* disc = gst_discoverer_new(10 * GST_SECOND, &err);
        QVERIFY(disc);
        const QStringList articles = SiteServer::articles();
        QVERIFY(!articles.isEmpty());
        qint64 shortest = std::numeric_limits<qint64>::max(), longest = 0, total = 0;
        int underFour = 0;
        QMap<QString, int> longOnes;     // per newspaper
        QMap<QString, bool> longSeen;    // a long one came before, in page order
        for (const QString& a : articles) {
            const QString path = QFileInfo(kRoot + "/Giornali/" + a).absoluteFilePath();
            gchar* uri = gst_filename_to_uri(path.toLocal8Bit().constData(), nullptr);
            GstDiscovererInfo* info = gst_discoverer_discover_uri(disc, uri, &err);
            g_free(uri);
            QVERIFY2(info, qPrintable(a + ": " + (err ? QString::fromUtf8(err->message) : QString())));
            const int result = gst_discoverer_info_get_result(info);
            const qint64 ms = qint64(gst_discoverer_info_get_duration(info) / GST_MSECOND);
            GList* audio = gst_discoverer_info_get_audio_streams(info);
            const bool hasAudio = audio != nullptr;
            gst_discoverer_stream_info_list_free(audio);
            g_object_unref(info);
            g_clear_error(&err);
            QVERIFY2(result == GST_DISCOVERER_OK, qPrintable(a));
            QVERIFY2(hasAudio, qPrintable(a + " has no audio stream"));
            const QString paper = a.section(QLatin1Char('/'), 0, 0);
            if (ms >= 60000) {
                // A real article, long enough to try the steps, a drag of the bar, a timed end.
                QVERIFY2(ms <= 180000, qPrintable(a + QStringLiteral(": %1 ms, more than 3 minutes").arg(ms)));
                ++longOnes[paper];
                longSeen[paper] = true;
                continue;
            }
            // The short ones come first: tests pick them by their places on the page.
            QVERIFY2(!longSeen.value(paper), qPrintable(a + " comes after a long article"));
            QVERIFY2(ms > 500, qPrintable(a + QStringLiteral(": %1 ms").arg(ms)));
            QVERIFY2(ms < 8500, qPrintable(a + QStringLiteral(": %1 ms, keep articles short").arg(ms)));
            shortest = qMin(shortest, ms);
            longest = qMax(longest, ms);
            total += ms;
            if (ms < 4000) ++underFour;
        }
        g_object_unref(disc);
        qInfo("%lld articles, the short ones %lld..%lld ms, %d under 4 s", qint64(articles.size()), shortest,
              longest, underFour);
        QVERIFY2(underFour >= 3, "several articles should last 2-4 s");
        const QStringList papers = QDir(kRoot + "/Giornali").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QVERIFY(!papers.isEmpty());
        for (const QString& paper : papers)
            QVERIFY2(longOnes.value(paper) >= 2, qPrintable(paper + QStringLiteral(": %1 long articles").arg(longOnes.value(paper))));
    }

    // In a browser area of the program's size (977x640), the first six titles of every paper
    // are visible without scrolling, one per line, at least 24 px apart, so tests can hover them.
    void titlesReachableWithoutScrolling()
    {
        SiteServer server;
        QVERIFY(server.start());
        QWebEngineView view;
        view.resize(977, 640);
        view.show();
        const QStringList pages = QStringList(paperPages()) << kHome;
        for (const QString& page : pages) {
            QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
            view.load(QUrl(server.origin() + page));
            QVERIFY(loaded.wait(15000));
            QVERIFY(loaded.first().first().toBool());
            QVariant result;
            bool done = false;
            view.page()->runJavaScript(
                QStringLiteral("JSON.stringify(Array.from(document.querySelectorAll('a[href*=\"/Giornali/\"]'))"
                               ".map(a => { const r = a.getBoundingClientRect();"
                               " return {x: r.left, y: r.top, w: r.width, h: r.height}; }))"),
                [&](const QVariant& v) { result = v; done = true; });
            QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
            const QJsonArray rects = QJsonDocument::fromJson(result.toString().toUtf8()).array();
            // TELLORA_SITE_SCREENSHOTS=<dir> keeps a picture of each page, to look at the layout.
            if (const QString dir = qEnvironmentVariable("TELLORA_SITE_SCREENSHOTS"); !dir.isEmpty()) {
                QTest::qWait(300);
                view.grab().save(dir + QLatin1Char('/') + QFileInfo(page).completeBaseName() + ".png");
            }
            if (page == kHome) {
                QVERIFY(rects.isEmpty());  // no article link on the menu
                continue;
            }
            QVERIFY2(rects.size() >= 6, qPrintable(page));
            double previousCentre = -1000;
            for (int i = 0; i < 6; ++i) {
                const QJsonObject r = rects.at(i).toObject();
                const double x = r["x"].toDouble(), y = r["y"].toDouble();
                const double w = r["w"].toDouble(), h = r["h"].toDouble();
                const QString where = QStringLiteral("%1 title %2 at %3,%4 %5x%6").arg(page).arg(i + 1)
                                          .arg(x).arg(y).arg(w).arg(h);
                QVERIFY2(x >= 0 && y >= 0 && x + w <= 977 && y + h <= 640 && w > 20 && h > 8, qPrintable(where));
                QVERIFY2(y + h / 2 - previousCentre >= 24, qPrintable(where));
                previousCentre = y + h / 2;
            }
        }
    }
};

TELLORA_TEST_MAIN(TestSiteContent)
#include "test_site_content.moc"
