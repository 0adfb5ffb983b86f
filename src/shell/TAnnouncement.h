#pragma once
#include <QLabel>
#include <QStringList>
#include <QTimer>

// What the program tells a screen reader without moving the focus: a pick, an article starting,
// a pause, the end of the reading. It takes no room in the window. Assistive technology sees a
// notification whose name is the text, shown anew for each text, which is when a screen reader
// speaks it (a mere change of a label's name is spoken only for the control with the focus).
//
// Each text is shown a moment after it was said: what the user's own key did (a Tab onto a link
// of the page, which picks it) is spoken first, and the news after it, instead of the focus cutting
// the news short. Texts said in quick succession are shown one after the other, each once.
class TAnnouncement : public QLabel {
    Q_OBJECT
public:
    explicit TAnnouncement(QWidget* parent);
    // Says `text`. The same text twice in a row is said once, unless `again` asks for it to be
    // said each time.
    void say(const QString& text, bool again = false);

    // The newest text it was asked to say, whether already shown or still waiting its moment.
    QString lastSaid() const { return m_lastSaid; }

    static constexpr int kDelayMs = 300;

private:
    void showNext();

    QString m_lastSaid;
    QStringList m_pending;
    QTimer m_timer;
};
