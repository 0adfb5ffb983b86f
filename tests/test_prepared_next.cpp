// The entry after the one playing is opened ahead, so that moving on to it finds it ready: the
// Open that reaches it runs its continuation before it returns, without asking the site again.
// What was opened ahead goes when the playlist changes, when the player closes, and when it is no
// longer the entry that comes next.
#include "common/TelloraError.h"
#include "reading/ArticleBytes.h"
#include "reading/ArticleFetcher.h"
#include "reading/GstMediaEngine.h"
#include "reading/TMediaPlayer.h"
#include "support/ArticleServer.h"
#include "support/OpenNow.h"
#include "support/HeardThroughNullSink.h"
#include "support/HeardTones.h"
#include "support/SineWav.h"
#include "support/SiteServer.h"
#include "support/TestMain.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <cmath>

namespace {

std::string siteArticle(int index)
{
    QFile f(QStringLiteral(TELLORA_SITE_ROOT "/Giornali/") + SiteServer::articles().value(index));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// The tones of the recordings here: 'l' 2000 Hz, 'h' 3000 Hz, 'm' 2500 Hz.
const QList<HeardTone> kTones = {{2000.0, QLatin1Char('l')}, {3000.0, QLatin1Char('h')}, {2500.0, QLatin1Char('m')}};

}  // namespace

class TestPreparedNext : public QObject {
    Q_OBJECT

    ArticleServer* m_site = nullptr;
    std::string m_articles[3];

    QString address(const QString& entry) const { return m_site->origin() + QStringLiteral("/Giornali/") + entry; }
    int fetches(const QString& entry) const
    {
        return int(m_site->requests().filter(QStringLiteral("GET /Giornali/") + entry).size());
    }

