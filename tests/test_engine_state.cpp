// What each transport call of the engine does in each of its states, from the one place that
// decides it (EngineState::respond): every state of a column answers alike, and the table that
// comes out is the one ARCHITECTURE.md shows. Then what the real engine does in each cell of that
// table, heard through a private sound server: the state it is in right after the call and once
// it has settled, where the medium stands and whether it moves, and where the next article stands.
#include "reading/ArticleBytes.h"
#include "reading/EngineState.h"
#include "reading/GstMediaEngine.h"
#include "support/EngineNames.h"
#include "support/HeardThroughNullSink.h"
#include "support/HeardTones.h"
#include "support/SineWav.h"
#include "support/TestMain.h"

#include <QFile>
#include <QSignalSpy>

#include <memory>

namespace {

using Action = EngineState::Action;
using Activity = EngineState::Activity;
using NextState = Handover::State;

EngineState in(Activity activity)
{
    EngineState s;
    switch (activity) {
    case Activity::Closed:
        break;
    case Activity::Opening:
        s.phase = EngineState::Phase::Prerolling;
        break;
    case Activity::TakingBack:
        s.phase = EngineState::Phase::AwaitingBytes;
        s.takeBack = EngineState::TakeBack{500, IMediaEngine::Mode::Playing, {}};
        break;
    case Activity::Ready:
        s.start(3000, IMediaEngine::Mode::Stopped, false);
        break;
    case Activity::Playing:
        s.start(3000, IMediaEngine::Mode::Playing, true);
        break;
    case Activity::WaitingForBytes:
        s.start(3000, IMediaEngine::Mode::Playing, true);
        s.waitingForBytes = true;
        break;
    case Activity::Paused:
        s.start(3000, IMediaEngine::Mode::Paused, true);
        break;
    case Activity::Ended:
        s.start(3000, IMediaEngine::Mode::Stopped, true);
        s.ended = true;
        break;
    }
    return s;
}

struct Column {
    QString title;
    QList<Activity> activities;
    QList<NextState> nexts;
};

struct Row {
    QString title;
    QList<Action> actions;
    bool outputStale = false;
};

const QList<Column> kColumns = {
    {QStringLiteral("closed, opening"), {Activity::Closed, Activity::Opening}, {NextState::None}},
    {QStringLiteral("taking back"), {Activity::TakingBack}, {NextState::None}},
    {QStringLiteral("ready, playing, waiting for bytes, paused; next None, Wanted"),
     {Activity::Ready, Activity::Playing, Activity::WaitingForBytes, Activity::Paused},
     {NextState::None, NextState::Wanted}},
    {QStringLiteral("the same; next Handed, AtSink"),
     {Activity::Ready, Activity::Playing, Activity::WaitingForBytes, Activity::Paused},
     {NextState::Handed, NextState::AtSink}},
    {QStringLiteral("ended; next None, Wanted"), {Activity::Ended}, {NextState::None, NextState::Wanted}},
    {QStringLiteral("ended; next Beyond"), {Activity::Ended}, {NextState::Beyond}},
};

const QList<Row> kRows = {
    {QStringLiteral("Play, resume"), {Action::Play, Action::Resume}, false},
    {QStringLiteral("Play, resume; the output let go or stale"), {Action::Play, Action::Resume}, true},
    {QStringLiteral("Pause, Stop"), {Action::Pause, Action::Stop}, false},
    {QStringLiteral("Seek"), {Action::Seek}, false},
    {QStringLiteral("Speed"), {Action::Rate}, false},
    {QStringLiteral("Drop the next"), {Action::DropNext}, false},
};

// The articles the real engine plays: the open one 'a', 3 s, and the one that may follow it 'b', 2 s.
constexpr int kLengthA = 3000;
constexpr int kLengthB = 2000;
const QList<HeardTone> kTones = {{2000.0, QLatin1Char('a')}, {3000.0, QLatin1Char('b')}};

std::shared_ptr<ArticleBytes> wholeBytes(const QByteArray& data)
{
    auto bytes = std::make_shared<ArticleBytes>();
    bytes->setTotal(data.size());
    bytes->append(data);
    bytes->finish();
    return bytes;
}

}  // namespace

class TestEngineState : public QObject {
    Q_OBJECT

