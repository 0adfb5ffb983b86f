#include "help/UnFormGuida.h"
#include "shell/MprisPlayer.h"
#include "shell/TFPlayListB.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Lets the desktop match the windows to the menu entry. (No application display name: Qt
    // would append it to the windows' captions.)
    QGuiApplication::setDesktopFileName(QStringLiteral(TELLORA_APP_ID));

    TFPlayListB mainWindow(QStringLiteral(TELLORA_SITE_ORIGIN));
    TFormGuida guide(mainWindow.siteOrigin());
    mainWindow.setGuideWindow(&guide);
    MprisPlayer mpris(mainWindow);  // media keys and the desktop's media controls
    mainWindow.show();

    return app.exec();
}
