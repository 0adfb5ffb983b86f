// The settings file's values as the program reads them at start: each written into a real INI
// file, read back through its check; a value that cannot be used is said once on stderr with the
// key, the value and what is used instead, and a good or missing one says nothing.
#include "shell/SettingsKeys.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

// Drives readSetting with a table: a row gives a key, one INI line, the value expected and the
// tail of the message expected. The values slot writes that line to a file of its own in the
// shared temporary folder, reads it back under a log capture, and compares both the value and the
// log. A last slot walks settingKeys() itself, so a key added there without a check fails here
// even if no row was written for it.
class TestSettingsKeys : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void values_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("line");  // the line in the file; empty: the key is missing
        QTest::addColumn<QVariant>("used");
        QTest::addColumn<QString>("said");  // what stderr says after "key=value is "; empty: nothing

        QTest::newRow("speed missing") << "speed" << "" << QVariant(1.0) << "";
        QTest::newRow("speed offered") << "speed" << "speed=1.25" << QVariant(1.25) << "";
        // An unquoted comma makes QSettings split an INI value into a string list, so this arrives
        // as "1" and "5" and not as one text; it must still come out as 1.5, silently.
        QTest::newRow("speed, decimal comma") << "speed" << "speed=1,5" << QVariant(1.5) << "";
        // The nearest offered speed wins: 1.3 is 0.05 from 1.25 and 0.2 from 1.5.
        QTest::newRow("speed between two") << "speed" << "speed=1.3" << QVariant(1.25)
                                           << "not one of the speeds offered (0.75, 1, 1.25, 1.5, 1.75, 2): 1.25 is "
                                              "used instead";
        QTest::newRow("speed too fast") << "speed" << "speed=5" << QVariant(2.0)
                                        << "not one of the speeds offered (0.75, 1, 1.25, 1.5, 1.75, 2): 2 is used instead";
        QTest::newRow("speed a word") << "speed" << "speed=fast" << QVariant(1.0) << "not a number: 1 is used instead";
        QTest::newRow("speed empty") << "speed" << "speed=" << QVariant(1.0) << "not a number: 1 is used instead";
        // Qt's number parsing accepts "nan", so a successful conversion alone does not make a
        // usable speed.
        QTest::newRow("speed nan") << "speed" << "speed=nan" << QVariant(1.0) << "not a number: 1 is used instead";
        // Zero and below fall back to 1, not to the nearest offered speed, which would be 0.75.
        QTest::newRow("speed zero") << "speed" << "speed=0" << QVariant(1.0) << "not a speed: 1 is used instead";
        QTest::newRow("speed negative") << "speed" << "speed=-2" << QVariant(1.0) << "not a speed: 1 is used instead";

        QTest::newRow("volume missing") << "volume" << "" << QVariant(1.0) << "";
        QTest::newRow("volume 0.8") << "volume" << "volume=0.8" << QVariant(0.8) << "";
        QTest::newRow("volume 0") << "volume" << "volume=0" << QVariant(0.0) << "";
        QTest::newRow("volume 1.5") << "volume" << "volume=1.5" << QVariant(1.5) << "";
        // Volume is clamped to the bound it passed, -5 to 0 and 2 to 1.5; only text that is no
        // number falls back to 1.
        QTest::newRow("volume below 0") << "volume" << "volume=-5" << QVariant(0.0)
                                        << "below 0: 0 (silent) is used instead";
        QTest::newRow("volume above") << "volume" << "volume=2" << QVariant(1.5) << "above 1.5: 1.5 is used instead";
        QTest::newRow("volume a word") << "volume" << "volume=loud" << QVariant(1.0)
                                       << "not a number: 1 (as recorded) is used instead";

        QTest::newRow("budget missing") << "copyBudgetMiB" << "" << QVariant(128.0) << "";
        QTest::newRow("budget 0") << "copyBudgetMiB" << "copyBudgetMiB=0" << QVariant(0.0) << "";
        QTest::newRow("budget 64") << "copyBudgetMiB" << "copyBudgetMiB=64" << QVariant(64.0) << "";
        // Unlike volume, a budget out of range goes back to the default of 128 and not to the
        // nearest bound, since 0 is itself a valid setting.
        QTest::newRow("budget negative") << "copyBudgetMiB" << "copyBudgetMiB=-1" << QVariant(128.0)
                                         << "below 0: 128 is used instead";
        QTest::newRow("budget a word") << "copyBudgetMiB" << "copyBudgetMiB=lots" << QVariant(128.0)
                                       << "not a number: 128 is used instead";
        QTest::newRow("budget huge") << "copyBudgetMiB" << "copyBudgetMiB=1e9" << QVariant(128.0)
                                     << "more than this program can mean (a million MiB): 128 is used instead";

        QTest::newRow("restore missing") << "restore" << "" << QVariant(false) << "";
        QTest::newRow("restore true") << "restore" << "restore=true" << QVariant(true) << "";
        QTest::newRow("restore False") << "restore" << "restore=False" << QVariant(false) << "";
        // QVariant::toBool would turn both "yes" and "1" into true, so these two rows fail if the
        // check relies on it.
        QTest::newRow("restore yes") << "restore" << "restore=yes" << QVariant(false)
                                     << "neither true nor false: false is used instead (the playlist starts empty)";
        QTest::newRow("restore 1") << "restore" << "restore=1" << QVariant(false)
                                   << "neither true nor false: false is used instead (the playlist starts empty)";
    }

    void values()
    {
        QFETCH(QString, key);
        QFETCH(QString, line);
        QFETCH(QVariant, used);
        QFETCH(QString, said);

        // The row's tag names the file, so tags must be unique and fit for a file name.
        const QString path = m_dir.filePath(QStringLiteral("%1.conf").arg(QTest::currentDataTag()));
        {
            // The inner scope closes the file, and so flushes it, before QSettings reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Keys under [General] are read without a group prefix; an empty line leaves the
            // header alone, which makes the key missing.
            file.write("[General]\n" + line.toUtf8() + "\n");
        }
        QSettings settings(path, QSettings::IniFormat);
        LogCapture log("tellora.shell");
        const QVariant value = readSetting(settings, key.toLatin1().constData());
        // Compared as text, so 1.0 matches "1"; the type of the value returned is not checked.
        QCOMPARE(value.toString(), used.toString());
        const QStringList lines = log.lines();
        if (said.isEmpty()) {
            QCOMPARE(lines, QStringList());
            return;
        }
        // The row's line doubles as the "key=value" of the message, as in "speed=fast is not a
        // number: 1 is used instead". Comparing the whole list also rules out a second message.
        QCOMPARE(lines, QStringList{QStringLiteral("%1: %2 is %3").arg(path, line, said)});
        // Said once: reading it again says nothing more.
        readSetting(settings, key.toLatin1().constData());
        QCOMPARE(log.lines().size(), 1);
    }

    // Every key --help lists is checked at start, but the site, which ends the program instead.
    void everyKeyHasACheck()
    {
        // The two sides must differ: for "site" the right one is true, so its check has to be
        // null; for another key it is false, so a check has to be there.
        for (const SettingKey& k : settingKeys())
            QVERIFY2((k.check != nullptr) != (qstrcmp(k.key, "site") == 0), k.key);
    }
};

TELLORA_TEST_MAIN(TestSettingsKeys)
#include "test_settings_keys.moc"
