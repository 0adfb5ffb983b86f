/*
 * Sums the squares of the samples window by window and compares each full window with a threshold
 * worked out once, so no square root is needed per window. Samples left in an unfinished window
 * are never judged.
 */
#include "reading/PauseDetector.h"

#include <algorithm>
#include <cmath>

PauseDetector::PauseDetector(int rate, qint64 firstMs)
    : m_rate(std::max(rate, 1000)), m_firstMs(firstMs), m_windowSamples(m_rate * kWindowMs / 1000)
{
    const double level = 32768.0 * std::pow(10.0, kSilenceDbfs / 20.0);
    m_silentEnergy = level * level * m_windowSamples;
}

void PauseDetector::feed(const qint16* samples, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        const double s = samples[i];
        m_energy += s * s;
        ++m_sample;
        if (++m_inWindow == m_windowSamples)
            endWindow();
    }
}

void PauseDetector::endWindow()
{
    const bool silent = m_energy < m_silentEnergy;
    if (silent) {
        if (m_silentSince < 0)
            m_silentSince = m_windowStart;
    } else {
        const qint64 onset = m_windowStart;
        if (!m_heardSound) {
            m_starts.append(std::max<qint64>(0, msOf(onset) - kLeadMs));
        } else if (m_silentSince >= 0) {
            // At 16000 Hz, silence from sample 16000 to an onset at 20800 lasts 300 ms, enough for
            // a sentence; the start is kept at 1300 - 100 = 1200 ms.
            const qint64 pauseMs = (onset - m_silentSince) * 1000 / m_rate;
            if (pauseMs >= kSentencePauseMs)
                m_starts.append(msOf(onset) - kLeadMs);
        }
        m_heardSound = true;
        m_silentSince = -1;
    }
    m_windowStart = m_sample;
    m_energy = 0;
    m_inWindow = 0;
}

qint64 PauseDetector::fedToMs() const
{
    return msOf(m_sample);
}
