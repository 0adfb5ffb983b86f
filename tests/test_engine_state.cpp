// What the engine is doing, step by step, and what each transport call of the engine does in each
// of its states, from the one place that decides it (EngineState::respond): every state of a
// column answers alike, and the tables that come out are the ones ARCHITECTURE.md shows. Then
// what the real engine does in each cell of the first table, heard through a private sound
// server: the state it is in right after the call and once it has settled, where the medium
// stands and whether it moves, and where the next article stands.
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
using Mode = IMediaEngine::Mode;
using NextState = Handover::State;

const Handover::Next kNext{QStringLiteral("next.mp3"), std::make_shared<ArticleBytes>(), 2000};

EngineState opened()
{
    EngineState s;
    s.beginOpen();
    s.startPrerolling();
    s.startMeasuring(false);
    s.opened(3000);
    return s;
}

EngineState in(Activity activity, Mode target = Mode::Playing)
{
    EngineState s;
    switch (activity) {
    case Activity::Closed:
        break;
    case Activity::Opening:
        s.beginOpen();
        s.startPrerolling();
        break;
    case Activity::TakingBack:
        s.beginOpen();
        s.beginTakeBack({500, target, kNext}, 3000);
        break;
    case Activity::Ready:
        s = opened();
        break;
    case Activity::Playing:
    case Activity::WaitingForBytes:
    case Activity::Paused:
    case Activity::Ended:
        s = opened();
        s.play();
        s.startedPlaying();
        if (activity == Activity::WaitingForBytes)
            s.startWaiting();
        else if (activity == Activity::Paused)
            s.halt(Mode::Paused, 1000);
        else if (activity == Activity::Ended)
            s.markEnded();
        break;
    }
    return s;
}

// A step as the table shows it: a take back or a flushing seek after which the next article is
// no longer wanted goes on "alone".
QString cellOf(const EngineState::Response& r)
{
    QString cell = stepName(r.step);
    const bool alone = r.step == EngineState::Step::TakeBack ? !r.target.next.bytes : !r.keepsNext;
    if ((r.step == EngineState::Step::TakeBack || r.step == EngineState::Step::FlushingSeek) && alone)
        cell += QStringLiteral(" alone");
    return cell;
}

