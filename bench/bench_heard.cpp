// The silence a listener hears between two articles, through a real (private) sound server.
//
//   tellora-bench-heard [--readings N] [--app <another build of tellora-brevilo>] [--untagged]
//                       [--keep]
//   tellora-bench-heard --analyse <a recording kept by --keep>
//
// The first newspaper's first four articles are replaced, in a private copy of the demo site, by
// pure tones of distinct frequencies and lengths (above the program's chimes), encoded here by
// lame as real articles are (22050 Hz mono, CBR 64 kbit/s). Then, N times (4 by default),
// alternating which side goes first:
// - the real program (tellora-brevilo --site <the copy>), driven with the X pointer on a private
//   Xvfb: the four titles picked by moving over them, "Leggi tutto" clicked, the reading recorded
//   to its end, then "StopCancTutto";
// - mpv with the four addresses as its playlist.
// Each reading is recorded from the null sink's monitor of a private PulseAudio with parec. In the
// recording every 1 ms frame is told silent or sounding by its peak against a threshold (3 % of
// the tones' peak), and the sounding ones are told apart by a Goertzel filter on each tone's
// frequency; edges are then found to the sample. The heard silence of a join is the time from the
// last sample of tone k above the threshold to the first of tone k+1. Each tone fades in and out
// linearly over 20 ms, so the height of its first and last heard millisecond tells how much of
// its start or end a player skipped; a join that loses more than 2 ms of either, or whose tones
// sound together, is a fault. Silence inside a tone (the output ran dry) is counted apart.
//
// What the files hold themselves is measured apart, by decoding each file to PCM with GStreamer's
// MP3 decoders and with mpv: the tone's own leading and trailing silence (the fades' first and
// last 0.6 ms fall under the threshold; without lame's gapless header, `--untagged`, the
// encoder's delay and padding show there).
//
// --keep leaves the recordings (16 kHz mono s16le) and the files in the temporary folder.
#include "BenchCommon.h"
#include "DesktopDriver.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

using bench::fmt;
using bench::waitFor;

namespace {

using bench::clickAt;
using bench::moveTo;
using bench::Point;
using bench::run;

// Positions in the program's designed layout (its window at 0,0 with no frame, no window
// manager) and on the demo site's first newspaper; titles are 48 px apart.
constexpr Point kFirstPaper{141, 253};
constexpr Point kTitles[]{{157, 247}, {157, 295}, {157, 343}, {157, 391}};
constexpr Point kLeggiTutto{903, 21};
constexpr Point kStopCancTutto{903, 85};
constexpr Point kOutside{1200, 950};

struct Tone {
    int hz;
    int ms;
};
// Above the chimes (440-1180 Hz), 500 Hz apart, each of its own length.
constexpr Tone kTones[]{{1500, 1600}, {2000, 1700}, {2500, 1800}, {3000, 1900}};
constexpr int kToneCount = int(std::size(kTones));
constexpr int kFileRate = 22050;
constexpr int kSinkRate = 16000;
constexpr double kFadeMs = 20;

void pause(int ms)
{
    QTest::qWait(ms);
}

QList<int> sinkInputs()
{
    QList<int> out;
    const QString text = run(QStringLiteral("pactl"), {"list", "short", "sink-inputs"});
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out << line.section(QLatin1Char('\t'), 0, 0).toInt();
    return out;
}


// ---- the tones -----------------------------------------------------------------------------

QByteArray le32(quint32 v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), 4);
}
QByteArray le16(quint16 v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), 2);
}

// Half of full scale, with linear fades in and out: the height at which a tone is first (last)
// heard tells how far into its fade that is, so a player that skips the start of an article or
// drops its end shows by how much.
bool writeToneWav(const QString& path, Tone tone)
{
    const int samples = kFileRate * tone.ms / 1000;
    const double fade = kFileRate * kFadeMs / 1000.0;
    QByteArray pcm;
    pcm.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        const int edge = std::min(i, samples - 1 - i);
        const double gain = std::min(1.0, edge / fade);
        const auto v = qint16(std::lround(16384 * gain * std::sin(2 * M_PI * tone.hz * i / kFileRate)));
        pcm.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    const QByteArray wav = "RIFF" + le32(quint32(36 + pcm.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1)
        + le32(kFileRate) + le32(kFileRate * 2) + le16(2) + le16(16) + "data" + le32(quint32(pcm.size())) + pcm;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(wav) == wav.size();
}

bool encode(const QString& wav, const QString& mp3, bool tagged)
{
    QStringList args{"--quiet", "-b", "64", "--cbr", "-m", "m", "--resample", "22.05"};
    if (!tagged)
        args << "-t";  // no Xing/LAME header: the decoder learns nothing of the encoder's delay
    QProcess lame;
    lame.start(QStringLiteral("lame"), args << wav << mp3);
    return lame.waitForFinished(30000) && lame.exitCode() == 0;
}

QVector<qint16> readPcm(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    QVector<qint16> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.constData(), size_t(out.size()) * 2);
    return out;
}

