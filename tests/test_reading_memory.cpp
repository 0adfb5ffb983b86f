// What a reading leaves behind once "StopCancTutto" has ended it: no playbin and no network reply
// may outlive the articles they were made for. Each article held on to its whole pipeline before
// (about 260 KB a time), which a long session of short articles turned into a steady growth.
//
// Playbins are counted from the outside: every one sets up a source for its medium, and a weak
// reference taken then tells when it is finalized.
#include "common/AudioOutput.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "support/RecordingErrorDisplay.h"
#include "support/SiteServer.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <gst/gst.h>
#include <mutex>
#include <set>

namespace {

constexpr int kArticles = 3;

// The playbins that have set up a source and are not finalized yet. The signal comes from a
// streaming thread.
class PlaybinCount {
public:
    static PlaybinCount& instance()
    {
        static PlaybinCount count;
        return count;
    }
    void install()
    {
        GstElement* probe = gst_element_factory_make("playbin", nullptr);
        if (!probe)
            return;
        g_signal_add_emission_hook(g_signal_lookup("source-setup", G_OBJECT_TYPE(probe)), 0, &PlaybinCount::onSetup,
                                   this, nullptr);
        gst_object_unref(gst_object_ref_sink(probe));
        m_installed = true;
    }
    bool installed() const { return m_installed; }
    int live()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_live.size());
    }

private:
    static gboolean onSetup(GSignalInvocationHint*, guint, const GValue* values, gpointer self)
    {
        auto* count = static_cast<PlaybinCount*>(self);
        GObject* playbin = G_OBJECT(g_value_get_object(&values[0]));
        std::lock_guard<std::mutex> lock(count->m_mutex);
        if (count->m_live.insert(playbin).second)
            g_object_weak_ref(playbin, &PlaybinCount::onFinalized, count);
        return TRUE;
    }
    static void onFinalized(gpointer self, GObject* gone)
    {
        auto* count = static_cast<PlaybinCount*>(self);
        std::lock_guard<std::mutex> lock(count->m_mutex);
        count->m_live.erase(gone);
    }
    std::mutex m_mutex;
    std::set<GObject*> m_live;
    bool m_installed = false;
};

int livePlaybins()
{
    return PlaybinCount::instance().live();
}

// A site of three 0.3 s tones (lame, 64 kbit/s) and a home page.
bool makeSite(const QString& root)
{
    constexpr int rate = 22050, samples = rate * 3 / 10;
    QByteArray pcm;
    for (int i = 0; i < samples; ++i) {
        const auto v = qint16(8000 * std::sin(2 * M_PI * 2000.0 * i / rate));
        pcm.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    const QByteArray wav = "RIFF" + le32(quint32(36 + pcm.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1)
        + le32(rate) + le32(rate * 2) + le16(2) + le16(16) + "data" + le32(quint32(pcm.size())) + pcm;
    QFile w(root + QStringLiteral("/tone.wav"));
    if (!w.open(QIODevice::WriteOnly) || w.write(wav) != wav.size())
        return false;
    w.close();
    QDir().mkpath(root + QStringLiteral("/Giornali/soak"));
    const QString first = root + QStringLiteral("/Giornali/soak/a1.mp3");
    if (QProcess::execute(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("64"),
                                                    w.fileName(), first}) != 0)
        return false;
    for (int k = 2; k <= kArticles; ++k)
        if (!QFile::copy(first, root + QStringLiteral("/Giornali/soak/a%1.mp3").arg(k)))
            return false;
    QFile home(root + QStringLiteral("/page15tellora_menu_acc.html"));
    return home.open(QIODevice::WriteOnly)
        && home.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Menu</title></head><body></body></html>") > 0;
}

}  // namespace

class TestReadingMemory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void stopLeavesNothingBehind_data();
    void stopLeavesNothingBehind();

private:
    QTemporaryDir m_root;
};

void TestReadingMemory::initTestCase()
{
    ensureGstInit();
    PlaybinCount::instance().install();
    QVERIFY(PlaybinCount::instance().installed());
    QVERIFY(makeSite(m_root.path()));
}

void TestReadingMemory::stopLeavesNothingBehind_data()
{
    QTest::addColumn<bool>("toTheEnd");
    QTest::newRow("read to the end, then stopped") << true;
    QTest::newRow("stopped during the reading") << false;
}

void TestReadingMemory::stopLeavesNothingBehind()
{
    QFETCH(bool, toTheEnd);
    resetSharedState();
    SiteServer site(m_root.path());
    QVERIFY(site.start());
    RecordingErrorDisplay errors;
    TFPlayListBServices services;
    services.errorDisplay = &errors;
    TFPlayListB window(site.origin(), std::move(services));
    Ui::TFPlayListB* ui = window.ui();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const int before = livePlaybins();
    for (int k = 1; k <= kArticles; ++k)
        ui->ListBox1->addItem(QStringLiteral("soak/a%1.mp3").arg(k));
    QTest::mouseClick(ui->btMCILeggi, Qt::LeftButton);
    // One pipeline at a time: also shows that the counting works.
    QTRY_COMPARE_WITH_TIMEOUT(livePlaybins(), before + 1, 5000);
    if (toTheEnd) {
        const QString last = QString::number(kArticles);
        QTRY_VERIFY_WITH_TIMEOUT(ui->NStrLink->text() == last && !ui->Image1->isHidden(), 15000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(ui->NStrLink->text(), QStringLiteral("2"), 10000);
    }
    QVERIFY2(livePlaybins() <= before + 1, qPrintable(QStringLiteral("%1 playbins alive").arg(livePlaybins() - before)));

    QTest::mouseClick(ui->btMCIStop, Qt::LeftButton);
    QCOMPARE(ui->ListBox1->count(), 0);
    // What the event loop still has to let go of (queued bus messages, deferred deletes) goes.
    QTest::qWait(200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(livePlaybins(), before);
    QCOMPARE(window.findChildren<QNetworkReply*>().size(), 0);
    QVERIFY(errors.shown.isEmpty());
}

TELLORA_TEST_MAIN(TestReadingMemory)
#include "test_reading_memory.moc"
