#include "picking/TWebBrowser.h"

#include "picking/TMouseOverBridge.h"
#include "picking/TWebDocument.h"
#include "picking/TWebPage.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

TWebBrowser::TWebBrowser(QWidget* parent)
    : QWidget(parent),
      // The program writes no files: a profile without a storage name keeps cookies, cache and
      // history in memory only.
      m_profile(new QWebEngineProfile(this)),
      m_view(new QWebEngineView(this)),
      m_page(new TWebPage(m_profile, m_view)),
      m_channel(new QWebChannel(this)),
      m_bridge(new TMouseOverBridge(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    m_channel->registerObject(TMouseOverBridge::channelName(), m_bridge);
    m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
    m_page->scripts().insert(TMouseOverBridge::script());
    m_view->setPage(m_page);

    m_page->OnNavigationRequest = [this](const QUrl& url, bool isMainFrame) { beforeNavigate(url, isMainFrame); };
    connect(m_page, &QWebEnginePage::loadFinished, this, &TWebBrowser::mainFrameLoaded);
    connect(m_bridge, &TMouseOverBridge::frameLoadArrived, this, &TWebBrowser::subFrameLoaded);
    connect(m_bridge, &TMouseOverBridge::mouseOverArrived, this, &TWebBrowser::mouseOver);
}

TWebBrowser::~TWebBrowser()
{
    // The page has to go before the profile it was made with.
    m_page->OnNavigationRequest = nullptr;
    delete m_view;
    m_view = nullptr;
    m_page = nullptr;
}

void TWebBrowser::Navigate(const QString& url)
{
    m_view->load(QUrl(url));
}

IDispatchPtr TWebBrowser::Document() const
{
    return m_document;
}

void TWebBrowser::setDocument(IDispatchPtr document)
{
    m_document = std::move(document);
}

void TWebBrowser::beforeNavigate(const QUrl& url, bool isMainFrame)
{
    if (isMainFrame)
        m_document.reset();
    if (OnBeforeNavigate2) {
        QVariant URL(url.toString());
        OnBeforeNavigate2(this, nullptr, URL);
        // What the handler leaves in URL changes nothing: the navigation goes on as requested.
    }
}

void TWebBrowser::mainFrameLoaded(bool ok)
{
    if (!ok)
        return;
    m_document = std::make_shared<TWebDocument>();
    if (OnDocumentComplete)
        OnDocumentComplete(this, nullptr, QVariant(m_page->url().toString()));
}

void TWebBrowser::subFrameLoaded()
{
    if (OnDocumentComplete)
        OnDocumentComplete(this, nullptr, QVariant());
}

void TWebBrowser::mouseOver(const QString& tagName, const QString& href, bool hasHref)
{
    if (auto document = std::dynamic_pointer_cast<TWebDocument>(m_document))
        document->fireMouseOver(tagName, hasHref ? QVariant(href) : QVariant());
}
