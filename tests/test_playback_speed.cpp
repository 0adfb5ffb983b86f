// The reading speed: where the window offers it (menus, keys), that it holds from one article to
// the next, that it never waits behind an Open, that it is remembered, and that the real engine
// reads at it: in wall time, with positions still in the recording's own time.
#include "reading/GstMediaEngine.h"
#include "reading/TMediaPlayer.h"
#include "shell/PlaybackSpeed.h"
#include "support/OpenNow.h"
#include "support/PickingSession.h"
#include "support/ReadingWindow.h"
#include "support/HeardThroughNullSink.h"
#include "support/ShownNotifications.h"
#include "support/SineWav.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>

namespace {
constexpr int kToneMs = 4000;


bool activate(QWidget* window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}
}  // namespace

class TestPlaybackSpeed : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_tone;

    // Sets the speed the way a user does it from the menu of `control`.
    static bool chooseFromMenu(ReadingWindow& w, QWidget* control, const QString& caption)
    {
        Q_EMIT control->customContextMenuRequested(QPoint(5, 5));
        QMenu* menu = w.window->findChild<QMenu*>(QStringLiteral("playlistMenu"));
        if (!menu || !QTest::qWaitForWindowExposed(menu))
            return false;
        for (QAction* a : menu->actions())
            if (a->text() == caption) {
                a->trigger();
                menu->close();
                return true;
            }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TELLORA_AUDIO_SINK", "fakesink sync=true");
        QVERIFY(m_dir.isValid());
        QFile wav(m_dir.filePath("tone.wav"));
        QVERIFY(wav.open(QIODevice::WriteOnly));
        wav.write(sineWav(22050, 1, kToneMs, 2000.0));
        wav.close();
        m_tone = m_dir.filePath("tone.mp3");
        QCOMPARE(QProcess::execute("lame", {"--quiet", "-b", "64", wav.fileName(), m_tone}), 0);
    }

    // The real engine, reading a 4 s recording: the speed set before the Open, or while it plays,
    // or while it is paused. The time it takes in wall time follows the speed; the position
    // reaches the recording's own length exactly at the end. Playing it again from the end (Play
    // at the end starts over) and opening it anew keep the speed.
    void realEngineReadsAtTheSpeed_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("changeAtMs");  // media time at which the speed is set; -1: before the Open
        QTest::addColumn<bool>("pauseThere");
        QTest::newRow("2x from the start") << 2.0 << -1 << false;
        QTest::newRow("2x set half-way while playing") << 2.0 << 2000 << false;
        QTest::newRow("1.5x set while paused") << 1.5 << 1000 << true;
    }

    void realEngineReadsAtTheSpeed()
    {
        QFETCH(double, rate);
        QFETCH(int, changeAtMs);
        QFETCH(bool, pauseThere);

        TMediaPlayer player;
        player.setEngine(std::make_unique<GstMediaEngine>());
        if (changeAtMs < 0)
            player.setRate(rate);
        player.setFileName(m_tone);
        openNow(player);
        const qint64 length = player.TrackLength();
        QVERIFY2(std::abs(length - kToneMs) < 150, qPrintable(QString::number(length)));

        qint64 clockFrom = 0;  // media time at which the wall clock started
        auto playToTheEnd = [&](qint64 from) -> qint64 {
            QElapsedTimer clock;
            clock.start();
            qint64 pos = from, last = from;
            while ((pos = player.Position()) != length && clock.elapsed() < 3 * length) {
                if (pos < last || pos > length) {
                    qWarning() << "position" << pos << "after" << last;
                    return -1;
                }
                if (changeAtMs >= 0 && pos >= changeAtMs && player.rate() != rate) {
                    if (pauseThere) {
                        player.Pause();
                        QTest::qWait(300);
                        const qint64 held = player.Position();
                        player.setRate(rate);
                        QTest::qWait(300);
                        if (player.Position() != held || player.engine()->mode() != IMediaEngine::Mode::Paused) {
                            qWarning() << "the speed moved a paused reading";
                            return -1;
                        }
                        clock.start();  // the pause is not reading time: count from here
                        clockFrom = held;
                        changeAtMs = int(held);
                        player.Pause();
                    } else {
                        player.setRate(rate);
                    }
                }
                last = pos;
                QTest::qWait(20);
            }
            return clock.elapsed();
        };

        player.Play();
        const qint64 wall = playToTheEnd(0);
        QCOMPARE(player.Position(), length);
        // As long as the part read at 1 plus the rest at the speed; the sink starts and ends a
        // little late, the tick lands up to 20 ms late.
        const double expected =
            changeAtMs < 0 ? length / rate : (changeAtMs - clockFrom) + (length - changeAtMs) / rate;
        QVERIFY2(wall > expected * 0.9 && wall < expected + 600,
                 qPrintable(QStringLiteral("%1 ms of wall time, expected about %2").arg(wall).arg(expected)));
        QCOMPARE(player.rate(), rate);

        // Again from the end, then a new Open of the same recording: both at the speed.
        changeAtMs = -1;
        player.Play();
        const qint64 again = playToTheEnd(0);
        QVERIFY2(again > length / rate * 0.9 && again < length / rate + 600, qPrintable(QString::number(again)));
        openNow(player);
        player.Play();
        const qint64 reopened = playToTheEnd(0);
        QVERIFY2(reopened > length / rate * 0.9 && reopened < length / rate + 600,
                 qPrintable(QString::number(reopened)));
    }

    // Heard through a private sound server's null sink, recorded from its monitor: the tone lasts
    // its length divided by the speed, and keeps its pitch (2000 Hz; a speed-up that let the pitch
    // go would give 4000 Hz at 2x).
    void heardThroughTheNullSink_data()
    {
        QTest::addColumn<double>("rate");
        QTest::newRow("1x") << 1.0;
        QTest::newRow("2x") << 2.0;
    }

    void heardThroughTheNullSink()
    {
        QFETCH(double, rate);
        HeardThroughNullSink ear;
        if (!ear.start())
            QSKIP(qPrintable(ear.why()));
        {
            TMediaPlayer player;
            player.setEngine(std::make_unique<GstMediaEngine>());
            player.setRate(rate);
            player.setFileName(m_tone);
            openNow(player);
            const qint64 length = player.TrackLength();
            player.Play();
            QTRY_VERIFY_WITH_TIMEOUT(player.Position() == length, 3 * kToneMs);
            QTest::qWait(500);  // what the server still held
        }
        const QVector<qint16> heard = ear.stop();
        const qint16* samples = heard.constData();
        const qsizetype n = heard.size();
        // 20 ms blocks: the loud ones are the tone; its frequency from their zero crossings.
        constexpr int kBlock = 320;
        int loudBlocks = 0;
        qint64 crossings = 0;
        for (qsizetype b = 0; b + kBlock <= n; b += kBlock) {
            double energy = 0;
            for (int i = 0; i < kBlock; ++i)
                energy += double(samples[b + i]) * samples[b + i];
            if (std::sqrt(energy / kBlock) < 1000)
                continue;
            ++loudBlocks;
            for (int i = 1; i < kBlock; ++i)
                crossings += (samples[b + i - 1] < 0) != (samples[b + i] < 0);
        }
        const double heardMs = loudBlocks * 20.0;
        const double hz = loudBlocks ? crossings / 2.0 / (heardMs / 1000.0) : 0;
        const QString what = QStringLiteral("heard %1 ms at %2 Hz").arg(heardMs).arg(hz, 0, 'f', 0);
        QVERIFY2(std::abs(heardMs - kToneMs / rate) < 250, qPrintable(what));
        QVERIFY2(std::abs(hz - 2000) < 200, qPrintable(what));
    }

    // The keys, from the playlist (the window) and from the page: plain + and - belong to the page
    // there, with Ctrl they act everywhere. The ends of the range hold.
    void keys_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("inPage");
        QTest::addColumn<double>("to");
        const int none = Qt::NoModifier, ctrl = Qt::ControlModifier;
        // clang-format off
        QTest::newRow("+ on the list")           << 1.0  << int(Qt::Key_Plus)  << none << false << 1.25;
        QTest::newRow("- on the list")           << 1.0  << int(Qt::Key_Minus) << none << false << 0.75;
        QTest::newRow("keypad +")                << 1.5  << int(Qt::Key_Plus)  << int(Qt::KeypadModifier) << false << 1.75;
        QTest::newRow("+ at the fastest")        << 2.0  << int(Qt::Key_Plus)  << none << false << 2.0;
        QTest::newRow("- at the slowest")        << 0.75 << int(Qt::Key_Minus) << none << false << 0.75;
        QTest::newRow("Ctrl++ on the list")      << 1.0  << int(Qt::Key_Plus)  << ctrl << false << 1.25;
        QTest::newRow("+ in the page: the page's") << 1.0 << int(Qt::Key_Plus) << none << true << 1.0;
        QTest::newRow("- in the page: the page's") << 1.0 << int(Qt::Key_Minus) << none << true << 1.0;
        QTest::newRow("Ctrl++ in the page")      << 1.0  << int(Qt::Key_Plus)  << ctrl << true  << 1.25;
        QTest::newRow("Ctrl+- in the page")      << 1.25 << int(Qt::Key_Minus) << ctrl << true  << 1.0;
        // clang-format on
    }

    void keys()
    {
        QFETCH(double, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, inPage);
        QFETCH(double, to);

        // The page's rows need the demo site; the others a window on its own.
        std::unique_ptr<PickingSession> session;
        std::unique_ptr<ReadingWindow> plain;
        if (inPage) {
            session = std::make_unique<PickingSession>();
            QVERIFY2(session->start(), qPrintable(session->site.errorOutput()));
        } else {
            plain = std::make_unique<ReadingWindow>();
        }
        TFPlayListB& window = inPage ? *session->window : *plain->window;
        QVERIFY(activate(&window));
        TMediaPlayer* player = window.ui()->MediaPlayer1;
        player->setRate(from);
        QWidget* target = window.ui()->ListBox1;
        if (inPage) {
            QVERIFY(session->openPaper(QStringLiteral("vocevalbrina")));
            session->runPageScript(QStringLiteral("document.body.insertAdjacentHTML('afterbegin',"
                                                  " '<input id=box>'); document.getElementById('box').focus(); true"));
            target = session->view()->focusProxy();
        }
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());

        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE_WITH_TIMEOUT(player->rate(), to, 2000);
        QTest::qWait(100);
        QCOMPARE(player->rate(), to);
        if (inPage && modifiers == Qt::NoModifier) {
            // The key went into the page's text box instead.
            QTRY_COMPARE_WITH_TIMEOUT(
                session->runPageScript(QStringLiteral("document.getElementById('box').value")).toString(),
                QString(QChar(key)), 5000);
        }
    }

    // The menu of each control lists the six speeds with the one in effect checked; choosing one
    // sets it and says it.
    void menus_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("playlist") << "ListBox1";
    }

    void menus()
    {
        QFETCH(QString, control);
        ReadingWindow w;
        ShownNotifications notes(w.window.get());
        QVERIFY(activate(w.window.get()));
        w.window->setSpeed(1.25);
        QWidget* target = w.window->findChild<QWidget*>(control);
        QVERIFY(target->toolTip().contains(QStringLiteral("Ctrl++")));

        Q_EMIT target->customContextMenuRequested(QPoint(5, 5));
        QMenu* menu = w.window->findChild<QMenu*>(QStringLiteral("playlistMenu"));
        QVERIFY(menu);
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QStringList captions, checked;
        for (QAction* a : menu->actions()) {
            if (!a->text().endsWith(QStringLiteral("×")))
                continue;  // the menu's other items: taking out an entry, ending later
            captions << a->text();
            if (a->isChecked())
                checked << a->text();
        }
        QCOMPARE(captions, (QStringList{"0,75×", "1×", "1,25×", "1,5×", "1,75×", "2×"}));
        QCOMPARE(checked, QStringList{"1,25×"});
        menu->close();
        QTRY_VERIFY(!w.window->findChild<QMenu*>(QStringLiteral("playlistMenu")));  // made anew each time

        notes.forgetWhatWasSaid();  // the first speed
        QVERIFY(chooseFromMenu(w, target, QStringLiteral("1,75×")));
        QCOMPARE(w.ui()->MediaPlayer1->rate(), 1.75);
        QCOMPARE(w.engine->rate(), 1.75);
        QCOMPARE(notes.take(1, ShownNotifications::kBurstMs), QStringList{QStringLiteral("Velocità 1,75×")});
    }

    // Once set, the speed is the player's: every article read afterwards, by "Leggi tutto", the
    // end of an article, "Suc", "Prec", a click in the list or after "StopCancTutto", is read at
    // it without being set again; an engine put in later gets it too.
    void holdsAcrossArticles()
    {
        ReadingWindow w;
        w.fill({QStringLiteral("a/uno.mp3"), QStringLiteral("a/due.mp3"), QStringLiteral("a/tre.mp3")});
        QVERIFY(chooseFromMenu(w, w.ui()->ListBox1, QStringLiteral("1,5×")));
        QCOMPARE(w.engine->calls(), QStringList{"rate 1.5"});
        w.engine->clearCalls();

        Ui::TFPlayListB* u = w.ui();
        u->btMCILeggi->click();
        w.finishAndTick();  // on to the second
        u->BitBSucc->click();
        u->BitBPrec->click();
        u->ListBox1->item(0)->setSelected(true);
        w.window->ListBox1Click(u->ListBox1);
        u->btMCIStop->click();
        w.fill({QStringLiteral("b/uno.mp3")});
        u->btMCILeggi->click();

        QCOMPARE(w.engine->calls().filter(QStringLiteral("open ")).size(), 6);
        QCOMPARE(w.engine->calls().filter(QStringLiteral("rate")), QStringList());
        QCOMPARE(w.engine->rate(), 1.5);
        QCOMPARE(u->MediaPlayer1->rate(), 1.5);
        QVERIFY(w.errors.shown.isEmpty());

        FakeMediaEngine* next = FakeMediaEngine::install(*u->MediaPlayer1);
        QCOMPARE(next->rate(), 1.5);
    }

    // A speed chosen while an Open waits is set at once, ahead of what waits in line, and the
    // Open's medium starts at it; the line and the Open's continuation are as they were.
    void setAtOnceWhileAnOpenWaits()
    {
        ReadingWindow w;
        QVERIFY(activate(w.window.get()));
        w.fill({QStringLiteral("a/uno.mp3"), QStringLiteral("a/due.mp3")});
        w.engine->holdOpens(true);
        Ui::TFPlayListB* u = w.ui();
        u->btMCILeggi->click();
        QVERIFY(w.engine->openPending());
        u->BitBSucc->click();  // waits its turn
        QCOMPARE(w.window->gate().waiting(), 1);
        w.engine->clearCalls();

        u->ListBox1->setFocus();
        QTest::keyClick(u->ListBox1, Qt::Key_Plus);
        QVERIFY(chooseFromMenu(w, u->ListBox1, QStringLiteral("2×")));
        QCOMPARE(w.engine->calls(), (QStringList{"rate 1.25", "rate 2"}));
        QCOMPARE(w.window->gate().waiting(), 1);
        QVERIFY(w.engine->openPending());

        w.engine->completeOpen();  // the first plays, then "Suc" runs and opens the second
        QTRY_COMPARE(u->NStrLink->text(), QStringLiteral("2"));
        QVERIFY(w.engine->openPending());
        w.engine->completeOpen();
        QTRY_VERIFY(w.window->Timer1->isActive() && w.engine->mode() == IMediaEngine::Mode::Playing);
        QCOMPARE(w.engine->rate(), 2.0);
        QCOMPARE(w.window->gate().waiting(), 0);
        QVERIFY(w.errors.shown.isEmpty());
    }

    // What the settings file says at start, and what a change leaves in it for the next start.
    void rememberedForTheNextStart_data()
    {
        QTest::addColumn<QString>("stored");  // empty: no key
        QTest::addColumn<double>("start");
        QTest::newRow("none") << QString() << 1.0;
        QTest::newRow("1.5") << "1.5" << 1.5;
        QTest::newRow("0.75") << "0.75" << 0.75;
        QTest::newRow("between two: the nearest") << "1.3" << 1.25;
        QTest::newRow("too fast: the fastest") << "9" << 2.0;
        QTest::newRow("zero: as recorded") << "0" << 1.0;
        QTest::newRow("not a number") << "presto" << 1.0;
    }

    void rememberedForTheNextStart()
    {
        QFETCH(QString, stored);
        QFETCH(double, start);
        const QString file = m_dir.filePath(QStringLiteral("settings-%1.conf").arg(QTest::currentDataTag()));
        {
            QSettings settings(file, QSettings::IniFormat);
            if (!stored.isNull())
                settings.setValue(QLatin1String(kSpeedSettingsKey), stored);
        }
        {
            QSettings settings(file, QSettings::IniFormat);
            TMediaPlayer player;
            keepSpeedIn(player, settings);
            QCOMPARE(player.rate(), start);
            player.setRate(1.75);
        }
        QSettings next(file, QSettings::IniFormat);
        QCOMPARE(next.value(QLatin1String(kSpeedSettingsKey)).toDouble(), 1.75);
        TMediaPlayer player;
        keepSpeedIn(player, next);
        QCOMPARE(player.rate(), 1.75);
    }
};

TELLORA_TEST_MAIN(TestPlaybackSpeed)
#include "test_playback_speed.moc"
