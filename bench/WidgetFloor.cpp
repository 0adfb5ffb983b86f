/*
 * Plays an address through a plain playbin while a small widget is refreshed every 30 ms, and
 * records what each refresh costs the GUI thread. playWithDisplay() runs one playback for
 * whichever display type it is given, calling its tick() from a timer; the widget asks for
 * repaints there and Qt delivers them later. A tick's cost is therefore complete only when the
 * next one starts, and is stored then. measureWidgetFloor() runs the two displays in turn and puts
 * the application's shared repaint counters back afterwards.
 */
#include "WidgetFloor.h"

#include "BenchCommon.h"
#include "InProcess.h"

#include "common/ReadingText.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gst/gst.h>

namespace bench {

namespace {

// Repainted in full on every tick: no position, no text, no style.
class Patch : public QWidget {
public:
    // With this attribute Qt does not clear the background first, so paintEvent() has to cover
    // every pixel it is asked for.
    explicit Patch(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    void tick(GstElement*) { update(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), (m_odd = !m_odd) ? Qt::lightGray : Qt::gray);
    }

private:
    bool m_odd = false;
};

// The bar and its percentage folded into one opaque widget painted with one painter: a flat
// groove, a flat thumb moved to the position, the text drawn where the program's label stands.
// Only what moved is repainted.
class Folded : public QWidget {
public:
    explicit Folded(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

    void tick(GstElement* sink)
    {
        // The length may not be known in the first ticks, so it is asked for until it is positive
        // and then kept; the widget serves a single playback.
        if (m_length <= 0) {
            gint64 ns = -1;
            if (!gst_element_query_duration(sink, GST_FORMAT_TIME, &ns) || ns <= 0)
                return;
            m_length = ns / GST_MSECOND;
        }
        gint64 ns = -1;
        if (!gst_element_query_position(sink, GST_FORMAT_TIME, &ns) || ns < 0)
            return;
        const qint64 position = qMin<qint64>(ns / GST_MSECOND, m_length);
        const QRect thumb = thumbAt(position);
        // The old place needs the groove back and the new one the thumb. At 977 px wide the thumb
        // has 943 px of travel, so in a 600000 ms article it moves about once in 636 ms, and most
        // ticks repaint nothing for it.
        if (thumb != m_thumb) {
            update(m_thumb);
            update(thumb);
            m_thumb = thumb;
        }
        const QString text = progressPercentText(position, m_length);
        if (text != m_text) {
            m_text = text;
            update(textRect());
        }
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        // The groove goes first because it erases whatever was there; the text goes last, so that
        // it stays readable when the thumb passes beneath it.
        painter.fillRect(event->rect(), palette().mid());
        if (event->rect().intersects(m_thumb))
            painter.fillRect(m_thumb, palette().button());
        if (event->rect().intersects(textRect()))
            painter.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QRect thumbAt(qint64 position) const
    {
        const int x = QStyle::sliderPositionFromValue(0, int(m_length), int(position), width() - 2 * kThumb);
        return QRect(kThumb + x, 0, kThumb, height());
    }
    QRect textRect() const { return QRect(width() / 2, 0, 60, height()); }

    static constexpr int kThumb = 17;
    qint64 m_length = 0;
    QRect m_thumb;
    QString m_text;
};

// Display needs a constructor taking the parent widget and a tick(GstElement*), which gets the
// sink rather than the playbin.
template <typename Display>
void playWithDisplay(BenchApplication& app, const QString& url, QList<double>& ticks)
{
    QWidget window;
    window.resize(1000, 60);
    auto* display = new Display(&window);
    display->setGeometry(8, 20, 977, 17);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "widget floor: the window was not shown\n");

    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // fakesink does not sync by default; the article would then rush through as fast as it
    // decodes, leaving few ticks to measure.
    g_object_set(sink, "sync", TRUE, nullptr);
    g_object_set(playbin, "uri", url.toUtf8().constData(), "audio-sink", sink, nullptr);
    gst_element_set_state(playbin, GST_STATE_PLAYING);

    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(30);
    // From the timer event to the end of the handler, then the repaints up to the next tick.
    struct Stamp : QObject {
        std::int64_t started = 0;
        // Negative until a first tick has run, when there is no earlier cost to record.
        std::int64_t handler = -1;
        std::int64_t repaintsBefore = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // The filter sees the event before the timer does, so emitting the signal is included
            // in the cost. Returning false lets the event go on to the timer.
            if (e->type() == QEvent::Timer)
                started = threadCpuNs();
            return false;
        }
    } stamp;
    timer.installEventFilter(&stamp);
    bool ended = false;
    QObject::connect(&timer, &QTimer::timeout, &window, [&] {
        // Closes the previous tick: a handler of 40000 ns, with repaintCpuNs gone from 1000000 to
        // 1150000 since, gives 190000 ns, or 0.19 ms. The last tick has no successor and is not
        // recorded.
        if (stamp.handler >= 0)
            ticks << nsToMs(stamp.handler + app.repaintCpuNs - stamp.repaintsBefore);
        display->tick(sink);
        // Read before the bus is polled, which keeps that work out of the figure.
        stamp.handler = threadCpuNs() - stamp.started;
        stamp.repaintsBefore = app.repaintCpuNs;
        GstBus* bus = gst_element_get_bus(playbin);
        // Popping with a filter discards the other messages ahead of a match, so the queue does
        // not pile up. An error ends the run just as the end of the stream does.
        if (GstMessage* m = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
            ended = true;
            gst_message_unref(m);
        }
        gst_object_unref(bus);
    });
    app.counting = true;
    timer.start();
    if (!QTest::qWaitFor([&] { return ended; }, 60000))
        std::fprintf(stderr, "widget floor: %s did not end\n", qPrintable(url));
    // The handler uses the sink and the playbin, so it has to stop before they are released; the
    // playbin must also reach NULL before its last reference goes.
    timer.stop();
    app.counting = false;
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
}

}  // namespace

void measureWidgetFloor(BenchApplication& app, const QString& url, WidgetFloorTicks& ticks)
{
    // The program's repaint figures are left as they were.
    const std::int64_t repaintCpuNs = app.repaintCpuNs;
    const int repaints = app.repaints;
    // Each run uses only differences of repaintCpuNs, so the second need not start from zero.
    playWithDisplay<Patch>(app, url, ticks.patch);
    playWithDisplay<Folded>(app, url, ticks.folded);
    app.repaintCpuNs = repaintCpuNs;
    app.repaints = repaints;
}

}  // namespace bench
