// The playlist's and the bar's watchers hand each key to their control themselves. A key the
// control does not want must reach it once, then go on to the parents; a key it takes stays there.
#include "shell/InputWatchers.h"
#include "support/TestMain.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QScrollBar>

namespace {
// Counts the key presses that reach a widget's own handler.
template <typename Base>
class Counting : public Base {
public:
    using Base::Base;
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++presses;
        Base::keyPressEvent(event);
    }
};
}  // namespace

class TestInputWatchers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Columns: the control (the list or the bar), the key, how often the parent then sees it, and
    // the list's choices or the bar's steps and closing calls.
    void keyReachesControlOnce_data()
    {
        QTest::addColumn<bool>("onList");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("parentPresses");
        QTest::addColumn<int>("chosen");
        QTest::newRow("list ignores F5") << true << int(Qt::Key_F5) << 1 << 0;
        QTest::newRow("list moves down") << true << int(Qt::Key_Down) << 0 << 1;
        QTest::newRow("bar ignores F5") << false << int(Qt::Key_F5) << 1 << 0;
        QTest::newRow("bar steps right") << false << int(Qt::Key_Right) << 0 << 2;
    }

    void keyReachesControlOnce()
    {
        QFETCH(bool, onList);
        QFETCH(int, key);
        QFETCH(int, parentPresses);
        QFETCH(int, chosen);

        Counting<QWidget> parent;
        int calls = 0;
        QWidget* control = nullptr;
        int* controlPresses = nullptr;
        if (onList) {
            auto* list = new Counting<QListWidget>(&parent);
            list->addItems({QStringLiteral("a.mp3"), QStringLiteral("b.mp3")});
            list->setCurrentRow(0);
            new ListKeyWatcher(list, [&calls] { ++calls; });
            control = list;
            controlPresses = &list->presses;
        } else {
            auto* bar = new Counting<QScrollBar>(Qt::Horizontal, &parent);
            bar->setRange(0, 100);
            auto* gesture = new ScrollGesture(bar);
            gesture->setOnStep([&calls] { ++calls; });
            connect(bar, &QAbstractSlider::actionTriggered, gesture, [gesture](int) { gesture->step(); });
            control = bar;
            controlPresses = &bar->presses;
        }
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));

        QTest::keyPress(control, Qt::Key(key));
        QCOMPARE(*controlPresses, 1);
        QCOMPARE(parent.presses, parentPresses);
        QCOMPARE(calls, chosen);
    }
};

TELLORA_TEST_MAIN(TestInputWatchers)
#include "test_input_watchers.moc"
