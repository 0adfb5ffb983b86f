/*
 * Makes one long spoken article from the demo site's texts, serves it from a loopback site and
 * times how soon its sentences are known once its copy is complete. The sound is made once; each
 * run then fetches it with a fetcher and a finder of its own, whose signals set the two time
 * stamps that the figure is the difference of. The same bytes next go through a bare decoding
 * pipeline for the plain side. A timer samples the memory between the two stamps, and one note
 * sums up the runs.
 */
#include "SentenceSpeed.h"

#include "BenchCommon.h"
#include "reading/ArticleFetcher.h"
#include "reading/SentenceFinder.h"
#include "support/SiteServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

constexpr int kMinutes = 10;

// The demo site's texts, one after the other.
QString siteTexts()
{
    QString all;
    const QDir folder(QStringLiteral(TELLORA_BENCH_SITE_TEXTS));
    for (const QString& name : folder.entryList({"*.tsv"})) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            // Only rows of exactly four tab-separated fields give text, and of these just the last
            // field. The space keeps one row's last word apart from the next row's first.
            if (fields.size() == 4 && !line.startsWith(QLatin1Char('#')) && !line.startsWith(QLatin1Char('@')))
                all += fields[3] + QLatin1Char(' ');
        }
    }
    return all;
}

// `root`/Giornali/lungo.mp3: the texts spoken again and again until they last kMinutes, made as
// the site's articles are (espeak-ng -v it, lame -b 48 -m m). Its length in seconds, 0 on failure.
double makeLongArticle(const QString& root)
{
    const QString texts = siteTexts();
    if (texts.isEmpty())
        return 0;
    QDir(root).mkpath(QStringLiteral("Giornali"));
    const QString txt = root + QStringLiteral("/lungo.txt");
    const QString wav = root + QStringLiteral("/lungo.wav");
    QString text;
    double seconds = 0;
    // Each round speaks the whole text again with one more copy of it, overwriting the sound file,
    // until it lasts 600 s. If one copy lasts 250 s, the rounds give about 250, 500 and 750 s and
    // the loop ends after three. It gives up growing after 20 rounds, and the caller turns down a
    // shorter result.
    for (int round = 0; round < 20 && seconds < kMinutes * 60; ++round) {
        text += texts;
        QFile out(txt);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
            return 0;
        out.close();
        if (QProcess::execute(QStringLiteral("espeak-ng"), {"-v", "it", "-b", "1", "-f", txt, "-w", wav}) != 0)
            return 0;
        // Without the 44 bytes of the WAV header, the rest counts as 16-bit mono at 22050 samples
        // a second: 26,460,000 bytes make 600 s.
        seconds = double(QFileInfo(wav).size() - 44) / (22050 * 2);
    }
    if (QProcess::execute(QStringLiteral("lame"), {"--quiet", "-b", "48", "-m", "m", wav,
                                                   root + QStringLiteral("/Giornali/lungo.mp3")}) != 0)
        return 0;
    QFile::remove(wav);
    return seconds;
}

// This process's resident memory, in KiB.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// A bare pipeline that decodes `bytes` to the same samples and drops them: ms from PLAYING to
// its end.
double bareDecodeMs(const QByteArray& bytes)
{
    GstElement* pipeline = gst_parse_launch(
        "appsrc name=src format=bytes ! decodebin ! audioconvert ! audio/x-raw,format=S16LE,channels=1 ! fakesink sync=false",
        nullptr);
    if (!pipeline)
        return -1;
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    gst_app_src_set_size(GST_APP_SRC(src), bytes.size());
    // The buffer holds its own copy of the bytes and belongs to the appsrc once pushed, so it is
    // not released here. Copying and queueing come before the clock starts.
    gst_app_src_push_buffer(GST_APP_SRC(src), gst_buffer_new_memdup(bytes.constData(), gsize(bytes.size())));
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    gst_object_unref(src);
    const std::int64_t t0 = nowNs();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // An error ends the wait just as the end of the stream does, and after 30 s the result is
    // null; both of these give -1.
    GstMessage* end = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const std::int64_t t1 = nowNs();
    const bool ok = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok ? nsToMs(t1 - t0) : -1;
}

}  // namespace

void measureSentences(Figure& figure, QStringList& notes, int runs)
{
    QTemporaryDir root;
    std::fprintf(stderr, "tellora-bench: making a %d-minute article with espeak-ng and lame...\n", kMinutes);
    const double seconds = makeLongArticle(root.path());
    SiteServer site(root.path());
    if (seconds < kMinutes * 60 || !site.start()) {
        std::fprintf(stderr, "tellora-bench: no long article (espeak-ng, lame?): the sentence figure is left out\n");
        return;
    }
    const QString address = site.origin() + QStringLiteral("/Giornali/lungo.mp3");
    int sentences = 0;
    qint64 bytes = 0;
    qint64 grewKiB = 0;  // the most the process's memory grew while the finder worked
    for (int run = 0; run < runs; ++run) {
        // New objects for each run, so that none starts with a copy or sentences that an earlier
        // run's objects hold.
        ArticleFetcher fetcher(site.origin());
        SentenceFinder finder;
        finder.listenTo(&fetcher);
        std::int64_t whole = 0, found = 0;
        qint64 before = 0, peak = 0;
        QTimer sampler;
        sampler.setInterval(5);
        QObject::connect(&sampler, &QTimer::timeout, &sampler, [&] { peak = std::max(peak, residentKiB()); });
        QObject::connect(&fetcher, &ArticleFetcher::settled, &fetcher, [&](const QString&, ArticleFetcher::State state) {
            if (state != ArticleFetcher::State::Complete)
                return;
            whole = nowNs();
            // Both start from the same reading, so the growth is never negative. Sampling begins
            // only here, which keeps the download's own growth out of it.
            before = peak = residentKiB();  // the copy is in
            sampler.start();
        });
        QObject::connect(&finder, &SentenceFinder::found, &finder, [&] { found = nowNs(); });
        fetcher.fetch(address);
        // Waiting turns the event loop, which the sampler needs in order to fire. A stamp of zero
        // means that its event has not come, so sentences found without a completed copy count as
        // a failure too.
        if (!QTest::qWaitFor([&] { return found != 0; }, 60000) || whole == 0) {
            std::fprintf(stderr, "tellora-bench: the long article's sentences were not found\n");
            return;
        }
        sampler.stop();
        if (run > 0 || runs == 1)  // the first run also loads the decoder's plugins
            grewKiB = std::max(grewKiB, peak - before);
        figure.ours << nsToMs(found - whole);
        sentences = int(finder.startsOf(address).ms.size());
        const QByteArray copy = fetcher.copy(address);
        bytes = copy.size();
        figure.plain << bareDecodeMs(copy);
    }
    // For 600 s of sound the last value is 600 × 44,100 / 1024, cut to 25,839 KiB.
    notes << QStringLiteral("sentences of the long article: %1 s of espeak-ng speech (lame -b 48 -m m, %2 KiB), %3 "
                            "sentence starts found; measured from the fetch's end (its copy whole) to the finder's "
                            "result, beside the same bytes decoded and dropped by a bare pipeline in this process; "
                            "while the finder worked this process's resident memory grew by %4 KiB at the most "
                            "(the decoded sound would be %5 KiB)")
                 .arg(seconds, 0, 'f', 0)
                 .arg(bytes / 1024)
                 .arg(sentences)
                 .arg(grewKiB)
                 .arg(qint64(seconds * 22050 * 2 / 1024));
}

}  // namespace bench
