#include "shell/SiteOption.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace {

QString defaultOrigin()
{
    return QStringLiteral(TELLORA_SITE_ORIGIN);
}

}  // namespace

QString checkedSiteOrigin(const QString& text, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a site origin: %2").arg(text, why);
        return QString();
    };
    if (text.isEmpty())
        return fail(QStringLiteral("it is empty"));

    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return fail(url.errorString());
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return fail(QStringLiteral("it must start with http:// or https://"));
    if (url.host().isEmpty())
        return fail(QStringLiteral("it has no host"));
    if (!url.userInfo().isEmpty() || text.section(QLatin1Char('/'), 2, 2).contains(QLatin1Char('@')))
        return fail(QStringLiteral("it must not carry a user name or password"));
    if (url.port() == 0)
        return fail(QStringLiteral("port 0 is not a port"));
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return fail(QStringLiteral("it must not have a path (\"%1\")").arg(url.path()));
    if (url.hasQuery() || url.hasFragment())
        return fail(QStringLiteral("it must not have a query or a fragment"));

    // Rebuilt from its parts, so nothing but scheme, host and port can reach the addresses.
    QUrl origin;
    origin.setScheme(url.scheme());
    origin.setHost(url.host());
    origin.setPort(url.port());
    return origin.toString(QUrl::FullyEncoded);
}

QString settingsFilePath()
{
    return QSettings(QSettings::UserScope, QLatin1String(kSettingsOrganization), QLatin1String(kSettingsApplication))
        .fileName();
}

QString keptPlaceFilePath()
{
    // Beside the program's other data, not in the settings: it changes while the program runs.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/place.json");
}

StartOptions readStartOptions(const QStringList& arguments)
{
    StartOptions options;
    QString fromCommandLine;
    bool siteGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (i == 0) {
            options.rest << a;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            options.help = true;
        } else if (a == QLatin1String("--print-site")) {
            options.printSite = true;
        } else if (a == QLatin1String("--site")) {
            if (i + 1 >= arguments.size()) {
                options.error = QStringLiteral("--site needs an origin, for example --site %1").arg(defaultOrigin());
                return options;
            }
            fromCommandLine = arguments.at(++i);
            siteGiven = true;
        } else if (a.startsWith(QLatin1String("--site="))) {
            fromCommandLine = a.mid(7);
            siteGiven = true;
        } else {
            options.rest << a;  // Qt's own (-platform, --webEngineArgs ...)
        }
    }

    QString text;
    if (siteGiven) {
        text = fromCommandLine;
        options.siteSource = QStringLiteral("--site");
    } else if (const QString env = qEnvironmentVariable(kSiteEnvironmentVariable); !env.isEmpty()) {
        text = env;
        options.siteSource = QLatin1String(kSiteEnvironmentVariable);
    } else {
        const QSettings settings(QSettings::UserScope, QLatin1String(kSettingsOrganization),
                                 QLatin1String(kSettingsApplication));
        const QString stored = settings.value(QLatin1String(kSiteSettingsKey)).toString();
        if (!stored.isEmpty()) {
            text = stored;
            options.siteSource = QStringLiteral("%1= in %2").arg(QLatin1String(kSiteSettingsKey), settings.fileName());
        } else {
            text = defaultOrigin();
            options.siteSource = QStringLiteral("the default");
        }
    }
    QString why;
    options.site = checkedSiteOrigin(text, &why);
    if (options.site.isEmpty())
        options.error = QStringLiteral("%1 (from %2)").arg(why, options.siteSource);
    return options;
}

QString startHelpText()
{
    return QStringLiteral(
               "Usage: tellora-brevilo [--site ORIGIN] [--print-site] [--help]\n"
               "\n"
               "Shows a news site; the articles you move the mouse over, or reach with Tab, join a\n"
               "playlist of up to 10 that \"Leggi tutto\" reads aloud.\n"
               "\n"
               "  --site ORIGIN  the site to read: http:// or https://, a host and an optional port,\n"
               "                 nothing else (for example %1). Without it the program takes\n"
               "                 the environment variable %2, then the key %3= of\n"
               "                 %4,\n"
               "                 then %1.\n"
               "  --print-site   print the site the program would read, and exit\n"
               "  -h, --help     print this help, and exit\n"
               "\n"
               "A bad origin is reported here and the program ends with status 2.\n"
               "\n"
               "Keys in the window:\n"
               "  Ctrl+Space     \"Pausa/Leggi\" while an article is playing or paused, else \"Leggi tutto\"\n"
               "  Space          the same, except in the page (it scrolls there) and on a button\n"
               "                 (it presses that button)\n"
               "  Ctrl+Right     \"Suc\"            Ctrl+Left       \"Prec\"\n"
               "  Ctrl+Backspace \"StopCancTutto\"  Ctrl+Q          \"Uscita\"\n"
               "  F1             \"?\" (the guide)\n"
               "  Alt+Left       10 s back        Alt+Right       10 s forward\n"
               "  Ctrl+Delete    take the article being read out of the playlist\n"
               "  Ctrl+D         \"Fine dopo questo articolo\" (end the reading after this article)\n"
               "  Ctrl+Up        volume up        Ctrl+Down       volume down (0 to 150 %)\n"
               "  Ctrl+T         the page's article titles as a list: the arrows move through it,\n"
               "                 Enter picks one, Escape closes it\n"
               "  In the playlist: Delete takes the chosen entry out, Alt+Up / Alt+Down move it,\n"
               "                 the Menu key or Shift+F10 opens its menu\n"
               "  Tab, Shift+Tab in the page: an article link reached this way joins the playlist,\n"
               "                 as if the mouse had passed over it\n")
        .arg(defaultOrigin(), QLatin1String(kSiteEnvironmentVariable), QLatin1String(kSiteSettingsKey),
             settingsFilePath());
}
