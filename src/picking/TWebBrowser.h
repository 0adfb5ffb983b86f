#pragma once
#include "picking/HtmlDocument.h"

#include <QVariant>
#include <QWidget>
#include <functional>

class QUrl;
class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;
class TMouseOverBridge;
class TWebPage;

// The embedded browser as the program sees it: Navigate, the shown document, and two events.
class TWebBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TWebBrowser(QWidget* parent = nullptr);
    ~TWebBrowser() override;

    void Navigate(const QString& url);
    // The completed top-level document, or empty while none has completed. A new top-level
    // navigation empties it; the document answers IHTMLDocument2.
    IDispatchPtr Document() const;
    // Puts a document in place (the page does this on each completed load; tests put fakes).
    void setDocument(IDispatchPtr document);

    // Raised before every navigation the page makes (the program's own included). The handler may
    // rewrite URL; that does not redirect, and the navigation is never cancelled.
    std::function<void(QObject* sender, IDispatch* pDisp, QVariant& URL)> OnBeforeNavigate2;
    // Raised after each completed document, frames included.
    std::function<void(QObject* sender, IDispatch* pDisp, const QVariant& URL)> OnDocumentComplete;

    QWebEngineView* view() const { return m_view; }
    TWebPage* page() const { return m_page; }

private:
    void beforeNavigate(const QUrl& url, bool isMainFrame);
    void mainFrameLoaded(bool ok);
    void subFrameLoaded();
    void mouseOver(const QString& tagName, const QString& href, bool hasHref);

    QWebEngineProfile* m_profile;
    QWebEngineView* m_view;
    TWebPage* m_page;
    QWebChannel* m_channel;
    TMouseOverBridge* m_bridge;
    IDispatchPtr m_document;
};
