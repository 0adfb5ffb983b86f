// What each transport call of the engine does in each of its states, from the one place that
// decides it (EngineState::respond): every state of a column answers alike, and the table that
// comes out is the one ARCHITECTURE.md shows.
#include "reading/EngineState.h"
#include "support/TestMain.h"

#include <QFile>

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

}  // namespace

class TestEngineState : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
};

TELLORA_TEST_MAIN(TestEngineState)
#include "test_engine_state.moc"
