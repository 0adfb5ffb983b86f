#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QAccessibleEvent;
class QWidget;

// The reading moves the progress bar and its percentage every 30 ms. Each move is an event on
// the accessibility bus, and a screen reader that presents them would chatter without end (each
// also costs the reader and the bus work). The eye keeps every move; assistive technology hears
// of the bar's new place at most once a second, and reads the place whenever it asks.
class AccessibilityThrottle : public QObject {
    Q_OBJECT
public:
    // Watches the events of `bar` (its value and description) and `label` (its text).
    AccessibilityThrottle(QWidget* bar, QWidget* label, QObject* parent = nullptr);
    ~AccessibilityThrottle() override;

    // The bar's place now, told at once (a listener asked where the reading stands).
    void tellNow();

    // A little over a second: ten seconds of reading tell at most ten places, however the ticks fall.
    static constexpr int kIntervalMs = 1100;

private:
    static void filter(QAccessibleEvent* event);
    bool holds(QAccessibleEvent* event);
    void tellIfMoved();

    QPointer<QWidget> m_bar;
    QPointer<QWidget> m_label;
    QTimer m_timer;
    bool m_moved = false;
    bool m_telling = false;
};
