#include "shell/EngineOutput.h"

#include "common/Log.h"
#include "picking/PageDrawing.h"

#include <QLoggingCategory>

void setUpBrowserEngineOutput()
{
    // Set here rather than before the application object: making it drops rules set earlier.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));

    if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        return;
    if (!PageDrawing::openGlDrawsInSoftware())
        return;
    qCDebug(lcShell).noquote().nospace() << "OpenGL draws in software here (" << PageDrawing::openGlRenderer()
                                         << "): the browser engine's GPU thread is off";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
}
