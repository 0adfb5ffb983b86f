// A few of the transport cases of test_transport_heard with real input: on a private X server,
// "Pausa/Leggi" and the progress bar are clicked through the X server (a press and a release
// back to back, as a user's mouse gives them), and the reading is heard through the null sink.
#include "reading/ArticleFetcher.h"
#include "reading/GstMediaEngine.h"
#include "reading/TMediaPlayer.h"
#include "shell/TScrollBar.h"
#include "support/HeardThroughNullSink.h"
#include "support/ReadingWindow.h"
#include "support/TestMain.h"
#include "support/ToneArticles.h"
#include "support/XvfbDisplay.h"
#include "ui_TFPlayListB.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {
// Up before the application connects to a display.
XvfbDisplay xvfb;
const bool xvfbStarted = xvfb.start();

constexpr ToneArticle kShort{"breve", QLatin1Char('a'), 2000, 3000};
constexpr ToneArticle kLong{"lunga", QLatin1Char('a'), 2000, 20000};
constexpr ToneArticle kNext{"seguente", QLatin1Char('b'), 3000, 1200};
constexpr ToneArticle kThird{"terza", QLatin1Char('c'), 4000, 900};

constexpr int kPauseMs = GstMediaEngine::OutputRestMs + 500;  // longer than the output's rest
constexpr int kLongSeekTo = kLong.ms - 4000;
constexpr int kToleranceMs = 60;
constexpr int kMaxSilenceBetweenMs = 150;

// A click of the left button at `at` (screen coordinates), through the X server. The event loop
// turns while xdotool runs, as it does while a user clicks.
bool clickAt(QPoint at)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"),
               {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    return QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 5000)
        && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// How much of the article a click on the bar has the player play twice. The press seeks to the
// bar's value before its step and the release to the value it then has; the bar shows the place
// of the last progress tick, a little behind the place heard, and further behind on a busy
// machine. What the press's seek plays before the release's seek comes is heard twice too, and
// the player does not show it: until the seek is settled it answers the place it was sent to. So
// that part is known only within bounds: nothing, up to the time between the two less the bar's
// step. Seen first (installed last), before the bar and its gesture act on them.
class BarClickReplay : public QObject {
public:
    BarClickReplay(QScrollBar* bar, TMediaPlayer* player) : QObject(bar), m_bar(bar), m_player(player)
    {
        bar->installEventFilter(this);
    }
    bool released() const { return m_released; }
    // Played twice for certain, and at most this much more.
    qint64 replayedMs() const { return m_replayedMs; }
    qint64 uncertainMs() const { return m_uncertainMs; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_bar)
            return false;
        const qint64 ahead = m_player->Position() - m_bar->value();
        if (event->type() == QEvent::MouseButtonPress) {
            m_replayedMs = ahead;
            m_pressValue = m_bar->value();
            m_sincePress.start();
        } else if (event->type() == QEvent::MouseButtonRelease && m_sincePress.isValid()) {
            const qint64 stepMs = m_bar->value() - m_pressValue;
            m_replayedMs += std::max<qint64>(ahead, 0);
            m_uncertainMs = std::max<qint64>(m_sincePress.elapsed() - stepMs - std::max<qint64>(ahead, 0), 0);
            m_released = true;
        }
        return false;
    }

private:
    QScrollBar* m_bar;
    TMediaPlayer* m_player;
    QElapsedTimer m_sincePress;
    int m_pressValue = 0;
    qint64 m_replayedMs = 0;
    qint64 m_uncertainMs = 0;
    bool m_released = false;
};
}  // namespace

class TestTransportHeardXvfb : public QObject {
    Q_OBJECT

    HeardThroughNullSink m_ear;
    bool m_listening = false;
    ToneSite m_site;

private Q_SLOTS:
    void initTestCase()
    {
        TELLORA_REQUIRE_XVFB(xvfbStarted);
        QVERIFY2(m_site.start({kShort, kLong, kNext, kThird}), qPrintable(m_site.why()));
        m_listening = m_ear.start();
        if (m_listening)
            QVERIFY(QTest::qWaitFor([&] { return m_ear.samplesSoFar() > HeardThroughNullSink::kRate / 5; }, 10000));
    }

