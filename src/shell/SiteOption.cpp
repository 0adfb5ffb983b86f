#include "shell/SiteOption.h"

#include "common/WebAddress.h"
#include "shell/SettingsKeys.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

namespace {

// The macro must expand to a string literal, because QStringLiteral builds its data at compile
// time.
QString defaultOrigin()
{
    return QStringLiteral(TELLORA_SITE_ORIGIN);
}

// Where a space is in `text`, for the message; empty when there is none.
QString spaceIn(const QString& text)
{
    const qsizetype at = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); }) - text.cbegin();
    if (at == text.size())
        return {};
    if (at == 0)
        return QStringLiteral("it starts with a space");
    if (text.trimmed().size() == at)
        return QStringLiteral("it ends with a space");
    return QStringLiteral("it has a space in it, after \"%1\"").arg(text.left(at));
}

// The port of an address as written ("https://host:PORT/..."), checked before the address is
// parsed, whose own message for a bad port says little. Empty when the port is good or absent.
QString portProblem(const QString& text)
{
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return {};
    QString authority = text.mid(scheme + 3);
    for (QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')})
        if (const qsizetype at = authority.indexOf(end); at >= 0)
            authority.truncate(at);
    authority = authority.section(QLatin1Char('@'), -1);  // a user name is refused later, with its own words
    // After an IPv6 address's closing bracket, or after the host's last colon.
    const qsizetype bracket = authority.lastIndexOf(QLatin1Char(']'));
    const qsizetype colon = authority.indexOf(QLatin1Char(':'), bracket < 0 ? 0 : bracket);
    if (colon < 0)
        return {};
    const QString port = authority.mid(colon + 1);
    if (port.isEmpty())
        return {};  // "host:" is the scheme's own port, as without the colon
    bool number = true;
    for (QChar c : port)
        number = number && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!number)
        return QStringLiteral("the port \"%1\" is not a number from 1 to 65535").arg(port);
    if (port.size() > 5 || port.toInt() < 1 || port.toInt() > 65535)
        return QStringLiteral("the port %1 is not a port: ports go from 1 to 65535").arg(port);
    return {};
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
    if (const QString space = spaceIn(text); !space.isEmpty())
        return fail(space);
    if (const QString port = portProblem(text); !port.isEmpty())
        return fail(port);

    const QUrl url(text, QUrl::StrictMode);
    if (!isHttpAddress(url))
        return fail(QStringLiteral("it must start with http:// or https://"));
    if (!url.isValid())
        return fail(QStringLiteral("it is not an address (%1)").arg(url.errorString().section(QLatin1Char(';'), 0, 0)));
    if (url.host().isEmpty())
        return fail(QStringLiteral("it has no host"));
    if (!url.userInfo().isEmpty() || text.section(QLatin1Char('/'), 2, 2).contains(QLatin1Char('@')))
        return fail(QStringLiteral("it must not carry a user name or password"));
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
    // The names are passed explicitly, so this also works before main has set them on the
    // application.
    return QSettings(QSettings::UserScope, QLatin1String(kSettingsOrganization), QLatin1String(kSettingsApplication))
        .fileName();
}

// The folder depends on the application's names, so set those before calling. It is not created
// here.
QString keptPlaceFilePath()
{
    // Beside the program's other data, not in the settings: it changes while the program runs.
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/place.json");
}

namespace {

// Qt's own options, handed on to it as they came: those that take a value, and those that don't.
const char* const kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                       "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                       "display", "geometry", "style", "stylesheet", "name", "title",
                                       "qmljsdebugger"};
const char* const kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
// Everything after this one is the browser engine's.
const QString kEngineArguments = QStringLiteral("--webEngineArgs");

// Qt's options as they were given, for Qt.
QStringList qtArguments(const QCommandLineParser& parser)
{
    QStringList out;
    QHash<QString, int> taken;  // how many values of each option were handed on
    for (const QString& name : parser.optionNames()) {
        const QByteArray latin = name.toLatin1();
        const bool withValue = std::any_of(std::begin(kQtValueOptions), std::end(kQtValueOptions),
                                           [&](const char* o) { return latin == o; });
        const bool flag = std::any_of(std::begin(kQtFlagOptions), std::end(kQtFlagOptions),
                                      [&](const char* o) { return latin == o; });
        if (!withValue && !flag)
            continue;
        if (name == QLatin1String("qmljsdebugger")) {  // Qt reads it only as -qmljsdebugger=VALUE
            out << QStringLiteral("-qmljsdebugger=") + parser.values(name).value(taken[name]++);
            continue;
        }
        out << QLatin1Char('-') + name;
        if (withValue)
            out << parser.values(name).value(taken[name]++);
    }
    return out;
}

// The words for an argument that is no option, given the one before it.
QString strayArgument(const QString& stray, const QString& before)
{
    if (before.endsWith(QLatin1Char('=')))
        return QStringLiteral("\"%1\" is followed by a space: write %1%2 (or %3 %2), without the space")
            .arg(before, stray, before.chopped(1));
    return QStringLiteral("unexpected argument \"%1\": the program opens no file or address of its own "
                          "(a site is given with --site %1)")
        .arg(stray);
}

}  // namespace

StartOptions readStartOptions(const QStringList& arguments)
{
    StartOptions options;
    const qsizetype engineAt = arguments.indexOf(kEngineArguments);
    const QStringList ours = engineAt < 0 ? arguments : arguments.mid(0, engineAt);

    QCommandLineParser parser;
    // -platform is one option, not -p -l -a ...; Qt's own options have one dash.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption site(QStringLiteral("site"), QString(), QStringLiteral("ORIGIN"));
    const QCommandLineOption printSite(QStringLiteral("print-site"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOptions({site, printSite, help, version});
    for (const char* o : kQtValueOptions)
        parser.addOption(QCommandLineOption(QLatin1String(o), QString(), QStringLiteral("value")));
    for (const char* o : kQtFlagOptions)
        parser.addOption(QCommandLineOption(QLatin1String(o)));

    if (!parser.parse(ours)) {
        if (ours.constLast() == QLatin1String("--site") || ours.constLast() == QLatin1String("-site"))
            options.error = QStringLiteral("--site needs an origin, for example --site %1").arg(defaultOrigin());
        else
            options.error = parser.errorText() + QStringLiteral(" (tellora-brevilo --help lists the options)");
        return options;
    }
    options.help = parser.isSet(help);
    options.version = parser.isSet(version);
    options.printSite = parser.isSet(printSite);
    if (options.help || options.version)
        return options;
    if (const QStringList stray = parser.positionalArguments(); !stray.isEmpty()) {
        const qsizetype at = ours.indexOf(stray.first(), 1);
        options.error = strayArgument(stray.first(), at > 0 ? ours.at(at - 1) : QString());
        return options;
    }
    options.rest << ours.value(0) << qtArguments(parser);
    if (engineAt >= 0)
        options.rest << arguments.mid(engineAt);

    QString text;
    if (parser.isSet(site)) {
        text = parser.values(site).constLast();
        options.siteSource = QStringLiteral("--site");
    } else if (const QString env = qEnvironmentVariable(kSiteEnvironmentVariable); !env.isEmpty()) {
        text = env;
        options.siteSource = QLatin1String(kSiteEnvironmentVariable);
    } else {
        const QSettings settings(QSettings::UserScope, QLatin1String(kSettingsOrganization),
                                 QLatin1String(kSettingsApplication));
        const QString stored = settingText(settings.value(QLatin1String(kSiteSettingsKey)));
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
