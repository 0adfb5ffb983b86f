// Moving by sentences, and the resume after a long pause, heard: on the real window and engine,
// through a private sound server's null sink.
//
// The article is five sentences: tones of 2 s, each of its own frequency ('1' to '5'), parted by
// 0.45 s of silence, so sentence k sounds from 2.45·k s; the article after it is a tone of its own
// ('b'). Each case reads from the start, acts with the window's keys at its moment and checks what
// was heard, run by run: each tone for as long as it should last, each silence too, and after a
// move only a little of the pause before the sentence it went to.
#include "reading/ArticleFetcher.h"
#include "reading/SentenceFinder.h"
#include "reading/TMediaPlayer.h"
#include "shell/SentenceResume.h"
#include "shell/Transport.h"
#include "support/HeardThroughNullSink.h"
#include "support/ReadingWindow.h"
#include "support/TestMain.h"
#include "support/ToneArticles.h"
#include "ui_TFPlayListB.h"

#include <QListWidget>

#include <memory>

namespace {

constexpr int kToneMs = 2000;
constexpr int kPauseMs = 450;
constexpr int kSentences = 5;
constexpr ToneArticle kSentencesArticle{"frasi", QLatin1Char('1'), 1500, kSentences * kToneMs + (kSentences - 1) * kPauseMs,
                                        9000, kToneMs, 500, kPauseMs};
constexpr ToneArticle kAfter{"dopo", QLatin1Char('b'), 4700, 1200};
// A long pause, here: the resume's own rule is checked with the scripted engine.
constexpr int kLongPauseMs = 1500;

QChar letterOf(int sentence)
{
    return QChar(QLatin1Char('1').unicode() + sentence);
}
qint64 soundOf(int sentence)
{
    return qint64(sentence) * (kToneMs + kPauseMs);
}

QList<HeardTone> tones()
{
    QList<HeardTone> out;
    for (int s = 0; s < kSentences; ++s)
        out.append({kSentencesArticle.frequency + s * kSentencesArticle.stepHz, letterOf(s)});
    out.append({kAfter.frequency, kAfter.letter});
    return out;
}

// What is heard, as runs of one letter ('.' silence) and their length, without the silence before
// the first tone and after the last. A run of 20 ms or less (the edge of a tone, a click) is taken
// for the silence or the tone around it.
struct Run {
    QChar letter;
    int ms;
};
QList<Run> runsOf(const QString& blocks)
{
    const QChar silence = QLatin1Char('.');
    auto merged = [](const QList<Run>& runs) {
        QList<Run> out;
        for (const Run& r : runs) {
            if (!out.isEmpty() && out.last().letter == r.letter)
                out.last().ms += r.ms;
            else
                out.append(r);
        }
        return out;
    };
    QList<Run> runs;
    for (QChar c : blocks)
        runs.append({c, 10});
    runs = merged(runs);
    for (Run& r : runs)
        if (r.ms <= 20)
            r.letter = silence;  // a blip: the silence around it
    runs = merged(runs);
    QList<Run> kept;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        // A gap of 20 ms or less within one tone is no silence.
        if (runs[i].letter == silence && runs[i].ms <= 20 && !kept.isEmpty() && i + 1 < runs.size()
            && kept.last().letter == runs[i + 1].letter) {
            kept.last().ms += runs[i].ms + runs[i + 1].ms;
            ++i;
            continue;
        }
        kept.append(runs[i]);
    }
    while (!kept.isEmpty() && kept.first().letter == silence)
        kept.removeFirst();
    while (!kept.isEmpty() && kept.last().letter == silence)
        kept.removeLast();
    return kept;
}

QString shown(const QList<Run>& runs)
{
    QStringList out;
    for (const Run& r : runs)
        out << QStringLiteral("%1%2").arg(r.letter).arg(r.ms);
    return out.join(QLatin1Char(' '));
}

// What should be heard, run by run. A silence that may be missing (a move that lands where the
// sound begins) is optional; the last run may be cut by the end of the case (open: at least that).
struct Expected {
    struct Want {
        QChar letter;
        int minMs;
        int maxMs;  // -1: open
        bool optional;
    };
    QList<Want> wants;