    std::unique_ptr<HeardThroughNullSink> m_ear;
    bool m_listening = false;
    QByteArray m_wavA;
    QByteArray m_wavB;
    std::shared_ptr<ArticleBytes> m_arriving;  // the bytes of an article still coming

    // A new engine brought to `cell` (see whatTheEngineDoes_data); false when the moment passed
    // before it was reached (the machine was slow), with what was found in `why`.
    bool reach(std::unique_ptr<GstMediaEngine>& engine, const QString& cell, QString* why);

private Q_SLOTS:
    void initTestCase()
    {
        m_wavA = sineWav(22050, 1, kLengthA, kTones[0].frequency);
        m_wavB = sineWav(22050, 1, kLengthB, kTones[1].frequency);
        m_ear = std::make_unique<HeardThroughNullSink>();
        m_listening = m_ear->start();
    }
    void cleanupTestCase() { m_ear.reset(); }

    // Every state a column gathers answers each action alike; what they answer is the table.
    void theTableIsTheArchitecturesTable()
    {
        QStringList table;
        QStringList header{QStringLiteral("action")};
        QStringList rule{QStringLiteral("---")};
        for (const Column& c : kColumns) {
            header << c.title;
            rule << QStringLiteral("---");
        }
        table << QStringLiteral("| %1 |").arg(header.join(QStringLiteral(" | ")))
              << QStringLiteral("| %1 |").arg(rule.join(QStringLiteral(" | ")));
        for (const Row& r : kRows) {
            QStringList cells{r.title};
            for (const Column& c : kColumns) {
                QString cell;
                for (Activity a : c.activities) {
                    for (NextState n : c.nexts) {
                        for (Action action : r.actions) {
                            const QString step = stepName(in(a).respond(action, n, r.outputStale));
                            QVERIFY2(cell.isEmpty() || cell == step,
                                     qPrintable(QStringLiteral("%1 while %2, next %3: %4, not %5")
                                                    .arg(r.title, activityName(a))
                                                    .arg(int(n))
                                                    .arg(step, cell)));
                            cell = step;
                        }
                    }
                }
                cells << cell;
            }
            table << QStringLiteral("| %1 |").arg(cells.join(QStringLiteral(" | ")));
        }

        QFile doc(QStringLiteral(TELLORA_SOURCE_DIR "/ARCHITECTURE.md"));
        QVERIFY(doc.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(doc.readAll()).split(QLatin1Char('\n'));
        const qsizetype from = lines.indexOf(table.first());
        const QString wanted = table.join(QLatin1Char('\n'));
        QVERIFY2(from >= 0, qPrintable(QStringLiteral("ARCHITECTURE.md has no table headed as this one:\n") + wanted));
        QCOMPARE(lines.mid(from, table.size()).join(QLatin1Char('\n')), wanted);
    }

    void whatTheEngineDoes_data();
    void whatTheEngineDoes();
};

// Each row: a cell of the table (a state of the engine and of the next article), one call, and
// what the engine does: its mode right after the call and whether it is opening the article again
// alone; once settled, its mode, where the article stands (ms, -1 at its end) and whether it
// moves (-2: where it was before the call), and where the next article stands (one of those
// named, "" whatever).
// Seeks go to 1000 ms (seek500: to 500 ms); two calls are made one after the other, the second
// once the engine has settled from the first.
void TestEngineState::whatTheEngineDoes_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("now");
    QTest::addColumn<bool>("takingBack");
    QTest::addColumn<QString>("settled");
    QTest::addColumn<int>("at");
    QTest::addColumn<bool>("moves");
    QTest::addColumn<QString>("next");

