// The listener's keys typed through a private X server where timing matters, heard through the
// null sink: 10 s back in the last second before a join, 10 s on just after a join, Ctrl+Delete
// on the article heard, Ctrl+D in the last second before a join, on to the next sentence before
// a join and back to the sentence's start after one. The long article rises by a
// step every 2 s, so the recording tells where in it the reading went.
#include "reading/ArticleFetcher.h"
#include "reading/TMediaPlayer.h"
#include "shell/Transport.h"
#include "support/HeardThroughNullSink.h"
#include "support/ReadingWindow.h"
#include "support/TestMain.h"
#include "support/ToneArticles.h"
#include "support/XvfbDisplay.h"
#include "ui_TFPlayListB.h"

#include <QListWidget>
#include <QProcess>

#include <algorithm>
#include <memory>

namespace {
// Up before the application connects to a display.
XvfbDisplay xvfb;
const bool xvfbStarted = xvfb.start();

constexpr int kSegmentMs = 2000;
constexpr ToneArticle kLong{"lunga", QLatin1Char('0'), 1000, 12000, 9000, kSegmentMs, 400};
constexpr ToneArticle kNext{"seguente", QLatin1Char('b'), 4200, 1200};
constexpr ToneArticle kLast{"ultima", QLatin1Char('c'), 5000, 900};
constexpr int kToleranceMs = 80;
constexpr int kMaxSilenceBetweenMs = 150;

QList<HeardTone> tones()
{
    QList<HeardTone> out;
    for (int s = 0; s < kLong.ms / kSegmentMs; ++s)
        out.append({kLong.frequency + s * kLong.stepHz, QChar(QLatin1Char('0').unicode() + s)});
    out.append({kNext.frequency, kNext.letter});
    out.append({kLast.frequency, kLast.letter});
    return out;
}

void addLong(ExpectedHeard& expected, qint64 from, qint64 to, bool openEnd = false)
{
    for (qint64 at = from; at < to;) {
        const qint64 segmentEnd = std::min<qint64>((at / kSegmentMs + 1) * kSegmentMs, to);
        expected.add(QChar(QLatin1Char('0').unicode() + int(at / kSegmentMs)), double(segmentEnd - at),
                     openEnd && segmentEnd == to);
        at = segmentEnd;
    }
}

// A key typed on the X server's keyboard; the event loop turns while xdotool runs.
bool type(const QString& keys)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    return QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 5000)
        && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}
}  // namespace

class TestListenerKeysXvfb : public QObject {
    Q_OBJECT

    HeardThroughNullSink m_ear;
    bool m_listening = false;
    ToneSite m_site;

private Q_SLOTS:
    void initTestCase()
    {
        TELLORA_REQUIRE_XVFB(xvfbStarted);
        QGuiApplication::setQuitOnLastWindowClosed(false);
        QVERIFY2(m_site.start({kLong, kNext, kLast}), qPrintable(m_site.why()));
        m_listening = m_ear.start();
        if (m_listening)
            QVERIFY(QTest::qWaitFor([&] { return m_ear.samplesSoFar() > HeardThroughNullSink::kRate / 5; }, 10000));
    }

    void heard_data()
    {
        QTest::addColumn<QString>("keys");  // as xdotool names them
        QTest::addColumn<QString>("moment");  // beforeJoin, afterJoin, early
        QTest::addColumn<QString>("format");
        QTest::newRow("Alt+Left in the last second before a join") << "alt+Left" << "beforeJoin" << "mp3";
        QTest::newRow("Alt+Right just after a join") << "alt+Right" << "afterJoin" << "wav";
        QTest::newRow("Ctrl+Delete early in the article heard") << "ctrl+Delete" << "early" << "wav";
        QTest::newRow("Ctrl+D in the last second before a join") << "ctrl+d" << "beforeJoin" << "mp3";
        // Articles that are one tone each are one sentence each: on from it is its end, back is
        // its start.
        QTest::newRow("Alt+Shift+Right in the last second before a join") << "alt+shift+Right" << "beforeJoin" << "mp3";
        QTest::newRow("Alt+Shift+Left just after a join") << "alt+shift+Left" << "afterJoin" << "wav";
    }