    static constexpr int kToleranceMs = 80;
    void tone(QChar letter, qint64 ms) { wants.append({letter, int(ms) - kToleranceMs, int(ms) + kToleranceMs, false}); }
    void open(QChar letter, int atLeastMs = 100) { wants.append({letter, atLeastMs, -1, false}); }
    void silence(qint64 ms) { wants.append({QLatin1Char('.'), int(ms) - kToleranceMs, int(ms) + kToleranceMs, false}); }
    // After a move to a sentence's start: at most 150 ms of its pause, and what the move itself
    // takes (the output emptied and filled again).
    void moved() { wants.append({QLatin1Char('.'), 0, 150 + 60, true}); }
    // The sentences from `first` to `last`, whole, with their pauses; the last one open.
    void sentences(int first, int last)
    {
        for (int s = first; s <= last; ++s) {
            if (s > first)
                silence(kPauseMs);
            if (s < last)
                tone(letterOf(s), kToneMs);
            else
                open(letterOf(s));
        }
    }

    QString text() const
    {
        QStringList out;
        for (const Want& w : wants)
            out << (w.maxMs < 0 ? QStringLiteral("%1≥%2").arg(w.letter).arg(w.minMs)
                                : QStringLiteral("%1%2-%3%4").arg(w.letter).arg(w.minMs).arg(w.maxMs).arg(w.optional ? "?" : ""));
        return out.join(QLatin1Char(' '));
    }
    QString mismatch(const QList<Run>& heard) const
    {
        const QString both = QStringLiteral("expected %1; heard %2").arg(text(), shown(heard));
        qsizetype h = 0;
        for (const Want& w : wants) {
            if (w.optional && (h >= heard.size() || heard[h].letter != w.letter))
                continue;
            if (h >= heard.size())
                return QStringLiteral("too little: ") + both;
            const Run& r = heard[h++];
            if (r.letter != w.letter || r.ms < w.minMs || (w.maxMs >= 0 && r.ms > w.maxMs))
                return QStringLiteral("%1 for %2 ms: ").arg(r.letter).arg(r.ms) + both;
        }
        if (h != heard.size())
            return QStringLiteral("too much: ") + both;
        return {};
    }
};

enum Case {
    BackInto,       // 1.5 s into the third: back to its start
    BackEarly,      // 0.4 s into the third: back to the second's start
    Next,           // 0.5 s into the second: on to the third
    NextInTheLast,  // in the last: the article ends, the next one follows
    BackPaused,     // paused 1.5 s into the third: back to its start, still paused until resumed
    ShortPause,     // paused 1.5 s into the third, for less than a long pause: on from there
    LongPause,      // the same for longer: the third again, from its start
};
const char* const kCaseNames[] = {"back 1.5 s into a sentence", "back 0.4 s into a sentence", "next",
                                  "next in the last", "back while paused", "a short pause", "a long pause"};

}  // namespace

class TestSentencesHeard : public QObject {
    Q_OBJECT

    HeardThroughNullSink m_ear;
    bool m_listening = false;
    ToneSite m_site;

private Q_SLOTS:
    void initTestCase()
    {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        QVERIFY2(m_site.start({kSentencesArticle, kAfter}), qPrintable(m_site.why()));
        m_listening = m_ear.start();
        if (m_listening)
            QVERIFY(QTest::qWaitFor([&] { return m_ear.samplesSoFar() > HeardThroughNullSink::kRate / 5; }, 10000));
    }

    void heard_data();
    void heard();
    void nothingOpen();

private:
    void heardOnce(int kase, const QString& format, QString* wrong);
};

void TestSentencesHeard::heard_data()
{
    QTest::addColumn<int>("kase");
    QTest::addColumn<QString>("format");
    for (int c = BackInto; c <= LongPause; ++c)
        QTest::newRow(qPrintable(QStringLiteral("%1, mp3").arg(QLatin1String(kCaseNames[c])))) << c << QStringLiteral("mp3");
    QTest::newRow("back 1.5 s into a sentence, wav") << int(BackInto) << QStringLiteral("wav");
}