    // clang-format off
    // closed, opening: nothing (a speed is kept for when the Open is done).
    QTest::newRow("closed: Play")                 << "closed"  << "play"   << "not open" << false << "not open" << 0 << false << "None";
    QTest::newRow("opening: Play")                << "opening" << "play"   << "not open" << false << "stopped"  << 0 << false << "None";
    QTest::newRow("opening: Seek")                << "opening" << "seek"   << "not open" << false << "stopped"  << 0 << false << "None";
    // taking back: the target changes.
    QTest::newRow("taking back: Pause")           << "taking back"         << "pause"  << "paused"  << true << "paused"  << 1000 << false << "Wanted";
    QTest::newRow("taking back, paused: Resume")  << "taking back, paused" << "resume" << "playing" << true << "playing" << 1000 << true  << "Wanted";
    QTest::newRow("taking back, paused: Play")    << "taking back, paused" << "play"   << "playing" << true << "playing" << 1000 << true  << "Wanted";
    QTest::newRow("taking back: Stop")            << "taking back"         << "stop"   << "stopped" << true << "stopped" << 1000 << false << "Wanted";
    QTest::newRow("taking back, paused: Seek")    << "taking back, paused" << "seek500" << "paused" << true << "paused" << 500 << false << "Wanted";
    QTest::newRow("taking back: Speed")           << "taking back"         << "rate"   << "playing" << true << "playing" << 1000 << true  << "None";
    QTest::newRow("taking back: Drop the next")   << "taking back"         << "drop"   << "playing" << true << "playing" << 1000 << true  << "None";
    // ready, playing, paused; next None or Wanted: play, halt, a flushing seek.
    QTest::newRow("ready: Play")                  << "ready"   << "play"   << "playing" << false << "playing" << 0    << true  << "None";
    QTest::newRow("playing: Pause")               << "playing" << "pause"  << "paused"  << false << "paused"  << 300  << false << "None";
    QTest::newRow("playing: Stop")                << "playing" << "stop"   << "stopped" << false << "stopped" << 300  << false << "None";
    QTest::newRow("paused: Resume")               << "paused"  << "resume" << "playing" << false << "playing" << 300  << true  << "None";
    QTest::newRow("paused, output let go: Resume") << "paused, let go" << "resume" << "playing" << false << "playing" << 300 << true << "None";
    QTest::newRow("playing: Seek")                << "playing" << "seek"   << "playing" << false << "playing" << 1000 << true  << "None";
    QTest::newRow("paused: Seek")                 << "paused"  << "seek"   << "paused"  << false << "paused"  << 1000 << false << "None";
    QTest::newRow("playing: Speed")               << "playing" << "rate"   << "playing" << false << "playing" << 300  << true  << "None";
    QTest::newRow("playing, next wanted: Seek")   << "playing, wanted" << "seek" << "playing" << false << "playing" << 1000 << true << "Wanted";
    QTest::newRow("paused, next wanted: Speed")   << "paused, wanted"  << "rate" << "paused"  << false << "paused"  << 300  << false << "None";
    QTest::newRow("playing, next wanted: Drop the next") << "playing, wanted" << "drop" << "playing" << false << "playing" << 300 << true << "None";
    // the same; next Handed or AtSink: a seek, a speed, a new output take the article back alone.
    QTest::newRow("playing, next handed: Seek")   << "playing, handed" << "seek"   << "playing" << true  << "playing" << 1000 << true  << "Wanted";
    QTest::newRow("paused, next handed: Seek")    << "paused, handed"  << "seek"   << "paused"  << true  << "paused"  << 1000 << false << "Wanted";
    QTest::newRow("paused, next handed: Seek, then Resume") << "paused, handed" << "seek resume" << "playing" << false << "playing" << 1000 << true << "Wanted";
    QTest::newRow("playing, next handed: Pause")  << "playing, handed" << "pause"  << "paused"  << false << "paused"  << -2   << false << "Handed/AtSink";
    QTest::newRow("paused, next handed: Resume")  << "paused, handed"  << "resume" << "playing" << false << "playing" << -2   << true  << "";
    QTest::newRow("paused, next handed, output let go: Resume") << "paused, handed, let go" << "resume" << "playing" << true << "playing" << -2 << true << "";
    QTest::newRow("playing, next handed: Speed")  << "playing, handed" << "rate"   << "playing" << true  << "playing" << -2   << true  << "None";
    QTest::newRow("paused, next handed: Drop the next") << "paused, handed" << "drop" << "paused" << true << "paused" << -2 << false << "None";
    // ended; next None or Wanted: only a seek acts, and the article stays halted there.
    QTest::newRow("ended: Play")                  << "ended"   << "play"   << "stopped" << false << "stopped" << -1   << false << "None";
    QTest::newRow("ended: Resume")                << "ended"   << "resume" << "stopped" << false << "stopped" << -1   << false << "None";
    QTest::newRow("ended: Pause")                 << "ended"   << "pause"  << "stopped" << false << "stopped" << -1   << false << "None";
    QTest::newRow("ended: Seek")                  << "ended"   << "seek"   << "stopped" << false << "stopped" << 1000 << false << "None";
    QTest::newRow("ended: Speed")                 << "ended"   << "rate"   << "stopped" << false << "stopped" << -1   << false << "None";
    // ended; next Beyond: the next sounds behind it. A seek takes the article back alone; dropping
    // the next halts it where it is.
    QTest::newRow("ended, next beyond: Seek")     << "ended, beyond" << "seek" << "stopped" << true  << "stopped" << 1000 << false << "None";
    QTest::newRow("ended, next beyond: Drop the next") << "ended, beyond" << "drop" << "stopped" << false << "stopped" << -1 << false << "Beyond";
    QTest::newRow("ended, next beyond: Play")     << "ended, beyond" << "play" << "stopped" << false << "stopped" << -1   << false << "Beyond";
    // clang-format on
}

