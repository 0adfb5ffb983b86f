// Where sentences begin, found in the sound: on the demo site's speech against the texts it was
// spoken from, on tones parted like sentences, on files with no pause, no sound, or cut short, and
// the way back and on from a place among the starts found.
#include "reading/SentenceFinder.h"
#include "reading/SentenceStarts.h"
#include "support/SiteServer.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

namespace {

// A mono 16-bit WAV at 22.05 kHz of parts: a tone of `hz` for `ms`, or silence where hz is 0.
struct Part {
    int ms;
    double hz;
};
QByteArray wavOf(const QList<Part>& parts, double amplitude = 9000)
{
    constexpr int rate = 22050;
    QByteArray samples;
    for (const Part& p : parts) {
        const int frames = rate * p.ms / 1000;
        for (int i = 0; i < frames; ++i) {
            const auto s = p.hz > 0 ? qint16(std::lround(amplitude * std::sin(2 * M_PI * p.hz * i / rate))) : qint16(0);
            samples.append(reinterpret_cast<const char*>(&s), 2);
        }
    }
    QByteArray wav;
    auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    wav.append("RIFF");
    u32(quint32(36 + samples.size()));
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(quint32(samples.size()));
    return wav + samples;
}

// The same through lame, as the site's articles are made; empty when lame is missing or fails.
QByteArray mp3Of(const QByteArray& wav)
{
    QTemporaryDir dir;
    QFile in(dir.filePath("in.wav"));
    if (!in.open(QIODevice::WriteOnly) || in.write(wav) != wav.size())
        return {};
    in.close();
    if (QProcess::execute(QStringLiteral("lame"), {"--quiet", "-b", "64", in.fileName(), dir.filePath("out.mp3")}) != 0)
        return {};
    QFile out(dir.filePath("out.mp3"));
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

// Sentences of 1.5 s tones parted by `silenceMs`.
QList<Part> sentences(int count, int silenceMs)
{
    QList<Part> parts;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            parts.append({silenceMs, 0});
        parts.append({1500, 1000.0 + 300 * i});
    }
    return parts;
}

// What the finder makes of `bytes`, once it is done with them.
SentenceStarts startsIn(const QByteArray& bytes)
{
    SentenceFinder finder;
    finder.find(QStringLiteral("x"), bytes);
    if (!QTest::qWaitFor([&] { return !finder.isBusy(); }, 20000))
        qWarning("the finder did not finish");
    return finder.startsOf(QStringLiteral("x"));
}

QString shown(const QList<qint64>& ms)
{
    QStringList out;
    for (qint64 m : ms)
        out << QString::number(m);
    return out.join(QLatin1Char(' '));
}

// The texts the demo site's articles were spoken from: "paper/slug.mp3" → text.
QHash<QString, QString> demoTexts()
{
    QHash<QString, QString> texts;
    const QDir folder(QStringLiteral(TELLORA_SOURCE_DIR "/site/articles"));
    for (const QString& name : folder.entryList({"*.tsv"})) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const QString paper = name.chopped(4);
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.size() != 4 || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char('@')))
                continue;
            QString text = fields[3];
            // A long article's text is a file of its own beside the table.
            if (text.startsWith(QLatin1String("file:"))) {
                QFile own(folder.filePath(text.mid(5)));
                text = own.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(own.readAll()) : QString();
            }
            texts.insert(paper + QLatin1Char('/') + fields[0] + QStringLiteral(".mp3"), text);
        }
    }
    return texts;
}

int sentenceCount(const QString& text)
{
    static const QRegularExpression end(QStringLiteral("[.!?]+(\\s+|$)"));
    int count = 0;
    for (const QString& piece : text.split(end))
        count += piece.trimmed().isEmpty() ? 0 : 1;
    return count;
}

}  // namespace

class TestSentenceFinder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void demoSpeech();
    void tones_data();
    void tones();
    void oneAtATime();
    void backAndOn_data();
    void backAndOn();
};