void TestSentencesHeard::heard()
{
    QFETCH(int, kase);
    QFETCH(QString, format);
    if (!m_listening)
        QSKIP(qPrintable(m_ear.why()));
    hearAtMostTwice([&](QString* wrong) { heardOnce(kase, format, wrong); });
}

void TestSentencesHeard::heardOnce(int kase, const QString& format, QString* wrongOut)
{
    auto live = std::make_unique<ReadingWindow>(m_site.origin(), nullptr);
    TFPlayListB* window = live->window.get();
    Ui::TFPlayListB* u = window->ui();
    TMediaPlayer* player = u->MediaPlayer1;
    window->transport().sentenceResume().setOn(true);
    window->transport().sentenceResume().setLongPauseMs(kLongPauseMs);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    for (const ToneArticle& a : {kSentencesArticle, kAfter})
        u->ListBox1->addItem(a.entry(format));
    const QString address = window->audioAddress(kSentencesArticle.entry(format));
    QVERIFY(QTest::qWaitFor([&] { return player->sentences().startsOf(address).whole; }, 10000));
    QCOMPARE(player->sentences().startsOf(address).ms.size(), kSentences);
    auto key = [&](Qt::Key k) { QTest::keyClick(window, k, Qt::AltModifier | Qt::ShiftModifier); };
    auto fail = [&](const QString& why) {
        *wrongOut = QStringLiteral("%1 (the player at %2 ms)").arg(why).arg(player->Position());
    };
    auto reach = [&](qint64 ms) {
        if (QTest::qWaitFor([&] { return player->Position() >= ms; }, int(ms) + 4000))
            return player->Position();
        fail(QStringLiteral("%1 ms were not reached").arg(ms));
        return qint64(-1);
    };
    // A move lands where the sentence's sound begins, or a little before it.
    auto landedAt = [&](int sentence) {
        const qint64 at = player->Position();
        const qint64 sound = soundOf(sentence);
        if (at > sound + 20 || at < sound - 160)
            fail(QStringLiteral("moved to %1 ms, sentence %2 sounds from %3 ms").arg(at).arg(sentence + 1).arg(sound));
    };

    const qsizetype from = m_ear.samplesSoFar();
    Expected expected;
    u->btMCILeggi->click();
    QVERIFY(QTest::qWaitFor([&] { return !player->isOpenPending() && window->Timer1->isActive(); }, 5000));
    int listenMs = 0;

    switch (Case(kase)) {
    case BackInto:
    case BackEarly: {
        const qint64 p = reach(soundOf(2) + (kase == BackInto ? 1500 : 400));
        if (p < 0)
            return;
        key(Qt::Key_Left);
        const int to = kase == BackInto ? 2 : 1;
        landedAt(to);
        expected.sentences(0, 2);
        expected.wants.last() = {letterOf(2), int(p - soundOf(2)) - Expected::kToleranceMs,
                                 int(p - soundOf(2)) + Expected::kToleranceMs, false};
        expected.moved();
        expected.sentences(to, to + 1);
        listenMs = kToneMs + kPauseMs + 400;
        break;
    }
    case Next: {
        const qint64 p = reach(soundOf(1) + 500);
        if (p < 0)
            return;
        key(Qt::Key_Right);
        landedAt(2);
        expected.sentences(0, 1);
        expected.wants.last() = {letterOf(1), int(p - soundOf(1)) - Expected::kToleranceMs,
                                 int(p - soundOf(1)) + Expected::kToleranceMs, false};
        expected.moved();
        expected.sentences(2, 3);
        listenMs = kToneMs + kPauseMs + 400;
        break;
    }
    case NextInTheLast: {
        if (reach(100) < 0)
            return;
        const qint64 heardFirst = player->Position();
        window->runHandler([window] { window->transport().seekTo(soundOf(4) + 500); });
        const qint64 p = reach(soundOf(4) + 1000);
        if (p < 0)
            return;
        key(Qt::Key_Right);
        expected.wants.append({letterOf(0), int(heardFirst) - 50, int(heardFirst) + 250, false});
        expected.moved();
        expected.tone(letterOf(4), p - soundOf(4) - 500);
        expected.wants.append({QLatin1Char('.'), 0, 150, true});
        expected.tone(kAfter.letter, kAfter.ms);
        listenMs = kAfter.ms + 500;
        break;
    }
    case BackPaused:
    case ShortPause:
    case LongPause: {
        const qint64 p = reach(soundOf(2) + 1500);
        if (p < 0)
            return;
        u->PausaLeggi->click();
        const qint64 q = player->Position();
        const int pauseMs = kase == LongPause ? kLongPauseMs + 500 : 700;
        if (kase == BackPaused) {
            key(Qt::Key_Left);
            landedAt(2);
        }
        QTest::qWait(pauseMs);
        if (player->engine()->mode() != IMediaEngine::Mode::Paused)
            return fail(QStringLiteral("not paused any more"));
        u->PausaLeggi->click();
        expected.sentences(0, 2);
        expected.wants.last() = {letterOf(2), int(q - soundOf(2)) - Expected::kToleranceMs,
                                 int(q - soundOf(2)) + Expected::kToleranceMs, false};
        if (kase == ShortPause) {
            expected.wants.append({QLatin1Char('.'), pauseMs - Expected::kToleranceMs, pauseMs + 200, false});
            expected.tone(letterOf(2), soundOf(2) + kToneMs - q);
            expected.silence(kPauseMs);
            expected.open(letterOf(3));
        } else {
            landedAt(2);
            // The pause, and as much of the sentence's pause as the move left before its sound.
            expected.wants.append({QLatin1Char('.'), pauseMs - Expected::kToleranceMs, pauseMs + 150 + 60, false});
            expected.sentences(2, 3);
        }
        listenMs = kToneMs + kPauseMs + 400;
        break;
    }
    }
    if (!wrongOut->isEmpty())
        return;
    QTest::qWait(listenMs);
    const QStringList errors = live->errors.shown;
    live.reset();
    QTest::qWait(250);  // the recorder is a little behind
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1String(" | "))));
    const QString wrong = expected.mismatch(runsOf(heardTones(m_ear.heardSince(from), tones())));
    if (!wrong.isEmpty())
        *wrongOut = wrong;
}

