#pragma once
#include <QString>
#include <QVariant>
#include <memory>

// The small document object model the program talks to: just what hover capture needs.
// Objects are shared: whoever holds a pointer keeps the object alive, as with reference counting.

// The names follow the Windows component object model the window's handlers were written
// against; they are kept apart from everything else here.
namespace com {

using HRESULT = long;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001L);
inline constexpr long DISPID_VALUE = 0;

// Anything the browser hands out, or a callable object stored in a document property.
class IDispatch {
public:
    virtual ~IDispatch() = default;
    virtual HRESULT GetTypeInfoCount() { return E_NOTIMPL; }
    virtual HRESULT GetTypeInfo() { return E_NOTIMPL; }
    virtual HRESULT GetIDsOfNames() { return E_NOTIMPL; }
    virtual HRESULT Invoke(long dispIdMember) { (void)dispIdMember; return E_NOTIMPL; }
};
using IDispatchPtr = std::shared_ptr<IDispatch>;

class IHTMLElement {
public:
    virtual ~IHTMLElement() = default;
    virtual QString tagName() = 0;
    // The attribute's value; for "href", the link as the browser resolved it, or a null QVariant.
    virtual QVariant getAttribute(const QString& name, long flags) = 0;
    // The text the element shows (a link's title), white space run together; empty when unknown.
    virtual QString innerText() { return QString(); }
};

class IHTMLEventObj {
public:
    virtual ~IHTMLEventObj() = default;
    virtual std::shared_ptr<IHTMLElement> srcElement() = 0;
};

class IHTMLWindow2 {
public:
    virtual ~IHTMLWindow2() = default;
    virtual std::shared_ptr<IHTMLEventObj> event() = 0;
};

class IHTMLDocument2 : public IDispatch {
public:
    // Replacing the stored handler releases the previous one.
    virtual void put_onmouseover(const IDispatchPtr& handler) = 0;
    virtual IDispatchPtr onmouseover() const = 0;
    virtual std::shared_ptr<IHTMLWindow2> parentWindow() = 0;
};
using IHTMLDocument2Ptr = std::shared_ptr<IHTMLDocument2>;

}  // namespace com
