#pragma once
#include <QLabel>

// One thing the program tells a screen reader without moving the focus. It takes no room in the
// window. Assistive technology sees a notification whose name is the text, and a screen reader
// speaks it when it becomes showing. Each text is a notification of its own: a screen reader
// reads the name when it comes to the event, and by then one label reused for the next text would
// already say that one.
class TAnnouncement : public QLabel {
    Q_OBJECT
public:
    // Shown at once, and gone a while later (long after any screen reader has read it).
    TAnnouncement(const QString& text, QWidget* parent);

    static constexpr int kLifetimeMs = 10000;
};