bool TestEngineState::reach(std::unique_ptr<GstMediaEngine>& engine, const QString& cell, QString* why)
{
    engine = std::make_unique<GstMediaEngine>();
    if (cell == QLatin1String("closed"))
        return true;
    QSignalSpy opened(engine.get(), &IMediaEngine::opened);
    QSignalSpy ended(engine.get(), &IMediaEngine::ended);
    if (cell == QLatin1String("opening")) {
        // Not even the whole header yet: it cannot preroll until the rest comes.
        auto bytes = std::make_shared<ArticleBytes>();
        bytes->setTotal(m_wavA.size());
        bytes->append(m_wavA.left(20));
        engine->beginOpen(QStringLiteral("a.wav"), bytes);
        m_arriving = bytes;
        return engine->mode() == IMediaEngine::Mode::NotOpen;
    }
    engine->beginOpen(QStringLiteral("a.wav"), wholeBytes(m_wavA));
    if (!opened.wait(5000)) {
        *why = QStringLiteral("the article did not open");
        return false;
    }
    if (cell == QLatin1String("ready"))
        return true;
    engine->play();
    if (!QTest::qWaitFor([&] { return engine->position() >= 300; }, 3000)) {
        *why = QStringLiteral("it did not play");
        return false;
    }
    const bool paused = cell.contains(QLatin1String("paused"));
    const bool letGo = cell.contains(QLatin1String("let go"));
    const bool wanted = cell.contains(QLatin1String("wanted"));
    const bool handed = cell.contains(QLatin1String("handed")) || cell.startsWith(QLatin1String("taking back"));
    const bool beyond = cell.contains(QLatin1String("beyond"));
    if (wanted || handed || beyond) {
        if (!engine->continueWith(QStringLiteral("b.wav"), wholeBytes(m_wavB), kLengthB)) {
            *why = QStringLiteral("the next article was not taken");
            return false;
        }
    }
    if (handed || beyond || cell == QLatin1String("ended")) {
        // Into the article's last second: the pipeline asks for what comes next, and gets it.
        engine->seek(kLengthA - 800);
        if (handed
            && !QTest::qWaitFor([&] { return engine->handoverState() == Handover::State::Handed
                                           || engine->handoverState() == Handover::State::AtSink; }, 2000)) {
            *why = QStringLiteral("the next article was not handed in time: %1").arg(handoverStateName(engine->handoverState()));
            return false;
        }
        if (!handed && !ended.wait(3000)) {
            *why = QStringLiteral("the article did not end");
            return false;
        }
    }
    if (paused)
        engine->pause();
    if (letGo)
        QTest::qWait(GstMediaEngine::OutputRestMs + 300);
    if (cell.startsWith(QLatin1String("taking back")))
        engine->seek(1000);
    // The moment is still there: not ended before its time, the next one where it should be.
    const Handover::State next = engine->handoverState();
    const bool inPipeline = next == Handover::State::Handed || next == Handover::State::AtSink;
    const bool held = (handed && !cell.startsWith(QLatin1String("taking back"))) ? inPipeline
        : beyond                                                                  ? next == Handover::State::Beyond
        : wanted                                                                  ? next == Handover::State::Wanted
                                                                                  : true;
    const bool takingBack = cell.startsWith(QLatin1String("taking back"));
    if (!held || takingBack != engine->takingBack()) {
        *why = QStringLiteral("the moment passed: next %1, mode %2, at %3 ms")
                   .arg(handoverStateName(next), engineModeName(engine->mode()))
                   .arg(engine->position());
        return false;
    }
    return true;
}

