#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QWebEnginePage;

// A link of the shown page that may lead to an article, as the page shows it.
struct PageLink {
    QString href;     // as the browser resolved it, the way a mouse-over reports it
    QString text;     // what it shows, white space run together, as a mouse-over reports it
    QString heading;  // the nearest heading before it that is not a title itself; empty if none
};

// The links of the shown page that a mouse-over could pick, read from the page's isolated world
// (the page's own scripts can neither see nor call what reads them) when the program asks, and
// again after the page changes while it watches. The page's scripts can change what is read only
// by changing the page's links themselves.
//
// Only the top document's links count, as only its mouse-overs pick: no frame's, none inside a
// shadow tree, none that is not drawn (a mouse can pass over none of those). Links are those
// whose resolved address holds the article folder; which of them are articles is the caller's
// test.
class TPageLinks : public QObject {
    Q_OBJECT
public:
    explicit TPageLinks(QWebEnginePage* page, QObject* parent = nullptr);

    // The part of the top frame's isolated script that reads the links. It runs in the same
    // scope as the mouse-over bridge's part and uses its `bridge` and `shownText`.
    static QString scriptPart();

    // While on, the page's links are read now (each completed page at once) and again once the
    // page has changed, at most every kAfterChangeMs; each reading is given by linksRead.
    void watch(bool on);
    bool watching() const { return m_watching; }
    // Whether a page is shown whose links can be read (none while a page loads).
    bool hasPage() const { return m_hasPage; }

    // What the browser says of its top document.
    void documentDropped();
    void documentCompleted();
    // The page said its links may have changed (through the bridge).
    void pageChanged();

    static constexpr int kAfterChangeMs = 200;

Q_SIGNALS:
    // The shown page's links, in the page's order.
    void linksRead(const QList<PageLink>& links);
    // No page is shown whose links could be read: a new navigation is under way, or the document
    // shown is no page (a sound or a film, about to be left). Nothing until a page completes.
    void linksGone();

private:
    void newDocument(bool hasPage);
    void read();
    void readDone(quint64 generation, const QVariant& result);

    QWebEnginePage* m_page;
    QTimer m_afterChange;
    quint64 m_generation = 0;  // counts the documents; a reading of an earlier one is dropped
    bool m_watching = false;
    bool m_hasPage = false;
    bool m_reading = false;   // a reading is under way
    bool m_readAgain = false; // the page changed while it was
};
