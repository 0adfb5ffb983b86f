// The progress label and bar, on their own: the label that lays its text out once must look and
// measure exactly as a QLabel does, and the bar may only call itself opaque when its style
// really paints every pixel of it.
#include "common/FontSubstitutes.h"
#include "shell/TProgressLabel.h"
#include "shell/TScrollBar.h"
#include "support/TestMain.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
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
};

TELLORA_TEST_MAIN(TestProgressDisplay)
#include "test_progress_display.moc"
