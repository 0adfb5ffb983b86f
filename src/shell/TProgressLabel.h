#pragma once
#include <QLabel>
#include <QTextLayout>

// The percentage label on the progress bar. While an article plays its text changes on nearly
// every 30 ms tick, and each change is sized (the label fits its width to the text) and painted.
// A plain QLabel shapes the text once for every size it is asked (three times for adjustSize)
// and once more to paint it; this one lays the text out once per change and uses that layout
// for its size and for its painting, drawn exactly as a QLabel draws it.
//
// Only a one-line plain text at the top left, without margin, indent, frame, word wrap,
// interaction or picture, as the progress label is, takes this path; anything else is left to
// QLabel as it is.
class TProgressLabel : public QLabel {
    Q_OBJECT
public:
    explicit TProgressLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool drawnHere() const;
    const QTextLayout& laidOut() const;  // text() in font(), laid out when either has changed

    mutable QTextLayout m_layout;
    mutable QString m_layoutText;
    mutable QFont m_layoutFont;
    mutable bool m_laidOut = false;
    mutable QSize m_size;
};
