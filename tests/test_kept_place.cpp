// The listener's place kept across runs: what of the file comes back, and a reading that goes on
// where the last run left it, only when the listener asked for it.
#include "shell/KeptPlace.h"
#include "shell/PlaceKeeper.h"
#include "support/LogCapture.h"
#include "support/ReadingWindow.h"
#include "support/ShownNotifications.h"
#include "support/TestMain.h"
#include "ui_TFPlayListB.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>

namespace {
const QString kSite = ReadingWindow::deadOrigin;
const QStringList kThree = {QStringLiteral("corriere/uno.mp3"), QStringLiteral("stampa/due.mp3"),
                            QStringLiteral("stampa/tre.mp3")};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

QByteArray placeJson(const QString& site, const QStringList& entries, const QString& current, qint64 positionMs,
                     qint64 lengthMs = 0)
{
    QJsonObject o{{"site", site}, {"entries", QJsonArray::fromStringList(entries)}, {"current", current}, {"positionMs", positionMs}};
    if (lengthMs != 0)
        o.insert("lengthMs", lengthMs);
    return QJsonDocument(o).toJson();
}

QStringList shortCalls(QStringList calls)
{
    for (QString& c : calls)
        c.replace(ReadingWindow::address(QString()), QString());
    return calls;
}
}  // namespace

