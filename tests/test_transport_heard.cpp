// Every transport control, at every moment of moving from one article to the next, heard.
//
// The real main window reads a playlist from a loopback site with the program's own engine, and
// its sound goes to a private sound server's null sink, whose recording is read back. Each
// article is a pure tone of its own (WAV, or MP3 made by lame here), so the recording tells which
// article was heard, for how long, and what came between. A case starts a reading, waits for a
// moment (early in a short article whose next one is ready, 2 s before the end of a long one, in
// its last 0.3 s, just after the join of two, or while the output is let go during a long pause),
// does one thing there as a user does it, and checks what was heard: the articles in the order
// they should come, each as long as it should be (so from where it should), nothing of another
// one in between, and the next one joined after no more than a short silence.
#include "reading/ArticleFetcher.h"
#include "reading/GstMediaEngine.h"
#include "reading/TMediaPlayer.h"
#include "shell/PlaybackSpeed.h"
#include "shell/SharedState.h"
#include "shell/TScrollBar.h"
#include "support/HeardThroughNullSink.h"
#include "support/ToneArticles.h"
#include "support/ReadingWindow.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

// The articles, each a tone of its own. The playlist of every case is the first, one of the two
// readings of 'a', then the three after it; the reading starts at the second entry, so that "Prec"
// has somewhere to go back to. The lengths all differ: a tick compares a position with the length
// of the article the reading started, and must not find them equal by chance.
constexpr ToneArticle kFirst{"prima", QLatin1Char('p'), 1500, 600};
constexpr ToneArticle kShort{"breve", QLatin1Char('a'), 2000, 3000};
constexpr ToneArticle kLong{"lunga", QLatin1Char('a'), 2000, 20000};
constexpr ToneArticle kNext{"seguente", QLatin1Char('b'), 3000, 1200};
constexpr ToneArticle kThird{"terza", QLatin1Char('c'), 4000, 900};   // also the one the list click plays
constexpr ToneArticle kFourth{"quarta", QLatin1Char('d'), 5000, 700};  // follows the list click's
constexpr ToneArticle kAll[] = {kFirst, kShort, kLong, kNext, kThird, kFourth};

QList<HeardTone> tones()
{
    QList<HeardTone> out;
    for (const ToneArticle& a : kAll)
        out.append({a.frequency, a.letter});
    return out;
}

enum Moment {
    EarlyInShort,     // 0.8 s into a 3 s article whose next one is opened ahead and ready
    BeforeEndOfLong,  // 2 s before the end of a 20 s one (reached by a seek soon after its start)
    LastMoment,       // in the last 0.3 s of the 3 s article
    AfterJoin,        // within 0.1 s of the next article's start, after the 3 s one ended
    OutputLetGo,      // paused early in the 3 s article for longer than the output's rest
};
const char* const kMomentNames[] = {"early in a short one", "2 s before the end of a long one", "in the last 0.3 s",
                                    "just after a join", "while the output is let go"};

enum Action {
    Nothing,     // the reading alone, for the join itself
    PauseShort,  // "Pausa/Leggi", 0.5 s, "Pausa/Leggi": shorter than the output's rest
    PauseLong,   // the same, held 0.5 s longer than the output's rest
    SeekBack,    // the bar 1 s back
    SeekForward, // the bar 1 s on
    Faster,      // one speed step up (Ctrl++)
    Next,        // "Suc"
    Previous,    // "Prec"
    ListClick,   // a click on the fourth entry of the playlist
    StopAll,     // "StopCancTutto"
    Exit,        // "Uscita"
};
const char* const kActionNames[] = {"nothing",  "pause 0.5 s",   "pause past the rest", "seek 1 s back",
                                    "seek 1 s on", "a speed step up", "Suc",                "Prec",
                                    "list click", "StopCancTutto",   "Uscita"};

