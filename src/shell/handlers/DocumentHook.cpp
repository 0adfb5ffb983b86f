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
    wireClick(m_ui->BitBtn2, &TFPlayListB::BitBtn2Click, HandlerGate::Kind::OutsideReading);
    // Either may have to wait for its turn, after the event itself is over: each works on its own
    // copy of the address, and one that ran at once hands its copy back, as the browser expects.
    // They belong to the page, not to the reading: a stop of the reading leaves them in line, or
    // the page that loaded meanwhile would never be hooked.
    browser->OnBeforeNavigate2 = [this](QObject* sender, com::IDispatch*, QVariant& URL) {
        auto url = std::make_shared<QVariant>(URL);
        auto ran = std::make_shared<bool>(false);
        runHandler([this, sender, url, ran] {
            WebBrowser1BeforeNavigate2(sender, nullptr, *url);
            *ran = true;
        }, HandlerGate::Kind::OutsideReading);
        if (*ran)
            URL = *url;
    };
    browser->OnDocumentComplete = [this](QObject* sender, com::IDispatch*, const QVariant& URL) {
        runHandler([this, sender, url = URL] { WebBrowser1DocumentComplete(sender, nullptr, url); },
                   HandlerGate::Kind::OutsideReading);
    };
}

namespace {
// A document as it was when a mouse-over came: its window still describes that event.
class DocumentAsItWas : public com::IHTMLDocument2 {
public:
    DocumentAsItWas(com::IHTMLDocument2Ptr document, std::shared_ptr<com::IHTMLEventObj> event)
        : m_document(std::move(document)), m_window(std::make_shared<Window>())
    {
        m_window->held = std::move(event);
    }
    void put_onmouseover(const com::IDispatchPtr& handler) override { m_document->put_onmouseover(handler); }
    com::IDispatchPtr onmouseover() const override { return m_document->onmouseover(); }
    std::shared_ptr<com::IHTMLWindow2> parentWindow() override { return m_window; }

private:
    // A window that only ever describes the one event it was made with.
    struct Window : com::IHTMLWindow2 {
        std::shared_ptr<com::IHTMLEventObj> held;
        std::shared_ptr<com::IHTMLEventObj> event() override { return held; }
    };
    com::IHTMLDocument2Ptr m_document;
    std::shared_ptr<Window> m_window;
};
}  // namespace

void TFPlayListB::mouseOverAsItCame(const com::IHTMLDocument2Ptr& document, const std::shared_ptr<com::IHTMLEventObj>& event)
{
    if (!document || !event) {
        DocumentMouseOver();  // as the document is now, which is how it was
        return;
    }
    if (CurrentDocument != document)
        return;  // the page it came from is gone
    const auto window = document->parentWindow();
    if (window && window->event() == event) {
        DocumentMouseOver();  // it did not have to wait
        return;
    }
    // It waited while an Open was pending: the page has moved on since, so the link capture is
    // shown the document as it was when the mouse passed.
    const com::IHTMLDocument2Ptr current = CurrentDocument;
    CurrentDocument = std::make_shared<DocumentAsItWas>(document, event);
    struct Restore {
        const com::IHTMLDocument2Ptr& document;
        ~Restore() { CurrentDocument = document; }
    } restore{current};
    DocumentMouseOver();
}

void TFPlayListB::WebBrowser1DocumentComplete(QObject*, com::IDispatch*, const QVariant&)
{
    if (!m_ui->WebBrowser1->Document())
        return;

    // The previous document is let go before the new one is asked for the interface, so a
    // failure leaves no document at all.
    CurrentDocument.reset();
    CurrentDocument = std::dynamic_pointer_cast<com::IHTMLDocument2>(m_ui->WebBrowser1->Document());
    if (!CurrentDocument)
        throw TelloraError(QStringLiteral("Interface not supported"));

    // The document keeps the sink; a sink that outlives the window (a document still held
    // elsewhere) does nothing.
    auto sink = std::make_shared<TEventObject>();
    QPointer<TFPlayListB> window(this);
    sink->OnEvent = [window] {
        if (!window)
            return;
        // The event as it is now: the handler may have to wait for its turn.
        com::IHTMLDocument2Ptr document = CurrentDocument;
        std::shared_ptr<com::IHTMLEventObj> event;
        if (document)
            if (const auto parent = document->parentWindow())
                event = parent->event();
        window->runHandler([w = window.data(), document, event] { w->mouseOverAsItCame(document, event); },
                           HandlerGate::Kind::OutsideReading);
    };
    CurrentDocument->put_onmouseover(sink);
}

void TFPlayListB::WebBrowser1BeforeNavigate2(QObject*, com::IDispatch*, QVariant& URL)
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