class TestKeptPlace : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString placeFile() const { return m_dir.filePath(QStringLiteral("data/place.json")); }
    std::unique_ptr<QSettings> settings(bool restore) const
    {
        auto s = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("tellora-brevilo.conf")),
                                             QSettings::IniFormat);
        s->clear();
        if (restore)
            s->setValue(QLatin1String(PlaceKeeper::kSettingsKey), true);
        return s;
    }
    // A window on the scripted engine whose articles are 5 s long.
    static std::unique_ptr<ReadingWindow> window()
    {
        auto w = std::make_unique<ReadingWindow>();
        w->engine->setDefaultLength(5000);
        return w;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(placeFile());
    }

    // Only entries that name an article of this site come back, and only from a file written
    // for this site; the place needs its entry among them.
    void whatComesBack_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("article");
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<bool>("unreadable");

        QTest::newRow("as written") << placeJson(kSite, kThree, kThree[1], 1500) << kThree << 1 << qint64(1500) << false;
        QTest::newRow("written for another site")
            << placeJson(QStringLiteral("http://example.com"), kThree, kThree[1], 1500) << QStringList() << 0
            << qint64(0) << false;
        QTest::newRow("the same site, written another way")
            << placeJson(QStringLiteral("HTTP://127.0.0.1:9"), kThree, kThree[2], 10) << kThree << 2 << qint64(10)
            << false;
        QTest::newRow("entries that are no article of the site")
            << placeJson(kSite,
                         {"../segreto.txt", "a/../../b.mp3", "", "a\nb.mp3", "stampa/due.mp3", "stampa/due.mp3",
                          "https://example.com/Giornali/x.mp3", "//example.com/x.mp3", "a/../giu.mp3"},
                         "../segreto.txt", 900)
            << QStringList{"stampa/due.mp3", "a/../giu.mp3"} << 0 << qint64(0) << false;
        QStringList twelve;
        for (int i = 0; i < 12; ++i)
            twelve << QStringLiteral("g/%1.mp3").arg(i);
        QTest::newRow("more than ten") << placeJson(kSite, twelve, twelve[11], 700) << twelve.mid(0, 10) << 0
                                       << qint64(0) << false;
        QTest::newRow("a place before the start") << placeJson(kSite, kThree, kThree[2], -40) << kThree << 2
                                                  << qint64(0) << false;
        QTest::newRow("not JSON") << QByteArray("{\"site\": ") << QStringList() << 0 << qint64(0) << true;
        QTest::newRow("no entries") << QByteArray("{\"site\": \"http://127.0.0.1:9\"}") << QStringList() << 0
                                    << qint64(0) << true;
        QTest::newRow("entries of another kind")
            << QByteArray("{\"site\": \"http://127.0.0.1:9\", \"entries\": [1, {\"a\": 2}, \"x.mp3\"]}")
            << QStringList{"x.mp3"} << 0 << qint64(0) << false;
    }

    void whatComesBack()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, entries);
        QFETCH(int, article);
        QFETCH(qint64, positionMs);
        QFETCH(bool, unreadable);
        QString error;
        const KeptPlace place = keptPlaceFrom(text, kSite, &error);
        QCOMPARE(!error.isEmpty(), unreadable);
        QCOMPARE(place.entries, entries);
        QCOMPARE(place.article, article);
        QCOMPARE(place.positionMs, positionMs);
        if (!unreadable) {  // and what is written reads back the same
            QString again;
            QCOMPARE(keptPlaceFrom(keptPlaceText(place), kSite, &again), place);
        }
    }

    // The article's length comes back with the place, so that the place can be shown before the
    // article is opened; one that cannot hold the place is none.
    void theLengthComesBack()
    {
        const KeptPlace place = keptPlaceFrom(placeJson(kSite, kThree, kThree[1], 1500, 4000), kSite, nullptr);
        QCOMPARE(place.lengthMs, qint64(4000));
        QCOMPARE(keptPlaceFrom(keptPlaceText(place), kSite, nullptr), place);
        QCOMPARE(keptPlaceFrom(placeJson(kSite, kThree, kThree[1], 1500, 1000), kSite, nullptr).lengthMs, qint64(0));
        QCOMPARE(keptPlaceFrom(placeJson(kSite, kThree, kThree[1], 1500, -5), kSite, nullptr).lengthMs, qint64(0));
    }

    // The titles the links showed come back with their entries (what the screen reader, the
    // tooltips and the desktop's media controls call them), each with its own entry also when
    // entries around it are dropped.
    void titlesComeBackWithTheirEntries()
    {
        const QByteArray text = QJsonDocument(QJsonObject{
                                                  {"site", kSite},
                                                  {"entries", QJsonArray{"../fuori.mp3", kThree[0], kThree[1], kThree[0], kThree[2]}},
                                                  {"titles", QJsonArray{"Fuori", "Uno", 7, "Doppio", QString(5000, 'x')}},
                                                  {"current", kThree[1]},
                                              })
                                    .toJson();
        const KeptPlace place = keptPlaceFrom(text, kSite, nullptr);
        QCOMPARE(place.entries, kThree);
        QCOMPARE(place.titles, (QStringList{"Uno", "", ""}));
        QCOMPARE(keptPlaceFrom(keptPlaceText(place), kSite, nullptr), place);

        QVERIFY(QDir().mkpath(QFileInfo(placeFile()).absolutePath()));
        QVERIFY(writeAll(placeFile(), text));
        auto w = window();
        auto s = settings(true);
        PlaceKeeper keeper(*w->window, *s, placeFile());
        keeper.restore();
        QCOMPARE(w->window->entryTitle(0), QStringLiteral("Uno"));
        QCOMPARE(w->ui()->ListBox1->item(0)->data(Qt::ToolTipRole).toString(), QStringLiteral("Uno"));
        QCOMPARE(w->window->entryTitle(1), kThree[1]);  // none known: the entry itself
        QCOMPARE(keeper.placeNow().titles, place.titles);
    }

    // A playlist that comes back is said once, as such: the listener picked none of it now. A
    // title that looks like markup is shown in the tooltip as the page showed it.
    void comesBackSaidOnceAndShownAsWritten()
    {
        QVERIFY(QDir().mkpath(QFileInfo(placeFile()).absolutePath()));
        QVERIFY(writeAll(placeFile(), QJsonDocument(QJsonObject{
                                                        {"site", kSite},
                                                        {"entries", QJsonArray::fromStringList(kThree)},
                                                        {"titles", QJsonArray{"<b>Uno</b>", "Due", "Tre"}},
                                                        {"current", kThree[1]},
                                                    })
                                          .toJson()));
        auto w = window();
        w->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->window.get()));
        ShownNotifications shown(w->window.get());
        auto s = settings(true);
        PlaceKeeper keeper(*w->window, *s, placeFile());
        keeper.restore();
        QCOMPARE(shown.take(1), QStringList{QStringLiteral("PlayList ripresa: 3 di 10 nella PlayList")});
        QCOMPARE(w->ui()->ListBox1->item(0)->data(Qt::ToolTipRole).toString(),
                 QStringLiteral("<p>&lt;b&gt;Uno&lt;/b&gt;</p>"));
        QCOMPARE(w->ui()->ListBox1->item(1)->data(Qt::ToolTipRole).toString(), QStringLiteral("Due"));
    }

    // Quit in the middle of the second article; at the next start the playlist is back and
    // "Leggi tutto" goes on from that place, then on to the third as always.
    void goesOnWhereItWasLeft()
    {
        {
            auto w = window();
            auto s = settings(true);
            PlaceKeeper keeper(*w->window, *s, placeFile());
            keeper.restore();  // nothing kept yet
            QCOMPARE(w->ui()->ListBox1->count(), 0);
            w->fill(kThree);
            // Written within a few seconds of the change, without anything else happening.
            QTRY_VERIFY_WITH_TIMEOUT(readAll(placeFile()).contains("stampa/tre.mp3"), PlaceKeeper::kSaveEveryMs + 2000);
            w->ui()->btMCILeggi->click();
            w->finishAndTick();
            QCOMPARE(w->ui()->NStrLink->text(), QStringLiteral("2"));
            w->engine->setPosition(1500);
            w->ui()->Uscita->click();
            QCOMPARE(w->ui()->ListBox1->count(), 0);  // the exit steps emptied it, after it was kept
        }
        const KeptPlace written = keptPlaceFrom(readAll(placeFile()), kSite, nullptr);
        QCOMPARE(written.entries, kThree);
        QCOMPARE(written.article, 1);
        QCOMPARE(written.positionMs, qint64(1500));
        QCOMPARE(written.lengthMs, qint64(5000));

        auto w = window();
        auto s = settings(true);
        PlaceKeeper keeper(*w->window, *s, placeFile());
        keeper.restore();
        QCOMPARE(w->ui()->ListBox1->count(), 3);
        QCOMPARE(w->ui()->NStrLink->text(), QStringLiteral("1"));
        // The window shows where the reading will go on: that entry, and the place in it.
        QCOMPARE(w->ui()->ListBox1->currentRow(), 1);
        QCOMPARE(w->ui()->ScrollBar1->maximum(), 5000);
        QCOMPARE(w->ui()->ScrollBar1->value(), 1500);
        QCOMPARE(w->ui()->Label1->text(), QStringLiteral("30 %"));
        QVERIFY(w->engine->calls().isEmpty());  // chosen, not played
        QVERIFY(w->sounds.played.isEmpty());  // nothing was picked: no chime
        QCOMPARE(keeper.placeNow(), written);  // quit again now, and the same place is kept
        w->engine->clearCalls();
        w->ui()->btMCILeggi->click();
        QCOMPARE(shortCalls(w->engine->calls()), (QStringList{"open stampa/due.mp3", "seek 1500", "play"}));
        QCOMPARE(w->ui()->NStrLink->text(), QStringLiteral("2"));
        w->engine->clearCalls();
        w->finishAndTick();
        QCOMPARE(shortCalls(w->engine->calls()).filter(QStringLiteral("open")), QStringList{"open stampa/tre.mp3"});
        QVERIFY(!shortCalls(w->engine->calls()).contains(QStringLiteral("seek 1500")));
        QVERIFY(w->errors.shown.isEmpty());
    }

    // A reading heard to its end is kept as the playlist from its start; StopCancTutto keeps an
    // empty one, so nothing comes back.
    void endAndStopAreKeptToo()
    {
        auto w = window();
        auto s = settings(true);
        PlaceKeeper keeper(*w->window, *s, placeFile());
        w->fill(kThree);
        w->ui()->btMCILeggi->click();
        for (int i = 0; i < 3; ++i)
            w->finishAndTick();
        QCOMPARE(w->ui()->NStrLink->text(), QStringLiteral("3"));
        const KeptPlace ended = keeper.placeNow();
        QCOMPARE(ended.entries, kThree);
        QCOMPARE(ended.article, 0);
        QCOMPARE(ended.positionMs, qint64(0));
        // However the list is ordered after the end.
        w->ui()->ListBox1->setCurrentRow(2);
        QTest::keyClick(w->ui()->ListBox1, Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(keeper.placeNow().article, 0);
        QCOMPARE(keeper.placeNow().positionMs, qint64(0));
        w->ui()->btMCIStop->click();
        keeper.saveIfChanged();
        QVERIFY(keptPlaceFrom(readAll(placeFile()), kSite, nullptr).entries.isEmpty());
    }

    // Off (the default), a kept file is neither read nor written.
    void offKeepsNothing()
    {
        const QByteArray kept = placeJson(kSite, kThree, kThree[1], 1500);
        QVERIFY(QDir().mkpath(QFileInfo(placeFile()).absolutePath()));
        QVERIFY(writeAll(placeFile(), kept));
        auto w = window();
        auto s = settings(false);
        PlaceKeeper keeper(*w->window, *s, placeFile());
        keeper.restore();
        QCOMPARE(w->ui()->ListBox1->count(), 0);
        QCOMPARE(w->ui()->NStrLink->text(), QStringLiteral("0"));
        w->fill({kThree[0]});
        keeper.saveIfChanged();
        w->ui()->Uscita->click();
        QCOMPARE(readAll(placeFile()), kept);
    }

    // A file that cannot be read is moved aside as it is, before anything is written, and said
    // once in the log; the reading is kept in a new one from then on. Another such file later
    // takes a name of its own beside the first.
    void unreadableFileIsMovedAside()
    {
        QVERIFY(QDir().mkpath(QFileInfo(placeFile()).absolutePath()));
        const QString aside = placeFile() + QStringLiteral(".unreadable");
        QFile::remove(aside);
        QFile::remove(aside + QStringLiteral("-2"));
        const QByteArray broken("\x01\x02 not a place");
        const QByteArray cut = placeJson(kSite, kThree, kThree[1], 1500).left(40);
        for (const QByteArray& text : {broken, cut}) {
            QVERIFY(writeAll(placeFile(), text));
            auto w = window();
            auto s = settings(true);
            LogCapture log("tellora.shell");
            PlaceKeeper keeper(*w->window, *s, placeFile());
            keeper.restore();
            QCOMPARE(w->ui()->ListBox1->count(), 0);
            const QString movedTo = text == broken ? aside : aside + QStringLiteral("-2");
            QCOMPARE(readAll(movedTo), text);
            QVERIFY(!QFile::exists(placeFile()));
            QCOMPARE(log.lines().size(), 1);
            QVERIFY2(log.lines().constFirst().contains(placeFile()) && log.lines().constFirst().contains(movedTo),
                     qPrintable(log.lines().constFirst()));
            w->fill({kThree[0]});  // the reading is kept as usual from here on
            keeper.saveIfChanged();
            QCOMPARE(keptPlaceFrom(readAll(placeFile()), kSite, nullptr).entries, QStringList{kThree[0]});
            w->ui()->Uscita->click();
            QCOMPARE(log.lines().size(), 1);
        }
        QCOMPARE(readAll(aside), broken);  // the first one is still there
    }

    // The playlist's menu turns it on and off; off, the kept place is deleted.
    void menuItemTurnsItOnAndOff()
    {
        auto w = window();
        auto s = settings(false);
        PlaceKeeper keeper(*w->window, *s, placeFile());
        w->fill({kThree[0]});
        auto choose = [&] {
            Q_EMIT w->ui()->ListBox1->customContextMenuRequested(QPoint(5, 5));
            QMenu* menu = w->window->findChild<QMenu*>(QStringLiteral("playlistMenu"));
            QVERIFY(menu);
            QAction* item = nullptr;
            for (QAction* a : menu->actions())
                if (a->text() == QStringLiteral("Riprendi la lettura alla riapertura"))
                    item = a;
            QVERIFY(item);
            QCOMPARE(item->isChecked(), keeper.isOn());
            item->trigger();
            menu->close();
        };
        choose();
        QVERIFY(keeper.isOn());
        QCOMPARE(s->value(QLatin1String(PlaceKeeper::kSettingsKey)).toBool(), true);
        QCOMPARE(keptPlaceFrom(readAll(placeFile()), kSite, nullptr).entries, QStringList{kThree[0]});
        choose();
        QVERIFY(!keeper.isOn());
        QCOMPARE(s->value(QLatin1String(PlaceKeeper::kSettingsKey)).toBool(), false);
        QVERIFY(!QFile::exists(placeFile()));
    }
};

TELLORA_TEST_MAIN(TestKeptPlace)
#include "test_kept_place.moc"
