#include "picking/TWebBrowser.h"

#include "common/Log.h"
#include "picking/PageDrawing.h"
#include "picking/TMouseOverBridge.h"
#include "picking/TPageLinks.h"
#include "picking/TWebDocument.h"
#include "picking/TWebPage.h"

#include <QAccessible>
#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

// The browser engine starts with the first profile and reads then how its pages are drawn.
QWebEngineProfile* TWebBrowser::makeProfile(QObject* parent)
{
    PageDrawing::chooseBeforeFirstBrowser();
    // The program writes no files: a profile without a storage name keeps cookies, cache and
    // history in memory only.
    return new QWebEngineProfile(parent);
}

TWebBrowser::TWebBrowser(QWidget* parent)
    : QWidget(parent),
      m_profile(makeProfile(this)),
      m_view(new QWebEngineView(this)),
      m_page(new TWebPage(m_profile, m_view)),
      m_channel(new QWebChannel(this)),
      m_bridge(new TMouseOverBridge(this)),
      m_links(new TPageLinks(m_page, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    m_channel->registerObject(TMouseOverBridge::channelName(), m_bridge);
    m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
    m_page->scripts().insert(TMouseOverBridge::script());
    m_page->scripts().insert(TMouseOverBridge::frameScript());
    m_view->setPage(m_page);

    connect(m_page, &TWebPage::navigationStarting, this, &TWebBrowser::beforeNavigate);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &TWebBrowser::loadingChanged);
    connect(m_page, &TWebPage::navigationWithdrawn, this, [this] { m_withdrawn = true; });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, &TWebBrowser::rendererEnded);
    connect(m_bridge, &TMouseOverBridge::frameLoadArrived, this, &TWebBrowser::subFrameLoaded);
    connect(m_bridge, &TMouseOverBridge::mouseOverArrived, this, &TWebBrowser::mouseOver);
    connect(m_bridge, &TMouseOverBridge::linkClickArrived, this, [this](const QUrl& url, const QString& text) {
        m_page->userClickedLink(url);
        m_clicked = {url, text};
    });
    connect(m_bridge, &TMouseOverBridge::mediaAnswerArrived, this, &TWebBrowser::mediaAnswered);
    connect(m_bridge, &TMouseOverBridge::linksChangeArrived, m_links, &TPageLinks::pageChanged);
    // A link to an article that was followed rather than passed over picks it all the same, as a
    // mouse-over of that link: the same way, the same rules (it may well have been picked by the
    // pass that came before the click, and is then not picked twice).
    connect(m_page, &TWebPage::articleLinkFollowed, this, [this](const QUrl& url) {
        mouseOver(QStringLiteral("A"), url.toString(QUrl::FullyEncoded), true,
                  m_clicked.url == url ? m_clicked.text : QString());
    });
}

TWebBrowser::~TWebBrowser()
{
    // The page has to go before the profile it was made with; nothing it says on the way out
    // concerns the program any more.
    m_page->disconnect(this);
    delete m_view;
    m_view = nullptr;
    m_page = nullptr;
}

void TWebBrowser::setSite(const QUrl& origin, const QUrl& homeAddress)
{
    m_page->setSiteOrigin(origin);
    m_home = homeAddress;
}

void TWebBrowser::setDesktopBrowser(IDesktopBrowser* browser)
{
    m_page->setDesktopBrowser(browser);
}

void TWebBrowser::Navigate(const QString& url)
{
    m_view->load(QUrl(url));
}

com::IDispatchPtr TWebBrowser::Document() const
{
    return m_document;
}

void TWebBrowser::setDocument(com::IDispatchPtr document)
{
    m_document = std::move(document);
}

void TWebBrowser::beforeNavigate(const QUrl& url, bool isMainFrame)
{
    if (isMainFrame) {
        m_document.reset();
        m_withdrawn = false;
        m_links->documentDropped();
    }
    if (OnBeforeNavigate2) {
        QVariant URL(url.toString());
        OnBeforeNavigate2(this, nullptr, URL);
        // What the handler leaves in URL changes nothing: the navigation goes on as requested.
    }
}

