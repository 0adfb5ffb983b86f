/*
 * Builds a complete WAV in memory, a 44-byte header and then the samples, with numbers copied in
 * the machine's own byte order, which RIFF needs to be little-endian.
 */
#pragma once
#include <QByteArray>
#include <QtGlobal>

#include <cmath>

// A sine tone as a 16-bit PCM WAV, the same sample in every channel (for lame to encode).
inline QByteArray sineWav(int rate, int channels, int milliseconds, double frequency)
{
    // Rounds down to whole frames: 15 ms at 22050 Hz gives 330.
    const int frames = rate * milliseconds / 1000;
    const quint32 dataBytes = quint32(frames * channels * 2);
    QByteArray wav;
    auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    wav.append("RIFF");
    // This size leaves out its own first 8 bytes: 44 - 8 = 36.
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
    for (int i = 0; i < frames; ++i) {
        // A peak of 9000 stays well inside the 16-bit limit of 32767.
        const auto sample = qint16(std::lround(9000.0 * std::sin(2 * M_PI * frequency * i / rate)));
        for (int c = 0; c < channels; ++c)
            u16(quint16(sample));
    }
    return wav;
}
