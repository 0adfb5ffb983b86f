// The progress label and bar, on their own: the label that lays its text out once must look and
// measure exactly as a QLabel does, the bar may only call itself opaque when its style really
// paints every pixel of it, and what a progress tick repaints of the two must leave on screen what
// painting them whole would.
#include "common/FontSubstitutes.h"
#include "shell/TProgressLabel.h"
#include "shell/TScrollBar.h"
#include "common/ReadingText.h"
#include "support/PaintedRegion.h"
#include "support/TestMain.h"

#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <memory>

namespace {
QFont windowFont(int px = 11)
{
    installFontSubstitutes();
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(px);
    return font;
}

// The label as it is on screen, on a background it does not paint itself.
QImage drawn(QLabel& label)
{
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Draws a scroll bar without its groove: the parent shows through around the thumb.
class GroovelessStyle : public QProxyStyle {
public:
    GroovelessStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        if (control == CC_ScrollBar) {
            QStyleOptionSlider thumbOnly = *qstyleoption_cast<const QStyleOptionSlider*>(option);
            thumbOnly.subControls = SC_ScrollBarSlider;
            QProxyStyle::drawComplexControl(control, &thumbOnly, painter, widget);
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
};
// Fusion, counting how often it draws a scroll bar.
class CountingStyle : public QProxyStyle {
public:
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    mutable int barDrawings = 0;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        if (control == CC_ScrollBar)
            ++barDrawings;
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
};

// Fusion with a line along the groove that darkens from one end to the other: the bar beneath
// the thumb is not the same all along.
class ShadedGrooveStyle : public CountingStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        CountingStyle::drawComplexControl(control, option, painter, widget);
        if (control == CC_ScrollBar)
            for (int x = 0; x < option->rect.width(); ++x)
                painter->fillRect(QRect(x, option->rect.height() / 2, 1, 1), QColor::fromHsv(0, 0, 255 - x % 256));
    }
};

}  // namespace

