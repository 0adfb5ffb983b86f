#include "help/UnFormGuida.h"
#include "shell/TFPlayListB.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    TFPlayListB mainWindow(QStringLiteral(TELLORA_SITE_ORIGIN));
    TFormGuida guide(mainWindow.siteOrigin());
    mainWindow.setGuideWindow(&guide);
    mainWindow.show();

    return app.exec();
}
