// The plain side of start-up and memory: a bare QWebEngineView loading one page and, with
// --play, a playbin playing the given addresses one after the other.
//
//   tellora-bench-bare <page> [--play <url>,<url>,...]
//
// Prints "DOC <ns>" when the page has loaded; with --play, "READING <ns>" and "DONE <ns>" around
// the playing and then waits for its stdin to close. Without --play it exits after "DOC".
#include "BenchCommon.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <gst/gst.h>

namespace {

struct Player {
    GstElement* playbin = nullptr;
    QStringList uris;
    int next = 1;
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

    QWebEngineView view;
    view.resize(977, 640);
    view.show();

    Player player;
    player.uris = uris;
    bool first = true;
    QObject::connect(&view, &QWebEngineView::loadFinished, &app, [&](bool) {
        if (!first)
            return;
        first = false;
        bench::report("DOC", bench::nowNs());
        if (uris.isEmpty()) {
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
        QObject::connect(poll, &QTimer::timeout, &app, [&player, poll] {
            GstBus* bus = gst_element_get_bus(player.playbin);
            while (GstMessage* m = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
                if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR)
                    std::fprintf(stderr, "playbin failed\n");
                gst_message_unref(m);
                bench::report("DONE", bench::nowNs());
                poll->stop();
            }
            gst_object_unref(bus);
        });
        poll->start(20);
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

    view.load(QUrl(args[1]));
    const int rc = app.exec();
    if (player.playbin) {
        gst_element_set_state(player.playbin, GST_STATE_NULL);
        gst_object_unref(player.playbin);
    }
    return rc;
}