void TWebBrowser::loadingChanged(const QWebEngineLoadingInfo& info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        // A stopped load shows nothing new. When it stopped because its redirect to another site
        // was not performed, the page that was there before is still shown but was let go when
        // the navigation was announced: it completes once more, so it is hooked again.
        if (m_withdrawn) {
            m_withdrawn = false;
            complete(m_page->url());
        }
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // A failed load shows the engine's error page, which completes like any other document.
        m_withdrawn = false;
        m_shown = info.url();
        m_recovering.clear();
        complete(info.url());
        return;
    }
}

void TWebBrowser::complete(const QUrl& url)
{
    m_document = std::make_shared<TWebDocument>();
    m_links->documentCompleted();
    // A document that loads under the keyboard is not told of by the engine: a screen reader
    // would stay on an element of the page before, gone, and say nothing of where the focus goes
    // next (the list of titles, opened at once, would open in silence).
    if (QAccessible::isActive() && m_view->isAncestorOf(QApplication::focusWidget()))
        refocus();
    if (OnDocumentComplete)
        OnDocumentComplete(this, nullptr, QVariant(url.toString()));
}

void TWebBrowser::subFrameLoaded()
{
    if (OnDocumentComplete)
        OnDocumentComplete(this, nullptr, QVariant());
}

void TWebBrowser::mouseOver(const QString& tagName, const QString& href, bool hasHref, const QString& text)
{
    if (auto document = std::dynamic_pointer_cast<TWebDocument>(m_document))
        document->fireMouseOver(tagName, hasHref ? QVariant(href) : QVariant(), text);
}

void TWebBrowser::mouseOverLink(const QString& href, const QString& text)
{
    mouseOver(QStringLiteral("A"), href, true, text);
}

void TWebBrowser::refocus()
{
    // From the isolated world, where the page cannot have replaced the element's methods. With no
    // element in focus the document itself takes it for a moment (its body made focusable for
    // that), which the engine tells as the focus on the page's document; Tab still starts from
    // the top of the page.
    m_page->runJavaScript(QStringLiteral(
                              "(function () { var a = document.activeElement, b = document.body;"
                              " if (a && a !== b && a !== document.documentElement && typeof a.focus === 'function') {"
                              "     a.blur(); a.focus({ preventScroll: true }); return; }"
                              " if (!b) return;"
                              " var had = b.hasAttribute('tabindex');"
                              " if (!had) b.setAttribute('tabindex', '-1');"
                              " b.focus({ preventScroll: true });"
                              " if (!had) b.removeAttribute('tabindex'); })()"),
                          QWebEngineScript::ApplicationWorld);
}

// The view went to an address that answered with a sound or a film, now silenced: it goes back to
// the page it came from (the home page if there is none), which is hooked again as it completes.
void TWebBrowser::mediaAnswered(const QUrl& url)
{
    if (url != m_page->url())
        return;  // the view has moved on already
    qCInfo(lcPicking).noquote() << "An answer that is a sound or a film, not shown:" << url.toDisplayString();
    // Straight to the entry before, even when the engine would skip it going back (a page that
    // sent the view on by a script, without the user).
    QWebEngineHistory* history = m_page->history();
    if (history->canGoBack())
        history->goToItem(history->backItem());
    else
        m_view->load(m_home);
}

// The renderer went away (crashed, killed, out of memory): the view is blank and nothing can be
// hovered. The page it showed is loaded again (the home page if none), which hooks it again. If
// the renderer dies again before that page completes, the home page is tried; if that dies too,
// the view stays blank until the home button is pressed, rather than loop.
void TWebBrowser::rendererEnded(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    QUrl next = m_shown.isValid() ? m_shown : m_home;
    if (!m_recovering.isEmpty())
        next = m_recovering == m_home ? QUrl() : m_home;
    if (next.isEmpty()) {
        qCWarning(lcPicking).nospace() << "The page's renderer ended again (status " << status << ", code "
                                       << exitCode << "); the home button loads the menu again";
        m_recovering.clear();
        return;
    }
    qCWarning(lcPicking).nospace() << "The page's renderer ended (status " << status << ", code " << exitCode
                                   << "); loading " << next.toDisplayString() << " again";
    m_recovering = next;
    QTimer::singleShot(0, this, [this, next] {
        if (m_view)
            m_view->load(next);
    });
}
