#pragma once
#include <QUrl>

// Which top-level navigations the view may perform. The view shows the news site only: the
// embedded engine gets no security updates, so pages of any other origin are not run in it.
// An address of another origin that the user asked for (a link really clicked, a new window
// opened by the user) goes to the desktop's browser if it is a web address; anything else
// there is dropped.
class SiteConfinement {
public:
    enum class Verdict { Show, OpenOnDesktop, Drop };

    // scheme://host[:port]; until one is set no address belongs to the site.
    void setSiteOrigin(const QUrl& origin) { m_origin = origin; }
    QUrl siteOrigin() const { return m_origin; }
    // Same scheme, host and port (default ports filled in).
    bool isSiteOrigin(const QUrl& url) const;
    // An article's audio: an address of the site under its "/Giornali/" folder. The program plays
    // these itself; the view never goes there.
    bool isArticleAudio(const QUrl& url) const;

    // The user clicked a link to `url` (a trusted click seen in the page).
    void linkClicked(const QUrl& url) { m_clicked = url; }
    // True when `url` is the address of the link clicked last, once: a navigation to it is the
    // user's own (the engine calls a script's navigation a link's too).
    bool takeClick(const QUrl& url);

    // A top-level navigation the page is about to make. A redirect is never the user's own
    // request, whatever led to it; another navigation to another origin is the user's when its
    // address is that of the link clicked last (each click counts once).
    Verdict topLevelNavigation(const QUrl& url, bool isRedirect);
    // A page asks for a new window.
    Verdict newWindow(const QUrl& url, bool userInitiated) const;

private:
    QUrl m_origin;
    QUrl m_clicked;
};
