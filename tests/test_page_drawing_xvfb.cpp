// The window on a real X server without a graphics processor (a private Xvfb: OpenGL is Mesa's
// software renderer), reading the demo site's articles. The progress display repaints every
// 30 ms; the page must not be drawn again with it, nor composited through OpenGL, while it still
// repaints when it changes. What the X server shows of the bar is the bar as drawn, also after the
// window's height changes, and clicks on the bar and the buttons through the X server reach them.
#include "picking/PageDrawing.h"
#include "shell/TScrollBar.h"
#include "support/PaintedRegion.h"
#include "support/PickingSession.h"
#include "support/TestMain.h"
#include "support/XvfbDisplay.h"
#include "ui_TFPlayListB.h"

#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>

namespace {
// Up before the application connects to a display.
XvfbDisplay xvfb;
const bool xvfbStarted = xvfb.start();

bool xdotool(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

bool clickAt(const QPoint& p)
{
    return xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
}

// What the X server shows of `widget`, and what the widget draws of itself.
QImage onScreen(const QWidget* widget)
{
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    return widget->screen()
        ->grabWindow(widget->window()->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage drawn(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Waits until `count` has not moved for `quietMs` (at most `timeoutMs`).
bool settles(const PaintedRegion& count, int quietMs = 600, int timeoutMs = 8000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        const int before = count.paints;
        QTest::qWait(quietMs);
        if (count.paints == before)
            return true;
    }
    return false;
}
}  // namespace

class TestPageDrawingXvfb : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TELLORA_REQUIRE_XVFB(xvfbStarted);
        qputenv("TELLORA_AUDIO_SINK", "fakesink sync=true");
        QVERIFY2(m_session.start(), qPrintable(m_session.site.errorOutput()));
        m_ui = m_session.window->ui();
        m_page = m_session.view()->focusProxy();
        QVERIFY(m_page);
        m_pagePaints = std::make_unique<PaintedRegion>(m_page);
        m_barPaints = std::make_unique<PaintedRegion>(m_ui->ScrollBar1);
        m_labelPaints = std::make_unique<PaintedRegion>(m_ui->Label1);
    }

    void cleanupTestCase() { m_session.window.reset(); }

    void softwareOpenGlLeavesAPlainRasterWindow();
    void readingLeavesThePageAlone();
    void pageRepaintsWhenItChanges();
    void barOnScreenIsTheBarAsDrawn();
    void clicksThroughTheXServerReachTheControls();

private:
    PickingSession m_session;
    Ui::TFPlayListB* m_ui = nullptr;
    QWidget* m_page = nullptr;  // the view's own drawing of the page
    std::unique_ptr<PaintedRegion> m_pagePaints, m_barPaints, m_labelPaints;
};

// Where OpenGL runs on the processor, the page is drawn by Qt Quick's software renderer, and the
// window is not put together through OpenGL: a repaint of any of its widgets then reaches the
// screen as the pixels it changed.
void TestPageDrawingXvfb::softwareOpenGlLeavesAPlainRasterWindow()
{
    if (!PageDrawing::openGlDrawsInSoftware())
        QSKIP(qPrintable(QStringLiteral("OpenGL here is %1, not a software renderer")
                             .arg(QString::fromUtf8(PageDrawing::openGlRenderer()))));
    QWindow* window = m_session.window->windowHandle();
    QVERIFY(window);
    QCOMPARE(window->surfaceType(), QSurface::RasterSurface);
    QVERIFY(PageDrawing::pagesDrawnInSoftware());
}

// Once the page has settled, the reading's start and a second and a half of reading repaint the
// bar and its percentage about fifty times, and the page not once.
void TestPageDrawingXvfb::readingLeavesThePageAlone()
{
    for (const QString& entry : SiteServer::articles().mid(0, 2))
        m_ui->ListBox1->addItem(entry);
    QVERIFY(xdotool({"mousemove", "700", "30"}));  // over the logo, away from the page
    QVERIFY2(settles(*m_pagePaints), "the page kept repainting with nothing to read");
    QVERIFY(clickAt(m_ui->btMCILeggi->mapToGlobal(m_ui->btMCILeggi->rect().center())));
    m_pagePaints->paints = 0;
    QTRY_VERIFY_WITH_TIMEOUT(m_session.window->Timer1->isActive() && m_ui->ScrollBar1->value() > 0, 10000);

    m_barPaints->paints = m_labelPaints->paints = 0;
    const int from = m_ui->ScrollBar1->value();
    QTest::qWait(1500);
    QVERIFY(m_ui->ScrollBar1->value() > from);
    QVERIFY2(m_barPaints->paints >= 20 && m_labelPaints->paints >= 20,
             qPrintable(QStringLiteral("the display repainted %1 and %2 times")
                            .arg(m_barPaints->paints)
                            .arg(m_labelPaints->paints)));
    QVERIFY2(m_pagePaints->paints == 0,
             qPrintable(QStringLiteral("the page was drawn %1 times while reading").arg(m_pagePaints->paints)));
}

// A new page during the reading is drawn, and what the X server shows of the view changes.
void TestPageDrawingXvfb::pageRepaintsWhenItChanges()
{
    QVERIFY(m_session.window->Timer1->isActive());
    const QImage before = onScreen(m_session.view());
    m_pagePaints->paints = 0;
    m_session.browser()->Navigate(m_session.paperAddress(QStringLiteral("vocevalbrina")).toString());
    QVERIFY(m_session.waitForDocument(m_session.paperAddress(QStringLiteral("vocevalbrina"))));
    QTRY_VERIFY_WITH_TIMEOUT(m_pagePaints->paints > 0 && onScreen(m_session.view()) != before, 5000);
}

// Paused, so that the display holds still: the bar (with its percentage) on the X server is the
// bar as it draws itself, and the page is there, not left black; again after the window was made
// lower and then as high as before, which moves the bar.
void TestPageDrawingXvfb::barOnScreenIsTheBarAsDrawn()
{
    QVERIFY(m_session.window->Timer1->isActive());
    QVERIFY(clickAt(m_ui->PausaLeggi->mapToGlobal(m_ui->PausaLeggi->rect().center())));
    QTRY_COMPARE(m_ui->MediaPlayer1->engineMode(), IMediaEngine::Mode::Paused);
    QVERIFY(xdotool({"mousemove", "700", "30"}));
    QTest::qWait(200);
    TScrollBar* bar = m_ui->ScrollBar1;
    const QString id = QString::number(m_session.window->winId());
    const int height = m_session.window->height();
    for (int h : {height, height - 120, height - 40, height}) {
        QVERIFY(xdotool({"windowsize", id, QString::number(m_session.window->width()), QString::number(h)}));
        QTRY_COMPARE(m_session.window->height(), h);
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(bar), drawn(bar), 3000);
        const QImage page = onScreen(m_session.view());
        QVERIFY2(page.pixel(page.width() / 2, page.height() / 4) != qRgb(0, 0, 0),
                 qPrintable(QStringLiteral("the page is black at height %1").arg(h)));
    }
}

