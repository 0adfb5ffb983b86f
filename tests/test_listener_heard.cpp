// The listener's controls, heard: 10 s back and forward, taking out the article being read, moving
// the next one, ending after this article, and the volume, on the real window and engine, through
// a private sound server's null sink.
//
// The long article rises by a step every 2 s (each 2 s a tone of its own, '0' to '5'), so the
// recording tells where in it the reading was; the two after it are tones of their own ('b',
// 'c'). Each case reads the playlist from the long article, reaches its moment (early, in the last
// second before the join, just after it, paused), acts there with the window's keys, and checks
// what was heard: the parts of the long article from where they should start, for as long as they
// should last, and the articles after it.
#include "reading/ArticleFetcher.h"
#include "reading/TMediaPlayer.h"
#include "shell/MprisPlayer.h"
#include "shell/Transport.h"
#include "support/HeardThroughNullSink.h"
#include "support/ReadingWindow.h"
#include "support/TestMain.h"
#include "support/ToneArticles.h"
#include "ui_TFPlayListB.h"

#include <QDBusConnection>
#include <QListWidget>
#include <QShortcut>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kSegmentMs = 2000;
constexpr ToneArticle kLong{"lunga", QLatin1Char('0'), 1000, 12000, 9000, kSegmentMs, 400};
constexpr ToneArticle kNext{"seguente", QLatin1Char('b'), 4200, 1200};
constexpr ToneArticle kLast{"ultima", QLatin1Char('c'), 5000, 900};
// Loud enough that 150 % of it would pass full scale without the limiter.
constexpr ToneArticle kLoud{"forte", QLatin1Char('f'), 600, 1500, 24000};

QList<HeardTone> tones()
{
    QList<HeardTone> out;
    for (int s = 0; s < kLong.ms / kSegmentMs; ++s)
        out.append({kLong.frequency + s * kLong.stepHz, QChar(QLatin1Char('0').unicode() + s)});
    out.append({kNext.frequency, kNext.letter});
    out.append({kLast.frequency, kLast.letter});
    out.append({kLoud.frequency, kLoud.letter});
    return out;
}

// What of the long article is heard from `from` to `to` ms: its segments, the last one open when
// the case ends inside it.
void addLong(ExpectedHeard& expected, qint64 from, qint64 to, bool openEnd = false)
{
    for (qint64 at = from; at < to;) {
        const qint64 segmentEnd = std::min<qint64>((at / kSegmentMs + 1) * kSegmentMs, to);
        const QChar letter(QLatin1Char('0').unicode() + int(at / kSegmentMs));
        expected.add(letter, double(segmentEnd - at), openEnd && segmentEnd == to);
        at = segmentEnd;
    }
}

enum Case {
    BackEarly,          // 1.5 s in: back to the start
    ForwardEarly,       // 1 s in: on to 11 s
    BackBeforeJoin,     // in the last second before the join: 10 s back
    ForwardBeforeJoin,  // in the last second before the join: past the end, the next one follows
    BackAfterJoin,      // just after the join: back to the next one's start
    ForwardAfterJoin,   // just after the join: past its end, the last one follows
    BackPaused,         // paused 2.5 s in: back to the start, still paused until resumed
    ForwardPaused,      // paused 1 s in: on to 11 s, still paused until resumed
    TakeOutHeard,       // Ctrl+Delete 1 s in: the next one at once
    TakeOutLast,        // Ctrl+Delete in the last article: the reading ends there
    MoveNextBeforeJoin, // the last entry moved above the next one in the last second before the join
    EndAfterThis,       // Ctrl+D in the last second before the join; then "Leggi tutto"
};
const char* const kCaseNames[] = {
    "back 10 s early",      "forward 10 s early",      "back 10 s before a join",     "forward past the end before a join",
    "back 10 s after a join", "forward past the end after a join", "back 10 s paused", "forward 10 s paused",
    "Ctrl+Delete on the article heard", "Ctrl+Delete on the last", "a move before a join",
    "end after this article, then Leggi tutto"};

constexpr int kToleranceMs = 80;
constexpr int kMaxSilenceBetweenMs = 150;
constexpr int kListenMs = 1500;  // after the action, before the case ends, where nothing else ends it

}  // namespace

