#pragma once
#include "picking/HtmlDocument.h"
#include "common/TelloraError.h"

#include <QString>
#include <QVariant>
#include <memory>

// A document with no browser behind it. hover() plays one mouse-over: while the onmouseover
// handler runs, parentWindow()->event()->srcElement() is the given element. failTagName makes
// the element's tagName call fail the way a broken document call does.
class FakeDocument : public com::IHTMLDocument2 {
public:
    struct Element : com::IHTMLElement {
        QString tag;
        QVariant href;
        bool failTagName = false;
        QString tagName() override
        {
            if (failTagName)
                throw TelloraError(QStringLiteral("Unspecified error"));
            return tag;
        }
        QVariant getAttribute(const QString& name, long) override
        {
            return name == QLatin1String("href") ? href : QVariant();
        }
    };
    struct Event : com::IHTMLEventObj {
        std::shared_ptr<com::IHTMLElement> element;
        std::shared_ptr<com::IHTMLElement> srcElement() override { return element; }
    };
    struct Window : com::IHTMLWindow2 {
        std::shared_ptr<com::IHTMLEventObj> current;
        std::shared_ptr<com::IHTMLEventObj> event() override { return current; }
    };

    void put_onmouseover(const com::IDispatchPtr& handler) override
    {
        m_handler = handler;
        ++putCount;
    }
    com::IDispatchPtr onmouseover() const override { return m_handler; }
    std::shared_ptr<com::IHTMLWindow2> parentWindow() override { return m_window; }

    // One mouse-over on an element; a null href means the element has no link.
    com::HRESULT hover(const QString& tag, const QVariant& href = QVariant(), bool failTagName = false)
    {
        auto element = std::make_shared<Element>();
        element->tag = tag;
        element->href = href;
        element->failTagName = failTagName;
        auto event = std::make_shared<Event>();
        event->element = element;
        m_window->current = event;
        const com::IDispatchPtr handler = m_handler;
        const com::HRESULT result = handler ? handler->Invoke(com::DISPID_VALUE) : com::S_OK;
        m_window->current.reset();
        return result;
    }

    int putCount = 0;

private:
    com::IDispatchPtr m_handler;
    std::shared_ptr<Window> m_window = std::make_shared<Window>();
};