void TestEngineState::whatTheEngineDoes()
{
    QFETCH(QString, cell);
    QFETCH(QString, call);
    QFETCH(QString, now);
    QFETCH(bool, takingBack);
    QFETCH(QString, settled);
    QFETCH(int, at);
    QFETCH(bool, moves);
    QFETCH(QString, next);
    if (!m_listening)
        QSKIP(qPrintable(m_ear->why()));

    std::unique_ptr<GstMediaEngine> engine;
    QString why;
    // A moment in the last second of an article can pass on a busy machine: tried again then.
    bool reached = reach(engine, cell, &why);
    for (int tries = 1; tries < 3 && !reached; ++tries) {
        qWarning("reached again after: %s", qPrintable(why));
        why.clear();
        reached = reach(engine, cell, &why);
    }
    QVERIFY2(reached, qPrintable(why));
    const qint64 before = engine->position();
    const qsizetype heardFrom = m_ear->samplesSoFar();

    const QStringList calls = call.split(QLatin1Char(' '));
    for (const QString& c : calls) {
        if (c != calls.first())
            QVERIFY(QTest::qWaitFor([&] { return !engine->takingBack(); }, 3000));
        if (c == QLatin1String("play"))
            engine->play();
        else if (c == QLatin1String("pause"))
            engine->pause();
        else if (c == QLatin1String("stop"))
            engine->stop();
        else if (c == QLatin1String("resume"))
            engine->resume();
        else if (c == QLatin1String("seek"))
            engine->seek(1000);
        else if (c == QLatin1String("seek500"))
            engine->seek(500);
        else if (c == QLatin1String("rate"))
            engine->setRate(1.25);
        else if (c == QLatin1String("drop"))
            engine->dropContinuation();
        else
            QFAIL(qPrintable(QStringLiteral("unknown call ") + c));
    }
    QCOMPARE(engineModeName(engine->mode()), now);
    QCOMPARE(engine->takingBack(), takingBack);

    // Settled: opened again where it stood, or opened at last.
    if (cell == QLatin1String("opening")) {
        QSignalSpy opened(engine.get(), &IMediaEngine::opened);
        m_arriving->append(m_wavA.mid(20));
        m_arriving->finish();
        QVERIFY(opened.wait(5000));
    }
    QVERIFY(QTest::qWaitFor([&] { return !engine->takingBack(); }, 3000));
    QTest::qWait(150);
    QCOMPARE(engineModeName(engine->mode()), settled);
    const qint64 from = engine->position();
    QTest::qWait(400);
    const qint64 to = engine->position();
    const QString where = QStringLiteral("from %1 ms to %2 ms (%3 ms before the call)").arg(from).arg(to).arg(before);
    if (at == -1)
        QVERIFY2(from == kLengthA, qPrintable(where));  // at its end
    else if (at == -2)
        QVERIFY2(std::abs(from - before) <= 300 || (moves && from >= before), qPrintable(where));  // where it was
    else if (moves)
        QVERIFY2(from >= at && from <= at + 400, qPrintable(where));
    else
        QVERIFY2(std::abs(from - at) <= 60, qPrintable(where));
    if (moves)
        QVERIFY2(to - from >= 200 || to == kLengthA, qPrintable(where));
    else
        QVERIFY2(to == from, qPrintable(where));
    if (!next.isEmpty())
        QVERIFY2(next.split(QLatin1Char('/')).contains(handoverStateName(engine->handoverState())),
                 qPrintable(handoverStateName(engine->handoverState())));

    // The next one already sounds behind the ended article: it goes on until the player takes
    // it up, and stops at once when it is dropped or the article is opened again alone.
    if (cell == QLatin1String("ended, beyond")) {
        QTest::qWait(300);
        const QString heard = heardTones(m_ear->heardSince(heardFrom), kTones);
        const int bMs = int(heard.count(QLatin1Char('b'))) * 10;
        if (call == QLatin1String("play"))
            QVERIFY2(bMs >= 600, qPrintable(heardRuns(heard)));
        else
            QVERIFY2(bMs <= 250, qPrintable(heardRuns(heard)));
    }
    engine.reset();
    m_arriving.reset();
}

TELLORA_TEST_MAIN(TestEngineState)
#include "test_engine_state.moc"
