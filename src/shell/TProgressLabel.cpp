#include "shell/TProgressLabel.h"

#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <cmath>
#include <functional>

namespace {
quint32 pairKey(QChar first, QChar second)
{
    return (quint32(first.unicode()) << 16) | second.unicode();
}

// As QPainter::drawText lays out one line of a label: no wrapping, left to right.
QTextLine layOutLine(QTextLayout& layout, const QFont& font, const QString& text)
{
    layout.setFont(font);
    layout.setText(text);
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    return line;
}

// Every sequence of three of `alphabet`'s characters, each once (a de Bruijn sequence).
QString everyThreeInARow(const QString& alphabet)
{
    const qsizetype n = alphabet.size();
    QString out;
    if (n == 0)
        return out;
    QList<qsizetype> a(3 * n, 0);
    // Lyndon words in order (Fredricksen, Kessler and Maiorana), wrapped round at the end.
    std::function<void(qsizetype, qsizetype)> next = [&](qsizetype t, qsizetype p) {
        if (t > 3) {
            if (3 % p == 0)
                for (qsizetype i = 1; i <= p; ++i)
                    out += alphabet[a[i]];
            return;
        }
        a[t] = a[t - p];
        next(t + 1, p);
        for (qsizetype j = a[t - p] + 1; j < n; ++j) {
            a[t] = j;
            next(t + 1, t);
        }
    };
    next(1, 1);
    return out + out.left(2);
}
}  // namespace


TProgressLabel::TProgressLabel(QWidget* parent) : QLabel(parent)
{
}

bool TProgressLabel::drawnHere() const
{
    const bool plainText = textFormat() == Qt::PlainText
        || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
    return plainText && !text().contains(QLatin1Char('\n')) && !text().contains(QLatin1Char('\t'))
        && !text().contains(QChar::LineSeparator) && pixmap().isNull() && !wordWrap() && margin() == 0
        && indent() <= 0 && frameWidth() == 0 && !buddy() && isEnabled()
        && (alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask)) == (Qt::AlignLeft | Qt::AlignTop)
        && layoutDirection() == Qt::LeftToRight
        && !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable))
        && contentsMargins().isNull();
}

bool TProgressLabel::measuredFromGlyphs() const
{
    if (!drawnHere())
        return false;
    measure();
    return m_fromGlyphs;
}

void TProgressLabel::measure() const
{
    if (m_measured && m_measuredText == text() && m_measuredFont == font())
        return;
    m_measuredText = text();
    m_measuredFont = font();
    m_measured = true;
    m_fromGlyphs = fromGlyphTable();
    if (!m_fromGlyphs)
        layOut();
}

// The text set in the table's glyphs, each after the one before it, moved as its pair is, as
// shaping would set them.
bool TProgressLabel::fromGlyphTable() const
{
    const QString& text = m_measuredText;
    if (text.isEmpty())
        return false;
    if (m_table.font != m_measuredFont) {
        m_table = GlyphTable();
        m_table.font = m_measuredFont;
    }
    // The digits come one by one as a reading goes on: all of them are checked with the first
    // text in a font, so the font is shaped once; any other character as it comes. A character
    // that needs shaping is not tried again in this font, and the texts holding it are laid out.
    if (m_table.checked.isEmpty() && m_table.refused.isEmpty())
        checkCharacters(QStringLiteral("0123456789"));
    QString unchecked;
    for (QChar c : text) {
        if (m_table.refused.contains(c))
            return false;
        if (!m_table.checked.contains(c) && !unchecked.contains(c))
            unchecked += c;
    }
    if (!unchecked.isEmpty() && !checkCharacters(unchecked))
        return false;

    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(text.size());
    positions.reserve(text.size());
    qreal x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const Glyph& glyph = m_table.glyphs[text[i]];
        if (i > 0) {
            const auto pair = m_table.kerning.find(pairKey(text[i - 1], text[i]));
            x += pair != m_table.kerning.end() ? pair->second : 0;
        }
        indexes << glyph.index;
        positions << QPointF(x, m_table.baseline);
        x += glyph.advance;
    }
    m_glyphRun = QGlyphRun();
    m_glyphRun.setRawFont(m_table.rawFont);
    m_glyphRun.setGlyphIndexes(indexes);
    m_glyphRun.setPositions(positions);
    m_size = QRectF(0, 0, x, m_table.lineHeight).toAlignedRect().size();
    return true;
}

