#include "help/UnFormGuida.h"
#include "reading/TMediaPlayer.h"
#include "shell/EngineOutput.h"
#include "shell/HelpText.h"
#include "shell/Italian.h"
#include "shell/MprisPlayer.h"
#include "shell/OneProgram.h"
#include "shell/PlaceKeeper.h"
#include "shell/PlaybackSpeed.h"
#include "shell/SentenceResume.h"
#include "shell/SettingsKeys.h"
#include "shell/SiteOption.h"
#include "shell/TFPlayListB.h"
#include "shell/Transport.h"
#include "ui_TFPlayListB.h"

#include <QApplication>
#include <QSettings>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    // The names the settings file and the kept place are found by, for --help too.
    QCoreApplication::setOrganizationName(QLatin1String(kSettingsOrganization));
    QCoreApplication::setApplicationName(QLatin1String(kSettingsApplication));

    // The site is chosen and checked before anything graphical starts: a bad one ends the program
    // with status 2 before a window could open, and --help works without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const StartOptions options = readStartOptions(arguments);
    if (options.help) {
        std::fputs(startHelpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tellora-brevilo %s\n", TELLORA_VERSION);
        return 0;
    }
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "tellora-brevilo: %s\n", options.error.toLocal8Bit().constData());
        return 2;
    }
    if (options.printSite) {
        std::printf("%s\n", options.site.toLocal8Bit().constData());
        return 0;
    }

    // Qt sees only the arguments that are not ours.
    std::vector<QByteArray> kept;
    for (const QString& a : options.rest)
        kept.push_back(a.toLocal8Bit());
    std::vector<char*> qtArgv;
    for (QByteArray& a : kept)
        qtArgv.push_back(a.data());
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(kept.size());

    // The page's titles and links reach a screen reader only through the web engine's own
    // accessibility tree, which older Qt WebEngine releases (Debian 12's 6.4 among them) leave
    // out on Linux unless this is set; newer ones have it on by default. Either way the engine
    // builds that tree only while an assistive technology is on the desktop's accessibility bus,
    // so without one this costs nothing. Whoever set it (to 0, on a newer Qt) keeps their choice.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");

    QApplication app(qtArgc, qtArgv.data());

    // A second start brings the running window to the front instead of opening another.
    OneProgram one;
    if (QString runningSite; one.anotherRuns(options.site, &runningSite)) {
        if (!runningSite.isEmpty() && runningSite != options.site)
            std::fprintf(stderr,
                         "tellora-brevilo: already running, reading %s: its window is brought to the front; %s "
                         "(from %s) is not read. End the running program first to read another site.\n",
                         runningSite.toLocal8Bit().constData(), options.site.toLocal8Bit().constData(),
                         options.siteSource.toLocal8Bit().constData());
        else
            std::fprintf(stderr, "tellora-brevilo: already running: its window is brought to the front\n");
        return 0;
    }

    // In this order: the first leaves the browser engine's flags alone once any are set (the
    // user's own), and the second adds one of them.
    setUpBrowserEngineOutput();  // what the browser engine prints: real warnings only
    speakItalian(app);           // Qt's own texts and the browser's own pages
    // Lets the desktop match the windows to the menu entry. (No application display name: Qt
    // would append it to the windows' captions.)
    QGuiApplication::setDesktopFileName(QStringLiteral(TELLORA_APP_ID));

    QSettings settings;  // the reading speed of the last run, and where a new one is kept
    TFPlayListB mainWindow(options.site);
    keepSpeedIn(*mainWindow.ui()->MediaPlayer1, settings);
    mainWindow.transport().keepVolumeIn(settings);
    mainWindow.transport().sentenceResume().keepIn(settings);
    // The memory the copies of articles not read soon may hold together, in MiB.
    const double budgetMiB = readSetting(settings, kCopyBudgetSettingsKey).toDouble();
    mainWindow.ui()->MediaPlayer1->setCopyBudget(static_cast<qint64>(budgetMiB * 1024 * 1024));
    PlaceKeeper place(mainWindow, settings, keptPlaceFilePath());
    place.restore();
    TFormGuida guide(mainWindow.siteOrigin());
    mainWindow.setGuideWindow(&guide);
    MprisPlayer mpris(mainWindow);  // media keys and the desktop's media controls
    mainWindow.show();
    one.setBringToFront([&mainWindow] {
        mainWindow.setWindowState(mainWindow.windowState() & ~Qt::WindowMinimized);
        mainWindow.show();
        mainWindow.raise();
        mainWindow.activateWindow();
    });

    return app.exec();
}