// What a retarget changes of a take-back's target.
QString changeOf(const EngineState::TakeBack& was, const EngineState::Response& r)
{
    if (r.step != EngineState::Step::Retarget)
        return stepName(r.step);
    QStringList changes;
    if (r.target.mode != was.mode)
        changes << engineModeName(r.target.mode);
    if (r.target.at != was.at)
        changes << QStringLiteral("the place");
    if (!r.target.next.bytes && was.next.bytes)
        changes << QStringLiteral("alone");
    return changes.isEmpty() ? QStringLiteral("as it is") : changes.join(QStringLiteral(", "));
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

const QList<QPair<QString, Mode>> kTargets = {
    {QStringLiteral("to play"), Mode::Playing},
    {QStringLiteral("to pause"), Mode::Paused},
    {QStringLiteral("to stop"), Mode::Stopped},
};

const QList<QPair<QString, Action>> kRetargets = {
    {QStringLiteral("Play"), Action::Play},   {QStringLiteral("resume"), Action::Resume},
    {QStringLiteral("Pause"), Action::Pause}, {QStringLiteral("Stop"), Action::Stop},
    {QStringLiteral("Seek"), Action::Seek},   {QStringLiteral("Speed"), Action::Rate},
    {QStringLiteral("Drop the next"), Action::DropNext},
};

QString markdownRow(const QStringList& cells)
{
    return QStringLiteral("| %1 |").arg(cells.join(QStringLiteral(" | ")));
}

// A markdown table's header and rule: `corner`, then a column for each title.
QStringList tableHead(const QString& corner, const QStringList& titles)
{
    QStringList rule{QStringLiteral("---")};
    for (qsizetype i = 0; i < titles.size(); ++i)
        rule << QStringLiteral("---");
    return {markdownRow(QStringList{corner} + titles), markdownRow(rule)};
}

// The table headed as `table`'s first line in ARCHITECTURE.md, as many lines as `table` has.
QString documentedTable(const QStringList& table)
{
    QFile doc(QStringLiteral(TELLORA_SOURCE_DIR "/ARCHITECTURE.md"));
    if (!doc.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("(ARCHITECTURE.md cannot be read)");
    const QStringList lines = QString::fromUtf8(doc.readAll()).split(QLatin1Char('\n'));
    const qsizetype from = lines.indexOf(table.first());
    if (from < 0)
        return QStringLiteral("(no table headed as this one)");
    return lines.mid(from, table.size()).join(QLatin1Char('\n'));
}

// What the trace shows of the state: its activity, the target of a take-back, a seek pending.
QString traced(const EngineState& s)
{
    QString at = activityName(s.activity());
    if (s.isTakingBack())
        at += QStringLiteral(" to ") + engineModeName(s.mode());
    if (s.pending() == EngineState::Pending::Seek)
        at += QStringLiteral(" +seek");
    else if (s.pending() == EngineState::Pending::PlayOnPreroll)
        at += QStringLiteral(" +play on preroll");
    return at;
}

Mode modeOf(const QString& word)
{
    if (word == QLatin1String("play"))
        return Mode::Playing;
    return word == QLatin1String("pause") ? Mode::Paused : Mode::Stopped;
}

QString modeWord(Mode mode)
{
    if (mode == Mode::Playing)
        return QStringLiteral("play");
    return mode == Mode::Paused ? QStringLiteral("pause") : QStringLiteral("stop");
}

QString pendingName(EngineState::Pending p)
{
    switch (p) {
    case EngineState::Pending::None: return QStringLiteral("none");
    case EngineState::Pending::Seek: return QStringLiteral("seek");
    case EngineState::Pending::PlayOnPreroll: return QStringLiteral("play");
    }
    return QString();
}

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
        QStringList titles;
        for (const Column& c : kColumns)
            titles << c.title;
        QStringList table = tableHead(QStringLiteral("action"), titles);
        for (const Row& r : kRows) {
            QStringList cells{r.title};
            for (const Column& c : kColumns) {
                QString cell;
                for (Activity a : c.activities) {
                    for (NextState n : c.nexts) {
                        const Handover::Next wanted = n == NextState::None ? Handover::Next{} : kNext;
                        for (Action action : r.actions) {
                            const QString step = cellOf(in(a).respond(action, 1200, n, wanted, r.outputStale));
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
            table << markdownRow(cells);
        }
        const QString wanted = table.join(QLatin1Char('\n'));
        QVERIFY2(documentedTable(table) == wanted,
                 qPrintable(QStringLiteral("ARCHITECTURE.md should show:\n") + wanted));
    }

    // While a take-back runs, each call changes its target, as its own table shows.
    void theTakeBackTableIsTheArchitecturesTable()
    {
        QStringList titles;
        for (const auto& t : kTargets)
            titles << t.first;
        QStringList table = tableHead(QStringLiteral("while taking back"), titles);
        for (const auto& a : kRetargets) {
            QStringList cells{a.first};
            for (const auto& t : kTargets) {
                const EngineState s = in(Activity::TakingBack, t.second);
                const EngineState::TakeBack was = s.target();
                // Where the next one stands does not matter meanwhile: the pipeline is a new one.
                for (NextState n : {NextState::None, NextState::Handed, NextState::Beyond}) {
                    const EngineState::Response r = s.respond(a.second, 1200, n, kNext, n == NextState::Handed);
                    QCOMPARE(r.step, EngineState::Step::Retarget);
                    if (n == NextState::None)
                        cells << changeOf(was, r);
                    else
                        QCOMPARE(changeOf(was, r), cells.last());
                }
            }
            table << markdownRow(cells);
        }
        const QString wanted = table.join(QLatin1Char('\n'));
        QVERIFY2(documentedTable(table) == wanted,
                 qPrintable(QStringLiteral("ARCHITECTURE.md should show:\n") + wanted));
    }

    // The state's own transitions, step by step. Each step is `move` or `move=argument`; after
    // each, what the state is (see traced) is added to the trace. Moves: open, preroll, measure,
    // opened (=what the take-back went to: play, pause, stop, none), ready (open to opened at
    // once), takeback=play|pause|stop (an Open begun to open the medium again), play, playing
    // (the pipeline plays), wait, waited,
    // pause, stop, seek (a flushing seek sent), onpreroll (Play waits for its preroll),
    // prerolled (=what was pending: none, seek, play), end, next (the next one becomes the open
    // one), close.
    void transitions_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("trace");
        QTest::newRow("opened, played, at its end")
            << "open preroll measure opened=none play playing end close"
            << "opening, opening, opening, ready, playing, playing, ended, closed";
        QTest::newRow("waiting for bytes and playing on")
            << "ready play playing wait waited wait pause play"
            << "ready, playing, playing, waiting for bytes, playing, waiting for bytes, paused, playing";
        QTest::newRow("Play while it waits keeps it waiting")
            << "ready play wait play waited" << "ready, playing, waiting for bytes, waiting for bytes, playing";
        QTest::newRow("a seek at the end: ready at the new place, until a Play")
            << "ready play playing end seek prerolled=seek play"
            << "ready, playing, playing, ended, ready +seek, ready, playing";
        QTest::newRow("a Play with a new output waits for its preroll")
            << "ready play seek onpreroll prerolled=play playing"
            << "ready, playing, playing +seek, playing +play on preroll, playing, playing";
        QTest::newRow("a halt drops the Play that waits, not the seek")
            << "ready play seek onpreroll pause prerolled=seek"
            << "ready, playing, playing +seek, playing +play on preroll, paused +seek, paused";
        QTest::newRow("another seek keeps the Play that waits")
            << "ready play seek onpreroll seek prerolled=play"
            << "ready, playing, playing +seek, playing +play on preroll, playing +play on preroll, playing";
        QTest::newRow("the end drops the Play that waits")
            << "ready play seek onpreroll end prerolled=seek"
            << "ready, playing, playing +seek, playing +play on preroll, ended +seek, ended";
        QTest::newRow("a take-back opens again and hands back its target")
            << "ready play playing takeback=pause preroll measure opened=pause pause"
            << "ready, playing, playing, taking back to paused, taking back to paused, taking back to paused, "
               "ready, paused";
        QTest::newRow("taken back from its end: opened again stopped")
            << "ready play playing end takeback=stop opened=stop"
            << "ready, playing, playing, ended, taking back to stopped, ready";
        QTest::newRow("a take-back that fails is closed")
            << "ready play playing takeback=play preroll close"
            << "ready, playing, playing, taking back to playing, taking back to playing, closed";
        QTest::newRow("the next one becomes the open one, playing")
            << "ready play playing end next pause" << "ready, playing, playing, ended, playing, paused";
    }

    void transitions()
    {
        QFETCH(QString, steps);
        QFETCH(QString, trace);
        EngineState s;
        QStringList seen;
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            const QString move = step.section(QLatin1Char('='), 0, 0);
            const QString answer = step.section(QLatin1Char('='), 1);
            const QString where = QStringLiteral("at %1 after %2").arg(step, seen.join(QStringLiteral(", ")));
            if (move == QLatin1String("open")) {
                s.beginOpen();
            } else if (move == QLatin1String("preroll")) {
                s.startPrerolling();
            } else if (move == QLatin1String("measure")) {
                s.startMeasuring(false);
            } else if (move == QLatin1String("ready")) {
                s = opened();
            } else if (move == QLatin1String("opened")) {
                const std::optional<EngineState::TakeBack> back = s.opened(3000);
                QVERIFY2((back ? modeWord(back->mode) : QStringLiteral("none")) == answer, qPrintable(where));
                QVERIFY2(s.length() == 3000 && s.lastPosition() == 0 && !s.hasPlayed(), qPrintable(where));
            } else if (move == QLatin1String("takeback")) {
                const qint64 length = s.length();
                s.beginOpen();
                s.beginTakeBack({1000, modeOf(answer), {}}, length);
                QVERIFY2(s.mode() == modeOf(answer) && s.length() == length, qPrintable(where));
            } else if (move == QLatin1String("play")) {
                s.play();
            } else if (move == QLatin1String("playing")) {
                s.startedPlaying();
                QVERIFY2(s.hasPlayed(), qPrintable(where));
            } else if (move == QLatin1String("wait")) {
                s.startWaiting();
            } else if (move == QLatin1String("waited")) {
                s.stopWaiting();
            } else if (move == QLatin1String("pause") || move == QLatin1String("stop")) {
                s.halt(move == QLatin1String("pause") ? Mode::Paused : Mode::Stopped, 1000);
            } else if (move == QLatin1String("seek")) {
                s.beginSeek(500);
                QVERIFY2(s.lastPosition() == 500, qPrintable(where));
            } else if (move == QLatin1String("onpreroll")) {
                s.awaitPreroll();
            } else if (move == QLatin1String("prerolled")) {
                QVERIFY2(pendingName(s.seekDone()) == answer, qPrintable(where));
            } else if (move == QLatin1String("end")) {
                s.markEnded();
            } else if (move == QLatin1String("next")) {
                s.openNext(2000);
                QVERIFY2(s.hasPlayed() && s.length() == 2000 && s.lastPosition() == 0, qPrintable(where));
            } else if (move == QLatin1String("close")) {
                s.close();
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
            seen << traced(s);
        }
        QCOMPARE(seen.join(QStringLiteral(", ")), trace);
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
