#include "picking/TPageLinks.h"

#include <QPointer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace {

const char kLinksHook[] = "__telloraPageLinks";

// Part of the top frame's isolated script (see TMouseOverBridge): it shares that scope's
// `bridge`, `shownText`, `runTogether`, `mayBeArticle` and `mediaAnswer`. Nothing runs until
// the program asks: the hook on the isolated world's window (which the page's scripts cannot
// see) reads the links, and while the program watches, the first change of the page after each
// reading says so once over the channel; the program reads again when it is ready to. So a page
// that changes all the time costs one message per reading, not one per change.
//
// What is read, in the page's order: each drawn anchor of the top document whose resolved
// address holds the article folder, with its shown text (as a mouse-over reports it) and the
// nearest drawn heading before it. A heading that holds such a link is an article's title
// rather than a heading of the ones below it, and does not count.
const char kLinksScript[] = R"JS(
  function drawn(node) {
    return node.getClientRects().length > 0 && getComputedStyle(node).visibility === 'visible';
  }
  function holdsArticleLink(node) {
    var inner = node.getElementsByTagName('a');
    for (var i = 0; i < inner.length; ++i)
      if (mayBeArticle(inner[i].href))
        return true;
    return false;
  }
  function readLinks() {
    linksTold = false;
    if (mediaAnswer)
      return null;
    var found = [];
    var heading = '';
    var nodes = document.querySelectorAll('a, h1, h2, h3, h4, h5, h6, [role="heading"]');
    for (var i = 0; i < nodes.length; ++i) {
      var node = nodes[i];
      if (node.tagName === 'A' || node.tagName === 'a') {
        if (mayBeArticle(node.href) && drawn(node))
          found.push([node.href, shownText(node), heading]);
      } else if (!holdsArticleLink(node) && drawn(node)) {
        var text = runTogether(node.textContent);
        if (text)
          heading = text;
      }
    }
    return found;
  }
  var linksObserver = null;
  var linksTold = false;
  function watchLinks(on) {
    if (linksObserver)
      linksObserver.disconnect();
    linksObserver = null;
    linksTold = false;
    if (!on || mediaAnswer)
      return;
    linksObserver = new MutationObserver(function () {
      if (linksTold || !bridge)
        return;
      linksTold = true;
      bridge.linksChanged();
    });
    linksObserver.observe(document, { childList: true, subtree: true, characterData: true,
                                      attributes: true, attributeFilter: ['href', 'hidden'] });
  }
  Object.defineProperty(window, LINKS_HOOK, { value: Object.freeze({ read: readLinks, watch: watchLinks }) });
)JS";

// Run in the isolated world: watch or not, and read now. A document our script did not reach
// (the engine's own error page) has no links; a sound or a film gives null.
QString readCall(bool watch)
{
    return QStringLiteral("(function () { var h = window['%1']; if (!h) return []; h.watch(%2); return h.read(); })()")
        .arg(QLatin1String(kLinksHook), watch ? QStringLiteral("true") : QStringLiteral("false"));
}

}  // namespace

TPageLinks::TPageLinks(QWebEnginePage* page, QObject* parent) : QObject(parent), m_page(page)
{
    m_afterChange.setSingleShot(true);
    m_afterChange.setInterval(kAfterChangeMs);
    connect(&m_afterChange, &QTimer::timeout, this, &TPageLinks::read);
}

QString TPageLinks::scriptPart()
{
    return QStringLiteral("var LINKS_HOOK = '%1';\n").arg(QLatin1String(kLinksHook)) + QString::fromUtf8(kLinksScript);
}

void TPageLinks::watch(bool on)
{
    if (on == m_watching)
        return;
    m_watching = on;
    m_afterChange.stop();
    if (on) {
        if (m_hasPage)
            read();
        return;
    }
    m_readAgain = false;
    if (m_hasPage)
        m_page->runJavaScript(QStringLiteral("(function () { var h = window['%1']; if (h) h.watch(false); })()")
                                  .arg(QLatin1String(kLinksHook)),
                              QWebEngineScript::ApplicationWorld);
}

void TPageLinks::documentDropped()
{
    newDocument(false);
    Q_EMIT linksGone();
}

void TPageLinks::documentCompleted()
{
    newDocument(true);
    if (m_watching)
        read();
}

// What was under way for the document before is forgotten.
void TPageLinks::newDocument(bool hasPage)
{
    ++m_generation;
    m_hasPage = hasPage;
    m_reading = false;
    m_readAgain = false;
    m_afterChange.stop();
}

void TPageLinks::pageChanged()
{
    if (!m_watching || !m_hasPage)
        return;
    if (m_reading)
        m_readAgain = true;
    else if (!m_afterChange.isActive())
        m_afterChange.start();
}

void TPageLinks::read()
{
    if (!m_watching || !m_hasPage)
        return;
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    QPointer<TPageLinks> self(this);
    const quint64 generation = m_generation;
    m_page->runJavaScript(readCall(true), QWebEngineScript::ApplicationWorld, [self, generation](const QVariant& result) {
        if (self)
            self->readDone(generation, result);
    });
}

void TPageLinks::readDone(quint64 generation, const QVariant& result)
{
    if (generation != m_generation)
        return;  // an earlier document's
    m_reading = false;
    if (!m_watching)
        return;
    if (m_readAgain) {
        m_readAgain = false;
        m_afterChange.start();
    }
    if (result.isNull()) {
        m_hasPage = false;
        Q_EMIT linksGone();
        return;
    }
    QList<PageLink> links;
    const QVariantList list = result.toList();
    links.reserve(list.size());
    for (const QVariant& item : list) {
        const QVariantList fields = item.toList();
        if (fields.size() != 3)
            continue;
        links.append({fields[0].toString(), fields[1].toString(), fields[2].toString()});
    }
    Q_EMIT linksRead(links);
}
