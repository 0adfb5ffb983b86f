// The next article's way into a playing pipeline, step by step: which moves each state allows,
// what a restart (a seek, a new pipeline) keeps, and that news from before a restart is stale.
#include "common/AudioOutput.h"
#include "reading/ArticleBytes.h"
#include "reading/ArticleFeed.h"
#include "reading/Handover.h"
#include "support/EngineNames.h"
#include "support/TestMain.h"

#include <memory>

class TestHandover : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ensureGstInit(); }

    // Each step is `move` or `move=answer`; after each, the state it leaves is appended to the
    // trace. Moves: want, unwant, ask (the pipeline asks what comes next), source (it makes a
    // source: "next" when it reads the next article, "own" when the open one), sink (the next
    // stream reaches the sink, with the epoch of the row's start), pass (the boundary: whether
    // the next is still wanted), moveon (the next becomes the open one; =drained when the pipeline
    // had read it to its end too), restart (a flushing seek: same feed), seek and seekend (around
    // the flushing seek).
    void transitions_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("trace");
        QTest::newRow("the straight path") << "want=1 ask=1 source=next sink=1 pass=1 moveon"
                                           << "Wanted Handed Handed AtSink Beyond None";
        QTest::newRow("asked with nothing: too late until a restart")
            << "ask=0 want=0 restart want=1" << "None None None Wanted";
        QTest::newRow("given up before it is asked for") << "want=1 unwant ask=0" << "Wanted None None";
        QTest::newRow("given up once handed: it stays, and is halted at the boundary")
            << "want=1 ask=1 unwant sink=1 pass=0" << "Wanted Handed Handed AtSink Beyond";
        QTest::newRow("a seek while wanted keeps it wanted") << "want=1 restart ask=1" << "Wanted Wanted Handed";
        QTest::newRow("a seek drops a handed one, and its stream's news")
            << "want=1 ask=1 restart sink=0" << "Wanted Handed None None";
        QTest::newRow("news from before a seek is stale, also once another hand-over came")
            << "want=1 restart ask=1 sink=0" << "Wanted Wanted Handed Handed";
        QTest::newRow("no second hand-over once one is in the pipeline")
            << "want=1 ask=1 want=0 sink=1 want=0" << "Wanted Handed Handed AtSink AtSink";
        QTest::newRow("a source made again reads the open article")
            << "want=1 ask=1 source=next source=own" << "Wanted Handed Handed Handed";
        QTest::newRow("the next one read to its end too: it takes no next of its own")
            << "want=1 ask=1 ask=0 sink=1 pass=1 moveon=drained want=0"
            << "Wanted Handed Handed AtSink Beyond None None";
        QTest::newRow("asked while a seek is made: handed nothing, and asked again after it")
            << "want=1 seek=1 ask=0 seekend ask=1" << "Wanted Wanted Wanted Wanted Handed";
        QTest::newRow("no seek once handed") << "want=1 ask=1 seek=0" << "Wanted Handed Handed";
        QTest::newRow("no boundary without a stream at the sink") << "want=1 pass=0 ask=1 pass=0"
                                                                  << "Wanted Wanted Handed Handed";
    }

    void transitions()
    {
        QFETCH(QString, steps);
        QFETCH(QString, trace);
        auto own = std::make_shared<ArticleFeed>(std::make_shared<ArticleBytes>());
        auto nextBytes = std::make_shared<ArticleBytes>();
        Handover handover;
        handover.restart(own);
        const quint64 startEpoch = handover.epoch();
        QStringList seen;
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            const QString move = step.section(QLatin1Char('='), 0, 0);
            const QString answer = step.section(QLatin1Char('='), 1);
            const QString where = QStringLiteral("at %1 after %2").arg(step, seen.join(QLatin1Char(' ')));
            if (move == QLatin1String("want")) {
                QCOMPARE(handover.want({QStringLiteral("next.mp3"), nextBytes, 3000}), answer == QLatin1String("1"));
            } else if (move == QLatin1String("unwant")) {
                handover.unwant();
            } else if (move == QLatin1String("ask")) {
                QVERIFY2(handover.onAskedForNext() == (answer == QLatin1String("1")), qPrintable(where));
            } else if (move == QLatin1String("source")) {
                const std::shared_ptr<ArticleFeed> feed = handover.feedForNewSource();
                QVERIFY2(feed, qPrintable(where));
                QVERIFY2((feed == own) == (answer == QLatin1String("own")), qPrintable(where));
                if (answer == QLatin1String("next"))
                    QVERIFY2(feed->bytes() == nextBytes, qPrintable(where));
            } else if (move == QLatin1String("sink")) {
                QVERIFY2(handover.reachSink(startEpoch) == (answer == QLatin1String("1")), qPrintable(where));
            } else if (move == QLatin1String("pass")) {
                QVERIFY2(handover.passBoundary() == (answer == QLatin1String("1")), qPrintable(where));
            } else if (move == QLatin1String("moveon")) {
                const Handover::MovedOn movedOn = handover.moveOn();
                QCOMPARE(movedOn.next.element, QStringLiteral("next.mp3"));
                QVERIFY(movedOn.next.bytes == nextBytes);
                QCOMPARE(movedOn.drained, answer == QLatin1String("drained"));
                QVERIFY(handover.feed() == movedOn.feed);
            } else if (move == QLatin1String("seek")) {
                QVERIFY2(handover.beginSeek() == (answer == QLatin1String("1")), qPrintable(where));
            } else if (move == QLatin1String("seekend")) {
                handover.endSeek();
            } else if (move == QLatin1String("restart")) {
                handover.restart(handover.feed());
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
            seen << handoverStateName(handover.state());
        }
        QCOMPARE(seen.join(QLatin1Char(' ')), trace);
    }

    // While the next one is in the pipeline, nothing may seek it; wanted alone, anything may.
    void inPipelineOnlyOnceHanded()
    {
        Handover handover;
        handover.restart(std::make_shared<ArticleFeed>(std::make_shared<ArticleBytes>()));
        QVERIFY(!handover.inPipeline());
        QVERIFY(handover.want({QStringLiteral("n"), std::make_shared<ArticleBytes>(), 1}));
        QVERIFY(!handover.inPipeline());
        QVERIFY(handover.onAskedForNext());
        QVERIFY(handover.inPipeline());
        handover.clear();
        QVERIFY(!handover.inPipeline());
        QCOMPARE(handover.next().element, QString());
        QVERIFY(!handover.feed());
    }
};

TELLORA_TEST_MAIN(TestHandover)
#include "test_handover.moc"
