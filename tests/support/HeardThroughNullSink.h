#pragma once
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVector>

// A private PulseAudio with one null sink (16 kHz mono) whose monitor is recorded, and the
// program's audio sent there (TELLORA_AUDIO_SINK, PULSE_SERVER) while this lives:
//
//   HeardThroughNullSink ear;
//   if (!ear.start()) QSKIP(qPrintable(ear.why()));
//   ... play ...
//   const QVector<qint16> heard = ear.stop();
class HeardThroughNullSink {
public:
    static constexpr int kRate = 16000;

    HeardThroughNullSink() = default;
    HeardThroughNullSink(const HeardThroughNullSink&) = delete;
    HeardThroughNullSink& operator=(const HeardThroughNullSink&) = delete;
    ~HeardThroughNullSink()
    {
        stop();
        m_pulse.terminate();
        m_pulse.waitForFinished(5000);
    }

    // False (with why()) when PulseAudio is not installed or does not start.
    bool start()
    {
        for (const char* tool : {"pulseaudio", "parec"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
                m_why = QStringLiteral("no PulseAudio here (scripts/install-deps.sh installs it)");
                return false;
            }
        }
        const QString server = QStringLiteral("unix:%1/native").arg(m_dir.path());
        m_pulse.start(QStringLiteral("pulseaudio"),
                      {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=false", "-L",
                       QStringLiteral("module-native-protocol-unix socket=%1/native auth-anonymous=1").arg(m_dir.path()),
                       "-L", QStringLiteral("module-null-sink sink_name=rec rate=%1 channels=1").arg(kRate), "-L",
                       "module-always-sink"});
        if (!m_pulse.waitForStarted() || !QTest::qWaitFor([&] { return QFile::exists(m_dir.filePath("native")); }, 10000)) {
            m_why = QStringLiteral("the private PulseAudio did not start");
            return false;
        }
        m_recorder.setStandardOutputFile(m_dir.filePath("heard.raw"));
        // With its default latency the recorder drops a few hundred ms of what the monitor held
        // (measured with gst-launch alone); a short fragment keeps every sample.
        m_recorder.start(QStringLiteral("parec"), {"-s", server, "-d", "rec.monitor", "--raw", "--format=s16le",
                                                   "--channels=1", QStringLiteral("--rate=%1").arg(kRate),
                                                   "--latency-msec=20"});
        if (!m_recorder.waitForStarted()) {
            m_why = QStringLiteral("parec did not start");
            return false;
        }
        // The recording has begun only once parec writes: the null sink's monitor gives silence
        // all the time, so that comes at once when it is connected, later on a busy machine.
        // What plays before would not be heard.
        const QString raw = m_dir.filePath("heard.raw");
        if (!QTest::qWaitFor([&] { return QFileInfo(raw).size() >= kRate * 2 / 10; }, 10000)) {
            m_why = QStringLiteral("parec records nothing");
            return false;
        }
        m_sinkBefore = qgetenv("TELLORA_AUDIO_SINK");
        qputenv("TELLORA_AUDIO_SINK", "pulsesink");
        qputenv("PULSE_SERVER", server.toUtf8());
        m_listening = true;
        return true;
    }

    QString why() const { return m_why; }

    // While it records: how many samples were heard so far, and what was heard from one of them
    // on (one recording can then serve many cases, each reading its own part).
    qsizetype samplesSoFar() const { return QFileInfo(m_dir.filePath("heard.raw")).size() / 2; }
    QVector<qint16> heardSince(qsizetype from) const
    {
        QFile raw(m_dir.filePath("heard.raw"));
        if (!raw.open(QIODevice::ReadOnly) || !raw.seek(from * 2))
            return {};
        return samplesOf(raw.readAll());
    }

    // Ends the recording (the environment as it was) and returns what was heard.
    QVector<qint16> stop()
    {
        if (!m_listening)
            return {};
        m_listening = false;
        qputenv("TELLORA_AUDIO_SINK", m_sinkBefore);
        qunsetenv("PULSE_SERVER");
        m_recorder.terminate();
        m_recorder.waitForFinished(5000);
        QFile raw(m_dir.filePath("heard.raw"));
        if (!raw.open(QIODevice::ReadOnly))
            return {};
        return samplesOf(raw.readAll());
    }

private:
    static QVector<qint16> samplesOf(const QByteArray& bytes)
    {
        QVector<qint16> samples(bytes.size() / 2);
        memcpy(samples.data(), bytes.constData(), size_t(samples.size()) * 2);
        return samples;
    }

    QTemporaryDir m_dir;
    QProcess m_pulse;
    QProcess m_recorder;
    QByteArray m_sinkBefore;
    QString m_why;
    bool m_listening = false;
};
