#pragma once
#include <QByteArray>
#include <QObject>
#include <QRect>
#include <QString>
#include <memory>

class ArticleBytes;
class QWidget;

// The playback engine behind TMediaPlayer. TMediaPlayer keeps the component's promises that do not
// depend on the engine (the "No MCI device open" checks, Pause as a toggle, Play at the end
// restarting); an engine only has to do what it is told on an open medium.
//
// Times are milliseconds. An Open is asynchronous: beginOpen() starts it and returns; opened()
// or openFailed() tells how it went (an engine that knows at once may tell before beginOpen()
// returns). close() abandons an Open under way without a word. Once open, the engine tells by
// itself when the medium ends: ended() once it has played to its end (or to where its data
// stopped for good), playbackFailed() when the data stops coming after a good open. Queries
// (mode(), hasVideo()) never change the engine's state.
class IMediaEngine : public QObject {
    Q_OBJECT
public:
    enum class Mode { NotOpen, Stopped, Playing, Paused };

    ~IMediaEngine() override = default;

    // Closes an open medium first, then starts opening `element`: an http(s) address whose
    // bytes come in `bytes` (as the site sends them), or a local file path (no bytes).
    virtual void beginOpen(const QString& element, std::shared_ptr<ArticleBytes> bytes) = 0;
    virtual void close() = 0;  // nothing when not open; abandons an Open under way
    virtual Mode mode() const = 0;

    // The following are only called while open.
    virtual void play() = 0;    // from the current position; returns at once
    virtual void stop() = 0;    // halts at the current position
    virtual void pause() = 0;   // playing -> paused
    virtual void resume() = 0;  // paused -> playing
    // Once the medium has played to its end, position() == length() exactly; never above it.
    virtual qint64 position() = 0;
    virtual void seek(qint64 ms) = 0;  // accurate; a position() right after returns ms
    virtual qint64 length() = 0;       // as known at open
    virtual bool hasVideo() const = 0;
    virtual void setDisplay(QWidget* window) = 0;
    virtual void setDisplayRect(const QRect& rect) = 0;

    // The playback speed, as a factor of the recording's own (1 = as recorded), with the voice's
    // pitch kept. It may be set at any time, also with nothing open or while an Open is under way,
    // and holds for every medium opened later until it is set again. Positions and the length
    // stay in the recording's own time whatever the speed.
    virtual void setRate(double rate) = 0;
    virtual double rate() const = 0;
    // The loudness, as a factor of the recording's own (1 = as recorded, up to 1.5 louder, where
    // the loudest parts are held below full scale rather than clipped). Like the speed, it may be
    // set at any time and holds for every medium opened later. An engine without it ignores it.
    virtual void setVolume(double /*volume*/) {}

    // Another engine of the same kind, to open the next medium beside this one while this one
    // plays, or null when the kind cannot run two at once (the player then opens the usual way).
    virtual std::unique_ptr<IMediaEngine> makeSibling() const { return nullptr; }

    // The medium to play right behind the open one, on the same sound output, so that no
    // silence falls between the two: `element`, read from `bytes` (whole), of `lengthMs`. The
    // open medium still ends as usual (ended(), its position at its length); by then the next one
    // already sounds, and openContinuation() makes it the open one. False when the engine
    // cannot do that now (an engine without it, another speed than 1, or a medium already too
    // near its end); the next medium is then opened the usual way. Replaces an earlier one.
    virtual bool continueWith(const QString& /*element*/, std::shared_ptr<ArticleBytes> /*bytes*/,
                              qint64 /*lengthMs*/)
    {
        return false;
    }
    // No medium follows after all; one that already sounds behind the ended medium is halted.
    virtual void dropContinuation() {}
    // After ended(): whether `element` already plays behind the medium that ended.
    virtual bool isContinuingInto(const QString& /*element*/) const { return false; }
    // Makes the medium that plays behind the ended one the open one, playing, as if it had been
    // opened and played; opened() is not emitted.
    virtual void openContinuation() {}

Q_SIGNALS:
    void opened();                            // the medium is ready and its length known
    void openFailed(const QString& message);  // "Cannot open <address>: <why>"; nothing is open
    void ended();
    void playbackFailed(const QString& why);
    // The open medium was lost: it had to be opened again where it stood (see continueWith) and
    // that failed. Nothing is open any more; `message` is as an Open's error.
    void lost(const QString& message);
};

// The engine the program uses: GStreamer.
std::unique_ptr<IMediaEngine> makeDefaultMediaEngine();