// The bar's arrow and its trough, and "Pausa/Leggi", clicked at their places through the X server.
void TestPageDrawingXvfb::clicksThroughTheXServerReachTheControls()
{
    TScrollBar* bar = m_ui->ScrollBar1;
    QSignalSpy actions(bar, &QAbstractSlider::actionTriggered);
    QVERIFY(clickAt(bar->mapToGlobal(QPoint(bar->width() - bar->height() / 2, bar->height() / 2))));
    QTRY_VERIFY(actions.contains(QVariantList{int(QAbstractSlider::SliderSingleStepAdd)}));
    QVERIFY(clickAt(bar->mapToGlobal(QPoint(bar->width() - bar->height() - 4, bar->height() / 2))));
    QTRY_VERIFY(actions.contains(QVariantList{int(QAbstractSlider::SliderPageStepAdd)}));
    QVERIFY(clickAt(m_ui->PausaLeggi->mapToGlobal(m_ui->PausaLeggi->rect().center())));
    QTRY_COMPARE(m_ui->MediaPlayer1->engineMode(), IMediaEngine::Mode::Playing);
    QVERIFY2(m_session.errors.shown.isEmpty(), qPrintable(m_session.errors.shown.join(" | ")));
}

TELLORA_TEST_MAIN(TestPageDrawingXvfb)
#include "test_page_drawing_xvfb.moc"
