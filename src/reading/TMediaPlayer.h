#pragma once
#include "reading/MediaEngine.h"

#include <QPointer>
#include <QRect>
#include <QAbstractItemModel>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class ArticleFetcher;
class SentenceFinder;

// The media player component: never shown, it plays one medium at a time through an engine.
// Play, Stop, Pause, Position (write) and TrackLength raise "No MCI device open" when nothing is
// open; Close with nothing open does nothing; destroying the component closes the medium.
//
// Open does not wait. It starts opening FileName and takes what the caller does once the medium
// is open as its continuation. When the engine knows at once, Open runs the continuation (or
// raises the error) before it returns, like any call. Otherwise it returns with the Open
// pending and says so with openPending(); when the engine has news, openSettled() asks the
// owner to call finishOpen(), which runs the continuation or raises the error. Close (and
// cancelOpen) abandon a pending Open: its continuation is dropped without a word.
class TMediaPlayer : public QWidget {
    Q_OBJECT
public:
    explicit TMediaPlayer(QWidget* parent = nullptr);
    ~TMediaPlayer() override;

    // Replaces the engine (closing the old one's medium). Tests put a scripted engine here.
    void setEngine(std::unique_ptr<IMediaEngine> engine);
    IMediaEngine* engine() const { return m_engine.get(); }
    // What the engine is doing; NotOpen without one.
    IMediaEngine::Mode engineMode() const { return m_engine ? m_engine->mode() : IMediaEngine::Mode::NotOpen; }

    QString FileName() const { return m_fileName; }
    void setFileName(const QString& name) { m_fileName = name; }

    void Open(std::function<void()> then = {});
    bool isOpenPending() const { return m_open != OpenState::Idle; }
    bool isOpenSettled() const { return m_open == OpenState::Succeeded || m_open == OpenState::Failed; }
    void finishOpen();  // runs the continuation, or throws the Open's error
    void cancelOpen();

    void Play();
    void Stop();
    void Pause();
    qint64 Position();  // no open check: -1 when nothing is open

    // While one of these lives, Position() asks the engine once and answers every later read
    // from that answer, until something changes the medium (Open, Play, Stop, Pause, a seek,
    // the speed, Close, or news from the engine), which asks it again. The progress tick reads
    // the position twice, for the bar and for the end test: the second read would only repeat a
    // query that travels through the whole pipeline, thirty times a second. Nests.
    class PositionHold {
    public:
        explicit PositionHold(TMediaPlayer& player) : m_player(player) { ++m_player.m_holds; }
        ~PositionHold()
        {
            if (--m_player.m_holds == 0)
                m_player.m_heldPosition.reset();
        }
        PositionHold(const PositionHold&) = delete;
        PositionHold& operator=(const PositionHold&) = delete;

    private:
        TMediaPlayer& m_player;
    };
    void setPosition(qint64 ms);
    qint64 TrackLength(int track = 1);
    QWidget* Display() const { return m_display; }
    void setDisplay(QWidget* window);
    QRect DisplayRect() const { return m_displayRect; }
    void setDisplayRect(const QRect& rect);
    void Close();
    bool isOpen() const;

    // The reading speed (1 = as recorded), kept by the player rather than by a medium: it holds
    // for every medium opened from now on, and changes the one playing at once. Setting it never
    // waits and never raises, also while an Open is pending (that medium then starts at it).
    void setRate(double rate);
    double rate() const { return m_rate; }
    // The loudness (1 = as recorded, 0 to 1.5), kept by the player like the speed: it holds for
    // every medium opened from now on, the one opened ahead too, and changes the one playing.
    void setVolume(double volume);
    double volume() const { return m_volume; }
    // Whoever drives the reading has changed its mind about moving on (see setMovesOnTo): the
    // playing engine stops going on into the next entry, or starts to, as it now says.
    void movesOnChanged();

    // Fetches, in the background, the audio file of every entry that joins `playlist` (its first
    // column holds the entries), so that opening it later plays from memory. `addressOf` turns
    // an entry into its audio address; only addresses of `siteOrigin` are fetched or played
    // from the web. Emptying the playlist drops every copy and cancels running fetches.
    void prefetchPlaylist(QAbstractItemModel* playlist, const QString& siteOrigin,
                          std::function<QString(const QString&)> addressOf);
    ArticleFetcher* fetcher() const { return m_fetcher; }
    // Where the sentences of the articles fetched begin, found in their copies as they come in.
    SentenceFinder& sentences() const { return *m_sentences; }
    // The memory the playlist's copies may hold beside those of the article read now and the
    // next one (see ArticleFetcher::setBudget); the copies nearest to their turn are kept.
    void setCopyBudget(qint64 bytes);

