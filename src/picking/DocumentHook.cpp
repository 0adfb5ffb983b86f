// The document hook: every page that completes in the browser gets a mouse-over sink that leads
// to DocumentMouseOver; each navigation forgets the page; "HomeGiornali" goes back to the menu.
//
// The way of one mouse-over, from the page to DocumentMouseOver: the bridge script in the page's
// isolated world sees the trusted mouseover on the window (capture phase) and calls
// TMouseOverBridge::mouseOver over the web channel; the bridge's mouseOverArrived reaches
// TWebBrowser::mouseOver, which hands it to the completed TWebDocument; its fireMouseOver sets the
// window's event and calls Invoke(DISPID_VALUE) on the sink installed in onmouseover below; the
// TEventObject runs OnEvent, which runs DocumentMouseOver through runHandler.

#include "picking/TEventObject.h"
#include "picking/TWebBrowser.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "common/TelloraError.h"
#include "ui_TFPlayListB.h"

#include <QPointer>
#include <QUrl>

void TFPlayListB::connectPickingHandlers()
{
    TWebBrowser* browser = m_ui->WebBrowser1;
    browser->setSite(QUrl(siteOrigin()), QUrl(homeAddress()));
    wireClick(m_ui->BitBtn2, &TFPlayListB::BitBtn2Click);
    browser->OnBeforeNavigate2 = [this](QObject* sender, IDispatch* pDisp, QVariant& URL) {
        runHandler([&] { WebBrowser1BeforeNavigate2(sender, pDisp, URL); });
    };
    browser->OnDocumentComplete = [this](QObject* sender, IDispatch* pDisp, const QVariant& URL) {
        runHandler([&] { WebBrowser1DocumentComplete(sender, pDisp, URL); });
    };
}

void TFPlayListB::WebBrowser1DocumentComplete(QObject*, IDispatch*, const QVariant&)
{
    if (!m_ui->WebBrowser1->Document())
        return;

    // The previous document is let go before the new one is asked for the interface, so a
    // failure leaves no document at all.
    CurrentDocument.reset();
    CurrentDocument = std::dynamic_pointer_cast<IHTMLDocument2>(m_ui->WebBrowser1->Document());
    if (!CurrentDocument)
        throw TelloraError(QStringLiteral("Interface not supported"));

    // The document keeps the sink; a sink that outlives the window (a document still held
    // elsewhere) does nothing.
    auto sink = std::make_shared<TEventObject>();
    QPointer<TFPlayListB> window(this);
    sink->OnEvent = [window] {
        if (window)
            window->runHandler([w = window.data()] { w->DocumentMouseOver(); });
    };
    CurrentDocument->put_onmouseover(sink);
}

void TFPlayListB::WebBrowser1BeforeNavigate2(QObject*, IDispatch*, QVariant& URL)
{
    CurrentDocument.reset();
    // Only the argument changes; the navigation itself goes on unchanged.
    URL = QVariant(homeAddress());
}

void TFPlayListB::BitBtn2Click(QObject*)
{
    HomeAddress = homeAddress();
    m_ui->WebBrowser1->Navigate(HomeAddress);
    ArticleName.clear();
}
