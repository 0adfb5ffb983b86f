#pragma once
#include "reading/MediaEngine.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <gst/gst.h>
#include <atomic>
#include <memory>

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

// Playback through a GStreamer playbin, driven from the GUI thread. What the pipeline reports
// comes to one dispatcher on the GUI thread through the event queue; waits (an Open, a restart)
// are MediaWaits, so the window stays alive meanwhile.
class GstMediaEngine : public IMediaEngine {
    Q_OBJECT
public:
    static constexpr int DefaultOpenTimeoutMs = 15000;

    explicit GstMediaEngine(int openTimeoutMs = DefaultOpenTimeoutMs);
    ~GstMediaEngine() override;
    GstMediaEngine(const GstMediaEngine&) = delete;
    GstMediaEngine& operator=(const GstMediaEngine&) = delete;

    // Longest time open() may take before it gives up with a timeout error.
    void setOpenTimeout(int ms) { m_openTimeoutMs = ms; }

    void open(const QString& element) override;
    void openFromMemory(const QString& element, const QByteArray& data) override;
    void close() override;
    Mode mode() const override { return m_mode; }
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

    // Whether the open medium is played from memory (for tests and diagnostics).
    bool playsFromMemory() const { return m_memory != nullptr && m_pipeline != nullptr; }

    struct MemoryMedium;
    struct SourceSettings {
        guint timeoutSeconds = 15;
        MemoryMedium* memory = nullptr;
    };

private:
    enum class Phase { Closed, Opening, Open };

    void openMedium(const QString& element, const QByteArray* data);
    // The four steps of an Open. Each failing step releases the pipeline and throws.
    void buildPipeline(const QString& uri);
    void waitForPreroll();
    qint64 waitForLength();
    void adoptMedium(qint64 lengthMs);
    [[noreturn]] void failOpen(const QString& why);

    // The one place where the pipeline's messages are handled.
    void dispatch(GstMessage* message, quint64 generation);
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);

    void releasePipeline();
    bool restartStream();
    void markEnded();
    void onPlaybackFailed(GstMessage* message);
    void checkStall();
    void applyOverlay();

    int m_openTimeoutMs;
    GstElement* m_pipeline = nullptr;
    std::atomic<quint64> m_generation{0};  // of the pipeline; messages of an older one are dropped
    Phase m_phase = Phase::Closed;
    QString m_element;
    SourceSettings m_source;
    std::unique_ptr<MemoryMedium> m_memory;

    // What the dispatcher learnt while an Open or a restart waits.
    bool m_prerolled = false;
    bool m_openFailed = false;   // an error came before the medium prerolled: the Open fails
    bool m_startBroken = false;  // an error came after it prerolled: what came still plays
    bool m_lengthNews = false;
    MediaFailure m_failure;

    qint64 m_length = 0;
    bool m_hasVideo = false;
    Mode m_mode = Mode::NotOpen;
    bool m_ended = false;
    bool m_broken = false;     // the data stopped coming after a good open
    bool m_seeking = false;    // a flushing seek has not completed yet
    qint64 m_lastPosition = 0; // last known position: the answer while halted or seeking
    QTimer m_stallWatch;       // while broken: ends the medium once the sound stops moving
    QElapsedTimer m_sinceMoved;
    QPointer<QWidget> m_display;
    QRect m_displayRect;
};
