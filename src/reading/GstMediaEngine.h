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

    // Whether the open medium is read from the article's bytes in memory (for tests).
    bool playsFromMemory() const;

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

    int m_openTimeoutMs;
    GstElement* m_pipeline = nullptr;
    std::atomic<quint64> m_generation{0};  // of the pipeline; messages of an older one are dropped
    Phase m_phase = Phase::Closed;
    QString m_element;
    QString m_uri;
    std::shared_ptr<ArticleBytes> m_bytes;
    std::unique_ptr<ArticleFeed> m_feed;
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
