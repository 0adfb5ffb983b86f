#pragma once
#include <QByteArray>
#include <QtGlobal>

#include <cmath>

// A sine tone as a 16-bit PCM WAV, the same sample in every channel (for lame to encode), at an
// amplitude of 9000 unless told; with `segmentMs`, the frequency rises by `stepHz` every that
// many ms, so that what is heard tells where in the recording it is. With `silenceMs` as well,
// each segment is followed by that much silence (tones parted like spoken sentences).
inline QByteArray sineWav(int rate, int channels, int milliseconds, double frequency, double amplitude = 9000.0,
                          int segmentMs = 0, double stepHz = 0, int silenceMs = 0)
{
    const int frames = rate * milliseconds / 1000;
    const quint32 dataBytes = quint32(frames * channels * 2);
    QByteArray wav;
    auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    wav.append("RIFF");
    u32(36 + dataBytes);
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(quint16(channels));
    u32(quint32(rate));
    u32(quint32(rate * channels * 2));
    u16(quint16(channels * 2));
    u16(16);
    wav.append("data");
    u32(dataBytes);
    double phase = 0;
    const qint64 periodMs = qint64(segmentMs) + (segmentMs > 0 ? silenceMs : 0);
    for (int i = 0; i < frames; ++i) {
        const qint64 ms = i * 1000LL / rate;
        const double hz = segmentMs > 0 ? frequency + stepHz * double(ms / periodMs) : frequency;
        const bool silent = segmentMs > 0 && ms % periodMs >= segmentMs;
        if (silent)
            phase = 0;
        const auto sample = silent ? qint16(0) : qint16(std::lround(amplitude * std::sin(phase)));
        phase += 2 * M_PI * hz / rate;
        for (int c = 0; c < channels; ++c)
            u16(quint16(sample));
    }
    return wav;
}
