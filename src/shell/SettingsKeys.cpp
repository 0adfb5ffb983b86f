/*
 * Turns what the settings file holds into values the program can use. A table ties each key to its
 * help text and its check. readSetting() finds the key there, hands the raw value to the check,
 * logs the problem if there is one, and returns the value the check settled on. The checks
 * themselves neither log nor touch the settings, so they can be called with any QVariant.
 */
#include "shell/SettingsKeys.h"

#include "common/Log.h"
#include "reading/ArticleFetcher.h"
#include "shell/PlaceKeeper.h"
#include "shell/PlaybackSpeed.h"
#include "shell/SentenceResume.h"
#include "shell/SiteOption.h"
#include "shell/Transport.h"

#include <QSet>
#include <QSettings>
#include <QStringList>
#include <cmath>

namespace {

// The cast comes before the division, so a budget that is not a whole number of MiB keeps its
// fraction.
constexpr double kDefaultBudgetMiB = double(ArticleFetcher::DefaultBudgetBytes) / (1024 * 1024);
// More than any machine has: a value this large is a slip of the keyboard.
constexpr double kMostBudgetMiB = 1024.0 * 1024.0;

// A number as the file gives it. QSettings reads "1,25" as a list of "1" and "25": a decimal
// comma, as an Italian listener writes it, counts as the decimal point.
bool settingNumber(const QVariant& written, double* number)
{
    // "1,25" comes back from the list as "1,25" and is read as 1.25; "1,2,3" becomes "1.2.3" and
    // is refused.
    QString text = settingText(written).trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    *number = text.toDouble(&ok);
    return ok && std::isfinite(*number);
}

// How a number is written back in a message: as the file would hold it.
QString plain(double value)
{
    return QString::number(value, 'g', 6);
}

SettingRead used(const QVariant& value, const QString& problem = {})
{
    return {value, problem};
}

// The help texts spell out defaults and limits by hand, so a change to a check or to its constants
// has to be repeated here. A null check makes readSetting() return the raw value.
const SettingKey kKeys[] = {
    {kSiteSettingsKey, "ORIGIN",
     "the site to read when neither --site nor TELLORA_SITE gives one (a bad one ends the program with "
     "status 2); never written",
     nullptr},
    {kSpeedSettingsKey, "N",
     "the reading speed: 0.75, 1, 1.25, 1.5, 1.75 or 2 (another number: the nearest of them; 1 when "
     "missing); written each time the speed changes",
     checkSpeedSetting},
    {kVolumeSettingsKey, "N",
     "the volume, from 0 (silent) to 1.5; 1 plays as recorded and is the default; written each time "
     "the volume changes",
     checkVolumeSetting},
    {kCopyBudgetSettingsKey, "MIB",
     "the memory, in MiB, the copies of the articles not read soon may hold together (default 128); "
     "never written",
     checkCopyBudgetSetting},
    {PlaceKeeper::kSettingsKey, "true|false",
     "true puts back the playlist and the place in it as the last run left them (default false); "
     "written by the playlist menu's \"Riprendi la lettura alla riapertura\"",
     checkRestoreSetting},
    {SentenceResume::kSettingsKey, "true|false",
     "true makes a resume after a pause of more than 30 s go back to the start of the sentence it "
     "stopped in, 10 s back at the most (default false: it resumes where it stood); written by the "
     "playlist menu's \"Riprendi dall'inizio della frase dopo una pausa lunga\"",
     checkResumeSentenceSetting},
};

}  // namespace

std::span<const SettingKey> settingKeys()
{
    return kKeys;
}

QString settingText(const QVariant& written)
{
    // toString() gives an empty string for a list of several items, so the list is joined again
    // first.
    if (written.typeId() == QMetaType::QStringList)
        return written.toStringList().join(QLatin1Char(','));
    return written.toString();
}