class TestProgressDisplay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each text after another one was shown (the layout is made anew), in the window's font and
    // in a larger one set afterwards (a font change is a new layout too).
    void labelMeasuresAndDrawsAsAQLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("design caption") << "Label1";
        QTest::newRow("start") << "00 %";
        QTest::newRow("two decimals") << "00.05 %";
        QTest::newRow("one decimal") << "12.5 %";
        QTest::newRow("end") << "100 %";
        QTest::newRow("decimal comma") << "99,99 %";
        QTest::newRow("empty") << "";
    }

    void labelMeasuresAndDrawsAsAQLabel()
    {
        QFETCH(QString, text);
        QWidget parent;
        parent.setFont(windowFont());
        QLabel plain(QStringLiteral("47.11 %"), &parent);
        TProgressLabel ours(&parent);
        ours.setText(QStringLiteral("47.11 %"));
        ours.adjustSize();
        for (QLabel* label : {&plain, static_cast<QLabel*>(&ours)})
            label->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);  // as in the window
        for (int px : {11, 17}) {
            parent.setFont(windowFont(px));
            for (QLabel* label : {&plain, static_cast<QLabel*>(&ours)}) {
                label->setText(text);
                label->adjustSize();
            }
            QCOMPARE(ours.sizeHint(), plain.sizeHint());
            QCOMPARE(ours.size(), plain.size());
            if (!text.isEmpty())
                QVERIFY2(drawn(ours) == drawn(plain), qPrintable(QStringLiteral("%1 px").arg(px)));
        }
    }

    // Every text a reading shows, one after the other as the ticks set them: measured from the
    // glyphs alone in the window's font, and still exactly as a QLabel measures and draws it.
    void percentTextsFromGlyphsAsAQLabel()
    {
        QWidget parent;
        parent.setFont(windowFont());
        QLabel plain(&parent);
        TProgressLabel ours(&parent);
        for (QLabel* label : {&plain, static_cast<QLabel*>(&ours)})
            label->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
        // The window's design caption comes first, letters and all; the tick's texts after it.
        ours.setText(QStringLiteral("Label1"));
        ours.adjustSize();
        const int maximum = 7919;
        for (int position = 0; position <= maximum; position += 13) {
            const QString text = progressPercentText(position, maximum);
            plain.setText(text);
            plain.adjustSize();
            ours.setText(text);
            ours.fitToText();  // as the tick sizes it: left alone while the width holds
            QVERIFY2(ours.measuredFromGlyphs(), qPrintable(text));
            QCOMPARE(ours.size(), plain.size());
            QVERIFY2(drawn(ours) == drawn(plain), qPrintable(text));
        }
    }

    // Opaque means the panel beneath is not painted first: only right if every pixel is the
    // bar's, whatever the thumb's place and state.
    void barOpaqueOnlyWhereItsStylePaintsEveryPixel_data()
    {
        QTest::addColumn<QString>("styleName");
        QTest::addColumn<bool>("opaque");
        QTest::newRow("Fusion") << "Fusion" << true;
        QTest::newRow("a style without the groove") << "grooveless" << false;
    }

    void barOpaqueOnlyWhereItsStylePaintsEveryPixel()
    {
        QFETCH(QString, styleName);
        QFETCH(bool, opaque);
        std::unique_ptr<QStyle> style(styleName == QLatin1String("grooveless")
                                          ? static_cast<QStyle*>(new GroovelessStyle)
                                          : QStyleFactory::create(styleName));
        TScrollBar bar;
        bar.setStyle(style.get());
        bar.resize(977, 17);
        bar.setMax(3000);
        QCOMPARE(bar.paintsEveryPixel(), opaque);
        for (int value : {0, 1500, 3000}) {
            bar.setPos(value);
            QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            bar.render(&image, QPoint(), QRegion(), {});
            bool everyPixel = true;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    everyPixel = everyPixel && qAlpha(image.pixel(x, y)) == 255;
            QCOMPARE(everyPixel, opaque);
        }
        // A new style is looked at again.
        GroovelessStyle grooveless;
        bar.setStyle(&grooveless);
        QVERIFY(!bar.paintsEveryPixel());
        bar.setStyle(nullptr);
    }

    // The bar and the label on it as in the window, ticked as the reading ticks them: the bar
    // to the position, the label's text when it differs (sized to it).
    void tickRepaintsOnlyWhatChanged_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QList<int>>("positions");  // the first one is where it stands before
        QTest::addColumn<bool>("painted");          // anything is painted at all
        QTest::addColumn<bool>("styleDraws");       // the style draws the bar again
        QTest::addColumn<bool>("shadedGroove");     // a groove that is not the same all along
        QTest::newRow("a tick that changes nothing") << 3000 << QList<int>{1200, 1200, 1200} << false << false << false;
        QTest::newRow("a new text, the thumb still (a long article)")
            << 180000 << QList<int>{40000, 40030, 40060} << true << false << false;
        // Between the ends a thumb moving is copied from pictures of the bar, as is what lies
        // beneath the label; at an end the style draws the bar again.
        QTest::newRow("a new text, then the thumb moves")
            << 3000 << QList<int>{600, 601, 660, 661} << true << false << false;
        QTest::newRow("the thumb under the label")
            << 3000 << QList<int>{1440, 1470, 1500, 1530, 1560} << true << false << false;
        QTest::newRow("from the start") << 3000 << QList<int>{0, 0, 30, 60} << true << true << false;
        QTest::newRow("to the end") << 3000 << QList<int>{2940, 2970, 3000, 3000} << true << true << false;
        // No pictures can stand in for such a style: it draws every moving thumb.
        QTest::newRow("the thumb moves on a shaded groove")
            << 3000 << QList<int>{600, 660, 720, 780} << true << true << true;
    }

    void tickRepaintsOnlyWhatChanged()
    {
        QFETCH(int, maximum);
        QFETCH(QList<int>, positions);
        QFETCH(bool, painted);
        QFETCH(bool, styleDraws);
        QFETCH(bool, shadedGroove);
        CountingStyle fusion;
        ShadedGrooveStyle shaded;
        CountingStyle& style = shadedGroove ? shaded : fusion;
        QWidget panel;
        panel.setFont(windowFont());
        panel.resize(979, 19);
        TScrollBar bar(&panel);
        bar.setStyle(&style);
        bar.setGeometry(1, 1, 977, 17);
        TProgressLabel label(&bar);
        label.setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
        label.move(488, 0);
        bar.setMax(maximum);
        auto tick = [&](int position) {
            bar.setPos(position);
            const QString text = progressPercentText(bar.value(), bar.maximum());
            if (text != label.text()) {
                label.setText(text);
                label.fitToText();
            }
        };
        tick(positions.first());
        QCursor::setPos(QPoint(3000, 3000));  // the pointer elsewhere, as while one listens
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QVERIFY(bar.keepsPicture());
        QTest::qWait(50);
        label.update();  // the bar's picture is made for the first repaint under the label
        QTest::qWait(50);

        PaintedRegion onBar(&bar);
        PaintedRegion onLabel(&label);
        style.barDrawings = 0;
        for (int position : positions.mid(1)) {
            tick(position);
            QTest::qWait(40);  // each tick repainted before the next, as at 30 ms
        }
        const QImage afterTicks = panel.screen()->grabWindow(panel.winId()).toImage();
        if (afterTicks.isNull())
            QSKIP("this platform shows no picture of the window");

        QCOMPARE(onBar.paints + onLabel.paints > 0, painted);
        QCOMPARE(style.barDrawings > 0, styleDraws);
        QVERIFY2(!(QRegion(bar.rect()) - onBar.region).isEmpty(), "a tick repainted the whole bar");
        // What is on screen is what painting the two whole gives, and what a plain scroll bar
        // and label in the same places show: the pictures stand in for the style exactly.
        panel.repaint();
        const QImage whole = panel.screen()->grabWindow(panel.winId()).toImage();
        QCOMPARE(afterTicks, whole);

        QWidget plainPanel;
        plainPanel.setFont(windowFont());
        plainPanel.resize(panel.size());
        QScrollBar plainBar(Qt::Horizontal, &plainPanel);
        plainBar.setStyle(&style);
        plainBar.setGeometry(bar.geometry());
        plainBar.setRange(bar.minimum(), bar.maximum());
        plainBar.setValue(bar.value());
        QLabel plainLabel(label.text(), &plainBar);
        plainLabel.setAlignment(label.alignment());
        plainLabel.setGeometry(label.geometry());
        panel.hide();
        plainPanel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plainPanel));
        QTest::qWait(50);
        const QImage plain = plainPanel.screen()->grabWindow(plainPanel.winId()).toImage();
        QCOMPARE(afterTicks, plain);
        plainBar.setStyle(nullptr);
        bar.setStyle(nullptr);
    }
};

TELLORA_TEST_MAIN(TestProgressDisplay)
#include "test_progress_display.moc"