// ---- finding the tones in PCM --------------------------------------------------------------

// Sound is what rises above 3 % of the tones' peak: the first and last 0.6 ms of a fade.
int thresholdFor(int tonePeak)
{
    return std::max(tonePeak * 3 / 100, 150);
}

int peakIn(const QVector<qint16>& pcm, qsizetype from, qsizetype to)
{
    int peak = 0;
    for (qsizetype i = std::max<qsizetype>(from, 0); i < std::min(to, pcm.size()); ++i)
        peak = std::max(peak, std::abs(int(pcm[i])));
    return peak;
}

// How far into its fade a tone is at the edge of [from, to) (1 ms, more than a period of every
// tone): the height there over the peak, in ms of the fade.
double fadeDepthMs(const QVector<qint16>& pcm, qsizetype from, qsizetype to, int tonePeak)
{
    return std::min(1.0, double(peakIn(pcm, from, to)) / std::max(tonePeak, 1)) * kFadeMs;
}

// A file holds one tone: its leading silence, the tone, its trailing silence, in ms, and how far
// into the fades its first and last millisecond of sound are.
struct Decoded {
    double lead = -1, tone = -1, trail = -1;
    double headDepth = 0, tailDepth = 0;
};

Decoded measureFile(const QVector<qint16>& pcm, int rate)
{
    const int peak = peakIn(pcm, 0, pcm.size());
    const int thr = thresholdFor(peak);
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < pcm.size(); ++i) {
        if (std::abs(int(pcm[i])) > thr) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return {};
    const double perMs = rate / 1000.0;
    const qsizetype ms = rate / 1000;
    return {double(first) / perMs, double(last + 1 - first) / perMs, double(pcm.size() - 1 - last) / perMs,
            fadeDepthMs(pcm, first, first + ms, peak), fadeDepthMs(pcm, last + 1 - ms, last + 1, peak)};
}

// One tone as heard: where it starts and ends (ms into the recording), the silences inside it
// (the output ran dry: a player or the server starved of CPU), and how far into the fades its
// edges are (the whole fade when it runs straight into another tone).
struct Heard {
    int tone = -1;
    double start = 0, end = 0;
    double dropouts = 0;
    int firstFrame = 0, lastFrame = 0;
    double headDepth = 0, tailDepth = 0;
};

struct Take {
    QList<Heard> tones;
    QVector<std::array<double, kToneCount>> share;  // each frame's part of each tone (0..1)
    double lengthMs = 0;
    double lastSoundMs = -1;
};

// Goertzel: the part of the window's energy that is a sine of `hz` (1 for a pure tone filling the
// window, p² for one filling a part p of it).
double toneShare(const qint16* x, int n, double hz, double energy)
{
    const double w = 2 * M_PI * hz / kSinkRate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < n; ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return energy > 0 ? 2 * power / (n * energy) : 0;
}

