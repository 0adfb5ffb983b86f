#pragma once
#include <QString>
#include <QVariant>
#include <span>

class QSettings;

// The keys of the program's settings file, in one table: what --help says of each, and how each
// value is checked when the program starts. A value that cannot be used as written is said once
// on stderr, with the key, the value and what is used instead; a missing key quietly gets its
// default.

// What a value came to.
struct SettingRead {
    QVariant value;   // what the program uses
    QString problem;  // why the value written could not be used as it is; empty when it could
};

struct SettingKey {
    const char* key;
    const char* value;  // the form of its value, for --help ("N", "true|false", ...)
    const char* help;   // one sentence for --help
    // Checks `written` (invalid when the key is missing). Null for a key read elsewhere.
    SettingRead (*check)(const QVariant& written);
};

// Every key, in the order --help lists them.
std::span<const SettingKey> settingKeys();

// The checks, one per key, for the readers and the tests.
SettingRead checkSpeedSetting(const QVariant& written);       // a speed offered; 1 otherwise
SettingRead checkVolumeSetting(const QVariant& written);      // 0 to 1.5 in whole percents; 1 otherwise
SettingRead checkCopyBudgetSetting(const QVariant& written);  // MiB, 0 or more; 128 otherwise
SettingRead checkRestoreSetting(const QVariant& written);     // true or false; false otherwise
SettingRead checkResumeSentenceSetting(const QVariant& written);  // the same

// Reads `key` from `settings` through its check, and says a problem on stderr (once for the same
// file, key and value in a run).
QVariant readSetting(const QSettings& settings, const char* key);

// A value of the file as its text ("1,25" for the list QSettings makes of it).
QString settingText(const QVariant& written);