class TestListenerHeard : public QObject {
    Q_OBJECT

    HeardThroughNullSink m_ear;
    bool m_listening = false;
    ToneSite m_site;

private Q_SLOTS:
    void initTestCase()
    {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        QVERIFY2(m_site.start({kLong, kNext, kLast, kLoud}), qPrintable(m_site.why()));
        m_listening = m_ear.start();
        if (m_listening)
            QVERIFY(QTest::qWaitFor([&] { return m_ear.samplesSoFar() > HeardThroughNullSink::kRate / 5; }, 10000));
    }

    void heard_data();
    void heard();
    void volumeHeard();
    void endInAWhileHeard_data();
    void endInAWhileHeard();
    void mprisWithNothingOpen();

private:
    void heardOnce(int kase, const QString& format, QString* wrong);
};

void TestListenerHeard::heard_data()
{
    QTest::addColumn<int>("kase");
    QTest::addColumn<QString>("format");
    for (int c = BackEarly; c <= EndAfterThis; ++c) {
        const char* format = c % 3 == 2 ? "mp3" : "wav";
        QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(kCaseNames[c]), QLatin1String(format))))
            << c << QString::fromLatin1(format);
    }
}

void TestListenerHeard::heard()
{
    QFETCH(int, kase);
    QFETCH(QString, format);
    if (!m_listening)
        QSKIP(qPrintable(m_ear.why()));
    hearAtMostTwice([&](QString* wrong) { heardOnce(kase, format, wrong); });
}

