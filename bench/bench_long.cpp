// Memory with long articles: a playlist of ten long recordings read through the real main
// window, against the same reading of ten short ones; the peak RSS of the window's process in
// each, and the most the article copies held at once.
//
//   tellora-bench-long                 ten articles of 10 minutes at 128 kbit/s (lame), ten of 2 s
//   tellora-bench-long --minutes N     long articles of N minutes
//   tellora-bench-long --budget MiB    the copies' budget for the run (copyBudgetMiB), else 128
//
// Every article is the same tone made with lame, at an address of its own, served by tellora-site
// from a generated root: each address is fetched and held on its own, as ten articles would be.
// The playlist is filled as picks fill it, "Leggi tutto" is pressed once the first entry is
// ready, and each article is taken to 1.5 s before its end (a key on the bar, as a listener would)
// and heard into the next, so a reading of ten long articles takes seconds while every copy is as
// large as the whole recording. The short reading goes first; RSS is sampled every 20 ms from the
// fill to the end of the last article.
#include "BenchCommon.h"
#include "WaitFor.h"

#include "reading/ArticleFetcher.h"
#include "reading/TMediaPlayer.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "ui_TFPlayListB.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>

using bench::fmt;
using bench::waitFor;

namespace {

constexpr int kArticles = 10;
constexpr int kShortSeconds = 2;
constexpr int kHeardBeforeEndMs = 1500;

// `seconds` of a tone, 22050 Hz mono, through lame at 128 kbit/s constant bit rate.
QByteArray makeArticle(const QString& dir, const QString& name, int seconds)
{
    constexpr int rate = 22050;
    const qint64 samples = qint64(rate) * seconds;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (qint64 i = 0; i < samples; ++i) {
        const auto v = qint16(6000 * std::sin(2 * M_PI * (300.0 + 200.0 * ((i / rate) % 5)) * i / rate));
        pcm[2 * i] = char(v & 0xff);
        pcm[2 * i + 1] = char((v >> 8) & 0xff);
    }
    auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    const QByteArray wav = "RIFF" + le32(quint32(36 + pcm.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1)
        + le32(rate) + le32(rate * 2) + le16(2) + le16(16) + "data" + le32(quint32(pcm.size())) + pcm;
    const QString wavPath = dir + QLatin1Char('/') + name + QStringLiteral(".wav");
    const QString mp3Path = dir + QLatin1Char('/') + name + QStringLiteral(".mp3");
    QFile w(wavPath);
    if (!w.open(QIODevice::WriteOnly) || w.write(wav) != wav.size())
        return {};
    w.close();
    QProcess lame;
    lame.start(QStringLiteral("lame"), {"--quiet", "--cbr", "-b", "128", wavPath, mp3Path});
    if (!lame.waitForFinished(600000) || lame.exitCode() != 0)
        return {};
    QFile::remove(wavPath);
    QFile m(mp3Path);
    return m.open(QIODevice::ReadOnly) ? m.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString entry(const QString& kind, int k)
{
    return QStringLiteral("%1/a%2.mp3").arg(kind).arg(k);
}

double rssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

struct Reading {
    double beforeMiB = 0;  // RSS just before the fill
    double peakMiB = 0;    // the most RSS from the fill to the end of the last article
    double copiesPeakMiB = 0;
    bool finished = false;
};

// Fills the playlist with the ten articles of `kind`, reads them as described above, and empties
// it again.
Reading read(TFPlayListB& window, const QString& kind)
{
    Ui::TFPlayListB* u = window.ui();
    TMediaPlayer* player = u->MediaPlayer1;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(500);
    Reading r;
    r.beforeMiB = rssMiB();
    QTimer sampler;
    sampler.setInterval(20);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        r.peakMiB = std::max(r.peakMiB, rssMiB());
        if (player->fetcher())
            r.copiesPeakMiB = std::max(r.copiesPeakMiB, player->fetcher()->heldBytes() / 1048576.0);
    });
    sampler.start();

    for (int k = 0; k < kArticles; ++k)
        u->ListBox1->addItem(entry(kind, k));
    if (!waitFor([&] { return player->isPreparedReady(); }, 60000))
        std::fprintf(stderr, "%s: the first entry was not ready within 60 s\n", qPrintable(kind));
    u->btMCILeggi->click();
    r.finished = true;
    for (int k = 1; k <= kArticles && r.finished; ++k) {
        const QString number = QString::number(k);
        r.finished = waitFor([&] { return u->NStrLink->text() == number && player->isOpen() && player->Position() > 0; },
                             20000);
        const qint64 length = player->TrackLength(1);
        if (r.finished && length > 2 * kHeardBeforeEndMs) {
            // A key on the bar: the bar one step past the place, then ←.
            u->ScrollBar1->setValue(int(length - kHeardBeforeEndMs + 1));
            QTest::keyClick(u->ScrollBar1, Qt::Key_Left);
        }
        if (!r.finished)
            std::fprintf(stderr, "%s: article %d did not start\n", qPrintable(kind), k);
    }
    const QString last = QString::number(kArticles);
    r.finished = r.finished
        && waitFor([&] { return u->NStrLink->text() == last && !u->Image1->isHidden() && u->Image3->isHidden(); },
                   20000);
    sampler.stop();
    u->btMCIStop->click();
    QTest::qWait(300);
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::prepareEnvironment();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    int minutes = 10;
    if (const int at = int(args.indexOf(QStringLiteral("--minutes"))); at > 0)
        minutes = args.value(at + 1).toInt();
    double budgetMiB = ArticleFetcher::DefaultBudgetBytes / 1048576.0;
    const int budgetAt = int(args.indexOf(QStringLiteral("--budget")));
    if (budgetAt > 0)
        budgetMiB = args.value(budgetAt + 1).toDouble();
    if (minutes < 1 || budgetMiB < 0) {
        std::fprintf(stderr, "usage: tellora-bench-long [--minutes N] [--budget MiB]\n");
        return 2;
    }

    QTemporaryDir root;
    std::fprintf(stderr, "tellora-bench-long: making the articles with lame...\n");
    const QByteArray longOne = makeArticle(root.path(), QStringLiteral("long"), minutes * 60);
    const QByteArray shortOne = makeArticle(root.path(), QStringLiteral("short"), kShortSeconds);
    if (longOne.isEmpty() || shortOne.isEmpty()) {
        std::fprintf(stderr, "cannot make the articles (is lame installed?)\n");
        return 1;
    }
    bool written = writeFile(root.path() + QStringLiteral("/page15tellora_menu_acc.html"),
                             "<!DOCTYPE html><html lang=\"it\"><head><meta charset=\"utf-8\"><title>Lunghi</title>"
                             "</head><body><p>Menu</p></body></html>");
    for (int k = 0; k < kArticles; ++k) {
        written = written && writeFile(root.path() + QStringLiteral("/Giornali/") + entry(QStringLiteral("long"), k), longOne)
            && writeFile(root.path() + QStringLiteral("/Giornali/") + entry(QStringLiteral("short"), k), shortOne);
    }
    if (!written) {
        std::fprintf(stderr, "cannot write the site\n");
        return 1;
    }
    bench::SiteProcess site(QStringLiteral(TELLORA_SITE_BIN),
                            {QStringLiteral("--root"), root.path(), QStringLiteral("--port"), QStringLiteral("0")});
    if (site.origin.isEmpty()) {
        std::fprintf(stderr, "the site server did not start\n");
        return 1;
    }

    TFPlayListB window(site.origin);
    if (budgetAt > 0)
        window.ui()->MediaPlayer1->setCopyBudget(qint64(budgetMiB * 1048576.0));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !waitFor([] { return bool(CurrentDocument); }, 15000)) {
        std::fprintf(stderr, "the home page did not load\n");
        return 1;
    }

