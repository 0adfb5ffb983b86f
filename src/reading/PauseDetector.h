#pragma once
#include <QList>
#include <QtGlobal>

// Finds where sentences begin in speech, from its samples (16-bit mono, in order): the end of
// each pause long enough to end a sentence. The sound is looked at in windows of 10 ms; a window
// whose loudness (RMS) stays under kSilenceDbfs is silent, and a run of silent windows of at least
// kSentencePauseMs between two sounds ends a sentence. The start of the next one is where its
// sound begins, less kLeadMs of that pause, so that its first sound is heard whole. The first
// sentence starts where the first sound does (less the same lead, not before 0).
//
// Measured on the demo site's speech (espeak-ng, Italian, through lame at 48 kbit/s): the pause
// after a full stop lasts 290-360 ms, after a comma 170-230 ms, between words under 160 ms; the
// runs came out the same with the level anywhere from -60 to -40 dBFS. Tones parted by 0.45 s of
// silence keep 0.44-0.45 s of it through lame.
class PauseDetector {
public:
    static constexpr double kSilenceDbfs = -45.0;
    static constexpr int kWindowMs = 10;
    static constexpr int kSentencePauseMs = 250;
    static constexpr int kLeadMs = 100;

    // `rate`: samples per second; `firstMs`: where in the article the first sample is.
    explicit PauseDetector(int rate, qint64 firstMs = 0);

    void feed(const qint16* samples, qsizetype count);

    // The starts found so far, ascending, in ms of the article.
    const QList<qint64>& starts() const { return m_starts; }
    // How far the samples fed so far reach, in ms of the article.
    qint64 fedToMs() const;

private:
    void endWindow();
    qint64 msOf(qint64 sample) const { return m_firstMs + sample * 1000 / m_rate; }

    int m_rate;
    qint64 m_firstMs;
    int m_windowSamples;
    double m_silentEnergy;       // a window's sum of squares under which it is silent
    qint64 m_sample = 0;         // samples fed so far
    qint64 m_windowStart = 0;    // the first sample of the window being filled
    double m_energy = 0;         // of the window being filled
    int m_inWindow = 0;
    bool m_heardSound = false;
    qint64 m_silentSince = -1;   // the first sample of the silence going on, -1 in a sound
    QList<qint64> m_starts;
};
