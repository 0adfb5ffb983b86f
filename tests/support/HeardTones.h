#pragma once
#include "support/HeardThroughNullSink.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QVector>
#include <QtTest>

#include <cmath>
#include <functional>

// Tests whose articles are pure tones of distinct frequencies read a recording from the null
// sink as a string of 10 ms blocks: '.' for silence, else the letter of the tone heard.
struct HeardTone {
    double frequency;
    QChar letter;
};

// A block is silent below an RMS of 1000 (the tones are written at an amplitude of 9000). Else it
// is given the letter of the tone that is strongest in it (its power at each tone's frequency),
// provided the tones make up enough of it: a block that is not mostly tone (a click, the edge of
// a tone that is mostly silence) counts as silence. A block that straddles the join of two tones
// reads as one of them.
inline QString heardTones(const QVector<qint16>& recorded, const QList<HeardTone>& tones)
{
    constexpr int kRate = HeardThroughNullSink::kRate;
    constexpr int kBlock = kRate / 100;
    QList<double> coefficients;
    for (const HeardTone& t : tones)
        coefficients.append(2 * std::cos(2 * M_PI * t.frequency / kRate));
    const qint16* samples = recorded.constData();
    QString heard;
    heard.reserve(recorded.size() / kBlock);
    for (qsizetype b = 0; b + kBlock <= recorded.size(); b += kBlock) {
        const qint16* block = samples + b;
        double energy = 0;
        for (int i = 0; i < kBlock; ++i)
            energy += double(block[i]) * block[i];
        QChar letter = QLatin1Char('.');
        if (std::sqrt(energy / kBlock) >= 1000) {
            double total = 0;
            double best = 0;
            for (qsizetype t = 0; t < tones.size(); ++t) {
                // Goertzel: the block's power at this tone's frequency.
                double s1 = 0, s2 = 0;
                for (int i = 0; i < kBlock; ++i) {
                    const double s0 = block[i] + coefficients[t] * s1 - s2;
                    s2 = s1;
                    s1 = s0;
                }
                const double power = s1 * s1 + s2 * s2 - coefficients[t] * s1 * s2;
                // 1 for a block that is this tone alone; the part of the block it fills, for an
                // edge; a quarter each for a join in the middle of the block.
                const double share = 2 * power / (kBlock * energy);
                total += share;
                if (share > best) {
                    best = share;
                    letter = tones[t].letter;
                }
            }
            if (total < 0.3)
                letter = QLatin1Char('.');
        }
        heard += letter;
    }
    return heard;
}

// The same, shortened for a failure message: each run as its letter and its length in ms,
// "a2990 .20 b1500".
inline QString heardRuns(const QString& heard)
{
    QString out;
    for (qsizetype i = 0; i < heard.size();) {
        qsizetype j = i;
        while (j < heard.size() && heard[j] == heard[i])
            ++j;
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += heard[i] + QString::number((j - i) * 10);
        i = j;
    }
    return out;
}

// Heard through a real sound server on a busy machine: a case that goes wrong is heard once more,
// and fails only if it goes wrong again. `once` hears the case and says in its argument what was
// wrong, if anything; a failed check inside it fails the test at once.
inline void hearAtMostTwice(const std::function<void(QString* wrong)>& once)
{
    QString wrong;
    once(&wrong);
    if (QTest::currentTestFailed() || wrong.isEmpty())
        return;
    qWarning("heard once more after: %s", qPrintable(wrong));
    wrong.clear();
    once(&wrong);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}
