#pragma once
#include <QPlainTextDocumentLayout>

class QPlainTextEdit;

// The layout of a plain text box that other controls cover, so that none of its text is ever
// seen: what is written into it is laid out when the box is painted rather than as it is
// written, and a write asks for no repaint of its own. Laying a line out (shaping its text) is
// most of what a write into a plain text box costs, and the link capture writes such a box on
// every mouse-over. Until the box is painted, its lines keep the places of what it held before;
// once painted, a box that is emptied and then added to at its end shows what it would have
// shown had each write been laid out at once (its view follows the end if it was there).
class CoveredTextLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    // Gives `box` a new document laid out this way, holding the text it held.
    static void install(QPlainTextEdit* box);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CoveredTextLayout(QTextDocument* document, QPlainTextEdit* box);
    bool viewAtEnd() const;
    // Lays out the whole text as it is now, before the box draws it.
    void layOutWritten();

    QPlainTextEdit* m_box;
    bool m_written = false;    // written since it was last laid out
    bool m_followEnd = false;  // the view was at the end when that began
};
