#pragma once
#include "reading/MediaEngine.h"
#include "reading/TMediaPlayer.h"
#include "common/TelloraError.h"

#include <QHash>
#include <QStringList>
#include <utility>

// A scripted media engine for tests of the code that drives TMediaPlayer. Nothing plays and no
// time passes by itself: the test says how long each address is, which ones fail to open, and
// where the position is; the engine records what it was asked to do.
//
//   FakeMediaEngine* fake = FakeMediaEngine::install(player);  // the player owns it
//   fake->setLength(url, 3000);
//   fake->failOpen(badUrl, "Cannot open ...: file not found (HTTP 404)");
//   fake->holdOpens(true);   // Opens stay pending until completeOpen() / failPendingOpen()
//   ... fake->setPosition(1500); fake->finishCurrent();
//   QCOMPARE(fake->calls(), QStringList({"open " + url, "play", "stop"}));
//
// Logged calls: "open <address>", "cancel" (a pending Open abandoned), "close" (only when
// something was open), "play", "stop",
// "pause", "resume", "seek <ms>", "rate <r>". Position, length and the display setters are not logged.
class FakeMediaEngine : public IMediaEngine {
public:
    // Gives `player` a new fake engine and returns it; it lives as long as the player keeps it.
    static FakeMediaEngine* install(TMediaPlayer& player)
    {
        auto* fake = new FakeMediaEngine;
        player.setEngine(std::unique_ptr<IMediaEngine>(fake));
        return fake;
    }

    // --- scripting ---
    void setLength(const QString& address, qint64 ms) { m_lengths.insert(address, ms); }
    void setDefaultLength(qint64 ms) { m_defaultLength = ms; }  // for addresses not set; 1000
    // An Open of `address` fails: the engine says openFailed(message), which the player raises
    // as a TelloraError, and nothing is open.
    void failOpen(const QString& address, const QString& message) { m_failures.insert(address, message); }
    void stopFailing(const QString& address) { m_failures.remove(address); }  // it opens again
    // Moves the open medium's position (clamped to 0..length); no effect when closed.
    void setPosition(qint64 ms)
    {
        if (m_mode != Mode::NotOpen)
            m_position = qBound<qint64>(0, ms, m_length);
    }
    // Like an engine that overshoots: the position is `ms` as given, even past the length.
    void setPositionUnclamped(qint64 ms)
    {
        if (m_mode != Mode::NotOpen)
            m_position = ms;
    }
    // The open medium plays to its end: position == length, mode Stopped.
    void finishCurrent()
    {
        if (m_mode == Mode::NotOpen)
            return;
        m_position = m_length;
        m_mode = Mode::Stopped;
    }

    // Opens answer at once (the default), or stay pending until the test says how they went.
    void holdOpens(bool hold) { m_hold = hold; }
    bool openPending() const { return !m_pending.isEmpty(); }
    void completeOpen()
    {
        const QString element = std::exchange(m_pending, {});
        if (m_failures.contains(element)) {
            Q_EMIT openFailed(m_failures.value(element));
            return;
        }
        m_current = element;
        m_length = m_lengths.value(element, m_defaultLength);
        m_position = 0;
        m_mode = Mode::Stopped;
        Q_EMIT opened();
    }
    void failPendingOpen(const QString& message)
    {
        m_pending.clear();
        Q_EMIT openFailed(message);
    }

    // --- inspection ---
    QStringList calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // The open medium is lost while it plays (opened again where it stood, and that failed).
    void loseMedium(const QString& message)
    {
        close();
        Q_EMIT lost(message);
    }
    // The next seek has to open the medium again where it stood, and that fails at once: the
    // medium is lost inside the seek.
    void loseOnNextSeek(const QString& message) { m_loseOnSeek = message; }
    int positionReads() const { return m_positionReads; }  // how often position() was asked
    void clearPositionReads() { m_positionReads = 0; }
    QString currentAddress() const { return m_current; }  // empty when closed
    QWidget* display() const { return m_display; }
    QRect displayRect() const { return m_displayRect; }

    // --- IMediaEngine ---
    void beginOpen(const QString& element, std::shared_ptr<ArticleBytes>) override
    {
        close();
        m_calls << QStringLiteral("open ") + element;
        m_pending = element;
        if (!m_hold)
            completeOpen();
    }
    void close() override
    {
        if (!m_pending.isEmpty()) {
            m_pending.clear();
            m_calls << QStringLiteral("cancel");
        }
        if (m_mode == Mode::NotOpen)
            return;
        m_calls << QStringLiteral("close");
        m_mode = Mode::NotOpen;
        m_current.clear();
        m_position = m_length = 0;
    }
    Mode mode() const override { return m_mode; }
    void play() override
    {
        m_calls << QStringLiteral("play");
        if (m_position < m_length)
            m_mode = Mode::Playing;
    }
    void stop() override
    {
        m_calls << QStringLiteral("stop");
        m_mode = Mode::Stopped;
    }
    void pause() override
    {
        m_calls << QStringLiteral("pause");
        m_mode = Mode::Paused;
    }
    void resume() override
    {
        m_calls << QStringLiteral("resume");
        m_mode = Mode::Playing;
    }
    qint64 position() override
    {
        ++m_positionReads;
        return m_position;
    }
    void seek(qint64 ms) override
    {
        m_calls << QStringLiteral("seek %1").arg(ms);
        if (!m_loseOnSeek.isEmpty()) {
            loseMedium(std::exchange(m_loseOnSeek, {}));
            return;
        }
        m_position = qBound<qint64>(0, ms, m_length);
    }
    qint64 length() override { return m_length; }
    bool hasVideo() const override { return false; }
    void setRate(double rate) override
    {
        if (rate == m_rate)
            return;
        m_rate = rate;
        m_calls << QStringLiteral("rate %1").arg(rate);
    }
    double rate() const override { return m_rate; }
    void setDisplay(QWidget* window) override { m_display = window; }
    void setDisplayRect(const QRect& rect) override { m_displayRect = rect; }

private:
    QHash<QString, qint64> m_lengths;
    QHash<QString, QString> m_failures;
    qint64 m_defaultLength = 1000;
    QStringList m_calls;
    bool m_hold = false;
    QString m_pending;
    QString m_loseOnSeek;
    QString m_current;
    Mode m_mode = Mode::NotOpen;
    qint64 m_position = 0;
    qint64 m_length = 0;
    QWidget* m_display = nullptr;
    QRect m_displayRect;
    double m_rate = 1.0;
    int m_positionReads = 0;
};