void TestListenerHeard::heardOnce(int kase, const QString& format, QString* wrongOut)
{
    auto live = std::make_unique<ReadingWindow>(m_site.origin(), nullptr);
    TFPlayListB* window = live->window.get();
    Ui::TFPlayListB* u = window->ui();
    TMediaPlayer* player = u->MediaPlayer1;
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    for (const ToneArticle& a : {kLong, kNext, kLast})
        u->ListBox1->addItem(a.entry(format));
    for (const ToneArticle& a : {kLong, kNext, kLast}) {
        const QString address = window->audioAddress(a.entry(format));
        QVERIFY(QTest::qWaitFor([&] { return player->fetcher()->state(address) == ArticleFetcher::State::Complete; }, 10000));
    }
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods) { QTest::keyClick(window, k, mods); };
    auto nextReady = [&] { return player->isPreparedReady() || !player->continuationFileName().isEmpty(); };
    auto fail = [&](const QString& why) {
        *wrongOut = QStringLiteral("%1 (the player at %2 ms, \"Articolo:\" %3)")
                        .arg(why)
                        .arg(player->Position())
                        .arg(u->NStrLink->text());
    };

    const qsizetype from = m_ear.samplesSoFar();
    ExpectedHeard expected;
    if (kase == TakeOutLast)
        PlayIndex = 2;
    u->btMCILeggi->click();
    QVERIFY(QTest::qWaitFor([&] { return !player->isOpenPending() && window->Timer1->isActive(); }, 5000));

    // Where the long article is taken first, for the cases at its end.
    const bool nearJoin = kase == BackBeforeJoin || kase == ForwardBeforeJoin || kase == BackAfterJoin
                       || kase == ForwardAfterJoin || kase == MoveNextBeforeJoin || kase == EndAfterThis;
    qint64 startedAt = 0;
    if (nearJoin) {
        if (!QTest::qWaitFor([&] { return player->Position() >= 100; }, 3000))
            return fail(QStringLiteral("the reading did not start"));
        const qint64 heardFirst = player->Position();
        window->runHandler([window] { window->transport().seekTo(10600); });
        addLong(expected, 0, heardFirst);
        startedAt = 10600;
    }

    auto stopAndCompare = [&](int waitMs) {
        QTest::qWait(waitMs);
        const QStringList errors = live->errors.shown;
        live.reset();
        QTest::qWait(250);  // the recorder is a little behind
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1String(" | "))));
        const QString blocks = heardTones(m_ear.heardSince(from), tones());
        const QString wrong = expected.mismatch(blocks, kToleranceMs, kMaxSilenceBetweenMs);
        if (!wrong.isEmpty())
            *wrongOut = wrong;
    };

    switch (Case(kase)) {
    case BackEarly:
    case ForwardEarly:
    case TakeOutHeard: {
        const qint64 at = kase == BackEarly ? 1500 : 1000;
        if (!QTest::qWaitFor([&] { return player->Position() >= at; }, 4000))
            return fail(QStringLiteral("%1 ms were not reached").arg(at));
        const qint64 p = player->Position();
        addLong(expected, 0, p);
        if (kase == BackEarly) {
            key(Qt::Key_Left, Qt::AltModifier);
            QCOMPARE(player->Position(), qint64(0));
            // Heard into the second part: the first is heard whole, from its start, once more.
            addLong(expected, 0, kSegmentMs + 500, true);
            return stopAndCompare(kSegmentMs + 200);
        }
        if (kase == ForwardEarly) {
            key(Qt::Key_Right, Qt::AltModifier);
            addLong(expected, p + 10000, kLong.ms);
        } else {
            key(Qt::Key_Delete, Qt::ControlModifier);
            QCOMPARE(u->ListBox1->count(), 2);
            QCOMPARE(u->NStrLink->text(), QStringLiteral("1"));
            // Its copy is let go of; the others are kept.
            QCOMPARE(player->fetcher()->state(window->audioAddress(kLong.entry(format))), ArticleFetcher::State::None);
            QCOMPARE(player->fetcher()->state(window->audioAddress(kLast.entry(format))), ArticleFetcher::State::Complete);
        }
        expected.add(kNext.letter, kNext.ms);
        expected.add(kLast.letter, 0, true);
        return stopAndCompare(expected.durationMs() - int(p) + 100);
    }
    case BackPaused:
    case ForwardPaused: {
        const qint64 at = kase == BackPaused ? 2500 : 1000;
        if (!QTest::qWaitFor([&] { return player->Position() >= at; }, 4000))
            return fail(QStringLiteral("%1 ms were not reached").arg(at));
        u->PausaLeggi->click();
        const qint64 p = player->Position();
        addLong(expected, 0, p);
        key(kase == BackPaused ? Qt::Key_Left : Qt::Key_Right, Qt::AltModifier);
        const qint64 q = kase == BackPaused ? 0 : p + 10000;
        QCOMPARE(player->Position(), q);
        QTest::qWait(700);  // nothing is heard meanwhile
        QCOMPARE(player->engine()->mode(), IMediaEngine::Mode::Paused);
        QCOMPARE(player->Position(), q);
        expected.pause(700);
        u->PausaLeggi->click();
        if (kase == BackPaused) {
            addLong(expected, 0, kListenMs, true);
            return stopAndCompare(kListenMs - 300);
        }
        addLong(expected, q, kLong.ms);
        expected.add(kNext.letter, kNext.ms);
        expected.add(kLast.letter, 0, true);
        return stopAndCompare(int(kLong.ms - q) + kNext.ms + 300);
    }
    case TakeOutLast: {
        if (!QTest::qWaitFor([&] { return player->Position() >= 300; }, 4000))
            return fail(QStringLiteral("300 ms of the last were not reached"));
        const qint64 p = player->Position();
        expected.add(kLast.letter, p);
        key(Qt::Key_Delete, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(live->idleShown(), 2000);
        QCOMPARE(u->ListBox1->count(), 2);
        QCOMPARE(u->NStrLink->text(), QStringLiteral("2"));
        QCOMPARE(u->TotLink->text(), QStringLiteral("2"));
        QCOMPARE(player->engine()->mode(), IMediaEngine::Mode::Stopped);
        return stopAndCompare(900);
    }
    default:
        break;
    }

    // At the end of the long article: in its last second, or just after it joined the next.
    if (!QTest::qWaitFor([&] { return nextReady() && player->Position() >= 11200; }, 4000))
        return fail(QStringLiteral("the last second before the join was not reached"));
    if (kase == BackAfterJoin || kase == ForwardAfterJoin) {
        if (!QTest::qWaitFor([&] { return u->NStrLink->text() == QLatin1String("2"); }, 3000))
            return fail(QStringLiteral("the join was not reached"));
        const qint64 p = player->Position();
        if (p > 150)
            return fail(QStringLiteral("the join was seen only at %1 ms").arg(p));
        addLong(expected, startedAt, kLong.ms);
        expected.add(kNext.letter, p);
        key(kase == BackAfterJoin ? Qt::Key_Left : Qt::Key_Right, Qt::AltModifier);
        if (kase == BackAfterJoin)
            expected.add(kNext.letter, kNext.ms);
        expected.add(kLast.letter, kLast.ms);
        return stopAndCompare((kase == BackAfterJoin ? kNext.ms : 0) + kLast.ms + 400);
    }
    const qint64 p = player->Position();
    if (p >= kLong.ms - 100)
        return fail(QStringLiteral("the last second was seen only at %1 ms").arg(p));
    addLong(expected, startedAt, p);
    switch (Case(kase)) {
    case BackBeforeJoin:
        key(Qt::Key_Left, Qt::AltModifier);
        addLong(expected, p - 10000, p - 10000 + kListenMs, true);
        return stopAndCompare(kListenMs - 300);
    case ForwardBeforeJoin:
        key(Qt::Key_Right, Qt::AltModifier);
        expected.add(kNext.letter, kNext.ms);
        expected.add(kLast.letter, 0, true);
        return stopAndCompare(kNext.ms + 300);
    case MoveNextBeforeJoin:
        u->ListBox1->setCurrentRow(2);
        QTest::keyClick(u->ListBox1, Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(u->ListBox1->item(1)->text(), kLast.entry(format));
        addLong(expected, p, kLong.ms);
        expected.add(kLast.letter, kLast.ms);
        expected.add(kNext.letter, 0, true);
        return stopAndCompare(int(kLong.ms - p) + kLast.ms + 300);
    case EndAfterThis: {
        key(Qt::Key_D, Qt::ControlModifier);
        addLong(expected, p, kLong.ms);
        if (!QTest::qWaitFor([&] { return !window->Timer1->isActive(); }, 3000))
            return fail(QStringLiteral("the reading did not halt at the end"));
        QTest::qWait(600);
        QVERIFY(live->idleShown());
        QCOMPARE(player->engine()->mode(), IMediaEngine::Mode::Stopped);
        QCOMPARE(u->NStrLink->text(), QStringLiteral("1"));
        QTest::qWait(250);
        const QString soFar = heardTones(m_ear.heardSince(from), tones());
        if (soFar.contains(kNext.letter))
            return fail(QStringLiteral("the next article was heard after the halt: ") + heardRuns(soFar));
        expected.pause(1500);
        u->btMCILeggi->click();
        expected.add(kNext.letter, kNext.ms);
        expected.add(kLast.letter, 0, true);
        return stopAndCompare(kNext.ms + 300);
    }
    default:
        QFAIL("no such case");
    }
}

// The volume heard at 50 %, 100 % and 150 % of a loud tone: half as loud, as recorded, and louder
// still without a clipped sample (the limiter holds it below full scale).
void TestListenerHeard::volumeHeard()
{
    if (!m_listening)
        QSKIP(qPrintable(m_ear.why()));
    struct Level {
        double volume;
        double rms = 0;
        int peak = 0;
    };
    QList<Level> levels{{0.5}, {1.0}, {1.5}};
    for (Level& level : levels) {
        ReadingWindow live(m_site.origin(), nullptr);
        TFPlayListB* window = live.window.get();
        TMediaPlayer* player = live.ui()->MediaPlayer1;
        window->transport().setVolume(level.volume);
        live.ui()->ListBox1->addItem(kLoud.entry(QStringLiteral("wav")));
        const qsizetype from = m_ear.samplesSoFar();
        live.ui()->btMCILeggi->click();
        QVERIFY(QTest::qWaitFor([&] { return !player->isOpenPending() && window->Timer1->isActive(); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return live.idleShown(); }, 5000));
        QTest::qWait(300);
        const QVector<qint16> samples = m_ear.heardSince(from);
        const QString blocks = heardTones(samples, tones());
        constexpr int kBlock = HeardThroughNullSink::kRate / 100;
        // The blocks of the tone, less the first and last few (its edges).
        const qsizetype first = blocks.indexOf(kLoud.letter) + 5;
        const qsizetype last = blocks.lastIndexOf(kLoud.letter) - 5;
        QVERIFY2(first > 5 && last - first > 100, qPrintable(heardRuns(blocks)));
        double energy = 0;
        for (qsizetype i = first * kBlock; i < last * kBlock; ++i) {
            energy += double(samples[i]) * samples[i];
            level.peak = std::max(level.peak, std::abs(int(samples[i])));
        }
        level.rms = std::sqrt(energy / double((last - first) * kBlock));
        for (qint16 s : samples)
            QVERIFY2(s < 32767 && s > -32768, qPrintable(QStringLiteral("a clipped sample at %1 %").arg(level.volume * 100)));
        QVERIFY(live.errors.shown.isEmpty());
    }
    const QString heard = QStringLiteral("RMS %1 / %2 / %3, peaks %4 / %5 / %6")
                              .arg(levels[0].rms, 0, 'f', 0).arg(levels[1].rms, 0, 'f', 0).arg(levels[2].rms, 0, 'f', 0)
                              .arg(levels[0].peak).arg(levels[1].peak).arg(levels[2].peak);
    qInfo("%s", qPrintable(heard));
    QVERIFY2(std::abs(levels[0].rms / levels[1].rms - 0.5) < 0.05, qPrintable(heard));
    QVERIFY2(levels[2].rms > levels[1].rms * 1.08, qPrintable(heard));
    QVERIFY2(levels[2].peak < 32000, qPrintable(heard));
}

// "Fine tra 1 minuti", with a minute of 6 s here: full volume until the last 5 s, then softer and
// softer, then what is heard pauses where it stands, and goes on from there as loud as before:
// the reading with "Pausa/Leggi", an entry clicked in the list while idle with the reading key.
void TestListenerHeard::endInAWhileHeard_data()
{
    QTest::addColumn<bool>("alone");
    QTest::newRow("the reading") << false;
    QTest::newRow("an entry heard alone") << true;
}

void TestListenerHeard::endInAWhileHeard()
{
    QFETCH(bool, alone);
    if (!m_listening)
        QSKIP(qPrintable(m_ear.why()));
    ReadingWindow live(m_site.origin(), nullptr);
    TFPlayListB* window = live.window.get();
    TMediaPlayer* player = live.ui()->MediaPlayer1;
    live.ui()->ListBox1->addItem(kLong.entry(QStringLiteral("wav")));
    const QString address = window->audioAddress(kLong.entry(QStringLiteral("wav")));
    QVERIFY(QTest::qWaitFor([&] { return player->fetcher()->state(address) == ArticleFetcher::State::Complete; }, 10000));
    window->transport().setMinuteMs(6000);
    const qsizetype from = m_ear.samplesSoFar();
    if (alone) {
        live.ui()->ListBox1->setCurrentRow(0);
        window->runHandler([window] { window->ListBox1Click(window->ui()->ListBox1); });
    } else {
        live.ui()->btMCILeggi->click();
    }
    QVERIFY(QTest::qWaitFor([&] { return player->Position() >= 300; }, 5000));
    QCOMPARE(window->transport().state().now(), alone ? Reading::Alone : Reading::Playing);
    const qint64 setAt = player->Position();
    window->transport().endIn(1);
    QVERIFY(QTest::qWaitFor([&] { return player->engine()->mode() == IMediaEngine::Mode::Paused; }, 8000));
    const qint64 pausedAt = player->Position();
    QVERIFY2(std::abs(pausedAt - setAt - 6000) < 300, qPrintable(QStringLiteral("paused at %1 ms, set at %2 ms").arg(pausedAt).arg(setAt)));
    QCOMPARE(player->volume(), 1.0);
    QTest::qWait(600);
    if (alone)
        Q_EMIT window->findChild<QShortcut*>(QStringLiteral("readKey"))->activated();
    else
        live.ui()->PausaLeggi->click();
    QTest::qWait(1200);
    live.ui()->btMCIStop->click();
    QTest::qWait(250);
    QVERIFY(live.errors.shown.isEmpty());

    const QVector<qint16> samples = m_ear.heardSince(from);
    const QString blocks = heardTones(samples, tones());
    const qsizetype start = blocks.indexOf(QLatin1Char('0'));  // 10 ms blocks: the article's 0 ms
    QVERIFY2(start >= 0, qPrintable(heardRuns(blocks)));
    constexpr int kPerMs = HeardThroughNullSink::kRate / 1000;
    auto rmsAt = [&](qint64 blockIndex) {  // over 100 ms
        double energy = 0;
        const qsizetype first = blockIndex * 10 * kPerMs;
        for (qsizetype i = first; i < first + 100 * kPerMs && i < samples.size(); ++i)
            energy += double(samples[i]) * samples[i];
        return std::sqrt(energy / (100 * kPerMs));
    };
    const double full = rmsAt(start + (setAt + 300) / 10);
    // The loudness every 250 ms, from full before the fade to the pause: full for the first second,
    // then lower each time, three quarters, a half and a quarter of it at the fade's quarters.
    QList<double> profile;
    QStringList shown;
    for (qint64 at = setAt; at + 100 <= pausedAt; at += 250) {
        profile << rmsAt(start + at / 10) / full;
        shown << QString::number(profile.last(), 'f', 2);
    }
    qInfo("the loudness from %lld ms to the pause at %lld ms: %s", static_cast<long long>(setAt),
          static_cast<long long>(pausedAt), qPrintable(shown.join(' ')));
    const QString why = QStringLiteral("the loudness every 250 ms: ") + shown.join(' ');
    QVERIFY2(profile.size() > 12, qPrintable(why));
    for (int i = 0; i < 4; ++i)  // the first second: the fade has not begun
        QVERIFY2(std::abs(profile[i] - 1) < 0.05, qPrintable(why));
    for (qsizetype i = 5; i < profile.size(); ++i)
        QVERIFY2(profile[i] <= profile[i - 1] + 0.03, qPrintable(why));
    for (int quarter = 1; quarter <= 3; ++quarter)
        QVERIFY2(std::abs(profile[4 + 5 * quarter] - (1 - quarter / 4.0)) < 0.12, qPrintable(why));
    QVERIFY2(profile.last() < 0.2, qPrintable(why));
    // After the pause: the same place, as loud as before.
    const qsizetype pauseFrom = blocks.indexOf(QLatin1Char('.'), start);
    const qsizetype resumed = blocks.indexOf(QChar(QLatin1Char('0').unicode() + int(pausedAt / kSegmentMs)), pauseFrom);
    QVERIFY2(pauseFrom > start && resumed - pauseFrom >= 50, qPrintable(heardRuns(blocks)));  // 600 ms of pause
    const double back = rmsAt(resumed + 10);
    QVERIFY2(std::abs(back / full - 1) < 0.1, qPrintable(QStringLiteral("%1 after the pause, %2 before").arg(back).arg(full)));
}

// MPRIS Seek, Volume and Pause with nothing open, on the real engine: nothing happens and no box
// is shown; the volume is set for what comes.
void TestListenerHeard::mprisWithNothingOpen()
{
    ReadingWindow live(m_site.origin(), nullptr);
    QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tellora-test-bus"),
                                                            QStringLiteral("nowhere"));
    {
        MprisPlayer mpris(*live.window, nowhere);
        auto commands = [&] {
            mpris.seek(5000000);
            mpris.seek(-5000000);
            mpris.pause();
            mpris.setVolume(0.7);
            QTest::qWait(200);
        };
        commands();
        QVERIFY(!mpris.canSeek());
        live.ui()->ListBox1->addItem(kNext.entry(QStringLiteral("wav")));
        commands();
        live.ui()->btMCILeggi->click();
        QVERIFY(QTest::qWaitFor([&] { return live.window->transport().state().is(Reading::Playing); }, 5000));
        live.ui()->btMCIStop->click();
        commands();
        QCOMPARE(live.window->transport().volume(), 0.7);
        QCOMPARE(live.ui()->MediaPlayer1->volume(), 0.7);
        QVERIFY2(live.errors.shown.isEmpty(), qPrintable(live.errors.shown.join(QLatin1String(" | "))));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
}

TELLORA_TEST_MAIN(TestListenerHeard)
#include "test_listener_heard.moc"