    void heard()
    {
        QFETCH(QString, keys);
        QFETCH(QString, moment);
        QFETCH(QString, format);
        if (!m_listening)
            QSKIP(qPrintable(m_ear.why()));

        auto live = std::make_unique<ReadingWindow>(m_site.origin(), nullptr);
        TFPlayListB* window = live->window.get();
        Ui::TFPlayListB* u = window->ui();
        TMediaPlayer* player = u->MediaPlayer1;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        for (const ToneArticle& a : {kLong, kNext, kLast}) {
            u->ListBox1->addItem(a.entry(format));
            const QString address = window->audioAddress(a.entry(format));
            QVERIFY(QTest::qWaitFor([&] { return player->fetcher()->state(address) == ArticleFetcher::State::Complete; },
                                    10000));
        }
        // The keys act wherever the focus is in the window: it is left in the playlist.
        window->activateWindow();
        u->ListBox1->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(u->ListBox1->hasFocus());

        // Where each seek found the article and where it took it.
        qint64 seekFrom = -1, seekTo = -1;
        connect(&window->transport(), &Transport::sought, window, [&](qint64 f, qint64 t) {
            seekFrom = f;
            seekTo = t;
        });
        const qsizetype from = m_ear.samplesSoFar();
        ExpectedHeard expected;
        u->btMCILeggi->click();
        QVERIFY(QTest::qWaitFor([&] { return !player->isOpenPending() && window->Timer1->isActive(); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return player->Position() >= 100; }, 3000));
        int waitMs = 0;
        if (moment == QLatin1String("early")) {
            QVERIFY(QTest::qWaitFor([&] { return player->Position() >= 1000; }, 3000));
            addLong(expected, 0, player->Position());
            QVERIFY(type(keys));
            QTRY_COMPARE(u->ListBox1->count(), 2);
            expected.add(kNext.letter, kNext.ms);
            expected.add(kLast.letter, 0, true);
            waitMs = kNext.ms + 400;
        } else {
            addLong(expected, 0, player->Position());
            window->runHandler([window] { window->transport().seekTo(10600); });
            QVERIFY(QTest::qWaitFor([&] {
                return (player->isPreparedReady() || !player->continuationFileName().isEmpty())
                    && player->Position() >= 11200;
            }, 4000));
            seekFrom = seekTo = -1;
            if (moment == QLatin1String("beforeJoin")) {
                QVERIFY(type(keys));
                if (keys == QLatin1String("alt+Left")) {
                    QTRY_VERIFY(seekTo >= 0);
                    QVERIFY2(seekFrom >= 11200 && seekFrom < kLong.ms, qPrintable(QString::number(seekFrom)));
                    QCOMPARE(seekTo, seekFrom - 10000);
                    addLong(expected, 10600, seekFrom);
                    addLong(expected, seekTo, seekTo + 2500, true);
                    waitMs = 2200;
                } else if (keys == QLatin1String("alt+shift+Right")) {
                    QTRY_VERIFY(seekTo >= 0);
                    QCOMPARE(seekTo, qint64(kLong.ms));
                    addLong(expected, 10600, seekFrom);
                    expected.add(kNext.letter, kNext.ms);
                    expected.add(kLast.letter, 0, true);
                    waitMs = kNext.ms + 300;
                } else {
                    QTRY_VERIFY(window->transport().endsAfterThis());
                    addLong(expected, 10600, kLong.ms);
                    QVERIFY(QTest::qWaitFor([&] { return !window->Timer1->isActive(); }, 3000));
                    QTest::qWait(500);
                    QVERIFY(live->idleShown());
                    waitMs = 300;  // nothing more is heard
                }
            } else {
                QVERIFY(QTest::qWaitFor([&] { return u->NStrLink->text() == QLatin1String("2"); }, 3000));
                const qint64 p = player->Position();
                QVERIFY2(p < 200, qPrintable(QString::number(p)));
                addLong(expected, 10600, kLong.ms);
                QVERIFY(type(keys));
                if (keys == QLatin1String("alt+shift+Left")) {
                    QTRY_VERIFY(seekTo >= 0);
                    QCOMPARE(seekTo, qint64(0));
                    QCOMPARE(u->NStrLink->text(), QStringLiteral("2"));
                    expected.add(kNext.letter, seekFrom);
                    expected.add(kNext.letter, kNext.ms);
                    expected.add(kLast.letter, kLast.ms);
                    waitMs = kNext.ms + kLast.ms + 400;
                } else {
                    QTRY_COMPARE(u->NStrLink->text(), QStringLiteral("3"));
                    QCOMPARE(seekTo, qint64(kNext.ms));
                    expected.add(kNext.letter, seekFrom);  // as long as the key took to come
                    expected.add(kLast.letter, kLast.ms);
                    waitMs = kLast.ms + 400;
                }
            }
        }
        QTest::qWait(waitMs);
        const QStringList errors = live->errors.shown;
        live.reset();
        QTest::qWait(250);  // the recorder is a little behind
        const QString blocks = heardTones(m_ear.heardSince(from), tones());
        const QString wrong = expected.mismatch(blocks, kToleranceMs, kMaxSilenceBetweenMs);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1String(" | "))));
    }
};

TELLORA_TEST_MAIN(TestListenerKeysXvfb)
#include "test_listener_keys_xvfb.moc"