    void heard_data()
    {
        QTest::addColumn<QString>("input");  // pause, bar
        QTest::addColumn<bool>("longOne");   // the 20 s article, else the 3 s one
        QTest::addColumn<int>("fromEndMs");  // where the input comes, before the article's end
        QTest::addColumn<QString>("format");
        QTest::newRow("Pausa/Leggi past the rest, early in a short one") << "pause" << false << 2200 << "wav";
        QTest::newRow("Pausa/Leggi past the rest, in its last 0.3 s") << "pause" << false << 280 << "mp3";
        QTest::newRow("a click on the bar, 2 s before the end of a long one") << "bar" << true << 2000 << "mp3";
        QTest::newRow("a click on the bar, 1.5 s before the end of a short one") << "bar" << false << 1500 << "mp3";
    }

    // The reading goes on as it should: after the pause the rest of the paused article, after
    // the click on the bar (a seek to where the bar stands) the rest of the article; then the
    // next one, joined.
    void heard()
    {
        QFETCH(QString, input);
        QFETCH(bool, longOne);
        QFETCH(int, fromEndMs);
        QFETCH(QString, format);
        if (!m_listening)
            QSKIP(qPrintable(m_ear.why()));

        const ToneArticle& current = longOne ? kLong : kShort;
        auto live = std::make_unique<ReadingWindow>(m_site.origin(), nullptr);
        TFPlayListB* window = live->window.get();
        Ui::TFPlayListB* u = window->ui();
        TMediaPlayer* player = u->MediaPlayer1;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        for (const ToneArticle& a : {current, kNext, kThird}) {
            u->ListBox1->addItem(a.entry(format));
            const QString address = window->audioAddress(a.entry(format));
            QVERIFY(QTest::qWaitFor([&] { return player->fetcher()->state(address) == ArticleFetcher::State::Complete; },
                                    10000));
        }

        const qsizetype from = m_ear.samplesSoFar();
        ExpectedHeard expected;
        u->btMCILeggi->click();
        QVERIFY(QTest::qWaitFor([&] { return !player->isOpenPending() && window->Timer1->isActive(); }, 5000));
        qint64 skipped = 0;  // of the current article, never heard
        int tolerance = kToleranceMs;
        if (longOne) {
            // Soon after its start, the long one is taken close to its end (as a key on the bar
            // would: the bar one step past the place, then ←).
            skipped = kLongSeekTo - player->Position();
            u->ScrollBar1->setValue(kLongSeekTo + 1);
            QTest::keyClick(u->ScrollBar1, Qt::Key_Left);
        }
        QVERIFY(QTest::qWaitFor([&] { return player->Position() >= current.ms - fromEndMs; }, 5000));
        if (input == QLatin1String("pause")) {
            const QPoint button = u->PausaLeggi->mapToGlobal(u->PausaLeggi->rect().center());
            QVERIFY(clickAt(button));
            QTRY_COMPARE(player->engine()->mode(), IMediaEngine::Mode::Paused);
            QTest::qWait(kPauseMs);
            QVERIFY(clickAt(button));
        } else {
            // A click on the trough past the thumb: the bar steps by one and the gesture ends
            // with a seek to where it stands.
            TScrollBar* bar = u->ScrollBar1;
            auto* replay = new BarClickReplay(bar, player);
            QVERIFY(clickAt(bar->mapToGlobal(QPoint(bar->width() - bar->height() - 4, bar->height() / 2))));
            QVERIFY(QTest::qWaitFor([&] { return replay->released(); }, 5000));
            skipped -= replay->replayedMs() + replay->uncertainMs() / 2;
            tolerance += int(replay->uncertainMs() / 2);
            qInfo("the click on the bar played %lld ms twice, and up to %lld ms more",
                  static_cast<long long>(replay->replayedMs()), static_cast<long long>(replay->uncertainMs()));
            delete replay;
        }
        expected.add(current.letter, current.ms - skipped);
        expected.add(kNext.letter, kNext.ms);
        expected.add(kThird.letter, 0, true);
        QTest::qWait(fromEndMs + kNext.ms + ExpectedHeard::kOpenEndMs + 500);
        const QStringList errors = live->errors.shown;
        live.reset();
        QTest::qWait(250);  // the recorder is a little behind

        const QString blocks = heardTones(m_ear.heardSince(from), {{2000, QLatin1Char('a')}, {3000, QLatin1Char('b')},
                                                                  {4000, QLatin1Char('c')}});
        const QString wrong = expected.mismatch(blocks, tolerance, kMaxSilenceBetweenMs);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1String(" | "))));
    }
};

TELLORA_TEST_MAIN(TestTransportHeardXvfb)
#include "test_transport_heard_xvfb.moc"
