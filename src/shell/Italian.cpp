#include "shell/Italian.h"

#include "common/Log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void speakItalian(QCoreApplication& app)
{
    // Qt's translations for Italian, as the system installed them with Qt.
    auto* qt = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (qt->load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qtbase"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(qt);
    else
        qCWarning(lcShell, "Qt's Italian texts (qtbase_it.qm) are not in %s: Qt's own menus and dialogs stay in "
                           "English (on Debian they come with qt6-translations-l10n)",
                  qPrintable(folder));

    // The browser engine takes its language from its command line; someone who gave it one
    // keeps theirs.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--lang")) {
        flags += flags.isEmpty() ? "--lang=it" : " --lang=it";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}
