#include "shell/EngineOutput.h"

#include "common/Log.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {

// The OpenGL renderer's name as the window system gives it; empty when there is no OpenGL.
QByteArray openGlRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QByteArray renderer(name ? name : "");
    context.doneCurrent();
    return renderer;
}

// Mesa's software renderers, and the generic name a driver without hardware gives.
bool drawsInSoftware(const QByteArray& renderer)
{
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SWR"}) {
        if (renderer.contains(software))
            return true;
    }
    return false;
}

}  // namespace

void setUpBrowserEngineOutput()
{
    // Set here rather than before the application object: making it drops rules set earlier.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));

    if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        return;
    const QByteArray renderer = openGlRenderer();
    if (!drawsInSoftware(renderer))
        return;
    qCDebug(lcShell).noquote().nospace() << "OpenGL draws in software here (" << renderer
                                         << "): the browser engine's GPU thread is off";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
}