// Every article of the demo site: as many sentence starts as its text has sentences, give or take
// one, the first at the beginning.
void TestSentenceFinder::demoSpeech()
{
    const QHash<QString, QString> texts = demoTexts();
    const QStringList articles = SiteServer::articles();
    QVERIFY(articles.size() >= 20);
    SentenceFinder finder;
    for (const QString& a : articles) {
        QFile file(QStringLiteral(TELLORA_SITE_ROOT "/Giornali/") + a);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(a));
        finder.find(a, file.readAll());
    }
    QVERIFY(QTest::qWaitFor([&] { return !finder.isBusy(); }, 30000));
    int exact = 0;
    for (const QString& a : articles) {
        QVERIFY2(texts.contains(a), qPrintable(a));
        const int expected = sentenceCount(texts.value(a));
        const SentenceStarts starts = finder.startsOf(a);
        const QString what = QStringLiteral("%1: %2 sentences, starts at %3 (\"%4\")")
                                 .arg(a).arg(expected).arg(shown(starts.ms), texts.value(a));
        QVERIFY2(starts.whole, qPrintable(what));
        QVERIFY2(std::abs(int(starts.ms.size()) - expected) <= 1, qPrintable(what));
        QVERIFY2(!starts.ms.isEmpty() && starts.ms.first() < 200, qPrintable(what));
        QVERIFY2(starts.ms.last() < starts.knownToMs, qPrintable(what));
        exact += int(starts.ms.size()) == expected;
    }
    qInfo("%d of %d articles with as many starts as sentences", exact, int(articles.size()));
    QVERIFY(exact * 10 >= articles.size() * 9);
}

void TestSentenceFinder::tones_data()
{
    QTest::addColumn<QByteArray>("wav");
    QTest::addColumn<double>("cutAt");           // the file cut to this share of its bytes; 1: whole
    QTest::addColumn<QList<qint64>>("expected"); // ms, within the tolerance
    QTest::addColumn<bool>("decodes");           // the file can be decoded to its end

    // 1.5 s tones parted by 0.45 s: the sound of sentence k begins at 1950·k ms, its start 100 ms
    // before that.
    const QList<qint64> five{0, 1850, 3800, 5750, 7700};
    QTest::newRow("tones parted by 0.45 s") << wavOf(sentences(5, 450)) << 1.0 << five << true;
    QTest::newRow("tones parted by 0.3 s") << wavOf(sentences(3, 300)) << 1.0 << QList<qint64>{0, 1700, 3500} << true;
    QTest::newRow("tones parted by 0.2 s, as at a comma") << wavOf(sentences(4, 200)) << 1.0 << QList<qint64>{0} << true;
    QTest::newRow("all sound") << wavOf({{4000, 700}}) << 1.0 << QList<qint64>{0} << true;
    QTest::newRow("all silence") << wavOf({{4000, 0}}) << 1.0 << QList<qint64>{} << true;
    QTest::newRow("near silence: a hum at -60 dBFS") << wavOf({{3000, 50}}, 33) << 1.0 << QList<qint64>{} << true;
    QTest::newRow("2 s of silence first") << wavOf({{2000, 0}, {1500, 800}, {450, 0}, {1500, 900}}) << 1.0
                                          << QList<qint64>{1900, 3850} << true;
    QTest::newRow("cut in the fourth sentence") << wavOf(sentences(5, 450)) << 0.7 << five.mid(0, 4) << true;
    QTest::newRow("not a sound file") << QByteArray(20000, 'x') << 1.0 << QList<qint64>{} << false;
}

