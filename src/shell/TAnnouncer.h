#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QWidget;

// What the program tells a screen reader: a pick, an article starting, a pause, the end of the
// reading. Each text becomes a notification (TAnnouncement) a moment after it was said, so that
// what the user's own key did (a Tab onto a link of the page, which picks it) is spoken first and
// the news after it, instead of the focus cutting the news short. Texts said in quick succession
// are shown one after the other, each once.
class TAnnouncer : public QObject {
    Q_OBJECT
public:
    // The notifications are put on `host`, where they take no room.
    explicit TAnnouncer(QWidget* host);

    // Says `text`. The same text twice in a row is said once, unless `again` asks for it to be
    // said each time.
    void say(const QString& text, bool again = false);

    static constexpr int kDelayMs = 300;

private:
    void showNext();

    QPointer<QWidget> m_host;
    QString m_lastSaid;  // the newest text it was asked to say, shown or still waiting its moment
    QStringList m_pending;
    QTimer m_timer;
};