    // While an article of the playlist plays, the entry after it is opened ahead, beside it, once
    // its copy is whole in memory, so that the Open that moves on to it finds it ready. The
    // address opened ahead (empty when none) and whether it is ready, for tests and the bench.
    QString preparedFileName() const { return m_prepared.fileName; }
    bool isPreparedReady() const { return m_prepared.engine && m_prepared.ready; }
    // Once it is ready, the playing engine is also asked to go on into it on the same sound
    // output, so that it follows without a break (see IMediaEngine::continueWith); the entry it
    // will go on into, empty when none.
    QString continuationFileName() const { return m_continuation; }
    // Whether whoever drives the reading will open `address` when the medium playing now ends:
    // only then does the playing engine go on into it. Unset: always.
    void setMovesOnTo(std::function<bool(const QString& address)> movesOnTo) { m_movesOnTo = std::move(movesOnTo); }
    // The address the reading would open first if it started now (empty: none), so that it is
    // opened ahead while nothing plays and starts at once. Unset: nothing is opened ahead then.
    void setOpensFirst(std::function<QString()> opensFirst) { m_opensFirst = std::move(opensFirst); }
    // The next Open of `address` starts at `ms` rather than at the start: a place kept from an
    // earlier run. The medium is put there before the Open's continuation runs, so whatever that
    // does (Play) starts from it. An Open of another address, a Close or a place past the
    // medium's end forgets it.
    void startNextOpenAt(const QString& address, qint64 ms);
    // The place a coming Open of `address` will start at; 0 when none was given.
    qint64 placeToStartAt(const QString& address) const;

Q_SIGNALS:
    // The medium has played to its end (or to where its data stopped for good).
    void Notify();
    void openPending();
    void openSettled();
    void openFinished();  // an Open and its continuation are done
    void rateChanged(double rate);
    // The open medium was lost while it played (it could not be opened again where it stood):
    // nothing is open any more. `message` is as an Open's error.
    void failed(const QString& message);

private:
    enum class OpenState { Idle, Waiting, Succeeded, Failed };

    // Makes `engine` the player's: the speed and the volume are given to it, its news is heard.
    void attachEngine(std::unique_ptr<IMediaEngine> engine);
    IMediaEngine& openEngine();  // throws "No MCI device open"
    // Runs `call` on the open engine; a medium lost meanwhile is raised from here.
    void transport(const std::function<void(IMediaEngine&)>& call);
    IMediaEngine& anyEngine();
    void onEngineOutcome(OpenState outcome, const QString& error);
    bool openPrepared(std::function<void()>& then);
    void prepareFollowing();
    QString followingEntry() const;
    QString entryAhead() const;
    void reconsiderFollowing();
    // Tells the playlist's fetcher the order in which the entries' turns come.
    void updateTurns();
    void dropPrepared();
    void continueIntoPrepared();
    void retire(std::unique_ptr<IMediaEngine> engine);

    struct Prepared {
        QString fileName;
        std::unique_ptr<IMediaEngine> engine;
        bool ready = false;
    };
    void forgetPosition() { m_heldPosition.reset(); }

    std::unique_ptr<IMediaEngine> m_engine;
    QString m_fileName;
    QWidget* m_display = nullptr;
    QRect m_displayRect;
    ArticleFetcher* m_fetcher = nullptr;
    SentenceFinder* m_sentences = nullptr;
    bool m_ownFetcher = false;  // made for a player without a playlist: follows each address's site

    OpenState m_open = OpenState::Idle;
    bool m_inBeginOpen = false;
    bool m_openFoundPlaying = false;  // the Open found its medium already playing
    std::function<void()> m_then;
    QString m_openError;
    double m_rate = 1.0;
    double m_volume = 1.0;

    QPointer<QAbstractItemModel> m_playlist;
    std::function<QString(const QString&)> m_addressOf;
    Prepared m_prepared;
    QString m_continuation;  // the playing engine goes on into this entry without a break
    std::function<bool(const QString&)> m_movesOnTo;
    std::function<QString()> m_opensFirst;
    struct StartAt {
        QString address;
        qint64 ms = 0;
    };
    std::optional<StartAt> m_startAt;
    std::optional<qint64> m_copyBudget;
    QTimer m_prepareSoon;
    int m_transportCalls = 0;
    QString m_lostInCall;  // what a medium lost within a transport call said
    int m_holds = 0;
    std::optional<qint64> m_heldPosition;
};
