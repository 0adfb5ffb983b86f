// Moving by sentences and the resume after a long pause, on the real window with a scripted engine:
// the keys and the menu's items in every state of the reading, the 10 s steps until the sentences
// of the place heard are known, where a resume goes on from, and the setting that keeps the choice.
#include "reading/SentenceFinder.h"
#include "shell/SentenceResume.h"
#include "shell/Transport.h"
#include "support/ReadingWindow.h"
#include "support/ShownNotifications.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QShortcut>
#include <QTemporaryDir>

namespace {
const QStringList kTwo{"g/a.mp3", "g/b.mp3"};
constexpr qint64 kLength = 30000;
// Sentences at 0, 1.85, 3.8, 5.75 and 20 s of an article of 30 s.
const SentenceStarts kStarts{{0, 1850, 3800, 5750, 20000}, kLength, true};

void press(ReadingWindow& w, const char* shortcut)
{
    auto* key = w.window->findChild<QShortcut*>(QLatin1String(shortcut));
    QVERIFY2(key, shortcut);
    Q_EMIT key->activated();
}

// The window reading the first of two articles of 30 s whose sentences are known as `starts`.
void startReading(ReadingWindow& w, const SentenceStarts& starts = kStarts)
{
    w.fill(kTwo);
    for (const QString& e : kTwo) {
        w.engine->setLength(ReadingWindow::address(e), kLength);
        w.ui()->MediaPlayer1->sentences().setStarts(ReadingWindow::address(e), starts);
    }
    w.ui()->btMCILeggi->click();
}
}  // namespace

class TestSentenceControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keys_data();
    void keys();
    void lastSentenceMovesOn();
    void waitsItsTurn();
    void menuItems();
    void resume_data();
    void resume();
    void resumeSettingIsKept();
};

void TestSentenceControls::keys_data()
{
    QTest::addColumn<QString>("state");  // idle, playing, paused, ended
    QTest::addColumn<QString>("known");  // whole, part (to 4 s), none
    QTest::addColumn<qint64>("at");
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint64>("to");      // -1: nothing happens
    QTest::addColumn<QString>("says");
    // clang-format off
    QTest::newRow("playing, back 1.5 s into one")  << "playing" << "whole" << qint64(5300) << "sentenceBackKey" << qint64(3800) << "frase precedente";
    QTest::newRow("playing, back 0.4 s into one")  << "playing" << "whole" << qint64(4200) << "sentenceBackKey" << qint64(1850) << "frase precedente";
    QTest::newRow("playing, back in the first")    << "playing" << "whole" << qint64(500)  << "sentenceBackKey" << qint64(0)    << "frase precedente";
    QTest::newRow("playing, next")                 << "playing" << "whole" << qint64(4200) << "sentenceForwardKey" << qint64(5750) << "frase successiva";
    QTest::newRow("playing, next across a long one") << "playing" << "whole" << qint64(6000) << "sentenceForwardKey" << qint64(20000) << "frase successiva";
    QTest::newRow("paused, back")                  << "paused"  << "whole" << qint64(5300) << "sentenceBackKey" << qint64(3800) << "frase precedente";
    QTest::newRow("paused, next")                  << "paused"  << "whole" << qint64(4200) << "sentenceForwardKey" << qint64(5750) << "frase successiva";
    QTest::newRow("known in part, back within it") << "playing" << "part"  << qint64(3000) << "sentenceBackKey" << qint64(1850) << "frase precedente";
    QTest::newRow("known in part, next within it") << "playing" << "part"  << qint64(3000) << "sentenceForwardKey" << qint64(3800) << "frase successiva";
    QTest::newRow("known in part, back beyond it") << "playing" << "part"  << qint64(15000) << "sentenceBackKey" << qint64(5000) << "indietro 10 secondi";
    QTest::newRow("known in part, next beyond it") << "playing" << "part"  << qint64(3900) << "sentenceForwardKey" << qint64(13900) << "avanti 10 secondi";
    QTest::newRow("not known yet, back")           << "playing" << "none"  << qint64(4000) << "sentenceBackKey" << qint64(0)    << "indietro 10 secondi";
    QTest::newRow("not known yet, next")           << "paused"  << "none"  << qint64(4000) << "sentenceForwardKey" << qint64(14000) << "avanti 10 secondi";
    QTest::newRow("not known yet, next near the end") << "playing" << "none" << qint64(25000) << "sentenceForwardKey" << kLength << "avanti 10 secondi";
    QTest::newRow("idle, back")                    << "idle"    << "whole" << qint64(0)    << "sentenceBackKey" << qint64(-1)   << "";
    QTest::newRow("idle, next")                    << "idle"    << "whole" << qint64(0)    << "sentenceForwardKey" << qint64(-1) << "";
    QTest::newRow("after the end, back")           << "ended"   << "whole" << qint64(0)    << "sentenceBackKey" << qint64(-1)   << "";
    QTest::newRow("after the end, next")           << "ended"   << "whole" << qint64(0)    << "sentenceForwardKey" << qint64(-1) << "";
    // clang-format on
}

