// The whole reading path for real: the demo site on loopback, the browser, hover capture and
// GStreamer playing into a null sink in real time.
#include "picking/TWebBrowser.h"
#include "reading/ArticleFetcher.h"
#include "reading/TMediaPlayer.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "support/ReadingWindow.h"
#include "support/RecordingErrorDisplay.h"
#include "support/RecordingSoundPlayer.h"
#include "support/SiteServer.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEngineView>
#include <memory>

namespace {
const QString kPaper = QStringLiteral("/testate/vocevalbrina.html");
}

class TestReadingIntegration : public QObject {
    Q_OBJECT

private:
    // The centres of the first `n` article titles on the shown page, in the view's coordinates.
    QList<QPoint> titleCentres(TFPlayListB& window, int n)
    {
        QWebEngineView* view = window.ui()->WebBrowser1->view();
        QString json;
        bool done = false;
        view->page()->runJavaScript(
            QStringLiteral("JSON.stringify(Array.from(document.querySelectorAll('a[href*=\"/Giornali/\"]'))"
                           ".slice(0, %1).map(a => { const r = a.getBoundingClientRect();"
                           " return [r.left + r.width / 2, r.top + r.height / 2]; }))")
                .arg(n),
            [&](const QVariant& result) {
                json = result.toString();
                done = true;
            });
        if (!QTest::qWaitFor([&] { return done; }, 5000))
            return {};
        QList<QPoint> out;
        for (const QJsonValue& v : QJsonDocument::fromJson(json.toUtf8()).array()) {
            const QJsonArray xy = v.toArray();
            out << QPoint(int(xy[0].toDouble()), int(xy[1].toDouble()));
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase() { qputenv("TELLORA_AUDIO_SINK", "fakesink"); }

    void readsThreeHoveredArticlesToTheEnd()
    {
        SiteServer server;
        QVERIFY(server.start());
        const QStringList articles = SiteServer::articles().mid(0, 3);
        QCOMPARE(articles.size(), 3);

        ReadingWindow live(server.origin(), nullptr);
        RecordingErrorDisplay& errors = live.errors;
        TFPlayListB& window = *live.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Open the newspaper and pass the mouse over its first three titles.
        QListWidget* list = window.ui()->ListBox1;
        QWebEngineView* view = window.ui()->WebBrowser1->view();
        QVERIFY(QTest::qWaitFor([&] { return !view->url().isEmpty() && !view->page()->isLoading(); }, 10000));
        // The titles are measured once the page (with its style sheet) has finished loading.
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        window.ui()->WebBrowser1->Navigate(server.origin() + kPaper);
        QVERIFY(loaded.wait(10000));
        QVERIFY(loaded.first().first().toBool());
        for (int i = 0; i < 3; ++i) {
            // The page may still be finishing (and getting its hook); keep passing over the title.
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             // Only trust a layout that holds still for a moment.
                             const QList<QPoint> centres = titleCentres(window, 3);
                             QTest::qWait(150);
                             if (centres.size() != 3 || titleCentres(window, 3) != centres)
                                 return false;
                             const QPoint inWindow = view->mapTo(&window, centres[i]);
                             // From the page's left margin, beside the title, onto the title.
                             QTest::mouseMove(window.windowHandle(),
                                              view->mapTo(&window, QPoint(4, centres[i].y())));
                             QTest::qWait(20);
                             QTest::mouseMove(window.windowHandle(), inWindow);
                             QTest::qWait(50);
                             return list->count() == i + 1;
                         },
                         15000),
                     qPrintable(QStringLiteral("title %1 not captured; list: %2; info: %3")
                                    .arg(i + 1)
                                    .arg([&] {
                                        QStringList l;
                                        for (int r = 0; r < list->count(); ++r)
                                            l << list->item(r)->text();
                                        return l.join(QLatin1Char(','));
                                    }())
                                    .arg(window.ui()->elementInfo->toPlainText())));
        }
        for (int i = 0; i < 3; ++i)
            QCOMPARE(list->item(i)->text(), articles[i]);

        window.ui()->btMCILeggi->click();
        QTRY_VERIFY(window.Timer1->isActive());
        QCOMPARE(window.ui()->NStrLink->text(), QStringLiteral("1"));

        // Three short articles of a few seconds each; the timeout only guards against a hang.
        QTRY_VERIFY_WITH_TIMEOUT(window.ui()->NStrLink->text() == QStringLiteral("3")
                                     && !window.ui()->Image1->isHidden(),
                                 90000);
        QCOMPARE(window.ui()->MediaPlayer1->FileName(), server.origin() + "/Giornali/" + articles[2]);
        QCOMPARE(window.ui()->Label1->text(), QStringLiteral("100 %"));
        QCOMPARE(window.ui()->ScrollBar1->value(), window.ui()->ScrollBar1->maximum());
        QVERIFY(window.Timer1->isActive());
        QCOMPARE(PlayIndex, 2);
        QVERIFY(errors.shown.isEmpty());

        QStringList fetched;
        for (const QString& line : server.requestLog())
            if (line.startsWith(QLatin1String("GET /Giornali/")))
                fetched << line.section(QLatin1Char(' '), 1, 1).mid(QStringLiteral("/Giornali/").size());
        fetched.removeDuplicates();
        QCOMPARE(fetched, articles);