Take analyse(const QVector<qint16>& pcm)
{
    constexpr int frame = kSinkRate / 1000;  // 1 ms
    constexpr int window = 8 * frame;        // 125 Hz wide: the tones are 500 Hz apart
    Take take;
    if (pcm.size() < window)
        return take;
    const int frames = int(pcm.size() / frame);
    take.lengthMs = frames;
    take.share.resize(frames);
    // The threshold is a tenth of the tones' peak (a chime may be louder or softer).
    int tonePeak = 0;
    for (int f = 0; f < frames; ++f) {
        const int from = std::clamp(f * frame + frame / 2 - window / 2, 0, int(pcm.size()) - window);
        double energy = 0;
        for (int i = 0; i < window; ++i)
            energy += double(pcm[from + i]) * pcm[from + i];
        double best = 0;
        for (int k = 0; k < kToneCount; ++k) {
            take.share[f][k] = toneShare(pcm.constData() + from, window, kTones[k].hz, energy);
            best = std::max(best, take.share[f][k]);
        }
        if (best > 0.8)
            tonePeak = std::max(tonePeak, peakIn(pcm, qsizetype(f) * frame, qsizetype(f + 1) * frame));
    }
    const int thr = thresholdFor(tonePeak);
    QVector<bool> active(frames);
    QVector<int> label(frames, -1);
    for (int f = 0; f < frames; ++f) {
        active[f] = peakIn(pcm, qsizetype(f) * frame, qsizetype(f + 1) * frame) > thr;
        if (!active[f])
            continue;
        take.lastSoundMs = f + 1;
        // A tone filling a part p of the window scores about p, so a tone's first and last
        // milliseconds score low; a chime scores near 0 on every tone. The tone that scores most,
        // and clearly more than the next, is the frame's.
        const auto& share = take.share[f];
        const int k = int(std::max_element(share.begin(), share.end()) - share.begin());
        double second = 0;
        for (int j = 0; j < kToneCount; ++j)
            second = j == k ? second : std::max(second, share[j]);
        if (share[k] > 0.15 && share[k] > 2 * second)
            label[f] = k;
    }
    // Runs of one tone; a run of the same tone after a short silence is the same tone, dropped out.
    QList<Heard> runs;
    for (int f = 0; f < frames;) {
        if (label[f] < 0) {
            ++f;
            continue;
        }
        int g = f;
        while (g + 1 < frames && label[g + 1] == label[f])
            ++g;
        if (!runs.isEmpty() && runs.last().tone == label[f] && f - runs.last().lastFrame < 300) {
            Heard& h = runs.last();
            for (int i = h.lastFrame + 1; i < f; ++i)
                h.dropouts += active[i] ? 0 : 1;
            h.lastFrame = g;
        } else {
            Heard h;
            h.tone = label[f];
            h.firstFrame = f;
            h.lastFrame = g;
            runs << h;
        }
        f = g + 1;
    }
    // Where two tones meet with less than a frame of silence between them, the silence nearest
    // their boundary: at least three samples in a row under the threshold (a sine at full height
    // never gives two). Its first and last sample, or nothing when the tones run straight on.
    const auto dipNear = [&](qsizetype boundary) -> std::optional<std::pair<qsizetype, qsizetype>> {
        std::optional<std::pair<qsizetype, qsizetype>> best;
        const qsizetype from = std::max<qsizetype>(boundary - 8 * frame, 0);
        const qsizetype to = std::min<qsizetype>(boundary + 8 * frame, pcm.size());
        for (qsizetype i = from; i < to;) {
            qsizetype j = i;
            while (j < to && std::abs(int(pcm[j])) <= thr)
                ++j;
            if (j - i >= 3 && (!best || std::abs((i + j) / 2 - boundary) < std::abs((best->first + best->second) / 2 - boundary)))
                best = std::pair{i, j - 1};
            i = j + 1;
        }
        return best;
    };
    // Glitches at a boundary are no tone. Edges are found to the sample.
    for (Heard h : std::as_const(runs)) {
        if (h.lastFrame - h.firstFrame < 30)
            continue;
        qsizetype a = qsizetype(h.firstFrame) * frame, b = qsizetype(h.lastFrame + 1) * frame;
        bool straightIn = false, straightOut = false;
        if (h.firstFrame > 0 && active[h.firstFrame - 1]) {
            if (const auto dip = dipNear(a))
                a = dip->second + 1;
            else
                straightIn = true;
        }
        if (h.lastFrame + 1 < frames && active[h.lastFrame + 1]) {
            if (const auto dip = dipNear(b))
                b = dip->first;
            else
                straightOut = true;
        }
        while (a < b && std::abs(int(pcm[a])) <= thr)
            ++a;
        while (b > a && std::abs(int(pcm[b - 1])) <= thr)
            --b;
        h.headDepth = straightIn ? kFadeMs : fadeDepthMs(pcm, a, a + frame, tonePeak);
        h.tailDepth = straightOut ? kFadeMs : fadeDepthMs(pcm, b - frame, b, tonePeak);
        h.start = a * 1000.0 / kSinkRate;
        h.end = b * 1000.0 / kSinkRate;
        take.tones << h;
    }
    return take;
}

// ---- what each side heard ------------------------------------------------------------------

struct Side {
    QString name;
    QList<double> silences;       // heard, per join
    QList<double> beyondFiles;    // less the files' own silence at that join
    QList<double> tailsLost;      // ms lost from the end of tone k at a join
    QList<double> headsLost;      // ms lost from the start of tone k+1 at a join
    QList<double> firstHeadsLost; // ms lost from the start of a reading's first tone
    QList<double> lengthErrors;   // sounding length of a heard tone minus the decoded file's
    int cutJoins = 0, overlaps = 0, dropouts = 0, tonesHeard = 0;
    QStringList details;
};

// More than this lost from an edge is a cut (the fade's height is read to about a millisecond).
constexpr double kCutMs = 2;

