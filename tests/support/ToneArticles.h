#pragma once
#include "support/ArticleServer.h"
#include "support/HeardTones.h"
#include "support/SineWav.h"

#include <QChar>
#include <QFile>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

// Articles that are pure tones, each of its own frequency, for tests that listen to a reading
// through the null sink (see HeardTones.h); and what such a test expects to hear.
struct ToneArticle {
    const char* name;
    QChar letter;
    double frequency;
    int ms;
    double amplitude = 9000;
    // When set, the tone rises by stepHz every segmentMs (see sineWav): each part is a tone of
    // its own, for a test that listens to where in the article the reading is.
    int segmentMs = 0;
    double stepHz = 0;
    // When set with segmentMs, each part is followed by this much silence: sentences of tones.
    int silenceMs = 0;

    // Its playlist entry in a format ("wav" or "mp3").
    QString entry(const QString& format) const { return QLatin1String(name) + QLatin1Char('.') + format; }
};

// A loopback site serving each article under /Giornali/ as a WAV (22.05 kHz mono) and as an MP3
// made from it by lame.
class ToneSite {
public:
    // False, with why(), when lame is missing or fails, or the server does not start.
    bool start(const QList<ToneArticle>& articles)
    {
        const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
        if (lame.isEmpty() || !m_dir.isValid()) {
            m_why = QStringLiteral("lame is not installed (scripts/install-deps.sh)");
            return false;
        }
        for (const ToneArticle& a : articles) {
            const QByteArray wav = sineWav(22050, 1, a.ms, a.frequency, a.amplitude, a.segmentMs, a.stepHz, a.silenceMs);
            const QString base = m_dir.filePath(QLatin1String(a.name));
            QFile f(base + ".wav");
            if (!f.open(QIODevice::WriteOnly) || f.write(wav) != wav.size())
                return fail(QStringLiteral("could not write %1.wav").arg(base));
            f.close();
            if (QProcess::execute(lame, {"--quiet", "-b", "64", base + ".wav", base + ".mp3"}) != 0)
                return fail(QStringLiteral("lame failed on %1.wav").arg(base));
            QFile mp3(base + ".mp3");
            if (!mp3.open(QIODevice::ReadOnly))
                return fail(QStringLiteral("no %1.mp3").arg(base));
            m_files.insert(a.entry(QStringLiteral("wav")), wav);
            m_files.insert(a.entry(QStringLiteral("mp3")), mp3.readAll());
        }
        m_server = std::make_unique<ArticleServer>();
        m_server->on(R"(/Giornali/(\w+\.(wav|mp3)))", [this](const httplib::Request& req, httplib::Response& res) {
            const QString name = QString::fromStdString(req.matches[1].str());
            if (!m_files.contains(name)) {
                res.status = 404;
                return;
            }
            res.set_content(m_files.value(name).toStdString(), name.endsWith(".mp3") ? "audio/mpeg" : "audio/wav");
        });
        if (!m_server->start())
            return fail(QStringLiteral("the loopback site did not start"));
        return true;
    }

    QString why() const { return m_why; }
    QString origin() const { return m_server->origin(); }
    // The bytes served for an entry ("prima.mp3"); empty when there is none.
    QByteArray file(const QString& entry) const { return m_files.value(entry); }

private:
    bool fail(const QString& why)
    {
        m_why = why;
        return false;
    }

    QTemporaryDir m_dir;
    QHash<QString, QByteArray> m_files;  // "prima.wav" → its bytes
    std::unique_ptr<ArticleServer> m_server;
    QString m_why;
};

// What should be heard: articles in order, each for this many ms in all (its parts added up
// across a pause or a seek), the last possibly cut off by the end of the case ("open": it need
// only have been heard starting).
struct ExpectedHeard {
    static constexpr int kOpenEndMs = 100;

    struct Part {
        QChar letter;
        int ms;
        bool open;
        int pauseBeforeMs;  // a pause the user made before it: silence allowed on top
    };
    QList<Part> parts;

    void add(QChar letter, double ms, bool open = false)
    {
        if (!parts.isEmpty() && parts.last().letter == letter && !parts.last().open)
            parts.last().ms += int(std::lround(ms));
        else
            parts.append({letter, int(std::lround(ms)), open, m_pauseMs});
        m_pauseMs = 0;
    }
    // The user pauses here: if another article comes next, it may come this much later.
    void pause(int ms) { m_pauseMs = ms; }
    // How long the parts take to be heard (an open one: a little more than it must be heard).
    int durationMs() const
    {
        int ms = 0;
        for (const Part& p : parts)
            ms += p.open ? kOpenEndMs + 200 : p.ms;
        return ms;
    }
    QString text() const
    {
        QStringList out;
        for (const Part& p : parts)
            out << (p.open ? QStringLiteral("%1≥%2").arg(p.letter).arg(kOpenEndMs) : QStringLiteral("%1%2").arg(p.letter).arg(p.ms));
        return out.join(QLatin1Char(' '));
    }

    // Empty when `blocks` (from heardTones) holds what is expected: the same articles in the same
    // order and nothing else, each within `toleranceMs` of its length, with at most
    // `maxSilenceBetweenMs` of silence where one article gives way to another. Silence within one
    // article's parts (a pause) is not counted. Else what differs, with both.
    QString mismatch(const QString& blocks, int toleranceMs, int maxSilenceBetweenMs) const
    {
        struct Heard {
            QChar letter;
            int ms = 0;
            int silenceBeforeMs = 0;
        };
        QList<Heard> heard;
        int silence = 0;
        for (QChar c : blocks) {
            if (c == QLatin1Char('.')) {
                silence += 10;
                continue;
            }
            if (heard.isEmpty() || heard.last().letter != c)
                heard.append({c, 0, heard.isEmpty() ? 0 : silence});
            heard.last().ms += 10;
            silence = 0;
        }
        const QString both = QStringLiteral("expected %1; heard (ms) %2").arg(text(), heardRuns(blocks));
        QString heardLetters;
        for (const Heard& h : heard)
            heardLetters += h.letter;
        // A part shorter than the decoder's blocks can tell (an action a few ms into an article)
        // may be heard or not: both are right, within the tolerance.
        QList<Part> wanted;
        QString expectedLetters;
        for (const Part& p : parts)
            expectedLetters += p.letter;
        if (heardLetters != expectedLetters) {
            expectedLetters.clear();
            for (const Part& p : parts) {
                if (p.open || p.ms > kBarelyHeardMs)
                    expectedLetters += p.letter;
            }
        }
        for (const Part& p : parts) {
            if (expectedLetters.size() == parts.size() || p.open || p.ms > kBarelyHeardMs)
                wanted.append(p);
        }
        if (heardLetters != expectedLetters)
            return QStringLiteral("other articles: ") + both;
        for (qsizetype i = 0; i < wanted.size(); ++i) {
            const Part& e = wanted[i];
            const Heard& h = heard[i];
            if (e.open ? h.ms < kOpenEndMs : std::abs(h.ms - e.ms) > toleranceMs)
                return QStringLiteral("'%1' for %2 ms: ").arg(e.letter).arg(h.ms) + both;
            if (i > 0 && h.silenceBeforeMs > maxSilenceBetweenMs + e.pauseBeforeMs)
                return QStringLiteral("%1 ms of silence before '%2': ").arg(h.silenceBeforeMs).arg(h.letter) + both;
        }
        return {};
    }

private:
    static constexpr int kBarelyHeardMs = 30;
    int m_pauseMs = 0;
};
