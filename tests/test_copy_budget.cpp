// The playlist's copies in memory: the article read now and the next one always whole, the
// others within one budget, the nearest to their turn first, and fetched again as their turn
// nears.
#include "reading/ArticleFetcher.h"
#include "support/ArticleServer.h"
#include "support/ReadingWindow.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

#include <QPushButton>

namespace {
using State = ArticleFetcher::State;
constexpr qint64 kArticleBytes = 100 * 1000;

// A site of articles 0.mp3 .. 4.mp3 of kArticleBytes each.
class BudgetSite {
public:
    BudgetSite()
    {
        for (int i = 0; i < 5; ++i) {
            const std::string body(kArticleBytes, static_cast<char>('0' + i));
            m_site.on("/Giornali/" + std::to_string(i) + ".mp3",
                      [body](const httplib::Request&, httplib::Response& res) { res.set_content(body, "audio/mpeg"); });
        }
    }
    bool start() { return m_site.start(); }
    QString origin() const { return m_site.origin(); }
    QString address(int i) const { return origin() + QStringLiteral("/Giornali/%1.mp3").arg(i); }
    int requestsFor(int i) const
    {
        return static_cast<int>(m_site.requests().count(QStringLiteral("GET /Giornali/%1.mp3").arg(i)));
    }

private:
    ArticleServer m_site;
};

// The state of each article, as one word ("CCCCS": four whole copies, the last set aside).
QString states(const ArticleFetcher& fetcher, const BudgetSite& site)
{
    QString out;
    for (int i = 0; i < 5; ++i) {
        switch (fetcher.state(site.address(i))) {
        case State::Complete: out += QLatin1Char('C'); break;
        case State::SetAside: out += QLatin1Char('S'); break;
        case State::Queued: out += QLatin1Char('q'); break;
        case State::Running: out += QLatin1Char('r'); break;
        default: out += QLatin1Char('?'); break;
        }
    }
    return out;
}
bool settledAll(const QString& word)
{
    return !word.contains(QLatin1Char('q')) && !word.contains(QLatin1Char('r'));
}
}  // namespace

class TestCopyBudget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A budget of two and a half articles: the first two turns are whole whatever it is, the
    // next two fit, the last is set aside. As the turns move on, the one now near is fetched
    // again and the one now furthest is let go; each is asked for no more than it must be.
    void keepsTheNearestTurns()
    {
        BudgetSite site;
        QVERIFY(site.start());
        ArticleFetcher fetcher(site.origin());
        fetcher.setBudget(kArticleBytes * 5 / 2);
        QStringList turns;
        for (int i = 0; i < 5; ++i)
            turns << site.address(i);
        fetcher.setTurns(turns);
        for (const QString& a : turns)
            fetcher.fetch(a);
        QTRY_VERIFY_WITH_TIMEOUT(settledAll(states(fetcher, site)), 5000);
        QCOMPARE(states(fetcher, site), QStringLiteral("CCCCS"));
        QCOMPARE(fetcher.heldBytes(), 4 * kArticleBytes);
        QCOMPARE(site.requestsFor(4), 1);  // its answer said its size: it did not fit

        // The reading moves on to 1: 0 is now the furthest turn.
        fetcher.setTurns(turns.mid(1) + turns.mid(0, 1));
        QTRY_VERIFY_WITH_TIMEOUT(settledAll(states(fetcher, site)), 5000);
        QCOMPARE(states(fetcher, site), QStringLiteral("SCCCC"));
        QCOMPARE(fetcher.heldBytes(), 4 * kArticleBytes);
        QCOMPARE(fetcher.copy(site.address(4)), QByteArray(kArticleBytes, '4'));
        QVERIFY(fetcher.copy(site.address(0)).isNull());
        QCOMPARE(site.requestsFor(4), 2);
        QCOMPARE(site.requestsFor(0), 1);

        // Wanted now, a copy set aside is fetched at once, whatever the budget.
        const auto bytes = fetcher.bytesFor(site.address(0));
        QTRY_COMPARE_WITH_TIMEOUT(fetcher.state(site.address(0)), State::Complete, 5000);
        QCOMPARE(bytes->whole(), QByteArray(kArticleBytes, '0'));
    }

    // A budget of nothing still keeps the two nearest turns whole.
    void nothingButTheNextTwo()
    {
        BudgetSite site;
        QVERIFY(site.start());
        ArticleFetcher fetcher(site.origin());
        fetcher.setBudget(0);
        QStringList turns;
        for (int i = 0; i < 5; ++i)
            turns << site.address(i);
        fetcher.setTurns(turns.mid(2) + turns.mid(0, 2));
        for (const QString& a : turns)
            fetcher.fetch(a);
        QTRY_VERIFY_WITH_TIMEOUT(settledAll(states(fetcher, site)), 5000);
        QCOMPARE(states(fetcher, site), QStringLiteral("SSCCS"));
        QCOMPARE(site.requestsFor(0) + site.requestsFor(1) + site.requestsFor(4), 0);  // never began

        // Articles already read (past the turns to come) are not fetched again, however much
        // room there is; once their turn is to come again, they are.
        fetcher.setTurns(turns.mid(2) + turns.mid(0, 2), 2);
        fetcher.setBudget(10 * kArticleBytes);
        QTest::qWait(300);
        QCOMPARE(states(fetcher, site), QStringLiteral("SSCCS"));
        fetcher.setTurns(turns.mid(2) + turns.mid(0, 2));
        QTRY_COMPARE_WITH_TIMEOUT(states(fetcher, site), QStringLiteral("CCCCC"), 5000);
    }

    // In the window: as the reading goes from one article to the next, the article after it is
    // whole before its turn, and the copies held stay within the budget and the two. Articles
    // already read keep their copy while it fits, nearest first, and are not fetched again.
    void theNextIsWholeInTime()
    {
        BudgetSite site;
        QVERIFY(site.start());
        auto w = std::make_unique<ReadingWindow>(site.origin(), std::make_unique<FakeMediaEngine>());
        TMediaPlayer* player = w->ui()->MediaPlayer1;
        player->setCopyBudget(kArticleBytes * 3 / 2);
        ArticleFetcher* fetcher = player->fetcher();
        QStringList entries;
        for (int i = 0; i < 5; ++i)
            entries << QStringLiteral("%1.mp3").arg(i);
        w->fill(entries);
        QTRY_VERIFY_WITH_TIMEOUT(settledAll(states(*fetcher, site)), 5000);
        QCOMPARE(states(*fetcher, site), QStringLiteral("CCCSS"));

        w->ui()->btMCILeggi->click();
        const QStringList expected = {"CCCSS", "SCCCS", "SSCCC", "SSCCC", "SSSCC"};
        for (int reading = 1; reading < 5; ++reading) {
            w->finishAndTick();
            QCOMPARE(player->FileName(), site.address(reading));
            QTRY_VERIFY_WITH_TIMEOUT(settledAll(states(*fetcher, site)), 5000);
            QCOMPARE(states(*fetcher, site), expected[reading]);
            QVERIFY(fetcher->heldBytes() <= 2 * kArticleBytes + player->fetcher()->budget());
        }
        QVERIFY(w->errors.shown.isEmpty());
    }
};

TELLORA_TEST_MAIN(TestCopyBudget)
#include "test_copy_budget.moc"
