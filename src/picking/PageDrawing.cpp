/*
 * Switches Qt Quick to its software renderer when OpenGL would run on the processor anyway.
 * chooseBeforeFirstBrowser lets the environment decide first, then has a throwaway context name
 * its renderer and looks for known software names in it. Statics keep the name and the fact that
 * the choice was made, so neither is worked out twice.
 */
#include "picking/PageDrawing.h"

#include "common/Log.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

QByteArray askOpenGlRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return {};
    // glGetString needs a current context; an offscreen surface allows one without a window.
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // Copied while the context is still current, since the driver owns the string.
    const QByteArray renderer(name ? name : "");
    context.doneCurrent();
    return renderer;
}

bool userChoseSceneGraph()
{
    for (const char* name : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"}) {
        // A variable set to an empty value counts as a choice too.
        if (qEnvironmentVariableIsSet(name))
            return true;
    }
    return false;
}

}  // namespace

QByteArray PageDrawing::openGlRenderer()
{
    static const QByteArray renderer = askOpenGlRenderer();
    return renderer;
}

bool PageDrawing::openGlDrawsInSoftware()
{
    // An empty name (no context could be made) matches nothing, so the default renderer stays.
    const QByteArray renderer = openGlRenderer();
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SWR"}) {
        if (renderer.contains(software))
            return true;
    }
    return false;
}

void PageDrawing::chooseBeforeFirstBrowser()
{
    static bool chosen = false;
    if (chosen)
        return;
    chosen = true;
    if (userChoseSceneGraph() || !openGlDrawsInSoftware())
        return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qCDebug(lcPicking).noquote().nospace() << "OpenGL draws in software here (" << openGlRenderer()
                                           << "): pages are drawn by Qt Quick's software renderer";
}

bool PageDrawing::pagesDrawnInSoftware()
{
    // The software renderer is a scene graph backend of its own, not one of the graphics APIs the
    // default one draws through.
    return QQuickWindow::sceneGraphBackend() == QLatin1String("software");
}
