#pragma once
#include <QLabel>
#include <QStringList>
#include <QTimer>

class TFPlayListB;

// What the listener has set, on screen without opening a menu: the reading speed when it is not
// 1×, the volume when it is not 100 % (at 0 it says the reading is silent), "Fine dopo questo
// articolo" when it is set, and "Fine tra N minuti" with the minutes left. It lies over the
// bottom right corner of the page, just above the progress bar, and is shown only while there is
// something to say; the mouse goes through it to the page, so no control moves, none changes
// size and no title under it stops being picked.
//
// It changes only when one of those settings changes, or once a minute while a timed end counts
// down: the 30 ms progress display never touches it. Ctrl+I shows here, for a few seconds, the
// sentence it says.
class StateLine : public QLabel {
    Q_OBJECT
public:
    static constexpr int kShownSentenceMs = 10000;

    explicit StateLine(TFPlayListB& window, QWidget* parent);

    // What differs from the defaults, each part as it is said ("velocità 1,25×", "volume 80 %",
    // "fine dopo questo articolo", "fine tra 14 minuti"), in that order; empty when nothing does.
    static QStringList settingsParts(const TFPlayListB& window);

    // Shows `sentence` in place of the settings for a few seconds.
    void showSentence(const QString& sentence);
    // Shows the settings as they are now.
    void refresh();
    // Puts the line at the bottom right corner of `area` (in its parent's coordinates).
    void placeIn(const QRect& area);

private:
    void showText(const QString& text);
    void countDown();

    TFPlayListB& m_window;
    QRect m_area;
    QString m_full;     // the text shown, before it is cut to the room there is
    QTimer m_minute;    // the next minute of a timed end
    QTimer m_sentence;  // the end of a sentence shown by Ctrl+I
};