// Each key in each state, with the sentences known wholly, in part or not at all.
void TestSentenceControls::keys()
{
    QFETCH(QString, state);
    QFETCH(QString, known);
    QFETCH(qint64, at);
    QFETCH(QString, key);
    QFETCH(qint64, to);
    QFETCH(QString, says);

    ReadingWindow w;
    ShownNotifications notes(w.window.get());
    Ui::TFPlayListB* u = w.ui();
    SentenceStarts starts = kStarts;
    if (known == QLatin1String("part"))
        starts = {{0, 1850, 3800}, 4000, false};
    else if (known == QLatin1String("none"))
        starts = {};
    if (state == QLatin1String("idle")) {
        w.fill(kTwo);
    } else {
        startReading(w, starts);
        w.engine->setPosition(at);
        if (state == QLatin1String("paused"))
            u->PausaLeggi->click();
        if (state == QLatin1String("ended")) {
            PlayIndex = 1;
            u->btMCILeggi->click();  // the last one
            w.finishAndTick();
            QVERIFY(w.idleShown());
        }
    }
    notes.forgetWhatWasSaid();  // the picks, and what reaching the state said
    const IMediaEngine::Mode mode = w.engine->mode();
    w.engine->clearCalls();

    press(w, qPrintable(key));

    if (to < 0) {
        QCOMPARE(w.engine->calls(), QStringList());
        QCOMPARE(notes.take(), QStringList());
    } else {
        QCOMPARE(w.engine->calls(), QStringList{QStringLiteral("seek %1").arg(to)});
        QCOMPARE(u->MediaPlayer1->Position(), to);
        QStringList heard{says};
        if (to == kLength)  // the article is over: the next tick moves the reading on
            heard << QStringLiteral("Articolo 2 di 2: %1").arg(kTwo[1]);
        QCOMPARE(notes.take(heard.size(), ShownNotifications::kBurstMs), heard);
        if (to < kLength)
            QCOMPARE(w.engine->mode(), mode);  // playing or paused, as it was
    }
    QVERIFY(w.errors.shown.isEmpty());
}

// On from the last sentence the article ends, and the reading moves on as at its own end.
void TestSentenceControls::lastSentenceMovesOn()
{
    ReadingWindow w;
    startReading(w);
    w.engine->setPosition(21000);
    press(w, "sentenceForwardKey");
    QCOMPARE(w.ui()->MediaPlayer1->Position(), kLength);
    w.tick();
    QCOMPARE(w.ui()->MediaPlayer1->FileName(), ReadingWindow::address(kTwo[1]));
    QCOMPARE(w.ui()->NStrLink->text(), QStringLiteral("2"));
    QCOMPARE(w.engine->mode(), IMediaEngine::Mode::Playing);
    QVERIFY(w.errors.shown.isEmpty());
}

// While an Open waits, a key waits its turn and then acts in the article it finds.
void TestSentenceControls::waitsItsTurn()
{
    ReadingWindow w;
    startReading(w);
    w.engine->setPosition(4200);
    w.engine->holdOpens(true);
    w.ui()->BitBSucc->click();
    QVERIFY(w.ui()->MediaPlayer1->isOpenPending());
    w.engine->clearCalls();
    press(w, "sentenceForwardKey");
    QCOMPARE(w.engine->calls(), QStringList());
    w.engine->completeOpen();
    QTRY_COMPARE(w.window->gate().waiting(), 0);
    // From the new article's start, on to its second sentence.
    QCOMPARE(w.ui()->MediaPlayer1->FileName(), ReadingWindow::address(kTwo[1]));
    QCOMPARE(w.ui()->MediaPlayer1->Position(), qint64(1850));
    QVERIFY(w.errors.shown.isEmpty());
}

// The playlist's menu offers both moves, with their keys, and the choice of the resume; the items
// act as the keys do.
void TestSentenceControls::menuItems()
{
    ReadingWindow w;
    ShownNotifications notes(w.window.get());
    startReading(w);
    w.engine->setPosition(4200);
    QMenu* menu = w.window->playlistMenu(0);
    QStringList texts;
    QAction* back = nullptr;
    QAction* resume = nullptr;
    for (QAction* a : menu->actions()) {
        texts << a->text();
        if (a->objectName() == QLatin1String("sentenceBackItem"))
            back = a;
        if (a->objectName() == QLatin1String("resumeSentenceItem"))
            resume = a;
    }
    QVERIFY2(texts.contains(QStringLiteral("Frase precedente")) && texts.contains(QStringLiteral("Frase successiva")),
             qPrintable(texts.join(QLatin1String(" | "))));
    QVERIFY(back && resume);
    QVERIFY2(back->toolTip().contains(QStringLiteral("Alt+Maiusc+Freccia sinistra")), qPrintable(back->toolTip()));
    QCOMPARE(back->shortcut(), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Left));
    QCOMPARE(resume->text(), QStringLiteral("Riprendi dall'inizio della frase dopo una pausa lunga"));
    QVERIFY(resume->isCheckable() && !resume->isChecked());
    notes.forgetWhatWasSaid();  // the picks and the start
    back->trigger();
    QCOMPARE(w.ui()->MediaPlayer1->Position(), qint64(1850));
    QCOMPARE(notes.take(1, ShownNotifications::kBurstMs), QStringList{QStringLiteral("frase precedente")});
    resume->trigger();
    QVERIFY(w.window->transport().sentenceResume().isOn());
    delete menu;
}