        window.ui()->btMCIStop->click();
        QCOMPARE(list->count(), 0);
        QVERIFY(!window.ui()->MediaPlayer1->isOpen());
    }

    // The playing article goes on into the next one without a break only where the reading will
    // open that one when it ends: not for an entry clicked in the list with the reading idle, nor
    // for one clicked while the reading is at another. The next one is opened ahead all the same.
    void continuesOnlyWhereTheReadingMovesOn()
    {
        SiteServer server;
        QVERIFY(server.start());
        const QStringList articles = SiteServer::articles().mid(0, 3);
        QCOMPARE(articles.size(), 3);
        ReadingWindow live(server.origin(), nullptr);
        Ui::TFPlayListB* u = live.ui();
        TMediaPlayer* player = u->MediaPlayer1;
        live.fill(articles);
        auto address = [&](int i) { return server.origin() + QStringLiteral("/Giornali/") + articles[i]; };
        QTRY_VERIFY_WITH_TIMEOUT(player->fetcher()->state(address(2)) == ArticleFetcher::State::Complete, 10000);
        auto clickRow = [&](int row) {
            u->ListBox1->setCurrentRow(row);
            live.window->runHandler([&] { live.window->ListBox1Click(u->ListBox1); });
        };

        clickRow(0);  // the reading has not started: no timer
        QTRY_VERIFY_WITH_TIMEOUT(player->isPreparedReady(), 5000);
        QCOMPARE(player->preparedFileName(), address(1));
        QTest::qWait(100);
        QCOMPARE(player->continuationFileName(), QString());

        u->btMCILeggi->click();  // the reading, at the first entry
        QTRY_VERIFY_WITH_TIMEOUT(player->isPreparedReady(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(player->continuationFileName(), address(1), 2000);

        clickRow(1);  // the second entry, while the reading is still at the first
        QCOMPARE(player->FileName(), address(1));
        QTRY_VERIFY_WITH_TIMEOUT(player->isPreparedReady(), 5000);
        QCOMPARE(player->preparedFileName(), address(2));
        QTest::qWait(100);
        QCOMPARE(player->continuationFileName(), QString());
        QVERIFY(live.errors.shown.isEmpty());
    }

    // While the reading is idle, the entry "Leggi tutto" will open is opened ahead from its copy:
    // the button's Open is over before the click returns. It goes when the playlist is emptied.
    void firstEntryReadyWhileIdle()
    {
        SiteServer server;
        QVERIFY(server.start());
        const QStringList articles = SiteServer::articles().mid(0, 2);
        ReadingWindow live(server.origin(), nullptr);
        Ui::TFPlayListB* u = live.ui();
        TMediaPlayer* player = u->MediaPlayer1;
        const QString first = server.origin() + QStringLiteral("/Giornali/") + articles[0];
        live.fill(articles);
        QTRY_VERIFY_WITH_TIMEOUT(player->isPreparedReady(), 10000);
        QCOMPARE(player->preparedFileName(), first);
        QVERIFY(!player->isOpen());

        u->btMCILeggi->click();
        QVERIFY(!player->isOpenPending());
        QVERIFY(live.window->Timer1->isActive());
        QCOMPARE(player->FileName(), first);
        QTRY_VERIFY_WITH_TIMEOUT(player->Position() > 200, 3000);
        QVERIFY(live.errors.shown.isEmpty());

        u->btMCIStop->click();
        QCOMPARE(player->preparedFileName(), QString());
        QVERIFY(!player->isOpen());
    }

    // A playlist kept from an earlier run: the entry it was at is opened ahead like any first
    // one, and "Leggi tutto" starts it where the listener left it, not at its start.
    void keptPlaceStartsWhereItWas()
    {
        SiteServer server;
        QVERIFY(server.start());
        const QStringList articles = SiteServer::articles().mid(0, 2);
        ReadingWindow live(server.origin(), nullptr);
        Ui::TFPlayListB* u = live.ui();
        TMediaPlayer* player = u->MediaPlayer1;
        const QString second = live.window->audioAddress(articles[1]);
        live.window->restorePlaylist(articles, 1);
        player->startNextOpenAt(second, 1500);
        QTRY_VERIFY_WITH_TIMEOUT(player->isPreparedReady(), 10000);
        QCOMPARE(player->preparedFileName(), second);

        u->btMCILeggi->click();
        QTRY_VERIFY_WITH_TIMEOUT(player->isOpen(), 5000);
        QCOMPARE(player->FileName(), second);
        QCOMPARE(u->NStrLink->text(), QStringLiteral("2"));
        const qint64 atStart = player->Position();
        QVERIFY2(atStart >= 1500 && atStart < 1800, qPrintable(QString::number(atStart)));
        QTRY_VERIFY_WITH_TIMEOUT(player->Position() > 1800, 3000);
        QVERIFY(live.errors.shown.isEmpty());
    }
};

TELLORA_TEST_MAIN(TestReadingIntegration)
#include "test_reading_integration.moc"