// The combinations that mean something. Left out:
// - the reading alone except early in the short article and before the end of the long one (the
//   join is the same everywhere else);
// - "Pausa/Leggi" while the output is let go: that press is the resume of the long pause, the
//   case "pause past the rest" early in the short one;
// - a seek 1 s on in the last 0.3 s: it would go past the end, where the bar stops.
bool meaningful(Action action, Moment moment)
{
    switch (action) {
    case Nothing:
        return moment == EarlyInShort || moment == BeforeEndOfLong;
    case PauseShort:
    case PauseLong:
        return moment != OutputLetGo;
    case SeekForward:
        return moment != LastMoment;
    default:
        return true;
    }
}

constexpr int kEarlyMs = 800;
constexpr int kLongSeekTo = kLong.ms - 4000;  // where the long one is taken soon after its start
constexpr int kPauseShortMs = 500;
constexpr int kPauseLongMs = GstMediaEngine::OutputRestMs + 500;
// Between two articles that follow each other: a short silence is allowed, so that these cases
// do not depend on the join being without a break; that is checked where nothing moved.
constexpr int kMaxSilenceBetweenMs = 150;
constexpr int kMaxSilenceGaplessMs = 20;  // a join without a break: 10–20 ms heard
// An MP3 may hold some of the encoder's own silence at its ends (a frame is 26 ms at 22.05 kHz).
constexpr int kMaxSilenceGaplessMp3Ms = kMaxSilenceGaplessMs + 40;
// How far a whole article's heard length may be from what it should be. A change of speed may
// lose a few tens of ms more where the pitch-keeping filter starts over, on a single article too.
constexpr int kToleranceMs = 60;
constexpr int kToleranceAtNewSpeedMs = 100;

}  // namespace

class TestTransportHeard : public QObject {
    Q_OBJECT

    HeardThroughNullSink m_ear;
    bool m_listening = false;
    ToneSite m_site;

    // A seek the way the keyboard makes one on the progress bar: the bar stands one step past
    // `ms` and ← takes it there (the gesture seeks to where the bar stood, then to where it was
    // left, and plays).
    static void seekOnBar(TFPlayListB& window, qint64 ms)
    {
        TScrollBar* bar = window.ui()->ScrollBar1;
        bar->setValue(int(ms + 1));
        QTest::keyClick(bar, Qt::Key_Left);
    }

    static void clickListRow(TFPlayListB& window, int row)
    {
        QListWidget* list = window.ui()->ListBox1;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QGuiApplication::setQuitOnLastWindowClosed(false);  // "Uscita" closes a case's window
        QVERIFY2(m_site.start(QList<ToneArticle>(std::begin(kAll), std::end(kAll))), qPrintable(m_site.why()));
        m_listening = m_ear.start();
        // The recorder starts late: the first case must not begin before it hears.
        if (m_listening)
            QVERIFY(QTest::qWaitFor([&] { return m_ear.samplesSoFar() > HeardThroughNullSink::kRate / 5; }, 10000));
    }

    void heard_data();
    void heard();

private:
    // One reading of the row; what was heard amiss, if anything, in `wrong`.
    void heardOnce(int action, int moment, const QString& format, QString* wrong);
};

void TestTransportHeard::heard_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("moment");
    QTest::addColumn<QString>("format");
    // Each combination is tried in one format, WAV and MP3 in turn, so that every action and every
    // moment meets both; TELLORA_HEARD_EVERY_FORMAT=1 tries every one in both.
    const bool every = qEnvironmentVariableIntValue("TELLORA_HEARD_EVERY_FORMAT") == 1;
    for (int m = EarlyInShort; m <= OutputLetGo; ++m) {
        for (int a = Nothing; a <= Exit; ++a) {
            if (!meaningful(Action(a), Moment(m)))
                continue;
            for (const char* format : {"wav", "mp3"}) {
                if (!every && (QLatin1String(format) == QLatin1String("mp3")) != bool((a + m) % 2))
                    continue;
                const QString tag = QStringLiteral("%1, %2, %3").arg(QLatin1String(kActionNames[a]),
                                                                     QLatin1String(kMomentNames[m]), QLatin1String(format));
                QTest::newRow(qPrintable(tag)) << a << m << QString::fromLatin1(format);
            }
        }
    }
}

