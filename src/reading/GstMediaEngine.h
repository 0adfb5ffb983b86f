#pragma once
#include "reading/MediaEngine.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <gst/gst.h>

// What went wrong while opening a medium, as GStreamer told it. Collected from the bus and
// turned into one sentence for the user by describeMediaFailure().
struct MediaFailure {
    GQuark domain = 0;       // GError domain (GST_RESOURCE_ERROR, GST_STREAM_ERROR, ...)
    int code = 0;            // GError code within that domain
    QString message;         // GError message (may be translated)
    QString debug;           // the element's debug text (never translated; holds HTTP status)
    QString missingPlugin;   // description from a missing-plugin message, if one came
    bool timedOut = false;   // nothing useful came before the open timeout
    int timeoutMs = 0;
};

// "Cannot open <address>: <what went wrong>", in plain English.
QString describeMediaFailure(const QString& address, const MediaFailure& failure);

// Playback through a GStreamer playbin. Everything runs on the caller's (GUI) thread: waits are
// bounded polls of the pipeline's bus, never a nested event loop.
class GstMediaEngine : public IMediaEngine {
public:
    static constexpr int DefaultOpenTimeoutMs = 15000;

    explicit GstMediaEngine(int openTimeoutMs = DefaultOpenTimeoutMs);
    ~GstMediaEngine() override;
    GstMediaEngine(const GstMediaEngine&) = delete;
    GstMediaEngine& operator=(const GstMediaEngine&) = delete;

    // Longest time open() may take before it gives up with a timeout error.
    void setOpenTimeout(int ms) { m_openTimeoutMs = ms; }
    int openTimeout() const { return m_openTimeoutMs; }

    void open(const QString& element) override;
    void close() override;
    Mode mode() const override;
    void play() override;
    void stop() override;
    void pause() override;
    void resume() override;
    qint64 position() override;
    void seek(qint64 ms) override;
    qint64 length() override { return m_length; }
    bool hasVideo() const override { return m_hasVideo; }
    void setDisplay(QWidget* window) override;
    void setDisplayRect(const QRect& rect) override;

private:
    // Waits until the pipeline has prerolled (ASYNC_DONE), an error came, or the deadline
    // passed. Returns true when prerolled; fills `failure` otherwise.
    bool waitForPreroll(qint64 timeoutMs, MediaFailure& failure);
    void releasePipeline();
    // Brings the pipeline back to its start by reading the medium anew; false (and the medium
    // left at its end) when that fails.
    bool restartStream();
    // Looks at what the pipeline reported since the last look (never blocks). The end of the
    // medium, or a failure while playing, ends the medium: the position becomes its length.
    void pollBus() const;
    void markEnded() const;
    void applyOverlay();

    int m_openTimeoutMs;
    GstElement* m_pipeline = nullptr;
    GstBus* m_bus = nullptr;
    qint64 m_length = 0;
    bool m_hasVideo = false;
    // Mutable because the end of the medium is noticed lazily, also from the const mode().
    mutable Mode m_mode = Mode::NotOpen;
    mutable bool m_ended = false;
    mutable bool m_broken = false;  // a failure came while playing; the pipeline needs a restart
    mutable QElapsedTimer m_stallClock;  // since the position last moved, once broken
    qint64 m_lastPosition = 0;      // last known position: the seek target until a query works
    QPointer<QWidget> m_display;
    QRect m_displayRect;
};
