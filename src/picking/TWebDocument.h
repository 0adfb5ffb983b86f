#pragma once
#include "picking/HtmlDocument.h"

#include <QString>
#include <QVariant>
#include <memory>

// The document of the page shown in the browser, as the program sees it. The browser creates
// one per completed top-level load and feeds it the page's mouse-overs; while one is being
// dispatched to the onmouseover handler, parentWindow()->event() describes it.
class TWebDocument : public com::IHTMLDocument2, public std::enable_shared_from_this<TWebDocument> {
public:
    TWebDocument();
    ~TWebDocument() override;

    void put_onmouseover(const com::IDispatchPtr& handler) override;
    com::IDispatchPtr onmouseover() const override;
    std::shared_ptr<com::IHTMLWindow2> parentWindow() override;

    // A mouse-over of the element with this tag name and resolved link (null QVariant when the
    // element has none): calls the onmouseover handler with DISPID_VALUE, if there is one.
    void fireMouseOver(const QString& tagName, const QVariant& href, const QString& text = QString());

    class Window;

private:
    std::shared_ptr<Window> m_window;
    com::IDispatchPtr m_onmouseover;
};
