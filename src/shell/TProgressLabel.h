#pragma once
#include <QGlyphRun>
#include <QHash>
#include <QLabel>
#include <QRawFont>
#include <QTextLayout>
#include <unordered_map>

// The percentage label on the progress bar. While an article plays its text changes on nearly
// every 30 ms tick, and each change is sized (the label fits its width to the text) and painted.
// A plain QLabel shapes the text once for every size it is asked (three times for adjustSize)
// and once more to paint it; this one measures and draws it, exactly as a QLabel does, with as
// little work as the font allows:
// - Its texts are made of a dozen characters (digits, the decimal point, a space, "%"). Where
//   the font gives each of them one glyph of its own, moved at most by kerning between two of them
//   (checked once per font by shaping a line in which every three of them stand in a row), a
//   text is measured by adding up the glyphs' advances and kerning, and drawn from those glyphs
//   directly: no shaping at all on a tick.
// - Otherwise the text is laid out once per change and that layout serves its size and its
//   painting.
//
// Only a one-line plain text at the top left, without margin, indent, frame, word wrap,
// interaction or picture, as the progress label is, takes either path; anything else is left to
// QLabel as it is.
class TProgressLabel : public QLabel {
    Q_OBJECT
public:
    explicit TProgressLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // adjustSize(), except that a label already the size of its text is left alone. Resizing a
    // widget, even to the size it has, makes its window look again for the opaque parts of all
    // its widgets at the next repaint; on a tick the new text is nearly always as wide as the last.
    void fitToText();
    // Whether the text shown now was measured from the glyph table, without shaping.
    bool measuredFromGlyphs() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Glyph {
        quint32 index = 0;
        qreal advance = 0;
    };
    // What one font's characters look like on their own, and whether that is how they look in
    // any text made of them.
    struct GlyphTable {
        QFont font;
        QString checked;  // the characters found to need no shaping in this font
        QString refused;  // characters found to need shaping, alone or beside the others
        QHash<QChar, Glyph> glyphs;
        std::unordered_map<quint32, qreal> kerning;  // how far a pair's second glyph is moved
        QRawFont rawFont;
        qreal baseline = 0;
        qreal lineHeight = 0;
    };

    bool drawnHere() const;
    void measure() const;  // text() in font(), measured (and laid out or set in glyphs) when either has changed
    bool fromGlyphTable() const;
    bool checkCharacters(const QString& characters) const;
    void layOut() const;

    mutable GlyphTable m_table;
    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
    mutable bool m_measured = false;
    mutable bool m_fromGlyphs = false;
    mutable QGlyphRun m_glyphRun;  // when measured from the table
    mutable QTextLayout m_layout;  // otherwise
    mutable QSize m_size;
};
