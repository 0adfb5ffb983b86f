#pragma once
#include "reading/MediaEngine.h"
#include "reading/MediaFailure.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <gst/gst.h>
#include <atomic>
#include <memory>
#include <mutex>

class ArticleFeed;

// Playback through a GStreamer playbin, driven from the GUI thread. What the pipeline reports
// comes to one dispatcher on the GUI thread through the event queue, so nothing here ever waits:
// an Open moves on each time the pipeline or the article's bytes have news.
class GstMediaEngine : public IMediaEngine {
    Q_OBJECT
public:
    static constexpr int DefaultOpenTimeoutMs = 15000;

    explicit GstMediaEngine(int openTimeoutMs = DefaultOpenTimeoutMs);
    ~GstMediaEngine() override;
    GstMediaEngine(const GstMediaEngine&) = delete;
    GstMediaEngine& operator=(const GstMediaEngine&) = delete;

    // Longest time an Open may take before it gives up with a timeout error.
    void setOpenTimeout(int ms) { m_openTimeoutMs = ms; }

    void beginOpen(const QString& element, std::shared_ptr<ArticleBytes> bytes) override;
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
    void setRate(double rate) override;
    double rate() const override { return m_rate; }
    std::unique_ptr<IMediaEngine> makeSibling() const override;
    bool continueWith(const QString& element, std::shared_ptr<ArticleBytes> bytes, qint64 lengthMs) override;
    void dropContinuation() override;
    bool isContinuingInto(const QString& element) const override;
    void adoptContinuation() override;

    // Whether the open medium is read from the article's bytes in memory (for tests).
    bool playsFromMemory() const;
    // Whether the sound output (the sound server's stream) is let go of while nothing plays.
    bool holdsSoundOutput() const { return m_pipeline && !m_outputReleased; }

    // How long a halted pipeline keeps its sound output before letting it go.
    static constexpr int OutputRestMs = 1500;

private:
    // Where an Open is: waiting for the site to say how large the file is, waiting for the
    // pipeline to preroll, waiting for the length; then open.
    enum class Phase { Closed, AwaitingBytes, Prerolling, Measuring, Open };

    void buildPipeline();
    void onPrerolled();
    void tryLength();
    void adoptMedium(qint64 lengthMs);
    void failOpen(MediaFailure failure);
    void onBytesChanged();

    // The one place where the pipeline's messages are handled.
    void dispatch(GstMessage* message, quint64 generation);
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);

    void releasePipeline();
    void markEnded();
    void reportBrokenOff(const QString& why);
    void applyOverlay();
    GstElement* makeAudioFilter();
    bool seekAt(qint64 ms);
    bool restartOutput();  // a flushing, accurate seek that carries the speed
    void releaseOutput();
    void restoreOutput();
    GstElement* soundSink() const;  // the audio sink when it feeds a sound device, else null

    // The medium behind this one (see continueWith). The streaming threads read it when the
    // pipeline asks for what comes next; the sink's pad tells when the next one reaches it.
    struct Following {
        QString element;
        std::shared_ptr<ArticleBytes> bytes;
        qint64 length = 0;
    };
    static void onAboutToFinish(GstElement* playbin, gpointer self);
    static void onSourceSetup(GstElement* playbin, GstElement* source, gpointer self);
    static GstPadProbeReturn onSinkEvent(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    void onFollowingReachesSink(quint64 generation, GstClockTime startsAt);
    void watchBoundary();
    void reachBoundary();
    void rebuildAt(qint64 ms);

    int m_openTimeoutMs;
    GstElement* m_pipeline = nullptr;
    std::atomic<quint64> m_generation{0};  // of the pipeline; messages of an older one are dropped
    Phase m_phase = Phase::Closed;
    QString m_element;
    QString m_uri;
    std::shared_ptr<ArticleBytes> m_bytes;
    std::shared_ptr<ArticleFeed> m_feed;

    mutable std::mutex m_followLock;  // guards m_feed and the seven below, shared with the streaming threads
    Following m_following;            // wanted behind the open medium
    Following m_queued;               // handed to the pipeline at its last "what next"
    bool m_nextSourceFollows = false; // the next source the pipeline makes is the following's
    std::shared_ptr<ArticleFeed> m_followingFeed;
    bool m_drainedAlone = false;      // asked what comes next when nothing did: too late for one
    bool m_handedAhead = false;       // one was handed on and is still to be adopted
    bool m_handedDrained = false;     // ...and the pipeline has read that one to its end too
    std::atomic<guint> m_sinkGroup{0};      // the stream group the sink plays (0: none yet)
    std::atomic<bool> m_newGroupAtSink{false};
    // Once the following medium has reached the sink: when it starts, in the pipeline's running
    // time; it is heard from then on.
    bool m_followingAtSink = false;
    Following m_atSink;
    GstClockTime m_boundary = GST_CLOCK_TIME_NONE;
    QTimer m_boundaryTimer;
    bool m_continuing = false;  // ended, and the following medium plays on behind it
    QTimer m_outputRest;
    QTimer m_endHold;  // how long the open medium's end is held back for a following one
    QTimer m_prerollHold;  // ...and while it opens: a file too short or too broken to tell what
                           // it is without its end would otherwise never open
    void holdEndUntil(qint64 remainingMs);
    void releaseEnd();
    bool m_outputReleased = false;
    bool m_rebuilding = false;  // the open medium is opened again where it stood (see rebuildAt)
    qint64 m_rebuildAt = 0;
    Mode m_rebuildMode = Mode::Stopped;
    QTimer m_openDeadline;
    QTimer m_lengthDeadline;
    MediaFailure m_failure;  // what GStreamer said while the Open went on

    qint64 m_length = 0;
    bool m_hasVideo = false;
    Mode m_mode = Mode::NotOpen;
    bool m_ended = false;
    bool m_brokenOff = false;  // the article's data stopped coming after a good Open
    bool m_played = false;     // set PLAYING at least once since it was opened
    bool m_playOnPreroll = false;  // Play waits for the restarted output's preroll
    QElapsedTimer m_outputSince;  // since the audio output was made (the pipeline went paused)
    bool m_seeking = false;    // a flushing seek has not completed yet
    qint64 m_lastPosition = 0; // last known position: the answer while halted or seeking
    double m_rate = 1.0;
    QPointer<QWidget> m_display;
    QRect m_displayRect;
};