    const Reading shortReading = read(window, QStringLiteral("short"));
    const Reading longReading = read(window, QStringLiteral("long"));

    const double allowed = shortReading.peakMiB + budgetMiB + 20;
    std::printf("## Ten long articles against ten short ones: peak RSS of the window's process\n\n");
    std::printf("%s\n\n", qPrintable(bench::machineLine()));
    std::printf("Copies' budget %s MiB (beside the article read now and the next). Each article is heard for its "
                "last %.1f s.\n\n",
                qPrintable(fmt(budgetMiB, 0)), kHeardBeforeEndMs / 1000.0);
    std::printf("| reading | one article (bytes) | RSS before (MiB) | peak RSS (MiB) | most held in copies (MiB) | "
                "reached its end |\n|---|---:|---:|---:|---:|---|\n");
    auto row = [](const char* what, qint64 bytes, const Reading& r) {
        std::printf("| %s | %lld | %s | %s | %s | %s |\n", what, static_cast<long long>(bytes),
                    qPrintable(fmt(r.beforeMiB)), qPrintable(fmt(r.peakMiB)), qPrintable(fmt(r.copiesPeakMiB)),
                    r.finished ? "yes" : "**no**");
    };
    row(qPrintable(QStringLiteral("ten of %1 s").arg(kShortSeconds)), shortOne.size(), shortReading);
    row(qPrintable(QStringLiteral("ten of %1 min").arg(minutes)), longOne.size(), longReading);
    const bool met = shortReading.finished && longReading.finished && longReading.peakMiB <= allowed;
    std::printf("\nTarget: the long reading's peak RSS ≤ the short one's + the budget + 20 MiB = %s MiB: %s (%s MiB).\n",
                qPrintable(fmt(allowed)), met ? "met" : "**missed**", qPrintable(fmt(longReading.peakMiB)));
    return 0;
}
