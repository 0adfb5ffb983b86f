// A text box laid out only when it is painted: it holds what was written, a link written into
// it asks for no repaint, and once painted it shows what a box laid out as it was written shows.
#include "shell/CoveredTextLayout.h"
#include "support/PaintedRegion.h"
#include "support/TestMain.h"

#include <QImage>
#include <QPlainTextEdit>

namespace {

// A box of the link capture's kind: multi-line, no scroll bars, no focus.
QPlainTextEdit* makeBox(QWidget* parent, int x)
{
    auto* box = new QPlainTextEdit(parent);
    box->setGeometry(x, 0, 358, 46);
    box->setFocusPolicy(Qt::NoFocus);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setTabChangesFocus(true);
    return box;
}

}  // namespace

class TestCoveredTextLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each round clears the box and adds its lines, as the link capture does on each mouse-over.
    void paintedAsIfLaidOutAsWritten_data()
    {
        const QString link = QStringLiteral("http://127.0.0.1:8715/Giornali/vocevalbrina/art12.mp3");
        const QString longLink = QStringLiteral("http://127.0.0.1:8715/Giornali/") + QString(300, QLatin1Char('x'));
        QTest::addColumn<QList<QStringList>>("rounds");
        QTest::newRow("one link, then another") << QList<QStringList>{{link}, {link + QStringLiteral("?b")}};
        QTest::newRow("a link that wraps over more lines than the box shows") << QList<QStringList>{{link}, {longLink}};
        QTest::newRow("a long one, then a short one") << QList<QStringList>{{longLink}, {link}};
        QTest::newRow("several lines, then one") << QList<QStringList>{{link, longLink, link}, {link}};
        QTest::newRow("cleared and left empty") << QList<QStringList>{{longLink}, {}};
        QTest::newRow("an empty line") << QList<QStringList>{{link}, {QString()}};
    }
    void paintedAsIfLaidOutAsWritten()
    {
        QFETCH(QList<QStringList>, rounds);
        QWidget window;
        window.resize(800, 60);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(11);
        window.setFont(font);
        QPlainTextEdit* eager = makeBox(&window, 0);
        QPlainTextEdit* covered = makeBox(&window, 400);
        eager->setPlainText(QStringLiteral("Move your mouse over the document..."));
        covered->setPlainText(eager->toPlainText());
        CoveredTextLayout::install(covered);
        QCOMPARE(covered->toPlainText(), eager->toPlainText());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);

        for (const QStringList& lines : rounds) {
            for (QPlainTextEdit* box : {eager, covered}) {
                box->clear();
                for (const QString& line : lines)
                    box->appendPlainText(line);
            }
            QCOMPARE(covered->toPlainText(), eager->toPlainText());
            QCOMPARE(covered->document()->blockCount(), eager->document()->blockCount());
        }
        QTest::qWait(50);

        // Painted now (as when the window is drawn whole): the same pixels as the eager box.
        const QImage shown = covered->grab().toImage();
        QCOMPARE(shown, eager->grab().toImage());
        // A second paint finds nothing left to lay out and draws the same.
        QCOMPARE(covered->grab().toImage(), shown);
    }

    // The link capture's writes, one link each, none of which anyone sees: no repaint at all.
    void writingALinkAsksForNoRepaint()
    {
        QWidget window;
        window.resize(400, 60);
        QPlainTextEdit* box = makeBox(&window, 0);
        CoveredTextLayout::install(box);
        box->appendPlainText(QStringLiteral("Move your mouse over the document..."));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);
        PaintedRegion counter(box->viewport());
        for (int i = 0; i < 20; ++i) {
            box->clear();
            if (i % 3 != 2)  // not every element under the mouse is a link
                box->appendPlainText(QStringLiteral("http://127.0.0.1:8715/Giornali/%1/art%2.mp3")
                                         .arg(QString(i * 10, QLatin1Char('g')))
                                         .arg(i));
            QCoreApplication::processEvents();
        }
        QTest::qWait(50);
        QCOMPARE(counter.paints, 0);
        QCOMPARE(box->toPlainText(), QStringLiteral("http://127.0.0.1:8715/Giornali/%1/art19.mp3").arg(QString(190, QLatin1Char('g'))));
    }

    // Written again after it was painted, it is laid out anew at the next paint.
    void laidOutAgainAfterEachPaint()
    {
        QWidget window;
        window.resize(800, 60);
        QPlainTextEdit* eager = makeBox(&window, 0);
        QPlainTextEdit* covered = makeBox(&window, 400);
        CoveredTextLayout::install(covered);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const QString& text : {QStringLiteral("uno"), QString(200, QLatin1Char('w')), QStringLiteral("tre")}) {
            for (QPlainTextEdit* box : {eager, covered}) {
                box->clear();
                box->appendPlainText(text);
            }
            QCOMPARE(covered->grab().toImage(), eager->grab().toImage());
        }
    }
};

TELLORA_TEST_MAIN(TestCoveredTextLayout)
#include "test_covered_text_layout.moc"
