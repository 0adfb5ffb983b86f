#pragma once
#include "picking/HtmlDocument.h"

#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>
#include <QWidget>
#include <functional>

class IDesktopBrowser;
class QWebChannel;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;
class TMouseOverBridge;
class TPageLinks;
class TWebPage;

// The embedded browser as the program sees it: Navigate, the shown document, and two events.
// It shows the news site only (see TWebPage), and comes back by itself when the page's renderer
// process dies.
class TWebBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TWebBrowser(QWidget* parent = nullptr);
    ~TWebBrowser() override;

    // The site the view stays on, and the page it falls back to when it has shown none.
    void setSite(const QUrl& origin, const QUrl& homeAddress);
    // Where addresses of other sites the user clicks go; null: the desktop's default browser.
    void setDesktopBrowser(IDesktopBrowser* browser);

    void Navigate(const QString& url);
    // The completed top-level document, or empty while none has completed. A new top-level
    // navigation empties it; the document answers IHTMLDocument2.
    com::IDispatchPtr Document() const;
    // Puts a document in place (the page does this on each completed load; tests put fakes).
    void setDocument(com::IDispatchPtr document);

    // Raised before every navigation the view performs (the program's own included). The handler
    // may rewrite URL; that does not redirect, and the navigation is not cancelled by it.
    std::function<void(QObject* sender, com::IDispatch* pDisp, QVariant& URL)> OnBeforeNavigate2;
    // Raised after each completed document, frames included; a load that failed completes too,
    // with the engine's error page as its document.
    std::function<void(QObject* sender, com::IDispatch* pDisp, const QVariant& URL)> OnDocumentComplete;

    QWebEngineView* view() const { return m_view; }
    TWebPage* page() const { return m_page; }
    // The links of the completed top-level document that a mouse-over could pick.
    TPageLinks* links() const { return m_links; }
    // Hands the completed document a mouse-over of a link to `href` showing `text`, as if the
    // pointer had passed over it: the same way and the same rules as the page's own mouse-overs.
    // For the program's own controls, never for anything the page reports.
    void mouseOverLink(const QString& href, const QString& text);
    // Gives the element with the page's focus its focus once more, so that assistive technology
    // hears where the keyboard is when it comes back to the page: the engine tells it only when
    // the focus moves. Its own focus events reach the page's scripts; they pick nothing.
    // A page with no element in focus has its document told instead.
    void refocus();

private:
    static QWebEngineProfile* makeProfile(QObject* parent);
    void beforeNavigate(const QUrl& url, bool isMainFrame);
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void complete(const QUrl& url);
    void subFrameLoaded();
    void mouseOver(const QString& tagName, const QString& href, bool hasHref, const QString& text);
    void mediaAnswered(const QUrl& url);
    void rendererEnded(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);

    QWebEngineProfile* m_profile;
    QWebEngineView* m_view;
    TWebPage* m_page;
    QWebChannel* m_channel;
    TMouseOverBridge* m_bridge;
    TPageLinks* m_links;
    com::IDispatchPtr m_document;
    QUrl m_home;
    QUrl m_shown;          // the last page that completed in the view
    QUrl m_recovering;     // what was loaded after the renderer died, until a page completes
    bool m_withdrawn = false;
    struct {
        QUrl url;
        QString text;  // what the link showed, for a screen reader
    } m_clicked;       // the link the user clicked last  // the navigation under way was announced, then not performed
};