QString lostText(double ms)
{
    return ms >= kFadeMs - 1 ? QStringLiteral("≥ %1").arg(fmt(kFadeMs, 0)) : fmt(ms);
}

// A join whose two tones sound together for more than the filter's own smear.
bool overlapped(const Take& take, const Heard& a, const Heard& b)
{
    int both = 0;
    const int from = std::max(0, a.lastFrame - 60), to = std::min(int(take.share.size()) - 1, b.firstFrame + 60);
    for (int f = from; f <= to; ++f)
        both += take.share[f][a.tone] >= 0.1 && take.share[f][b.tone] >= 0.1 ? 1 : 0;
    return both > 6;
}

void account(Side& side, const Take& take, const QList<Decoded>& files, int reading)
{
    QStringList joins, lengths;
    QString order;
    for (const Heard& h : take.tones)
        order += QString::number(h.tone + 1);
    side.tonesHeard += int(take.tones.size());
    for (int i = 0; i < take.tones.size(); ++i) {
        const Heard& h = take.tones[i];
        const double error = (h.end - h.start - h.dropouts) - files[h.tone].tone;
        side.lengthErrors << error;
        lengths << fmt(error) + (h.dropouts > 0 ? QStringLiteral(" (%1 ms silent inside)").arg(fmt(h.dropouts, 0)) : QString());
        side.dropouts += h.dropouts > 0 ? 1 : 0;
        const double headLost = std::max(0.0, h.headDepth - files[h.tone].headDepth);
        if (i == 0)
            side.firstHeadsLost << headLost;
        if (i + 1 < take.tones.size() && take.tones[i + 1].tone == h.tone + 1) {
            const Heard& next = take.tones[i + 1];
            const double heard = next.start - h.end;
            const double tailLost = std::max(0.0, h.tailDepth - files[h.tone].tailDepth);
            const double nextHeadLost = std::max(0.0, next.headDepth - files[next.tone].headDepth);
            side.silences << heard;
            side.beyondFiles << heard - files[h.tone].trail - files[next.tone].lead;
            side.tailsLost << tailLost;
            side.headsLost << nextHeadLost;
            const bool both = overlapped(take, h, next);
            const bool cut = tailLost > kCutMs || nextHeadLost > kCutMs;
            side.overlaps += both ? 1 : 0;
            side.cutJoins += cut ? 1 : 0;
            QString join = fmt(heard);
            if (both)
                join += QStringLiteral(" overlapping");
            if (cut)
                join += QStringLiteral(" (lost: end %1, start %2)").arg(lostText(tailLost), lostText(nextHeadLost));
            joins << join;
        }
    }
    side.details << QStringLiteral("  %1, reading %2: tones heard %3, first start lost %4 ms; silences %5 ms; "
                                   "sounding length vs file %6 ms")
                        .arg(side.name)
                        .arg(reading + 1)
                        .arg(order.isEmpty() ? QStringLiteral("none") : order,
                             side.firstHeadsLost.isEmpty() || take.tones.isEmpty() ? QStringLiteral("-")
                                                                                 : lostText(side.firstHeadsLost.last()),
                             joins.isEmpty() ? QStringLiteral("-") : joins.join(QStringLiteral(", ")),
                             lengths.join(QStringLiteral(", ")));
}

// ---- recording -----------------------------------------------------------------------------

class Recorder {
public:
    explicit Recorder(QString path) : m_path(std::move(path)) {}
    bool start()
    {
        QFile::remove(m_path);
        m_parec.setStandardOutputFile(m_path);
        // The default latency lets the recorder drop a few hundred ms of samples.
        m_parec.start(QStringLiteral("parec"), {"-d", "rec.monitor", "--raw", "--format=s16le", "--channels=1",
                                                QStringLiteral("--rate=%1").arg(kSinkRate), "--latency-msec=20"});
        if (!m_parec.waitForStarted(5000))
            return false;
        // The monitor yields silence from the start; data in the file means it records.
        const bool flowing = waitFor([&] { return QFileInfo(m_path).size() > kSinkRate / 5; }, 5000, 20);
        pause(300);
        return flowing;
    }
    QVector<qint16> samples() const { return readPcm(m_path); }
    QVector<qint16> stop()
    {
        m_parec.terminate();
        m_parec.waitForFinished(3000);
        return samples();
    }

private:
    QString m_path;
    QProcess m_parec;
};