// Shapes each of `characters` alone, then a line in which every three of them and of those
// checked before stand in a row, and takes them into the table only if that line is their glyphs
// one after the other, each moved only by the pair it ends (kerning): the same for that pair
// wherever it stands. One font, one glyph for each character. Otherwise they are refused and
// the table stays as it was.
bool TProgressLabel::checkCharacters(const QString& characters) const
{
    const QFont font(m_table.font, this);
    GlyphTable table = m_table;
    for (QChar c : characters) {
        QTextLayout alone;
        const QTextLine line = layOutLine(alone, font, QString(c));
        const QList<QGlyphRun> runs = alone.glyphRuns();
        if (runs.size() != 1 || runs.first().glyphIndexes().size() != 1) {
            m_table.refused += characters;
            return false;
        }
        const QGlyphRun& run = runs.first();
        if (table.glyphs.isEmpty()) {
            table.rawFont = run.rawFont();
            table.baseline = run.positions().first().y();
            table.lineHeight = line.height();
        }
        if (run.rawFont() != table.rawFont || run.positions().first() != QPointF(0, table.baseline)
            || line.height() != table.lineHeight) {
            m_table.refused += characters;
            return false;
        }
        table.glyphs.insert(c, {run.glyphIndexes().first(), line.naturalTextWidth()});
        table.checked += c;
    }

    const QString sequence = everyThreeInARow(table.checked);
    QTextLayout together;
    const QTextLine line = layOutLine(together, font, sequence);
    const QList<QGlyphRun> runs = together.glyphRuns();
    bool same = runs.size() == 1 && runs.first().rawFont() == table.rawFont && line.height() == table.lineHeight;
    table.kerning.clear();
    if (same) {
        const QList<quint32> indexes = runs.first().glyphIndexes();
        const QList<QPointF> positions = runs.first().positions();
        same = indexes.size() == sequence.size() && positions.size() == sequence.size()
            && positions.first() == QPointF(0, table.baseline);
        for (qsizetype i = 0; same && i < sequence.size(); ++i) {
            const Glyph& glyph = table.glyphs[sequence[i]];
            same = indexes[i] == glyph.index && positions[i].y() == table.baseline;
            if (!same || i == 0)
                continue;
            const qreal moved = positions[i].x() - positions[i - 1].x() - table.glyphs[sequence[i - 1]].advance;
            const auto [pair, fresh] = table.kerning.try_emplace(pairKey(sequence[i - 1], sequence[i]), moved);
            same = fresh || pair->second == moved;
        }
        same = same && positions.last().x() + table.glyphs[sequence.back()].advance == line.naturalTextWidth();
    }
    if (!same) {
        m_table.refused += characters;
        return false;
    }
    m_table = table;
    return true;
}

void TProgressLabel::layOut() const
{
    const QTextLine line = layOutLine(m_layout, QFont(m_measuredFont, this), m_measuredText);
    m_size = QRectF(0, 0, line.naturalTextWidth(), line.height()).toAlignedRect().size();
}

QSize TProgressLabel::sizeHint() const
{
    if (!drawnHere())
        return QLabel::sizeHint();
    measure();
    return m_size.expandedTo(minimumSize());
}

void TProgressLabel::fitToText()
{
    if (isWindow() || layout() || sizeHint() != size())
        adjustSize();
}

QSize TProgressLabel::minimumSizeHint() const
{
    return drawnHere() ? sizeHint() : QLabel::minimumSizeHint();
}

void TProgressLabel::paintEvent(QPaintEvent* event)
{
    if (!drawnHere()) {
        QLabel::paintEvent(event);
        return;
    }
    if (text().isEmpty())
        return;
    measure();
    QPainter painter(this);
    painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
    painter.setClipRect(contentsRect(), Qt::IntersectClip);
    if (m_fromGlyphs)
        painter.drawGlyphRun(contentsRect().topLeft(), m_glyphRun);
    else
        m_layout.draw(&painter, contentsRect().topLeft());
}