// With nothing open, and after the end of the reading, the keys do nothing: nothing is heard and
// no box is shown.
void TestSentencesHeard::nothingOpen()
{
    if (!m_listening)
        QSKIP(qPrintable(m_ear.why()));
    ReadingWindow live(m_site.origin(), nullptr);
    TFPlayListB* window = live.window.get();
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto keys = [&] {
        for (Qt::Key k : {Qt::Key_Left, Qt::Key_Right})
            QTest::keyClick(window, k, Qt::AltModifier | Qt::ShiftModifier);
        QTest::qWait(300);
    };
    qsizetype from = m_ear.samplesSoFar();
    keys();
    live.ui()->ListBox1->addItem(kAfter.entry(QStringLiteral("mp3")));
    keys();
    QVERIFY(QTest::qWaitFor([&] { return !live.ui()->MediaPlayer1->sentences().isBusy(); }, 5000));
    QCOMPARE(runsOf(heardTones(m_ear.heardSince(from), tones())).size(), 0);
    live.ui()->btMCILeggi->click();
    QVERIFY(QTest::qWaitFor([&] { return live.readingShown(); }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return live.idleShown(); }, 5000));
    QTest::qWait(300);
    from = m_ear.samplesSoFar();
    keys();  // after the end
    QCOMPARE(runsOf(heardTones(m_ear.heardSince(from), tones())).size(), 0);
    QVERIFY2(live.errors.shown.isEmpty(), qPrintable(live.errors.shown.join(QLatin1String(" | "))));
}

TELLORA_TEST_MAIN(TestSentencesHeard)
#include "test_sentences_heard.moc"
