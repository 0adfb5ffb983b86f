// What the engine is doing, step by step, and what each transport call of the engine does in each
// of its states, from the one place that decides it (EngineState::respond): every state of a
// column answers alike, and the tables that come out are the ones ARCHITECTURE.md shows.
#include "reading/ArticleBytes.h"
#include "reading/EngineState.h"
#include "support/TestMain.h"

#include <QFile>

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

QString modeName(Mode mode)
{
    switch (mode) {
    case Mode::NotOpen: return QStringLiteral("not open");
    case Mode::Stopped: return QStringLiteral("stopped");
    case Mode::Playing: return QStringLiteral("playing");
    case Mode::Paused: return QStringLiteral("paused");
    }
    return QString();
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
        changes << modeName(r.target.mode);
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
        at += QStringLiteral(" to ") + modeName(s.mode());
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

}  // namespace

class TestEngineState : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
};

TELLORA_TEST_MAIN(TestEngineState)
#include "test_engine_state.moc"