// Until the last tone has been heard and 400 ms of silence followed it, or the time runs out.
// Nothing is looked at before the tones' own length has passed, so as not to take CPU from the
// player while it plays.
bool recordUntilLastTone(Recorder& rec, int timeoutMs)
{
    int total = 0;
    for (const Tone& tone : kTones)
        total += tone.ms;
    pause(total);
    return waitFor([&] {
        const Take t = analyse(rec.samples());
        return !t.tones.isEmpty() && t.tones.last().tone == kToneCount - 1 && t.lengthMs - t.lastSoundMs > 400;
    }, timeoutMs, 250);
}

// ---- decoding the files alone --------------------------------------------------------------

std::optional<QVector<qint16>> decodeWithGst(const QString& mp3, const char* decoder, const QString& out)
{
    GstElementFactory* factory = gst_element_factory_find(decoder);
    if (!factory)
        return std::nullopt;
    gst_object_unref(factory);
    const QString description = QStringLiteral("filesrc location=\"%1\" ! mpegaudioparse ! %2 ! audioconvert ! "
                                               "audioresample ! audio/x-raw,format=S16LE,channels=1,rate=%3 ! "
                                               "filesink location=\"%4\"")
                                    .arg(mp3, QLatin1String(decoder))
                                    .arg(kFileRate)
                                    .arg(out);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline) {
        g_clear_error(&error);
        return std::nullopt;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                                 GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg)
        gst_message_unref(msg);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!ok)
        return std::nullopt;
    return readPcm(out);
}

std::optional<QVector<qint16>> decodeWithMpv(const QString& mp3, const QString& out)
{
    QProcess mpv;
    mpv.start(QStringLiteral("mpv"), {"--no-config", "--no-video", "--really-quiet", "--ao=pcm",
                                      "--ao-pcm-file=" + out, "--ao-pcm-waveheader=no", "--audio-format=s16",
                                      "--audio-channels=mono", QStringLiteral("--audio-samplerate=%1").arg(kFileRate),
                                      mp3});
    if (!mpv.waitForFinished(30000) || mpv.exitCode() != 0)
        return std::nullopt;
    return readPcm(out);
}

struct DecoderRow {
    QString name;
    QList<Decoded> tagged, untagged;
};

QString decodedCell(const QList<Decoded>& files)
{
    if (files.isEmpty())
        return QStringLiteral("—");
    double lead = 0, trail = 0, worstJoin = 0, length = 0;
    for (int k = 0; k < files.size(); ++k) {
        lead = std::max(lead, files[k].lead);
        trail = std::max(trail, files[k].trail);
        length = std::max(length, std::abs(files[k].tone - kTones[k].ms));
        if (k + 1 < files.size())
            worstJoin = std::max(worstJoin, files[k].trail + files[k + 1].lead);
    }
    return QStringLiteral("%1 / %2 / %3 / %4").arg(fmt(lead), fmt(trail), fmt(worstJoin), fmt(length));
}

// ---- the figures ---------------------------------------------------------------------------

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

QString cell(const QList<double>& values)
{
    if (values.isEmpty())
        return QStringLiteral("—");
    const bench::Summary s = bench::summarize(values);
    return QStringLiteral("%1, max %2 (%3–%4)").arg(fmt(s.median), fmt(s.max), fmt(s.min), fmt(s.max));
}

