#pragma once
#include <QString>
#include <QStringList>

// Which news site the program reads, chosen when it starts. The first of these that is given
// wins: `--site ORIGIN` on the command line, the environment variable TELLORA_SITE, the key
// `site=` of the program's settings file, and last the origin the program was built with.
// Empty values of the variable and of the key count as not given; an empty `--site` is an error.

// The settings file's names: QSettings() finds the same file once main has set them on the
// application.
inline constexpr char kSettingsOrganization[] = "tellora";
inline constexpr char kSettingsApplication[] = "tellora-brevilo";
// The environment variable and the settings key.
inline constexpr char kSiteEnvironmentVariable[] = "TELLORA_SITE";
inline constexpr char kSiteSettingsKey[] = "site";
// The memory budget of the playlist's copies, in MiB (see TMediaPlayer::setCopyBudget).
inline constexpr char kCopyBudgetSettingsKey[] = "copyBudgetMiB";

// Checks an origin as a user wrote it: http or https, a host, an optional port, and nothing
// else (no user name or password, no path, no query, no fragment; a lone trailing "/" is let
// through and dropped). Gives back the origin in the form the program builds its addresses on
// ("scheme://host[:port]"), or an empty string with `error` saying what is wrong.
QString checkedSiteOrigin(const QString& text, QString* error);

// What the command line asked for, and the site that follows from it and the other sources.
struct StartOptions {
    bool help = false;
    bool version = false;
    bool printSite = false;
    QString site;          // checked origin, when `error` is empty
    QString siteSource;    // where it came from, for messages
    QString error;         // a bad option or a bad origin: the program must not start
    QStringList rest;      // the arguments for Qt: the program's name, Qt's own options, the engine's
};

// Reads the command line (argv[0] first) and the other sources of the site. An option that is
// neither the program's nor Qt's, or an argument that is no option, is an error. Needs no
// QCoreApplication: it runs before anything graphical, so a bad site stops the program before
// any window opens, also where there is no display.
StartOptions readStartOptions(const QStringList& arguments);

// The settings file the program reads `site=` from (and keeps its other settings in).
QString settingsFilePath();

// The file the listener's place is kept in between runs, when they ask for it (see PlaceKeeper).
QString keptPlaceFilePath();
