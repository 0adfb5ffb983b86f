#pragma once
#include <QObject>
#include <functional>

class QEvent;
class QListWidget;
class QScrollBar;

// Watchers that let a control handle an input event first and then look at what it did. Each
// hands the event to its control itself, once: an event the control did not accept then goes on
// to the control's parents as usual, without reaching the control a second time.

// The playlist reacts to the user choosing an entry: a mouse click (even on the entry already
// selected) or a key that moves the current row. Filling or clearing the list in code is not a
// choice and must not start playback. This watches the keys; `onChosen` runs after a key moved
// the current row.
class ListKeyWatcher : public QObject {
public:
    ListKeyWatcher(QListWidget* list, std::function<void()> onChosen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListWidget* m_list;
    std::function<void()> m_onChosen;
};

// A scroll gesture is a press of the mouse on the bar until its release, a key press, or a turn
// of the wheel. Each step of it reaches the scroll handler before the bar takes its new value, so
// the gesture ends with one more call, once the bar holds its final value: that one seeks to where
// the user left the bar, whatever kind of step it was.
//
// A press on the trough keeps stepping the bar while the button is held. When a step fails
// (nothing open to seek in) the error box takes the mouse, the bar never sees the button go up, and
// it would go on stepping and failing, one box after another. So a failed step ends the gesture:
// the bar is told the button is up, and further steps are ignored until the user starts a new one.
//
// The bar's own menu (a right click: scroll here, the edges, a page or a line either way) is a
// gesture too: the item chosen is its step, and the menu's close ends it. "Scroll here" moves the
// bar without a step; it counts as one. The menu is shown through `aside` (the handlers' gate
// closed meanwhile to all but the reading's ticks, which go on moving the bar).
class ScrollGesture : public QObject {
public:
    explicit ScrollGesture(QScrollBar* bar);

    void setOnStep(std::function<void()> onStep) { m_onStep = std::move(onStep); }
    void setAside(std::function<void(const std::function<void()>&)> aside) { m_aside = std::move(aside); }

    // One step of the bar (arrow, page, thumb move, key, wheel), before the bar stores it.
    void step();
    void endAfterFailure();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void close();

    QScrollBar* m_bar;
    std::function<void()> m_onStep;
    std::function<void(const std::function<void()>&)> m_aside;
    bool m_failed = false;
    bool m_mouseDown = false;
    bool m_stepped = false;
    bool m_scrolledHere = false;  // "Scroll here" was chosen in the bar's menu
};