QString ratio(const QList<double>& ours, const QList<double>& theirs)
{
    const double a = bench::summarize(ours).median, b = bench::summarize(theirs).median;
    return ours.isEmpty() || theirs.isEmpty() || b <= 0.5 ? QStringLiteral("—")
                                                            : QStringLiteral("%1×").arg(fmt(a / b, 2));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A recording kept by --keep, looked at again.
    if (const qsizetype at = args.indexOf(QStringLiteral("--analyse")); at > 0) {
        const Take take = analyse(readPcm(args.value(at + 1)));
        for (const Heard& h : take.tones)
            std::printf("tone %d: %s–%s ms, %s ms silent inside, %s ms into the fade in, %s into the fade out\n",
                        h.tone + 1, qPrintable(fmt(h.start)), qPrintable(fmt(h.end)), qPrintable(fmt(h.dropouts, 0)),
                        qPrintable(fmt(h.headDepth)), qPrintable(fmt(h.tailDepth)));
        return 0;
    }
    int readings = 4;
    if (const qsizetype at = args.indexOf(QStringLiteral("--readings")); at > 0)
        readings = qMax(1, args.value(at + 1).toInt());
    QString appBin = QStringLiteral(TELLORA_APP_BIN);
    if (const qsizetype at = args.indexOf(QStringLiteral("--app")); at > 0)
        appBin = args.value(at + 1);
    const bool tagged = !args.contains(QStringLiteral("--untagged"));
    for (const char* tool : {"pulseaudio", "pactl", "parec", "Xvfb", "xdotool", "lame", "mpv"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "tellora-bench-heard: %s is missing (bench/install-bench-deps.sh)\n", tool);
            return 2;
        }
    }
    const QString loadBefore = loadAverage();
    QTemporaryDir dir;
    dir.setAutoRemove(!args.contains(QStringLiteral("--keep")));
    bench::Children children;
    gst_init(nullptr, nullptr);

    // The site: a copy of the demo site with the first paper's first articles made tones.
    const QString root = dir.filePath(QStringLiteral("site"));
    for (QDirIterator it(QStringLiteral(TELLORA_SITE_ROOT), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString from = it.next();
        const QString to = root + from.mid(int(std::strlen(TELLORA_SITE_ROOT)));
        QDir().mkpath(QFileInfo(to).path());
        QFile::copy(from, to);
    }
    QStringList paths;
    QList<DecoderRow> decoders{{QStringLiteral("mpg123audiodec"), {}, {}},
                               {QStringLiteral("avdec_mp3"), {}, {}},
                               {QStringLiteral("mpv"), {}, {}}};
    for (int k = 0; k < kToneCount; ++k) {
        const QString name = QStringLiteral("art%1.mp3").arg(k + 1, 2, 10, QLatin1Char('0'));
        const QString wav = dir.filePath(QStringLiteral("tone%1.wav").arg(k + 1));
        const QString mp3[2]{dir.filePath(QStringLiteral("tone%1.mp3").arg(k + 1)),
                             dir.filePath(QStringLiteral("tone%1-untagged.mp3").arg(k + 1))};
        if (!writeToneWav(wav, kTones[k]) || !encode(wav, mp3[0], true) || !encode(wav, mp3[1], false)) {
            std::fprintf(stderr, "tellora-bench-heard: lame could not encode the tones\n");
            return 1;
        }
        const QString served = root + QStringLiteral("/Giornali/vocevalbrina/") + name;
        QFile::remove(served);
        QFile::copy(mp3[tagged ? 0 : 1], served);
        paths << QStringLiteral("/Giornali/vocevalbrina/") + name;
        for (DecoderRow& row : decoders) {
            for (int t = 0; t < 2; ++t) {
                const QString out = dir.filePath(QStringLiteral("decoded-%1-%2-%3.raw").arg(row.name).arg(k + 1).arg(t));
                const auto pcm = row.name == QLatin1String("mpv")
                                     ? decodeWithMpv(mp3[t], out)
                                     : decodeWithGst(mp3[t], row.name.toLatin1().constData(), out);
                if (pcm)
                    (t == 0 ? row.tagged : row.untagged) << measureFile(*pcm, kFileRate);
            }
        }
    }
    // What a tone should last when heard: the shortest decode of the served file (none of the
    // decoders cuts it; the fades' ends under the threshold are all that differ from the WAV).
    QList<Decoded> files;
    for (int k = 0; k < kToneCount; ++k) {
        Decoded d;
        for (const DecoderRow& row : std::as_const(decoders)) {
            const QList<Decoded>& set = tagged ? row.tagged : row.untagged;
            if (set.size() != kToneCount)
                continue;
            if (d.tone < 0 || set[k].tone < d.tone)
                d.tone = set[k].tone;
            d.lead = std::max(d.lead, set[k].lead);
            d.trail = std::max(d.trail, set[k].trail);
            d.headDepth = std::max(d.headDepth, set[k].headDepth);
            d.tailDepth = std::max(d.tailDepth, set[k].tailDepth);
        }
        files << d;
    }

    bench::SiteProcess site(QStringLiteral(TELLORA_SITE_BIN), {"--root", root, "--port", "0"});
    if (site.origin.isEmpty()) {
        std::fprintf(stderr, "tellora-bench-heard: the site did not start\n");
        return 1;
    }
    QStringList urls;
    for (const QString& p : std::as_const(paths))
        urls << site.origin + p;

    // The sound server, private to this run: one null sink, recorded from its monitor.
    const QString pulseServer = QStringLiteral("unix:%1/native").arg(dir.path());
    QProcess* server = children.start(
        QStringLiteral("pulseaudio"),
        {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=false", "-L",
         QStringLiteral("module-native-protocol-unix socket=%1/native auth-anonymous=1").arg(dir.path()), "-L",
         QStringLiteral("module-null-sink sink_name=rec rate=%1 channels=1").arg(kSinkRate)});
    qputenv("PULSE_SERVER", pulseServer.toUtf8());
    if (!server || !waitFor([] { return run(QStringLiteral("pactl"), {"list", "short", "sinks"}).contains("rec"); }, 10000, 100)) {
        std::fprintf(stderr, "tellora-bench-heard: the private sound server did not start\n");
        return 1;
    }

    if (!bench::startXvfb(children)) {
        std::fprintf(stderr, "tellora-bench-heard: Xvfb did not start\n");
        return 1;
    }

    // The program on the copy of the site, with settings of its own (the speed is remembered).
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("TELLORA_SITE"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    if (geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    QProcess* program = children.start(appBin, {"--site", site.origin}, env);
    if (!program || !waitFor([] {
            return !run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "TELLORA Brevilo"}).trimmed().isEmpty();
        }, 30000, 200)) {
        std::fprintf(stderr, "tellora-bench-heard: the program's window did not appear\n");
        return 1;
    }
    moveTo(kOutside);
    pause(5000);  // the home page loads
    clickAt(kFirstPaper);
    pause(3000);
    moveTo(kOutside);
    pause(1000);

    // A pick is heard as its chime: a stream that comes and goes.
    int missedPicks = 0;
    const auto pick = [&](Point title) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QList<int> known = sinkInputs();
            moveTo(title);
            const bool chimed = waitFor([&] {
                for (int index : sinkInputs())
                    if (!known.contains(index))
                        return true;
                return false;
            }, 2000, 20);
            moveTo(kOutside);
            if (chimed)
                return;
            pause(300);
        }
        ++missedPicks;
    };

    Side ours, mpv;
    ours.name = QStringLiteral("program");
    mpv.name = QStringLiteral("mpv");
    int unfinished = 0;
    const auto readProgram = [&](int reading) {
        for (const Point& title : kTitles)
            pick(title);
        pause(1500);  // the last chime over
        Recorder rec(dir.filePath(QStringLiteral("program-%1.raw").arg(reading + 1)));
        if (!rec.start()) {
            std::fprintf(stderr, "tellora-bench-heard: parec does not record\n");
            return;
        }
        clickAt(kLeggiTutto);
        moveTo(kOutside);
        unfinished += recordUntilLastTone(rec, 40000) ? 0 : 1;
        account(ours, analyse(rec.stop()), files, reading);
        clickAt(kStopCancTutto);
        moveTo(kOutside);
        pause(1500);
    };
    const auto readMpv = [&](int reading) {
        Recorder rec(dir.filePath(QStringLiteral("mpv-%1.raw").arg(reading + 1)));
        if (!rec.start()) {
            std::fprintf(stderr, "tellora-bench-heard: parec does not record\n");
            return;
        }
        QProcess player;
        player.setProcessChannelMode(QProcess::MergedChannels);
        player.start(QStringLiteral("mpv"), QStringList{"--no-config", "--no-video", "--really-quiet", "--ao=pulse"} + urls);
        if (!player.waitForFinished(60000)) {
            player.kill();
            player.waitForFinished(2000);
            ++unfinished;
        }
        pause(400);
        account(mpv, analyse(rec.stop()), files, reading);
    };
    for (int r = 0; r < readings; ++r) {
        if (r % 2 == 0) {
            readProgram(r);
            readMpv(r);
        } else {
            readMpv(r);
            readProgram(r);
        }
        std::fprintf(stderr, "%s\n%s\n", qPrintable(ours.details.value(r)), qPrintable(mpv.details.value(r)));
    }

    // ---- the report ----
    std::printf("tellora-bench-heard: %s\n\n", qPrintable(bench::machineLine()));
    std::printf("Program: %s; site %s. Tones %s, 22050 Hz mono, lame -b 64 --cbr%s; %d readings of %d "
                "articles each side, alternating which goes first; null sink at %d Hz, parec --latency-msec=20.\n\n",
                qPrintable(appBin), qPrintable(site.origin),
                qPrintable([] {
                    QStringList t;
                    for (const Tone& tone : kTones)
                        t << QStringLiteral("%1 Hz %2 ms").arg(tone.hz).arg(tone.ms);
                    return t.join(QStringLiteral(", "));
                }()),
                tagged ? "" : " -t (no LAME header)", readings, kToneCount, kSinkRate);

    const bench::Summary a = bench::summarize(ours.silences), b = bench::summarize(mpv.silences);
    const bool faultless = ours.cutJoins == 0 && ours.overlaps == 0 && ours.tonesHeard == readings * kToneCount;
    const bool met = !ours.silences.isEmpty() && !mpv.silences.isEmpty() && a.median <= 10 && a.median <= b.median + 2
                     && faultless;
    const QString n = QStringLiteral("n=%1/%2").arg(a.n).arg(b.n);
    std::printf("| Figure | Program | mpv | Ratio | Target | Met |\n|---|---|---|---|---|---|\n");
    std::printf("| heard silence between articles (ms), %s | %s | %s | %s | median ≤ 10 ms and ≤ mpv's + 2 ms; "
                "no join cut or overlapping | %s |\n",
                qPrintable(n), qPrintable(cell(ours.silences)), qPrintable(cell(mpv.silences)),
                qPrintable(ratio(ours.silences, mpv.silences)), met ? "yes" : "**no**");
    std::printf("| the same less the files' own silence at the join (ms) | %s | %s | %s | — | — |\n",
                qPrintable(cell(ours.beyondFiles)), qPrintable(cell(mpv.beyondFiles)),
                qPrintable(ratio(ours.beyondFiles, mpv.beyondFiles)));
    std::printf("| end of article k lost at a join (ms), %s | %s | %s | — | ≤ %s ms | %s |\n", qPrintable(n),
                qPrintable(cell(ours.tailsLost)), qPrintable(cell(mpv.tailsLost)), qPrintable(fmt(kCutMs, 0)),
                std::all_of(ours.tailsLost.begin(), ours.tailsLost.end(), [](double v) { return v <= kCutMs; })
                    ? "yes" : "**no**");
    std::printf("| start of article k+1 lost at a join (ms), %s | %s | %s | — | ≤ %s ms | %s |\n", qPrintable(n),
                qPrintable(cell(ours.headsLost)), qPrintable(cell(mpv.headsLost)), qPrintable(fmt(kCutMs, 0)),
                std::all_of(ours.headsLost.begin(), ours.headsLost.end(), [](double v) { return v <= kCutMs; })
                    ? "yes" : "**no**");
    std::printf("| start of a reading's first article lost (ms), n=%d/%d | %s | %s | — | — | — |\n",
                int(ours.firstHeadsLost.size()), int(mpv.firstHeadsLost.size()), qPrintable(cell(ours.firstHeadsLost)),
                qPrintable(cell(mpv.firstHeadsLost)));
    std::printf("| tones heard / joins cut / joins overlapping | %d / %d / %d | %d / %d / %d | — | all %d, 0, 0 | %s |\n",
                ours.tonesHeard, ours.cutJoins, ours.overlaps, mpv.tonesHeard, mpv.cutJoins, mpv.overlaps,
                readings * kToneCount, faultless ? "yes" : "**no**");
    std::printf("| tones with silence inside (the output ran dry) | %d | %d | — | — | — |\n", ours.dropouts,
                mpv.dropouts);
    std::printf("| sounding length of a tone minus its decoded file (ms) | %s | %s | — | — | — |\n",
                qPrintable(cell(ours.lengthErrors)), qPrintable(cell(mpv.lengthErrors)));
    std::printf("\nEach cell: median, max (min–max). Heard silence: from the last sample of tone k above 3 %% of "
                "the tones' peak to the first of tone k+1, the tones told apart in 1 ms frames by a Goertzel "
                "filter per tone. Lost: how much deeper into its %s ms linear fade a tone's edge is heard than "
                "the decoded file has it (≥ %s: the edge is at full height, or runs straight into the other "
                "tone). Silence inside a tone means a player or the server was starved of CPU; samples lost "
                "with it show in the sounding length only. Load average before / after: %s / %s.\n",
                qPrintable(fmt(kFadeMs, 0)), qPrintable(fmt(kFadeMs, 0)), qPrintable(loadBefore),
                qPrintable(loadAverage()));
    if (missedPicks || unfinished)
        std::printf("Warnings: %d picks without a chime, %d readings not heard to their last tone.\n", missedPicks,
                    unfinished);

    std::printf("\nThe files alone, decoded to PCM (max over the %d tones: leading silence / trailing silence / "
                "silence at a join (trail k + lead k+1) / |tone − WAV| in ms):\n",
                kToneCount);
    std::printf("| Decoder | with lame's header (served%s) | without it (lame -t)%s |\n|---|---|---|\n",
                tagged ? "" : ": no", tagged ? "" : " (served)");
    for (const DecoderRow& row : std::as_const(decoders))
        std::printf("| %s | %s | %s |\n", qPrintable(row.name), qPrintable(decodedCell(row.tagged)),
                    qPrintable(decodedCell(row.untagged)));
    std::printf("\nPer reading:\n%s\n%s\n", qPrintable(ours.details.join(QLatin1Char('\n'))),
                qPrintable(mpv.details.join(QLatin1Char('\n'))));
    if (!dir.autoRemove())
        std::printf("\nRecordings and files kept in %s\n", qPrintable(dir.path()));
    std::fflush(stdout);
    return 0;
}
