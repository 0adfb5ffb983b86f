#include "shell/CoveredTextLayout.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

CoveredTextLayout::CoveredTextLayout(QTextDocument* document, QPlainTextEdit* box)
    : QPlainTextDocumentLayout(document), m_box(box)
{
}

void CoveredTextLayout::install(QPlainTextEdit* box)
{
    auto* document = new QTextDocument(box);
    auto* layout = new CoveredTextLayout(document, box);
    document->setDocumentLayout(layout);
    document->setDefaultFont(box->font());
    document->setPlainText(box->toPlainText());
    box->setDocument(document);
    box->viewport()->installEventFilter(layout);
}

bool CoveredTextLayout::viewAtEnd() const
{
    const QScrollBar* bar = m_box->verticalScrollBar();
    return bar->value() >= bar->maximum();
}

void CoveredTextLayout::documentChanged(int, int, int)
{
    if (!m_written)
        m_followEnd = viewAtEnd();
    m_written = true;
}

void CoveredTextLayout::layOutWritten()
{
    m_written = false;
    QPlainTextDocumentLayout::documentChanged(0, 0, document()->characterCount());
    // The box sets its scroll range from the lines as they now are, and a view that was at the
    // end goes on showing it, as lines added at the end would have kept it there.
    Q_EMIT documentSizeChanged(documentSize());
    if (m_followEnd)
        m_box->verticalScrollBar()->setValue(m_box->verticalScrollBar()->maximum());
}

bool CoveredTextLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && m_written)
        layOutWritten();
    return QPlainTextDocumentLayout::eventFilter(watched, event);
}
