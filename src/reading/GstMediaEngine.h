#pragma once
#include "reading/EngineState.h"
#include "reading/Handover.h"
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

class ArticleFeed;

// Playback through a GStreamer playbin, driven from the GUI thread. What the pipeline reports
// comes to one dispatcher on the GUI thread through the event queue, so nothing here ever waits:
// an Open moves on each time the pipeline or the article's bytes have news.
//
// Its jobs live in files of their own: the Open's phases (GstMediaEngineOpen.cpp), the bus
// (GstMediaEngineBus.cpp), letting the sound output rest and making it again
// (GstMediaEngineOutput.cpp), and the next article played behind this one
// (GstMediaEngineJoin.cpp, with its state in Handover), waiting for the bytes of an article
// that arrives slower than it plays (GstMediaEngineWait.cpp); the transport is here. What the
// engine is doing is held in one EngineState, which also decides what each transport call does.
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
    // What the listener will hear once the engine settles: while the open medium is opened again
    // where it stood, the state it goes back to, as the transport has changed it since.
    Mode mode() const override { return m_state.mode(); }
    void play() override;
    void stop() override;
    void pause() override;
    void resume() override;
    qint64 position() override;
    void seek(qint64 ms) override;
    qint64 length() override { return m_state.length(); }
    bool hasVideo() const override { return m_state.hasVideo(); }
    void setDisplay(QWidget* window) override;
    void setDisplayRect(const QRect& rect) override;
    void setRate(double rate) override;
    double rate() const override { return m_rate; }
    void setVolume(double volume) override;
    double volume() const { return m_volume; }
    std::unique_ptr<IMediaEngine> makeSibling() const override;
    bool continueWith(const QString& element, std::shared_ptr<ArticleBytes> bytes, qint64 lengthMs) override;
    void dropContinuation() override;
    bool isContinuingInto(const QString& element) const override;
    void openContinuation() override;

    // Whether the open medium is read from the article's bytes in memory (for tests).
    bool playsFromMemory() const;
    // Where the next article stands on its way in (for tests).
    Handover::State handoverState() const { return m_handover.state(); }
    // Whether the open medium is being opened again where it stood (for tests).
    bool takingBack() const { return m_state.isTakingBack(); }

    // How long a halted pipeline keeps its sound output before letting it go.
    static constexpr int OutputRestMs = 1500;
    // How long before the open medium's end is heard the pipeline may read that end, and so ask
    // for the next one: the decoded sound ahead of the sink then is far more than the next one
    // needs to start from memory, and any move in this last stretch has to take the next one
    // back out of the pipeline.
    static constexpr int EndMarginMs = 1000;
    // An article whose bytes still arrive goes on playing, after its sound ran out, once the sound
    // decoded from them reaches this far beyond where it stands (or fills what the pipeline holds
    // ahead), or once they stop coming.
    static constexpr int PlayFromMs = 2000;

private:
    // The transport: what each call comes to (see EngineState::respond), and doing it. `to` is
    // where the call puts the medium: a seek's place, else where it stands.
    EngineState::Response respond(EngineState::Action action, qint64 to);
    void apply(EngineState::Action action, qint64 to);
    bool outputStale() const;

    // The Open's phases.
    void buildPipeline();
    void onPrerolled();
    void tryLength();
    void completeOpen(qint64 lengthMs);
    void giveUpOpen();
    void failOpen(MediaFailure failure);
    void failLength();
    void endOpen(const QString& text);
    void onBytesChanged();
    void releasePipeline();
    void lose(const QString& text);

    // The bus.
    void dispatch(GstMessage* message, quint64 generation);
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    void markEnded();
    void reportBrokenOff(const QString& why);

    // The transport's steps.
    void applyOverlay();
    void halt(Mode mode, qint64 at);  // Stop and Pause
    // A flushing, accurate seek that carries the speed; the hand-over is held still for it by
    // the caller (Handover::beginSeek), and let go of here.
    bool flushTo(qint64 ms);
    void takeBack(EngineState::TakeBack target);

    // The sound output and the end of the open medium's feed.
    void renewOutput();
    void releaseOutput();
    void restoreOutput();
    GstElement* soundSink() const;  // the audio sink when it feeds a sound device, else null
    void onEndTimer();
    void holdEnd();
    void scheduleEndRelease();
    void checkEnd();
    void releaseEnd();

    // Waiting, while playing, for bytes still on their way.
    static void onAheadDrained(GstElement* queue, gpointer);
    static bool isAheadDrained(GstMessage* message);
    static GstPadProbeReturn onDecoded(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    void watchDecoded(GstElement* ahead);
    bool bytesArriving() const;
    bool enoughAhead();
    void playOrWait();
    void onDrained();
    void waitForBytes();
    void lookWhileWaiting();
    void stopWaiting();

    // The next medium behind this one.
    static void onAboutToFinish(GstElement* playbin, gpointer self);
    static void onSourceSetup(GstElement* playbin, GstElement* source, gpointer self);
    static GstPadProbeReturn onSinkEvent(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    void onNextReachesSink(quint64 generation, quint64 epoch, GstClockTime startsAt);
    void watchBoundary();
    void reachBoundary();

    int m_openTimeoutMs;
    GstElement* m_pipeline = nullptr;
    // The audio sink given to the pipeline, owned by it: the position is asked of it directly,
    // as the pipeline would pass the question down to it through each bin on the way.
    GstElement* m_positionSink = nullptr;
    std::atomic<quint64> m_generation{0};  // of the pipeline; messages of an older one are dropped
    EngineState m_state;
    QString m_element;
    QString m_uri;
    std::shared_ptr<ArticleBytes> m_bytes;

    Handover m_handover;
    std::atomic<guint> m_sinkGroup{0};  // the stream group the sink plays (0: none yet)
    std::atomic<bool> m_newGroupAtSink{false};
    // Once the next medium has reached the sink: when it starts, in the pipeline's running
    // time; it is heard from then on.
    GstClockTime m_boundary = GST_CLOCK_TIME_NONE;

    // Four timers, one for each thing the engine waits for in a phase of its medium.
    // Opening: the Open given up at its deadline or, once prerolled, when its length has not come
    // (m_lengthWait) in time.
    QTimer m_openTimer;
    bool m_lengthWait = false;
    // The open medium's end: let go of a moment into the preroll (a file too short or too broken
    // to tell what it is without its end would otherwise never open); while it plays, looked at
    // until the end may be read (see checkEnd); once the next one is at the sink, when that one
    // is heard (see watchBoundary).
    QTimer m_endTimer;
    qint64 m_endCheckAt = -1;  // where the medium stood at the last look (-1: not moving yet)
    // Waiting for bytes: looked at until enough is in (see lookWhileWaiting).
    QTimer m_waitLook;
    // Halted: the sound output let go of after OutputRestMs.
    QTimer m_outputRest;

    // The queue of decoded sound ahead of the sink (owned by the pipeline), and how far, in the
    // medium's time, the sound decoded into it reaches (-1: nothing since the last flush).
    GstElement* m_ahead = nullptr;
    std::atomic<qint64> m_decodedToMs{-1};
    GstSegment m_decodedSegment;  // the streaming thread's own, for its buffers' times

    MediaFailure m_failure;  // what GStreamer said while the Open went on

    QElapsedTimer m_outputSince;  // since the audio output was made (the pipeline went paused)
    double m_rate = 1.0;
    double m_volume = 1.0;
    QPointer<QWidget> m_display;
    QRect m_displayRect;
};
