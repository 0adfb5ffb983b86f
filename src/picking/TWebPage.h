#pragma once
#include "picking/SiteConfinement.h"

#include <QWebEnginePage>

class IDesktopBrowser;
class QWebEngineNewWindowRequest;

// The browser's page. It keeps the view on the news site (see SiteConfinement): a top-level
// navigation to another origin is not performed, and goes to the desktop's browser only when the
// user asked for it. New windows of the site open in this page itself. An article's audio is
// never opened in the view, in any frame: the program has its own player. Every navigation it
// does perform, in the main frame and in subframes, is announced by navigationStarting first.
class TWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit TWebPage(QWebEngineProfile* profile, QObject* parent = nullptr);
    ~TWebPage() override;

    void setSiteOrigin(const QUrl& origin) { m_confinement.setSiteOrigin(origin); }
    QUrl siteOrigin() const { return m_confinement.siteOrigin(); }
    // Where addresses of other sites go; null puts the desktop's default browser back.
    void setDesktopBrowser(IDesktopBrowser* browser);
    // A link the user really clicked in the shown page (reported by the mouse-over bridge).
    void userClickedLink(const QUrl& url) { m_confinement.linkClicked(url); }

Q_SIGNALS:
    // Emitted directly, before the navigation goes on.
    void navigationStarting(const QUrl& url, bool isMainFrame);
    // A top-level navigation already announced (it was redirected) is not performed after all:
    // the page that was shown stays.
    void navigationWithdrawn(const QUrl& url);
    // The user followed a link to an article's audio in the page (a click, Enter, or a new window
    // asked for it); the view did not go there. Emitted from the event loop, after the engine's
    // request is over.
    void articleLinkFollowed(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    void nameActionsInItalian();
    void newWindow(QWebEngineNewWindowRequest& request);
    // What the page does with an address it does not show (see SiteConfinement::judge).
    void turnAway(SiteConfinement::Verdict verdict, const QUrl& url);

    SiteConfinement m_confinement;
    std::unique_ptr<IDesktopBrowser> m_systemBrowser;
    IDesktopBrowser* m_desktop;
};
