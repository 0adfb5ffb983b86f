#pragma once
#include <QByteArray>

// How the pages the browser shows reach the screen.
//
// The browser's view is a Qt Quick scene inside the window. By default Qt Quick draws it through
// OpenGL, and a window holding such a view is then put together on every repaint through OpenGL
// as a whole: whatever else in the window repaints (the progress bar thirty times a second while
// reading), the page is composited again with it. Where OpenGL itself runs on the processor (Mesa's
// llvmpipe on a virtual display, a virtual machine, a remote desktop, a computer without a
// graphics driver) that costs about half a core while reading, for nothing new on the screen.
// There the browser engine already draws its pages in software (its GPU thread is off), so the
// view is drawn by Qt Quick's software renderer too: the window stays a plain raster window, each
// widget's repaint reaches the screen as the few pixels it changed, and the page is drawn again
// only when it changes.
class PageDrawing {
public:
    // Makes the choice above, once for the whole program, before the first browser is made (the
    // browser engine and Qt Quick read it when they start). A choice the user made in the
    // environment (QT_QUICK_BACKEND, QMLSCENE_DEVICE, QSG_RHI_BACKEND) is left as it is.
    static void chooseBeforeFirstBrowser();
    // Whether pages are drawn by Qt Quick's software renderer (the choice above, or the user's),
    // once the first browser is made.
    static bool pagesDrawnInSoftware();

    // The OpenGL renderer's name as the window system gives it, asked once; empty when there is
    // no OpenGL.
    static QByteArray openGlRenderer();
    // Mesa's software renderers, and the generic name a driver without hardware gives.
    static bool openGlDrawsInSoftware();
};