    // A player reading `entries` from the site, with every copy whole in memory, playing the first.
    struct Reading {
        QStandardItemModel playlist;
        TMediaPlayer player;
    };
    std::unique_ptr<Reading> startReading(const QStringList& entries, const QString& first)
    {
        auto r = std::make_unique<Reading>();
        r->player.setEngine(std::make_unique<GstMediaEngine>());
        r->player.prefetchPlaylist(&r->playlist, m_site->origin(), [this](const QString& e) { return address(e); });
        for (const QString& entry : entries)
            r->playlist.appendRow(new QStandardItem(entry));
        for (const QString& entry : entries) {
            const QString a = address(entry);
            if (!QTest::qWaitFor([&] { return r->player.fetcher()->state(a) >= ArticleFetcher::State::Complete; }, 10000))
                return nullptr;
        }
        r->player.setFileName(address(first));
        openNow(r->player);
        r->player.Play();
        return r;
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (int i = 0; i < 3; ++i) {
            m_articles[i] = siteArticle(i);
            QVERIFY(!m_articles[i].empty());
        }
        m_site = new ArticleServer;
        m_site->on("/Giornali/low.wav", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(sineWav(22050, 1, 1000, 2000.0).toStdString(), "audio/wav");
        });
        m_site->on("/Giornali/high.wav", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(sineWav(22050, 1, 1000, 3000.0).toStdString(), "audio/wav");
        });
        m_site->on("/Giornali/low4.wav", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(sineWav(22050, 1, 4000, 2000.0).toStdString(), "audio/wav");
        });
        m_site->on("/Giornali/high2.wav", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(sineWav(22050, 1, 2000, 3000.0).toStdString(), "audio/wav");
        });
        m_site->on("/Giornali/mid2.wav", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(sineWav(22050, 1, 2000, 2500.0).toStdString(), "audio/wav");
        });
        const char* names[] = {"/Giornali/a.mp3", "/Giornali/b.mp3", "/Giornali/c.mp3"};
        for (int i = 0; i < 3; ++i)
            m_site->on(names[i], [this, i](const httplib::Request&, httplib::Response& res) {
                res.set_content(m_articles[i], "audio/mpeg");
            });
        m_site->on("/Giornali/gone.mp3", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no", "text/plain");
        });
        QVERIFY(m_site->start());
    }

    void cleanupTestCase() { delete m_site; }

    // Moving on to the following entry: the Open is over when it returns, the next article plays
    // from its start, the site was asked once for it, and then the one after it is opened ahead.
    void movingOnFindsItReady()
    {
        const auto r = startReading({"a.mp3", "b.mp3", "c.mp3"}, "a.mp3");
        QVERIFY(r);
        QTRY_VERIFY_WITH_TIMEOUT(r->player.isPreparedReady(), 5000);
        QCOMPARE(r->player.preparedFileName(), address("b.mp3"));

        r->player.Stop();
        r->player.setFileName(address("b.mp3"));
        bool ran = false;
        r->player.Open([&] {
            ran = true;
            r->player.Play();
        });
        QVERIFY(ran);
        QVERIFY(!r->player.isOpenPending());
        QVERIFY(r->player.TrackLength() > 1000);
        const qint64 start = r->player.Position();
        QVERIFY2(start >= 0 && start < 200, qPrintable(QString::number(start)));
        QTRY_VERIFY_WITH_TIMEOUT(r->player.Position() > 300, 3000);
        QCOMPARE(fetches("b.mp3"), 1);

        QTRY_COMPARE_WITH_TIMEOUT(r->player.preparedFileName(), address("c.mp3"), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(r->player.isPreparedReady(), 5000);
        // The last entry has nothing after it.
        r->player.setFileName(address("c.mp3"));
        openNow(r->player);
        r->player.Play();
        QTest::qWait(400);
        QCOMPARE(r->player.preparedFileName(), QString());
    }

    // What was opened ahead is let go of when it can no longer be the next one.
    void droppedWhenNoLongerNext_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("an entry joins before it") << "insert";
        QTest::newRow("the playlist is emptied") << "clear";
        QTest::newRow("the player closes") << "close";
        QTest::newRow("another entry is opened") << "other";
    }

    void droppedWhenNoLongerNext()
    {
        QFETCH(QString, what);
        const auto r = startReading({"a.mp3", "b.mp3", "c.mp3"}, "a.mp3");
        QVERIFY(r);
        QTRY_VERIFY_WITH_TIMEOUT(r->player.isPreparedReady(), 5000);
        if (what == QLatin1String("insert"))
            r->playlist.insertRow(1, new QStandardItem(QStringLiteral("gone.mp3")));
        else if (what == QLatin1String("clear"))
            r->playlist.clear();
        else if (what == QLatin1String("close"))
            r->player.Close();
        else {
            r->player.setFileName(address("c.mp3"));
            openNow(r->player);
            r->player.Play();
        }
        QCOMPARE(r->player.preparedFileName(), QString());
        QVERIFY(!r->player.isPreparedReady());
        if (what == QLatin1String("other")) {
            // Then the entry that was prepared opens the usual way, and plays.
            r->player.setFileName(address("b.mp3"));
            openNow(r->player);
            r->player.Play();
            QTRY_VERIFY_WITH_TIMEOUT(r->player.Position() > 300, 3000);
        }
    }

    // A following entry whose fetch failed is not opened ahead: its error comes in its turn, as
    // the usual Open's.
    void failedCopyOpensTheUsualWay()
    {
        QStandardItemModel playlist;
        TMediaPlayer player;
        player.setEngine(std::make_unique<GstMediaEngine>());
        player.prefetchPlaylist(&playlist, m_site->origin(), [this](const QString& e) { return address(e); });
        playlist.appendRow(new QStandardItem(QStringLiteral("a.mp3")));
        playlist.appendRow(new QStandardItem(QStringLiteral("gone.mp3")));
        QTRY_VERIFY_WITH_TIMEOUT(player.fetcher()->state(address("gone.mp3")) == ArticleFetcher::State::Failed, 10000);
        player.setFileName(address("a.mp3"));
        openNow(player);
        player.Play();
        QTest::qWait(500);
        QCOMPARE(player.preparedFileName(), QString());
        player.setFileName(address("gone.mp3"));
        try {
            openNow(player);
            QFAIL("the Open of a missing article succeeded");
        } catch (const TelloraError& e) {
            QVERIFY2(e.message().contains(QLatin1String("404")), qPrintable(e.message()));
        }
    }

    // An entry that joins after it changes nothing of what comes next.
    void keptWhenAnEntryJoinsAfter()
    {
        const auto r = startReading({"a.mp3", "b.mp3"}, "a.mp3");
        QVERIFY(r);
        QTRY_VERIFY_WITH_TIMEOUT(r->player.isPreparedReady(), 5000);
        r->playlist.appendRow(new QStandardItem(QStringLiteral("c.mp3")));
        QCOMPARE(r->player.preparedFileName(), address("b.mp3"));
        QVERIFY(r->player.isPreparedReady());
    }

    // Heard through a private sound server's null sink: the next article goes on from the last
    // sample of the one before, on the same sound stream, without a break, at every join of the
    // reading (the article taken up at a join holds back its own end in turn, for the next one).
    // The one that ends still ends for the reading as before: its end comes when the next is
    // heard, with its position at its length, and the Open that moves on finds the next one
    // already playing. If nothing moves on, the next one is halted at once, and Play at the end
    // starts the first one over.
    void joinedWithoutABreak_data()
    {
        QTest::addColumn<QStringList>("entries");  // the playlist, read from the first
        QTest::addColumn<bool>("moveOn");
        QTest::newRow("the reading moves on") << QStringList{"low4.wav", "high2.wav"} << true;
        QTest::newRow("nothing moves on") << QStringList{"low4.wav", "high2.wav"} << false;
        QTest::newRow("the reading moves on twice") << QStringList{"low4.wav", "high2.wav", "mid2.wav"} << true;
    }

    void joinedWithoutABreak()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, moveOn);
        HeardThroughNullSink ear;
        if (!ear.start())
            QSKIP(qPrintable(ear.why()));
        QHash<QString, int> fetchedBefore;  // the site is asked once for each in this reading
        for (const QString& e : entries)
            fetchedBefore.insert(e, fetches(e));
        {
            const auto r = startReading(entries, entries.first());
            QVERIFY(r);
            QTRY_COMPARE_WITH_TIMEOUT(r->player.continuationFileName(), address(entries[1]), 5000);
            QSignalSpy ended(&r->player, &TMediaPlayer::Notify);
            QVERIFY(ended.wait(6000));
            QCOMPARE(r->player.Position(), r->player.TrackLength());
            if (moveOn) {
                for (qsizetype i = 1; i < entries.size(); ++i) {
                    r->player.Stop();
                    r->player.setFileName(address(entries[i]));
                    bool ran = false;
                    r->player.Open([&] {
                        ran = true;
                        r->player.Play();
                    });
                    QVERIFY2(ran, qPrintable(entries[i]));
                    QVERIFY(qAbs(r->player.TrackLength() - 2000) <= 30);
                    const qint64 start = r->player.Position();
                    QVERIFY2(start >= 0 && start < 100, qPrintable(QString::number(start)));
                    QCOMPARE(fetches(entries[i]) - fetchedBefore.value(entries[i]), 1);
                    QVERIFY(QSignalSpy(&r->player, &TMediaPlayer::Notify).wait(4000));
                    QCOMPARE(r->player.Position(), r->player.TrackLength());
                }
                QTest::qWait(300);
            } else {
                QTest::qWait(300);
                QCOMPARE(r->player.engine()->mode(), IMediaEngine::Mode::Stopped);
                QCOMPARE(r->player.Position(), r->player.TrackLength());
                r->player.Play();  // at the end: from the top of the same article
                QTRY_VERIFY_WITH_TIMEOUT(r->player.Position() > 500, 3000);
                r->player.Stop();
                QTest::qWait(200);
            }
        }
        const QString heard = heardTones(ear.stop(), kTones);
        const QString what = QStringLiteral("heard (ms): %1").arg(heardRuns(heard));
        const qsizetype lowStart = heard.indexOf(QLatin1Char('l'));
        const qsizetype lowEnd = heard.indexOf(QRegularExpression(QStringLiteral("[^l]")), lowStart) - 1;
        QVERIFY2(lowStart >= 0 && lowEnd > lowStart, qPrintable(what));
        // The first, to its end (the recorder may miss a few blocks of its start).
        QVERIFY2(std::abs((lowEnd - lowStart + 1) * 10 - 4000) <= 60, qPrintable(what));
        if (moveOn) {
            // Each one after it: at most one silent block before it, then all of it.
            qsizetype endBefore = lowEnd;
            for (qsizetype i = 1; i < entries.size(); ++i) {
                const QChar letter = entries[i].startsWith(QLatin1String("high")) ? QLatin1Char('h') : QLatin1Char('m');
                const qsizetype start = heard.indexOf(letter, endBefore);
                QVERIFY2(start >= 0 && start - endBefore - 1 <= 1,
                         qPrintable(QStringLiteral("at join %1: ").arg(i) + what));  // no silence between them
                qsizetype end = start;
                while (end + 1 < heard.size() && heard[end + 1] == letter)
                    ++end;
                QVERIFY2(std::abs((end - start + 1) * 10 - 2000) <= 30, qPrintable(what));  // whole
                endBefore = end;
            }
        } else {
            const qsizetype highStart = heard.indexOf(QLatin1Char('h'), lowEnd);
            const qsizetype highEnd = highStart < 0 ? lowEnd : heard.indexOf(QLatin1Char('.'), highStart) - 1;
            QVERIFY2((highEnd - lowEnd) * 10 <= 60, qPrintable(what));  // halted at once, if heard at all
            QVERIFY2(heard.indexOf(QLatin1Char('l'), highEnd + 1) > highEnd, qPrintable(what));  // the first again
        }
    }

    // Heard through a private sound server's null sink: an article opened ahead while the one
    // before it played for a second follows it at once and whole, not after as long a silence as
    // it waited (a sound stream counts its time from when it was made).
    void heardAtOnceAfterWaiting()
    {
        HeardThroughNullSink ear;
        if (!ear.start())
            QSKIP(qPrintable(ear.why()));
        {
            const auto r = startReading({"low.wav", "high.wav"}, "low.wav");
            QVERIFY(r);
            QTRY_VERIFY_WITH_TIMEOUT(r->player.isPreparedReady(), 5000);
            QSignalSpy ended(&r->player, &TMediaPlayer::Notify);
            QVERIFY(ended.wait(5000));
            r->player.Stop();
            r->player.setFileName(address("high.wav"));
            r->player.Open([&] { r->player.Play(); });
            QVERIFY(!r->player.isOpenPending());
            QVERIFY(QSignalSpy(&r->player, &TMediaPlayer::Notify).wait(5000));
            QTest::qWait(300);
        }
        const QString heard = heardTones(ear.stop(), kTones);
        const qsizetype highStart = heard.indexOf(QLatin1Char('h'));
        const qsizetype lowEnd = heard.lastIndexOf(QLatin1Char('l'), highStart);
        const qsizetype highEnd = heard.lastIndexOf(QLatin1Char('h'));
        const QString what = QStringLiteral("heard (10 ms each): %1").arg(heard);
        QVERIFY2(lowEnd >= 0 && highStart > lowEnd, qPrintable(what));
        QVERIFY2((highStart - lowEnd - 1) * 10 <= 150, qPrintable(what));  // the silence between them
        QVERIFY2(std::abs((highEnd - highStart + 1) * 10 - 1000) <= 40, qPrintable(what));  // the second, whole
    }

    // The open article's last byte is held back until a second before its end is heard: until
    // then the pipeline has not asked what comes next, and a seek or a pause still meets the
    // open article alone in it.
    void endHeldUntilItsLastSecond()
    {
        const auto r = startReading({"low4.wav", "high2.wav"}, "low4.wav");
        QVERIFY(r);
        auto* engine = qobject_cast<GstMediaEngine*>(r->player.engine());
        QVERIFY(engine);
        QTRY_COMPARE_WITH_TIMEOUT(r->player.continuationFileName(), address("high2.wav"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(r->player.Position() >= 2500, 5000);
        const qint64 at = r->player.Position();
        if (at < 2900)
            QVERIFY2(engine->handoverState() == Handover::State::Wanted,
                     qPrintable(QStringLiteral("at %1 ms of 4000 the next one is %2 already")
                                    .arg(at)
                                    .arg(int(engine->handoverState()))));
        QTRY_VERIFY_WITH_TIMEOUT(engine->handoverState() != Handover::State::Wanted, 3000);
        QVERIFY(QSignalSpy(&r->player, &TMediaPlayer::Notify).wait(3000));
    }

    // "Pausa/Leggi" twice while the article is opened again where it stood (a seek in its last
    // second, with the next one in the pipeline): the second press resumes it, and the player
    // says so at once, as it will sound once opened.
    void twoPressesWithinATakeBackPlayOn()
    {
        const auto r = startReading({"low4.wav", "high2.wav"}, "low4.wav");
        QVERIFY(r);
        auto* engine = qobject_cast<GstMediaEngine*>(r->player.engine());
        QVERIFY(engine);
        QTRY_COMPARE_WITH_TIMEOUT(r->player.continuationFileName(), address("high2.wav"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(engine->handoverState() == Handover::State::Handed
                                     || engine->handoverState() == Handover::State::AtSink,
                                 5000);
        const qint64 to = r->player.Position() - 1500;
        r->player.setPosition(to);
        QVERIFY(engine->takingBack());
        r->player.Pause();
        QCOMPARE(engine->mode(), IMediaEngine::Mode::Paused);
        r->player.Pause();
        QCOMPARE(engine->mode(), IMediaEngine::Mode::Playing);
        QVERIFY(engine->takingBack());
        QTRY_VERIFY_WITH_TIMEOUT(!engine->takingBack(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(r->player.Position() > to + 300, 3000);
        QCOMPARE(engine->mode(), IMediaEngine::Mode::Playing);
    }

    // A take-back that fails in the engine itself: the article's copy no longer decodes (its
    // bytes turned to noise), or is gone (the copy failed and holds nothing). The loss is said
    // once, from the seek itself when it fails at once; nothing is open then, and the next entry
    // opens and plays as usual.
    void aFailedTakeBackIsSaidOnce_data()
    {
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("its bytes no longer decode") << false;
        QTest::newRow("its bytes are gone") << true;
    }

    void aFailedTakeBackIsSaidOnce()
    {
        QFETCH(bool, atOnce);
        const auto r = startReading({"low4.wav", "high2.wav"}, "low4.wav");
        QVERIFY(r);
        auto* engine = qobject_cast<GstMediaEngine*>(r->player.engine());
        QVERIFY(engine);
        QTRY_COMPARE_WITH_TIMEOUT(r->player.continuationFileName(), address("high2.wav"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(engine->handoverState() == Handover::State::Handed
                                     || engine->handoverState() == Handover::State::AtSink,
                                 5000);
        const std::shared_ptr<ArticleBytes> bytes = r->player.fetcher()->bytesFor(address("low4.wav"));
        QSignalSpy failed(&r->player, &TMediaPlayer::failed);
        bytes->restart();
        QString raised;
        if (atOnce) {
            bytes->fail({0, QStringLiteral("the data stopped coming (connection broken)")});
        } else {
            bytes->append(QByteArray(64 * 1024, 'x'));
        }
        try {
            r->player.setPosition(r->player.Position() - 1000);
        } catch (const TelloraError& e) {
            raised = e.message();
        }
        if (atOnce) {
            QVERIFY2(raised.startsWith(QStringLiteral("Cannot open ") + address("low4.wav")), qPrintable(raised));
        } else {
            QVERIFY2(raised.isEmpty(), qPrintable(raised));
            QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
            QVERIFY2(failed.first().first().toString().startsWith(QStringLiteral("Cannot open ") + address("low4.wav")),
                     qPrintable(failed.first().first().toString()));
        }
        QVERIFY(!r->player.isOpen());
        QTest::qWait(300);
        QCOMPARE(failed.size(), atOnce ? 0 : 1);

        r->player.setFileName(address("high2.wav"));
        openNow(r->player);
        r->player.Play();
        QTRY_VERIFY_WITH_TIMEOUT(r->player.Position() > 300, 3000);
        QCOMPARE(failed.size(), atOnce ? 0 : 1);
    }

    // The speed set while the next one waits is the speed it starts at.
    void preparedTakesTheSpeed()
    {
        const auto r = startReading({"a.mp3", "b.mp3"}, "a.mp3");
        QVERIFY(r);
        QTRY_VERIFY_WITH_TIMEOUT(r->player.isPreparedReady(), 5000);
        r->player.setRate(2.0);
        r->player.setFileName(address("b.mp3"));
        r->player.Open([&] { r->player.Play(); });
        QVERIFY(!r->player.isOpenPending());
        QCOMPARE(r->player.engine()->rate(), 2.0);
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(r->player.Position() > 1000, 3000);
        QVERIFY2(clock.elapsed() < 900, qPrintable(QString::number(clock.elapsed())));
    }
};

TELLORA_TEST_MAIN(TestPreparedNext)
#include "test_prepared_next.moc"