// A row is heard through a real sound server on a machine that does other work: one that goes
// wrong is read once more, and fails only if it goes wrong again. Each first failure is logged.
void TestTransportHeard::heard()
{
    QFETCH(int, action);
    QFETCH(int, moment);
    QFETCH(QString, format);
    if (!m_listening)
        QSKIP(qPrintable(m_ear.why()));
    hearAtMostTwice([&](QString* wrong) { heardOnce(action, moment, format, wrong); });
}

void TestTransportHeard::heardOnce(int action, int moment, const QString& format, QString* wrongOut)
{

    const ToneArticle& current = moment == BeforeEndOfLong ? kLong : kShort;
    const ToneArticle playlist[] = {kFirst, current, kNext, kThird, kFourth};
    auto live = std::make_unique<ReadingWindow>(m_site.origin(), nullptr);
    TFPlayListB* window = live->window.get();
    Ui::TFPlayListB* u = window->ui();
    TMediaPlayer* player = u->MediaPlayer1;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    for (const ToneArticle& a : playlist)
        u->ListBox1->addItem(a.entry(format));
    auto address = [&](const ToneArticle& a) { return window->audioAddress(a.entry(format)); };
    for (const ToneArticle& a : playlist)
        QVERIFY(QTest::qWaitFor([&] { return player->fetcher()->state(address(a)) == ArticleFetcher::State::Complete; }, 10000));

    const qsizetype from = m_ear.samplesSoFar();
    ExpectedHeard expected;
    PlayIndex = 1;  // as if "Suc" had moved there: "Prec" then has an entry to go back to
    u->btMCILeggi->click();
    QVERIFY(QTest::qWaitFor([&] { return !player->isOpenPending() && window->Timer1->isActive(); }, 5000));

    // The moment. `at` is the article playing there (its place in the playlist) and `pos` its
    // position; what was heard of it before is in `expected`.
    int at = 1;
    qint64 pos = 0;
    bool paused = false;
    auto nextReady = [&] { return player->isPreparedReady() || !player->continuationFileName().isEmpty(); };
    // A moment the reading does not reach in time goes wrong as a mismatch does: the row is read
    // once more. What the player says then is kept for the log.
    auto notReached = [&](const char* moment) {
        *wrongOut = QStringLiteral("%1 was not reached: the player at %2 ms, engine mode %3, \"Articolo:\" %4")
                        .arg(QLatin1String(moment))
                        .arg(player->Position())
                        .arg(player->engine() ? int(player->engine()->mode()) : -1)
                        .arg(u->NStrLink->text());
    };
    switch (Moment(moment)) {
    case EarlyInShort:
    case OutputLetGo:
        if (!QTest::qWaitFor([&] { return nextReady() && player->Position() >= kEarlyMs; }, 5000))
            return notReached("early in the article, the next one ready");
        pos = player->Position();
        QVERIFY2(pos < 1500, qPrintable(QStringLiteral("the next article was ready only at %1 ms").arg(pos)));
        expected.add(current.letter, pos);
        if (moment == OutputLetGo) {
            u->PausaLeggi->click();
            paused = true;
            QTest::qWait(kPauseLongMs);
            expected.pause(kPauseLongMs);
        }
        break;
    case BeforeEndOfLong: {
        const qint64 before = player->Position();
        seekOnBar(*window, kLongSeekTo);
        if (!QTest::qWaitFor([&] { return player->Position() >= current.ms - 2000; }, 5000))
            return notReached("2 s before the end, after the seek there");
        pos = player->Position();
        expected.add(current.letter, before + pos - kLongSeekTo);
        break;
    }
    case LastMoment:
        if (!QTest::qWaitFor([&] { return player->Position() >= current.ms - 250; }, 5000))
            return notReached("the last 0.25 s");
        pos = player->Position();
        QVERIFY2(pos < current.ms, qPrintable(QString::number(pos)));
        expected.add(current.letter, pos);
        break;
    case AfterJoin:
        if (!QTest::qWaitFor([&] { return u->NStrLink->text() == QLatin1String("3"); }, 5000))
            return notReached("the join");
        pos = player->Position();
        QVERIFY2(pos >= 0 && pos < 100, qPrintable(QString::number(pos)));
        at = 2;
        expected.add(current.letter, current.ms);
        expected.add(kNext.letter, pos);
        break;
    }

    // The action, and what should follow it.
    const int heardBefore = expected.durationMs();
    QStringList errors;
    const ToneArticle& now = playlist[at];
    auto restFrom = [&](qint64 where, double rate = 1.0) {
        expected.add(now.letter, (now.ms - where) / rate);
        expected.add(playlist[at + 1].letter, playlist[at + 1].ms / rate);
        expected.add(playlist[at + 2].letter, 0, true);
    };
    int waitMs = 0;  // past what the parts that should follow take
    switch (Action(action)) {
    case Nothing:
        restFrom(pos);
        break;
    case PauseShort:
    case PauseLong:
        u->PausaLeggi->click();
        QTest::qWait(action == PauseShort ? kPauseShortMs : kPauseLongMs);
        u->PausaLeggi->click();
        restFrom(pos);
        break;
    case SeekBack:
        seekOnBar(*window, std::max<qint64>(0, pos - 1000));
        restFrom(std::max<qint64>(0, pos - 1000));
        break;
    case SeekForward:
        seekOnBar(*window, pos + 1000);
        restFrom(pos + 1000);
        break;
    case Faster: {
        auto* faster = window->findChild<QShortcut*>(QStringLiteral("fasterKey"));
        QVERIFY(faster);
        Q_EMIT faster->activated();
        QCOMPARE(player->rate(), fasterSpeed(1.0));
        if (paused) {  // the new speed is set while paused; then the reading goes on
            QTest::qWait(300);
            u->PausaLeggi->click();
        }
        restFrom(pos, player->rate());
        break;
    }
    case Next:
        u->BitBSucc->click();
        expected.add(playlist[at + 1].letter, playlist[at + 1].ms);
        expected.add(playlist[at + 2].letter, 0, true);
        break;
    case Previous:
        u->BitBPrec->click();
        expected.add(playlist[at - 1].letter, playlist[at - 1].ms);
        expected.add(now.letter, 0, true);
        break;
    case ListClick:
        clickListRow(*window, 3);
        expected.add(kThird.letter, kThird.ms);
        waitMs = 500;  // nothing follows it: the end test still compares with the length of `now`
        break;
    case StopAll:
        u->btMCIStop->click();
        QCOMPARE(u->ListBox1->count(), 0);
        waitMs = 500;
        break;
    case Exit:
        u->Uscita->click();
        QTRY_VERIFY(window->isHidden());
        // Closing the main window ends the program: its window goes.
        errors = live->errors.shown;
        live.reset();
        waitMs = 500;
        break;
    }
    QTest::qWait(waitMs + expected.durationMs() - heardBefore + 200);
    if (live)
        errors = live->errors.shown;
    live.reset();
    QTest::qWait(250);  // the recorder is a little behind

    const QString blocks = heardTones(m_ear.heardSince(from), tones());
    const QString wrong = expected.mismatch(blocks, action == Faster ? kToleranceAtNewSpeedMs : kToleranceMs,
                                            action != Nothing           ? kMaxSilenceBetweenMs
                                            : format == QLatin1String("mp3") ? kMaxSilenceGaplessMp3Ms
                                                                             : kMaxSilenceGaplessMs);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1String(" | "))));
    if (!wrong.isEmpty())
        *wrongOut = QStringLiteral("at %1 ms of '%2': ").arg(pos).arg(now.letter) + wrong;
}

TELLORA_TEST_MAIN(TestTransportHeard)
#include "test_transport_heard.moc"
