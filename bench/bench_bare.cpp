// The plain side of start-up and memory: a bare QWebEngineView loading one page and, with
// --play, a playbin playing the given addresses one after the other.
//
//   tellora-bench-bare <page> [--play <url>,<url>,...] [--display] [--stay]
//
// Prints "DOC <ns>" when the page has loaded; with --play, "READING <ns>" and "DONE <ns>" around
// the playing and then waits for its stdin to close. Without --play it exits after "DOC", unless
// --stay keeps it open (idle) until its stdin closes.
//
// --display adds the least a progress display of the reading can do, and nothing else: under
// the view a QScrollBar the size of the program's progress bar, a QLabel in the program's font
// on it, and a 30 ms precise timer that reads the playbin's position once per tick and sets the
// bar and the label (the program's percentage text). It takes the 20 ms bus poll's place: the
// tick also pops the bus for the end of the stream, and a new article's length is asked once.
#include "BenchCommon.h"

#include "common/FontSubstitutes.h"
#include "common/ReadingText.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <gst/gst.h>

namespace {

struct Player {
    GstElement* playbin = nullptr;
    QStringList uris;
    int next = 1;
};

// The bar and its label, as the program lays them out: 977 x 17, the label's left edge at the
// middle of the bar, the window's 11 px "MS Sans Serif".
struct ProgressDisplay {
    QScrollBar* bar = nullptr;
    QLabel* label = nullptr;
    bool lengthKnown = false;

    void tick(GstElement* playbin)
    {
        if (!lengthKnown) {
            gint64 length = -1;
            if (gst_element_query_duration(playbin, GST_FORMAT_TIME, &length) && length > 0) {
                bar->setMaximum(int(length / GST_MSECOND));
                lengthKnown = true;
            }
        }
        gint64 ns = -1;
        if (gst_element_query_position(playbin, GST_FORMAT_TIME, &ns) && ns >= 0)
            bar->setValue(int(ns / GST_MSECOND));
        label->setText(progressPercentText(bar->value(), bar->maximum()));
        label->adjustSize();
    }
};

void onAboutToFinish(GstElement* playbin, gpointer data)
{
    auto* p = static_cast<Player*>(data);
    if (p->next < p->uris.size())
        g_object_set(playbin, "uri", p->uris[p->next++].toUtf8().constData(), nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    bench::prepareEnvironment();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: tellora-bench-bare <page> [--play <url>,...]\n");
        return 2;
    }
    const int playAt = int(args.indexOf(QStringLiteral("--play")));
    const QStringList uris = playAt > 0 ? args.value(playAt + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)
                                        : QStringList();
    const bool withDisplay = args.contains(QStringLiteral("--display"));
    const bool stay = args.contains(QStringLiteral("--stay"));

    // Without --display the view is the window, as it always was; with it, the bar lies under it.
    QWidget window;
    auto view = std::make_unique<QWebEngineView>();  // goes first, leaving the window
    ProgressDisplay display;
    if (withDisplay) {
        installFontSubstitutes();
        QFont font(QStringLiteral("MS Sans Serif"));
        font.setPixelSize(11);
        window.setFont(font);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        view->setFixedSize(977, 635);
        column->addWidget(view.get());
        display.bar = new QScrollBar(Qt::Horizontal);
        display.bar->setFixedSize(977, 17);
        display.bar->setPageStep(1);
        column->addWidget(display.bar);
        display.label = new QLabel(QStringLiteral("Label1"), display.bar);
        display.label->move(488, 0);
        window.show();
    } else {
        view->resize(977, 640);
        view->show();
    }

    Player player;
    player.uris = uris;
    bool first = true;
    QObject::connect(view.get(), &QWebEngineView::loadFinished, &app, [&](bool) {
        if (!first)
            return;
        first = false;
        bench::report("DOC", bench::nowNs());
        if (uris.isEmpty()) {
            if (!stay)
                QTimer::singleShot(0, &app, &QApplication::quit);
            return;
        }
        gst_init(nullptr, nullptr);
        player.playbin = gst_element_factory_make("playbin", nullptr);
        GstElement* sink = gst_element_factory_make("fakesink", nullptr);
        g_object_set(sink, "sync", TRUE, nullptr);
        g_object_set(player.playbin, "uri", uris[0].toUtf8().constData(), "audio-sink", sink, nullptr);
        g_signal_connect(player.playbin, "about-to-finish", G_CALLBACK(onAboutToFinish), &player);
        bench::report("READING", bench::nowNs());
        gst_element_set_state(player.playbin, GST_STATE_PLAYING);
        auto* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [&player, &display, poll, withDisplay] {
            if (withDisplay)
                display.tick(player.playbin);
            GstBus* bus = gst_element_get_bus(player.playbin);
            const auto wanted = GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_STREAM_START);
            while (GstMessage* m = gst_bus_pop_filtered(bus, wanted)) {
                const GstMessageType type = GST_MESSAGE_TYPE(m);
                gst_message_unref(m);
                if (type == GST_MESSAGE_STREAM_START) {
                    display.lengthKnown = false;  // the next article has begun
                    continue;
                }
                if (type == GST_MESSAGE_ERROR)
                    std::fprintf(stderr, "playbin failed\n");
                bench::report("DONE", bench::nowNs());
                poll->stop();
            }
            gst_object_unref(bus);
        });
        if (withDisplay)
            poll->setTimerType(Qt::PreciseTimer);
        poll->start(withDisplay ? 30 : 20);
    });

    // The parent closes our stdin when it has taken its figures.
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[256];
        if (read(0, buf, sizeof buf) <= 0) {
            input.setEnabled(false);
            app.quit();
        }
    });

    view->load(QUrl(args[1]));
    const int rc = app.exec();
    if (player.playbin) {
        gst_element_set_state(player.playbin, GST_STATE_NULL);
        gst_object_unref(player.playbin);
    }
    return rc;
}