void TestSentenceControls::resume_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("how");   // button, play (MPRIS Play), timed end (its pause)
    QTest::addColumn<bool>("longPause");
    QTest::addColumn<QString>("known"); // whole, none
    QTest::addColumn<qint64>("at");
    QTest::addColumn<qint64>("from");
    // clang-format off
    QTest::newRow("off, a long pause")           << false << "button" << true  << "whole" << qint64(5300) << qint64(5300);
    QTest::newRow("on, a short pause")           << true  << "button" << false << "whole" << qint64(5300) << qint64(5300);
    QTest::newRow("on, a long pause")            << true  << "button" << true  << "whole" << qint64(5300) << qint64(3800);
    QTest::newRow("on, a long pause, in the pause before the next") << true << "button" << true << "whole" << qint64(5650) << qint64(3800);
    QTest::newRow("on, a long pause, 12 s into a sentence") << true << "button" << true << "whole" << qint64(17750) << qint64(7750);
    QTest::newRow("on, a long pause, not known") << true  << "button" << true  << "none"  << qint64(15000) << qint64(5000);
    QTest::newRow("on, a long pause, MPRIS Play") << true << "play"   << true  << "whole" << qint64(5300) << qint64(3800);
    QTest::newRow("on, after the timed end's pause") << true << "timed end" << true << "whole" << qint64(5300) << qint64(3800);
    // clang-format on
}

// Where a resume goes on from: a long pause is 300 ms here.
void TestSentenceControls::resume()
{
    QFETCH(bool, on);
    QFETCH(QString, how);
    QFETCH(bool, longPause);
    QFETCH(QString, known);
    QFETCH(qint64, at);
    QFETCH(qint64, from);

    ReadingWindow w;
    Ui::TFPlayListB* u = w.ui();
    Transport& t = w.window->transport();
    QCOMPARE(SentenceResume::kLongPauseMs, 30000);
    t.sentenceResume().setLongPauseMs(300);
    t.sentenceResume().setOn(on);
    startReading(w, known == QLatin1String("none") ? SentenceStarts() : kStarts);
    w.engine->setPosition(at);
    if (how == QLatin1String("timed end")) {
        t.setMinuteMs(100);
        t.endIn(1);
        QTRY_COMPARE_WITH_TIMEOUT(w.engine->mode(), IMediaEngine::Mode::Paused, 2000);
        w.engine->setPosition(at);  // where the fade left it
    } else {
        t.pause();
    }
    QCOMPARE(w.engine->mode(), IMediaEngine::Mode::Paused);
    QTest::qWait(longPause ? 450 : 100);
    if (how == QLatin1String("play"))
        t.play();
    else
        u->PausaLeggi->click();
    QCOMPARE(w.engine->mode(), IMediaEngine::Mode::Playing);
    QCOMPARE(u->MediaPlayer1->Position(), from);
    QCOMPARE(u->ScrollBar1->value(), int(from));
    // The next resume after a short pause stays where it stood.
    t.pause();
    w.engine->setPosition(at);
    u->PausaLeggi->click();
    QCOMPARE(u->MediaPlayer1->Position(), at);
    QVERIFY(w.errors.shown.isEmpty());
}

// The choice is the setting `resumeSentence`: read at the start (off when missing), written when
// the item changes.
void TestSentenceControls::resumeSettingIsKept()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tellora-brevilo.conf"));
    {
        QSettings settings(file, QSettings::IniFormat);
        ReadingWindow w;
        SentenceResume& r = w.window->transport().sentenceResume();
        r.keepIn(settings);
        QVERIFY(!r.isOn());
        QVERIFY(!settings.contains(QLatin1String(SentenceResume::kSettingsKey)));  // nothing written by reading it
        r.action()->trigger();
        QVERIFY(r.isOn());
    }
    {
        QSettings settings(file, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("resumeSentence")).toString(), QStringLiteral("true"));
        ReadingWindow w;
        SentenceResume& r = w.window->transport().sentenceResume();
        r.keepIn(settings);
        QVERIFY(r.isOn());
        QVERIFY(r.action()->isChecked());
        r.action()->trigger();
    }
    QSettings settings(file, QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("resumeSentence")).toString(), QStringLiteral("false"));
}

TELLORA_TEST_MAIN(TestSentenceControls)
#include "test_sentence_controls.moc"
