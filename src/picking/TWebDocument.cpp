#include "picking/TWebDocument.h"

namespace {

// The element under the mouse, as far as the mouse-over told us about it.
class HoveredElement : public com::IHTMLElement {
public:
    HoveredElement(QString tagName, QVariant href, QString text)
        : m_tagName(std::move(tagName)), m_href(std::move(href)), m_text(std::move(text))
    {
    }
    QString tagName() override { return m_tagName; }
    QString innerText() override { return m_text; }
    QVariant getAttribute(const QString& name, long) override
    {
        if (name.compare(QLatin1String("href"), Qt::CaseInsensitive) == 0)
            return m_href;
        return QVariant();
    }

private:
    QString m_tagName;
    QVariant m_href;
    QString m_text;
};

class MouseOverEvent : public com::IHTMLEventObj {
public:
    explicit MouseOverEvent(std::shared_ptr<com::IHTMLElement> element) : m_element(std::move(element)) {}
    std::shared_ptr<com::IHTMLElement> srcElement() override { return m_element; }

private:
    std::shared_ptr<com::IHTMLElement> m_element;
};

}  // namespace

// The document's window: it only knows the event being dispatched, if any.
class TWebDocument::Window : public com::IHTMLWindow2 {
public:
    std::shared_ptr<com::IHTMLEventObj> event() override { return current; }
    std::shared_ptr<com::IHTMLEventObj> current;
};

TWebDocument::TWebDocument() : m_window(std::make_shared<Window>()) {}

TWebDocument::~TWebDocument() = default;

void TWebDocument::put_onmouseover(const com::IDispatchPtr& handler)
{
    m_onmouseover = handler;
}

com::IDispatchPtr TWebDocument::onmouseover() const
{
    return m_onmouseover;
}

std::shared_ptr<com::IHTMLWindow2> TWebDocument::parentWindow()
{
    return m_window;
}

void TWebDocument::fireMouseOver(const QString& tagName, const QVariant& href, const QString& text)
{
    // The handler may replace itself or drop the last outside reference to this document while
    // it runs; both stay alive until the call returns.
    const com::IDispatchPtr handler = m_onmouseover;
    if (!handler)
        return;
    const auto self = shared_from_this();
    // An error box opened by the handler runs a nested event loop in which another mouse-over
    // can arrive; each call sees its own event and puts the previous one back.
    struct Restore {
        Window& window;
        std::shared_ptr<com::IHTMLEventObj> previous;
        ~Restore() { window.current = std::move(previous); }
    } restore{*m_window, m_window->current};
    m_window->current = std::make_shared<MouseOverEvent>(std::make_shared<HoveredElement>(tagName, href, text));
    handler->Invoke(com::DISPID_VALUE);
}
