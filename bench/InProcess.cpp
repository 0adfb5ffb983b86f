/*
 * Times the program's own window and bare counterparts in one process, on one event loop.
 * measureInProcess first moves the mouse over the same article titles in the program and in a
 * plain web channel page, then has both the program and a plain playbin read the same articles.
 * Times are stamped where things happen, in slots, event filters and the sink's log, and the
 * waiting loops only find out later that the stamp is there. The two sides take turns at going
 * first, so warm-up and machine load fall on both. The audio log is shared by both sides and has
 * to be cleared before each reading. Everything here expects the GUI thread of a running
 * BenchApplication.
 */
#include "InProcess.h"

#include "reading/GstMediaEngine.h"

#include "ComparisonRuns.h"
#include "SinkCapture.h"
#include "WidgetFloor.h"
#include "picking/TWebBrowser.h"
#include "shell/ErrorDisplay.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "ui_TFPlayListB.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <gst/gst.h>

#include <cstdio>
#include <memory>
#include <numeric>

namespace bench {

// CPU time used so far by the calling thread; time spent asleep or waiting does not count. Only
// the difference of two calls on the same thread means anything.
std::int64_t threadCpuNs()
{
    // Zeroed first, so a clock that cannot be read gives 0 and not a random number.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // The seconds are widened before the multiplication so that it is done in 64 bits: 2 s and 5
    // ns give 2000000005.
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

namespace {

constexpr int kPickTitles = 10;  // the playlist holds 10: it is emptied after each round

// Takes the place of the program's error window: the text goes to stderr and the run carries on
// without a box to dismiss. The count ends up in the notes of the report.
class StderrErrorDisplay : public IErrorDisplay {
public:
    void showError(const QString& text) override
    {
        ++count;
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    }
    int count = 0;
};

// Keeps the event loop running while it waits, so page loads, timers and slots go on. Returns
// false when the time passes with the condition still unmet.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

// Runs the event loop until `arrived` is set or the timeout passes.
bool runUntil(const bool& arrived, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The reference is read again after each pass, since a slot run by processEvents is what sets
    // it. A pass is held to about 5 ms, so a steady stream of events cannot put off the look at
    // the timeout.
    while (!arrived && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return arrived;
}

// Makes the asynchronous runJavaScript look like a plain call by running the event loop until its
// callback has come. With no answer in 5 s the result stays an invalid QVariant, which
// titleCentres reads as an empty list.
QVariant runScript(QWebEnginePage* page, const QString& source)
{
    bool done = false;
    QVariant result;
    page->runJavaScript(source, QWebEngineScript::MainWorld, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    waitFor([&] { return done; }, 5000);
    return result;
}

// Centres of the first `n` article titles, in the view's coordinates, once the layout holds still.
QList<QPoint> titleCentres(QWebEnginePage* page, int n)
{
    auto read = [&] {
        // The rectangles are relative to the visible part of the page, which is what the mouse
        // moves need. A link at left 20, top 100, 200 wide and 18 high gives [120,109]. The list
        // travels as one JSON string.
        const QString json = runScript(page, QStringLiteral(
            "JSON.stringify(Array.from(document.querySelectorAll('a[href*=\"/Giornali/\"]')).slice(0, %1)"
            ".map(a => { const r = a.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; }))")
            .arg(n)).toString();
        QList<QPoint> out;
        for (const QJsonValue& v : QJsonDocument::fromJson(json.toUtf8()).array())
            out << QPoint(int(v.toArray()[0].toDouble()), int(v.toArray()[1].toDouble()));
        return out;
    };
    QList<QPoint> centres;
    // The layout counts as still when two readings at least 150 ms apart agree and hold all n
    // titles. After 10 s the last reading is returned as it is, perhaps shorter than n, so the
    // caller has to check the size.
    waitFor([&] {
        centres = read();
        QTest::qWait(150);
        return centres.size() == n && read() == centres;
    }, 10000);
    return centres;
}

// ---- the plain web channel page ------------------------------------------------------------

class PlainBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Time of the last mouse-over on an article link; 0 means none since the caller last reset it.
    std::int64_t arrived = 0;
    bool ready = false;
public Q_SLOTS:
    // Only article links stamp the time, so the move onto the margin before each measurement
    // leaves no trace.
    void over(const QString& tagName, const QString& href)
    {
        if (tagName == QLatin1String("A") && href.contains(QLatin1String("/Giornali/")))
            arrived = bench::nowNs();
    }
    // Called by the page's script once its listener is in place; a mouse move before that would go
    // unheard.
    void channelReady() { ready = true; }
};

// A page with nothing but a mouse-over listener that calls C++ over QWebChannel, from the same
// kind of isolated world the program uses.
struct PlainPickPage {
    // The order of the members matters: the page is built from the profile and the view, so both
    // must be declared, and thus constructed, before it.
    QWebEngineProfile profile;
    QWebEngineView view;
    QWebEnginePage* page;
    QWebChannel channel;
    PlainBridge bridge;

    PlainPickPage() : page(new QWebEnginePage(&profile, &view))
    {
        channel.registerObject(QStringLiteral("plain"), &bridge);
        // The channel's transport object exists only in the world named here, so this has to be
        // the world the script below runs in.
        page->setWebChannel(&channel, QWebEngineScript::ApplicationWorld);
        // Qt's own client library comes from its resources and is put in front of the script,
        // which needs the QWebChannel constructor it defines.
        QFile js(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        js.open(QIODevice::ReadOnly);
        QWebEngineScript script;
        // The listener is set on the document in the capture phase, so it hears the event before
        // any element's handler can stop it. The href falls back to an empty string for elements
        // that have none.
        script.setSourceCode(QString::fromUtf8(js.readAll()) + QStringLiteral(R"JS(
            new QWebChannel(qt.webChannelTransport, function (channel) {
              var plain = channel.objects.plain;
              document.addEventListener('mouseover', function (e) {
                plain.over(e.target.tagName, e.target.href || '');
              }, true);
              plain.channelReady();
            });)JS"));
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        // At document creation no element exists yet; listening on the document itself needs none.
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setRunsOnSubFrames(false);
        page->scripts().insert(script);
        view.setPage(page);
    }
    ~PlainPickPage()
    {
        delete page;  // before its profile
    }
};

// A fresh playbin with the engine's queue behind the decoder, paused: how long after preroll
// (ASYNC_DONE) its length query first answers, asked every millisecond.
double plainLengthAfterPreroll(const QString& uri)
{
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // A fakesink does not follow the clock by default; with sync on it takes buffers at playing
    // speed, as a sound output would.
    g_object_set(sink, "sync", TRUE, nullptr);
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    // The queue is bounded by time alone, 2 s of sound: 0 turns the limits on buffers and bytes
    // off. The cast is needed because the property is 64 bits wide and goes through a variable
    // argument list.
    g_object_set(queue, "max-size-time", guint64(2 * GST_SECOND), "max-size-buffers", 0u, "max-size-bytes", 0u,
                 nullptr);
    // The playbin takes over the new sink and queue, so only the playbin and the bus are released
    // at the end.
    g_object_set(playbin, "uri", uri.toUtf8().constData(), "audio-sink", sink, "audio-filter", queue, nullptr);
    GstBus* bus = gst_element_get_bus(playbin);
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    // Stays -1 when the preroll fails or no length comes in time; the caller keeps only values
    // from 0 up.
    double result = -1;
    if (GstMessage* m = gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND,
                                                   GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR))) {
        const bool ok = GST_MESSAGE_TYPE(m) == GST_MESSAGE_ASYNC_DONE;
        gst_message_unref(m);
        const std::int64_t prerolled = bench::nowNs();
        gint64 length = -1;
        // After an error the loop is not entered at all. Otherwise the question is repeated for at
        // most 1.5 s after the preroll.
        while (ok && bench::nowNs() - prerolled < 1500 * 1000000LL) {
            // A query can be answered with an unknown length, given as -1, so the value is checked
            // as well as the success.
            if (gst_element_query_duration(playbin, GST_FORMAT_TIME, &length) && length >= 0) {
                result = bench::nsToMs(bench::nowNs() - prerolled);
                break;
            }
            g_usleep(1000);
        }
    }
    // An element has to be back in the NULL state before its last reference goes.
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(playbin);
    return result;
}

}  // namespace

// A fresh playbin plays the addresses gaplessly (the next one set on about-to-finish).
void Bench::plainReading(QList<double>& firstAudio, QList<double>& gaps, QList<double>& prerollToFirst)
{
    // Starts at 1 because the first address is set directly on the playbin. With three articles
    // the signal hands out addresses 1 and 2; the third time next is 3, nothing is set, and the
    // playbin runs to its end of stream.
    struct Feed {
        QStringList uris;
        int next = 1;
    } feed{urls()};
    AudioLog::instance().plainStream = 0;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", kPlainSinkName);
    // With sync on, buffers pass at the pace they would be heard, so the times at the sink can be
    // compared as starts and ends of sound.
    g_object_set(sink, "sync", TRUE, "signal-handoffs", TRUE, nullptr);
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    // One sink serves all the articles here, so the events coming down to it are watched as well
    // as its buffers.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &onPlainEvent, nullptr, nullptr);
    gst_object_unref(pad);
    g_object_set(playbin, "uri", feed.uris[0].toUtf8().constData(), "audio-sink", sink, nullptr);
    // The plus sign turns the lambda into a plain function pointer, as the C callback needs. The
    // signal comes from a streaming thread, and the new address has to be set before the handler
    // returns for the change to be gapless.
    g_signal_connect(playbin, "about-to-finish", G_CALLBACK(+[](GstElement* pb, gpointer data) {
                         auto* f = static_cast<Feed*>(data);
                         if (f->next < f->uris.size())
                             g_object_set(pb, "uri", f->uris[f->next++].toUtf8().constData(), nullptr);
                     }),
                     &feed);
    GstBus* bus = gst_element_get_bus(playbin);

    // Taken before the state change, so the first-audio figure includes fetching the address and
    // building the decoder.
    const std::int64_t t0 = bench::nowNs();
    gst_element_set_state(playbin, GST_STATE_PLAYING);
    bool ended = false;
    // An error ends the wait just as the end of the stream does; the count of spans below then
    // decides whether the run is used.
    waitFor([&] {
        while (GstMessage* m = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
            if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR)
                std::fprintf(stderr, "plain playbin failed\n");
            gst_message_unref(m);
            ended = true;
        }
        return ended;
    }, 60000);
    // This stops the streaming threads, so nothing touches feed once it goes out of scope.
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(playbin);

    const QMap<int, Span> spans = AudioLog::instance().spans(Side::Plain);
    // A run with an article missing would pair the wrong ends and starts, so it gives no figures
    // at all.
    if (spans.size() != m_entries.size()) {
        std::fprintf(stderr, "plain playbin: %d articles seen at the sink\n", int(spans.size()));
        return;
    }
    const QList<Span> list = spans.values();
    firstAudio << bench::nsToMs(list[0].first - t0);
    // A preroll of 0 means none was recorded.
    if (list[0].preroll)
        prerollToFirst << bench::nsToMs(list[0].first - list[0].preroll);
    // Silence between one article's last sound and the next one's first: an end at 5000 ms and a
    // start at 5012 ms give 12 ms. Three articles give two gaps.
    for (int i = 1; i < list.size(); ++i)
        gaps << bench::nsToMs(list[i].first - list[i - 1].lastEnd);
}

// Adds samples to the three figures and explanations to the notes; failed runs go to stderr and
// add no sample. With pickingOnly set it returns after the picking, leaving firstAudio, gap and
// notes as they were.
void Bench::measureInProcess(Figure& pick, Figure& firstAudio, Figure& gap, QStringList& notes)
{
    // The program's windows work on shared globals such as CurrentDocument, so these are reset
    // before the window is built.
    resetSharedState();
    StderrErrorDisplay errors;
    TFPlayListBServices services;
    // The window keeps using this object, so errors is declared before the window and outlives it
    // on each way out.
    services.errorDisplay = &errors;
    auto window = std::make_unique<TFPlayListB>(m_site.origin(), std::move(services));
    Ui::TFPlayListB* ui = window->ui();
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
    QWebEngineView* view = ui->WebBrowser1->view();
    // The document and the address are both checked: either alone could still belong to a page on
    // its way in or out.
    waitFor([&] { return CurrentDocument && view->url() == QUrl(window->homeAddress()); }, 20000);

    // ---- pick latency: the same moves onto the same titles of the first newspaper ----
    const QString paper = m_site.origin() + QStringLiteral("/testate/vocevalbrina.html");
    {
        // The spy is set up before the navigation so that a quick loadFinished is not missed.
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        ui->WebBrowser1->Navigate(paper);
        loaded.wait(15000);
    }
    waitFor([&] { return CurrentDocument && view->url() == QUrl(paper); }, 10000);
    const QList<QPoint> titles = titleCentres(view->page(), kPickTitles);

    PlainPickPage plain;
    // The same size makes the same page lay out alike. The titles are still located separately on
    // each side.
    plain.view.resize(view->size());
    plain.view.show();
    (void)QTest::qWaitForWindowExposed(&plain.view);
    plain.view.load(QUrl(paper));
    // The script may report ready while the page is still loading, so both are awaited.
    waitFor([&] { return plain.bridge.ready && !plain.page->isLoading(); }, 15000);
    const QList<QPoint> plainTitles = titleCentres(plain.page, kPickTitles);

    if (titles.size() == kPickTitles && plainTitles.size() == kPickTitles) {
        bool added = false;
        std::int64_t addedAt = 0;
        // Only for the picking below: the readings fill the list again once these are gone.
        const QMetaObject::Connection stamping =
            QObject::connect(ui->ListBox1->model(), &QAbstractItemModel::rowsInserted, window.get(), [&] {
                // Stamped inside the model's signal, so the time runUntil takes to notice is not
                // part of the figure.
                addedAt = bench::nowNs();
                added = true;
            });
        for (int run = 0; run < g_plan.pickRuns; ++run) {
            // The titles are taken in turn: run 13 uses title 3 of the second round.
            const int title = run % kPickTitles;
            if (run > 0 && title == 0) {
                // A full playlist takes nothing more: empty it between rounds (not timed).
                ui->btMCIStop->click();
                QTest::qWait(300);
            }
            for (int k = 0; k < 2; ++k) {
                // Run 0 measures ours first and then plain, run 1 plain first and then ours, and
                // so on.
                const bool ours = (k == 0) == (run % 2 == 0);
                if (ours) {
                    // From the page's margin beside the title, once that move has settled.
                    QTest::mouseMove(window->windowHandle(), view->mapTo(window.get(), QPoint(4, titles[title].y())));
                    QTest::qWait(150);
                    // Cleared only after the pointer has settled in the margin, so an entry caused
                    // by the earlier move is not taken for this one.
                    added = false;
                    const std::int64_t t0 = bench::nowNs();
                    // The event goes to the top-level window, so the title's place in the view is
                    // mapped to the window's coordinates.
                    QTest::mouseMove(window->windowHandle(), view->mapTo(window.get(), titles[title]));
                    if (runUntil(added, 3000))
                        pick.ours << bench::nsToMs(addedAt - t0);
                    else
                        std::fprintf(stderr, "pick run %d: no playlist entry\n", run);
                } else {
                    // The plain view is a window of its own, so its coordinates need no mapping.
                    // The margin comes first because mouseover fires only when the pointer enters
                    // another element.
                    QTest::mouseMove(plain.view.windowHandle(), QPoint(4, plainTitles[title].y()));
                    QTest::qWait(150);
                    plain.bridge.arrived = 0;
                    const std::int64_t t0 = bench::nowNs();
                    QTest::mouseMove(plain.view.windowHandle(), plainTitles[title]);
                    bool arrived = false;
                    QElapsedTimer clock;
                    clock.start();
                    // The same loop as runUntil, written out because the bridge reports a time and
                    // not a bool.
                    while (!(arrived = plain.bridge.arrived != 0) && clock.elapsed() < 3000)
                        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
                    if (arrived)
                        pick.plain << bench::nsToMs(plain.bridge.arrived - t0);
                    else
                        std::fprintf(stderr, "pick run %d: nothing from the plain page\n", run);
                }
            }
        }
        // The slot refers to variables of this block, so it has to be cut off before they go; the
        // readings below insert rows too.
        QObject::disconnect(stamping);
    } else {
        std::fprintf(stderr, "titles not found (%d, %d)\n", int(titles.size()), int(plainTitles.size()));
    }
    // Hidden so that the plain page does not draw during the readings.
    plain.view.hide();
    if (g_plan.pickingOnly)
        return;

    // ---- time to first audio and gaps: "Leggi tutto" on the shortest articles ----
    QList<double> plainPreroll, plainLength, ourClickToPreroll, ourFirstPrerollToFirst, ourEndToNoticed,
        ourNoticedToPreroll, ourNextPrerollToFirst;
    // The reading shows the idle picture the moment it finds an article has ended (and hides it
    // again as the next one starts): its Show event stamps when the end was noticed.
    QList<std::int64_t> noticed;
    // Returns false from its filter, so the picture still gets each event it watches.
    struct ShowStamp : QObject {
        QList<std::int64_t>* out;
        explicit ShowStamp(QList<std::int64_t>* o) : out(o) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                *out << bench::nowNs();
            return false;
        }
    } showStamp(&noticed);
    ui->Image1->installEventFilter(&showStamp);
    // CPU of the GUI thread inside each progress tick: from the timer event reaching Timer1 to the
    // end of its timeout signal (our slot is connected after the window's handler).
    // And the whole of a tick: its handler and the repaints that follow it, up to the next tick.
    QList<double> tickCpu, tickWithRepaintCpu;
    bool counting = false;  // from "Leggi tutto" to the end of the last article
    // Unchecked cast: the application object has to be a BenchApplication, which does the counting
    // of repaints.
    auto* benchApp = static_cast<BenchApplication*>(qApp);
    // Adds up one tick in three steps. The timer event closes the previous tick and notes the CPU
    // time; the slot on timeout works out the handler's share and remembers the repaint total; the
    // next timer event adds what was repainted since. A 40000 ns handler followed by repaints
    // taking the total from 900000 to 960000 makes 100000 ns, 0.1 ms.
    struct TickStamp : QObject {
        std::int64_t started = 0;
        std::int64_t lastHandlerNs = -1;  // the tick before, until its repaints are counted
        std::int64_t repaintsBefore = 0;
        QList<double>* whole = nullptr;
        BenchApplication* app = nullptr;
        void closeLast()
        {
            // Without a handler time on record there is nothing to close, which holds for the
            // first tick and for those outside a reading.
            if (lastHandlerNs >= 0)
                *whole << bench::nsToMs(lastHandlerNs + app->repaintCpuNs - repaintsBefore);
            lastHandlerNs = -1;
        }
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Timer) {
                // Closed before the new start is noted, as the repaints up to here belong to the
                // tick before.
                closeLast();
                started = threadCpuNs();
            }
            return false;
        }
    } tickStamp;
    tickStamp.whole = &tickWithRepaintCpu;
    tickStamp.app = benchApp;
    window->Timer1->installEventFilter(&tickStamp);
    QObject::connect(window->Timer1, &QTimer::timeout, &tickStamp, [&] {
        if (tickStamp.started && counting) {
            const std::int64_t ns = threadCpuNs() - tickStamp.started;
            tickCpu << bench::nsToMs(ns);
            tickStamp.lastHandlerNs = ns;
            // Read after the handler has run, so a repaint made inside it is not added a second
            // time.
            tickStamp.repaintsBefore = benchApp->repaintCpuNs;
        }
        tickStamp.started = 0;
    });
    WidgetFloorTicks floorTicks;
    int notReady = 0;  // readings whose first entry was not opened ahead in time
    for (int run = 0; run < g_plan.readRuns; ++run) {
        for (int k = 0; k < 2; ++k) {
            const bool ours = (k == 0) == (run % 2 == 0);
            AudioLog::instance().clear();
            if (!ours) {
                plainReading(firstAudio.plain, gap.plain, plainPreroll);
                if (const double ms = plainLengthAfterPreroll(urls().value(run % m_entries.size())); ms >= 0)
                    plainLength << ms;
                continue;
            }
            ui->btMCIStop->click();
            QTest::qWait(300);  // the stop chime plays out
            // Cleared again after the stop, so that sound logged while it took effect is not
            // counted as an article.
            AudioLog::instance().clear();
            for (const QString& e : m_entries)
                ui->ListBox1->addItem(e);
            // A listener picks, then goes to the button: by then the first entry is whole in
            // memory and opened ahead, and its sound output has been let go of while it waited.
            if (!waitFor([&] { return ui->MediaPlayer1->isPreparedReady(); }, 5000))
                ++notReady;
            // Waits longer than the output's rest time, so each run starts from the same state,
            // with the output already let go.
            QTest::qWait(GstMediaEngine::OutputRestMs + 500);
            // The idle picture may have been shown before the click; those stamps say nothing
            // about this reading.
            noticed.clear();
            counting = benchApp->counting = true;
            const std::int64_t t0 = bench::nowNs();
            ui->btMCILeggi->click();
            const QString last = QString::number(m_entries.size());
            // Both conditions are needed: the picture also appears between articles, and the last
            // number is on display as soon as that article starts.
            const bool finished =
                waitFor([&] { return ui->NStrLink->text() == last && !ui->Image1->isHidden(); }, 60000);
            counting = benchApp->counting = false;
            // No further timer event will close the last tick of the reading, so it is closed by
            // hand.
            tickStamp.closeLast();
            if (!finished) {
                std::fprintf(stderr, "reading run %d did not finish\n", run);
                continue;
            }
            // What was heard, in order; an article opened ahead and let go of unplayed is not.
            QList<Span> list;
            for (const Span& span : AudioLog::instance().spans(Side::Program))
                if (span.buffers > 0)
                    list << span;
            if (list.size() != m_entries.size()) {
                std::fprintf(stderr, "reading run %d: %d articles seen at the sink\n", run, int(list.size()));
                continue;
            }
            firstAudio.ours << bench::nsToMs(list[0].first - t0);
            // Opened ahead, the first entry prerolled before the click; its sound output, let go
            // of while idle, prerolls again after it.
            if (list[0].preroll >= t0) {
                // Only a preroll after the click can be split into these two parts; an earlier one
                // would give a negative wait.
                ourClickToPreroll << bench::nsToMs(list[0].preroll - t0);
                ourFirstPrerollToFirst << bench::nsToMs(list[0].first - list[0].preroll);
            }
            for (int i = 1; i < list.size(); ++i) {
                gap.ours << bench::nsToMs(list[i].first - list[i - 1].lastEnd);
                // An article that went on from the one before it on the same sink had no preroll.
                if (list[i].preroll)
                    ourNextPrerollToFirst << bench::nsToMs(list[i].first - list[i].preroll);
                // The first Show after the end of article i-1.
                for (std::int64_t at : noticed) {
                    // Allows the notice to come up to 5 ms before the computed end. With an end at
                    // 8000 ms, a Show at 7997 counts as -3 ms and one at 7990 is passed over.
                    if (at >= list[i - 1].lastEnd - 5000000) {
                        ourEndToNoticed << bench::nsToMs(at - list[i - 1].lastEnd);
                        if (list[i].preroll)
                            ourNoticedToPreroll << bench::nsToMs(list[i].preroll - at);
                        // Later stamps belong to later articles, so the first match ends the
                        // search.
                        break;
                    }
                }
            }
            // The cheapest displays, right after the program's, on the same machine's mood.
            AudioLog::instance().clear();
            // Reached only after a complete reading of the program, so the floor's ticks stand
            // beside usable ones.
            measureWidgetFloor(*benchApp, urls().value(0), floorTicks);
        }
    }
    ui->btMCIStop->click();
    QTest::qWait(300);
    if (errors.count)
        notes << QStringLiteral("The program reported %1 error(s) during the run (see stderr).").arg(errors.count);
    if (notReady)
        notes << QStringLiteral("In %1 reading(s) the first entry was not ready within 5 s of the pick.").arg(notReady);

    // Both filters are local objects, so they are taken off before the window is closed.
    ui->Image1->removeEventFilter(&showStamp);
    window->Timer1->removeEventFilter(&tickStamp);
    // The labels hold arrows and other characters beyond ASCII, hence the explicit UTF-8.
    auto line = [](const char* what, const QList<double>& v) {
        return QStringLiteral("%1: %2 ms").arg(QString::fromUtf8(what), cell(v, 1));
    };
    notes << line("first audio, program: click → first buffer prerolled at the sink (the first entry opened ahead; its sound output made again)",
                  ourClickToPreroll)
          << line("first audio, program: prerolled → first buffer rendered (length wait in open, play)",
                  ourFirstPrerollToFirst)
          << line("first audio, plain playbin: prerolled → first buffer rendered", plainPreroll)
          << line("plain playbin with the engine's queue, paused: preroll → length query answers (polled every 1 ms)",
                  plainLength)
          << QStringLiteral("progress tick, program: GUI-thread CPU inside Timer1's handler: %1 ms per tick "
                            "(median (min–max) of %2 ticks while reading; the ticks that open the next article included), "
                            "%3 ms per reading; repainting the windows (UpdateRequest) took %4 ms of GUI-thread CPU "
                            "per reading in %5 repaints")
                 .arg(cell(tickCpu, 3))
                 .arg(tickCpu.size())
                 .arg(fmt(std::accumulate(tickCpu.begin(), tickCpu.end(), 0.0) / g_plan.readRuns, 0))
                 .arg(fmt(bench::nsToMs(benchApp->repaintCpuNs) / g_plan.readRuns, 0))
                 .arg(benchApp->repaints / g_plan.readRuns)
          << QStringLiteral("progress tick with its repaints, program: GUI-thread CPU per tick: %1 ms "
                            "(median, p95 (min–max) of %2 ticks while reading: the handler and the repaints after it, "
                            "up to the next tick; target: median ≤ 0.1 ms)")
                 .arg(cell(tickWithRepaintCpu, 3, true))
                 .arg(tickWithRepaintCpu.size())
          << QStringLiteral("progress tick, the least a display costs here (measured the same way, one article after "
                            "each of the program's readings): a 60×17 widget filled with one colour on every tick: "
                            "%1 ms; the bar and its text folded into one opaque widget (flat groove and thumb, the "
                            "percentage drawn, one painter, only what moved repainted, the position read from the "
                            "sink): %2 ms (median, p95 (min–max) of %3 and %4 ticks)")
                 .arg(cell(floorTicks.patch, 3, true), cell(floorTicks.folded, 3, true))
                 .arg(floorTicks.patch.size())
                 .arg(floorTicks.folded.size())
          << line("gap, program: end of article k's sound → end noticed by the 30 ms progress tick", ourEndToNoticed)
          << line("gap, program: end noticed → first buffer of k+1 prerolled (stop, close, new playbin, fetch)",
                  ourNoticedToPreroll)
          << line("gap, program: k+1 prerolled → first buffer rendered (length wait in open, play)",
                  ourNextPrerollToFirst);
    // The window goes first, while the error display and the other locals it was wired to still
    // exist.
    window.reset();
}

}  // namespace bench

#include "InProcess.moc"