SettingRead checkSpeedSetting(const QVariant& written)
{
    if (!written.isValid())
        return used(1.0);
    double speed = 0;
    if (!settingNumber(written, &speed))
        return used(1.0, QStringLiteral("not a number: 1 is used instead"));
    // nearestSpeed() would also give 1 here, but the message would then speak of the nearest speed
    // instead of a value that is no speed.
    if (speed <= 0)
        return used(1.0, QStringLiteral("not a speed: 1 is used instead"));
    const double nearest = nearestSpeed(speed);
    // 1.3 comes to 1.25 and is reported; the small tolerance keeps a mere rounding difference from
    // being reported.
    if (std::abs(nearest - speed) > 1e-9)
        return used(nearest, QStringLiteral("not one of the speeds offered (0.75, 1, 1.25, 1.5, 1.75, 2): %1 is used "
                                            "instead")
                                 .arg(plain(nearest)));
    return used(nearest);
}

SettingRead checkVolumeSetting(const QVariant& written)
{
    if (!written.isValid())
        return used(1.0);
    double volume = 0;
    if (!settingNumber(written, &volume))
        return used(1.0, QStringLiteral("not a number: 1 (as recorded) is used instead"));
    // Whole percents: what the keys step through.
    const double level = std::round(volume * 100) / 100;
    // The limits are tested after rounding, so 1.504 becomes 1.5 and passes without a message.
    // Outside them the nearer end is used, not the default.
    if (level < 0)
        return used(0.0, QStringLiteral("below 0: 0 (silent) is used instead"));
    if (level > Transport::kMaxVolume)
        return used(Transport::kMaxVolume,
                    QStringLiteral("above %1: %1 is used instead").arg(plain(Transport::kMaxVolume)));
    return used(level);
}

SettingRead checkCopyBudgetSetting(const QVariant& written)
{
    const QString instead = QStringLiteral("%1 is used instead").arg(plain(kDefaultBudgetMiB));
    if (!written.isValid())
        return used(kDefaultBudgetMiB);
    double mib = 0;
    if (!settingNumber(written, &mib))
        return used(kDefaultBudgetMiB, QStringLiteral("not a number: ") + instead);
    if (mib < 0)
        return used(kDefaultBudgetMiB, QStringLiteral("below 0: ") + instead);
    // Too large a value falls back to the default, not to the limit, and the limit itself is
    // already too large. 0 is accepted.
    if (mib >= kMostBudgetMiB)
        return used(kDefaultBudgetMiB, QStringLiteral("more than this program can mean (a million MiB): ") + instead);
    return used(mib);
}

namespace {
// true or false, as QSettings wrote it or as a hand did; `otherwise` says what false means here.
SettingRead checkTrueOrFalse(const QVariant& written, const char* otherwise)
{
    if (!written.isValid())
        return used(false);
    // A value set during this run can still be a bool; one read from the file comes as text.
    if (written.typeId() == QMetaType::Bool)
        return used(written.toBool());
    const QString text = settingText(written).trimmed();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return used(true);
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return used(false);
    // "1", "yes" and an empty value all end here: only the two words count, in upper or lower
    // case.
    return used(false, QStringLiteral("neither true nor false: false is used instead (%1)").arg(QLatin1String(otherwise)));
}
}  // namespace

SettingRead checkRestoreSetting(const QVariant& written)
{
    return checkTrueOrFalse(written, "the playlist starts empty");
}

SettingRead checkResumeSentenceSetting(const QVariant& written)
{
    return checkTrueOrFalse(written, "a resume goes on where it stood");
}

QVariant readSetting(const QSettings& settings, const char* key)
{
    for (const SettingKey& k : kKeys) {
        // A key that has no check, or is not in the table, drops out of the loop and is returned
        // as stored.
        if (qstrcmp(k.key, key) != 0 || !k.check)
            continue;
        // No default is given to value(), so a missing key arrives invalid and the check supplies
        // its own default.
        const QVariant written = settings.value(QLatin1String(key));
        const SettingRead read = k.check(written);
        if (!read.problem.isEmpty()) {
            static QSet<QString> said;  // read on the GUI thread only
            // All four texts go in through one arg() call, so a "%1" inside the file name or the
            // value stays as it is. The finished message is also what marks a problem as already
            // said: another value for the same key is reported anew.
            const QString message = QStringLiteral("%1: %2=%3 is %4")
                                        .arg(settings.fileName(), QLatin1String(key), settingText(written), read.problem);
            if (!said.contains(message)) {
                said.insert(message);
                qCWarning(lcShell).noquote() << message;
            }
        }
        // The replacement is only returned; the file keeps what was written in it.
        return read.value;
    }
    return settings.value(QLatin1String(key));
}