void TestSentenceFinder::tones()
{
    QFETCH(QByteArray, wav);
    QFETCH(double, cutAt);
    QFETCH(QList<qint64>, expected);
    QFETCH(bool, decodes);
    if (QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty())
        QSKIP("lame is not installed (scripts/install-deps.sh)");
    const bool sound = wav.startsWith("RIFF");
    for (const char* format : {"wav", "mp3"}) {
        QByteArray bytes = sound && qstrcmp(format, "mp3") == 0 ? mp3Of(wav) : wav;
        QVERIFY(!bytes.isEmpty());
        bytes.truncate(qsizetype(bytes.size() * cutAt));
        const SentenceStarts starts = startsIn(bytes);
        const QString what = QStringLiteral("%1: found %2, known to %3 ms%4; expected %5")
                                 .arg(QLatin1String(format), shown(starts.ms))
                                 .arg(starts.knownToMs)
                                 .arg(starts.whole ? QStringLiteral(", whole") : QString(), shown(expected));
        QVERIFY2(starts.whole == decodes, qPrintable(what));
        QVERIFY2(starts.ms.size() == expected.size(), qPrintable(what));
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(std::abs(starts.ms[i] - expected[i]) <= 30, qPrintable(what));
        if (cutAt < 1) {
            // Known as far as the file goes: the cut falls in the fourth tone.
            QVERIFY2(starts.knownToMs > 5750 && starts.knownToMs < 7300, qPrintable(what));
        }
        if (!sound)
            break;
    }
}

// Articles asked for together are looked at one after the other, and each only once.
void TestSentenceFinder::oneAtATime()
{
    SentenceFinder finder;
    QStringList found;
    connect(&finder, &SentenceFinder::found, this, [&](const QString& a) { found << a; });
    const QByteArray wav = wavOf(sentences(3, 450));
    for (const char* a : {"a", "b", "a", "c"})
        finder.find(QLatin1String(a), wav);
    QVERIFY(finder.isBusy());
    QVERIFY(QTest::qWaitFor([&] { return !finder.isBusy(); }, 20000));
    QCOMPARE(found, (QStringList{"a", "b", "c"}));
    finder.find(QStringLiteral("b"), wav);  // found already
    QVERIFY(!finder.isBusy());
    QCOMPARE(finder.startsOf(QStringLiteral("c")).ms.size(), 3);
    QCOMPARE(finder.startsOf(QStringLiteral("d")), SentenceStarts());
}

// From a place among the starts 0, 1850, 3800 and 5750 of an article of 7500 ms.
void TestSentenceFinder::backAndOn_data()
{
    QTest::addColumn<qint64>("at");
    QTest::addColumn<qint64>("back");
    QTest::addColumn<qint64>("on");
    QTest::newRow("1.5 s into the third") << qint64(5300) << qint64(3800) << qint64(5750);
    QTest::newRow("0.4 s into the third") << qint64(4200) << qint64(1850) << qint64(5750);
    QTest::newRow("a few ms short of the third's start") << qint64(3790) << qint64(1850) << qint64(5750);
    QTest::newRow("in the pause before the third") << qint64(3600) << qint64(1850) << qint64(3800);
    QTest::newRow("0.3 s into the second") << qint64(2150) << qint64(0) << qint64(3800);
    QTest::newRow("in the first") << qint64(1200) << qint64(0) << qint64(1850);
    QTest::newRow("at the start") << qint64(0) << qint64(0) << qint64(1850);
    QTest::newRow("in the last") << qint64(7000) << qint64(5750) << qint64(7500);
}

void TestSentenceFinder::backAndOn()
{
    QFETCH(qint64, at);
    QFETCH(qint64, back);
    QFETCH(qint64, on);
    SentenceStarts starts{{0, 1850, 3800, 5750}, 7500, true};
    QCOMPARE(starts.backFrom(at), back);
    QCOMPARE(starts.nextAfter(at, 7500), on);
    QVERIFY(starts.knowsSentenceAt(at) && starts.knowsNextAfter(at));

    // Looked through only to 4000 ms: what lies beyond is not known.
    starts.whole = false;
    starts.knownToMs = 4000;
    QCOMPARE(starts.knowsSentenceAt(at), at <= 4000);
    QCOMPARE(starts.knowsNextAfter(at), on <= 3800);
    QVERIFY(!SentenceStarts().knowsSentenceAt(0) && !SentenceStarts().knowsNextAfter(0));
}

TELLORA_TEST_MAIN(TestSentenceFinder)
#include "test_sentence_finder.moc"
