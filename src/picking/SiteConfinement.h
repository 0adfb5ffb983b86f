#pragma once
#include <QUrl>

// Which navigations the view may perform: one verdict for each, from this one place. The view
// shows the news site only: the embedded engine gets no security updates, so pages of any other
// origin are not run in it. An address of another origin that the user asked for (a link really
// clicked, a new window opened by the user) goes to the desktop's browser if it is a link to a
// web site; anything else there is refused. An article's audio is never opened in the view, in
// any frame (the program has its own player); when the user followed a link to it, it is picked.
class SiteConfinement {
public:
    enum class Verdict {
        Allow,          // the view goes there
        Refuse,         // another site's page the user did not ask for: not shown
        RefuseAudio,    // an article's audio: not opened in the view
        RefuseAndPick,  // an article's audio the user followed: not opened, and picked
        OpenOnDesktop,  // another site's page the user asked for: in the desktop's browser
    };

    // How a navigation came about.
    enum class Cause {
        Program,    // the program's own load (Navigate, the home button, the reload after a crash)
        Link,       // a link followed (the engine calls a script's navigation a link's too)
        Redirect,   // never the user's own request, whatever led to it
        Other,      // a form, the history, a reload
        NewWindow,  // a page asks for a new window; the view loads its address itself, if at all
    };
    struct Navigation {
        QUrl url;
        Cause cause = Cause::Other;
        bool mainFrame = true;
        bool byUser = false;  // a new window: the user asked for it
    };

    // scheme://host[:port]; until one is set no address belongs to the site.
    void setSiteOrigin(const QUrl& origin) { m_origin = origin; }
    QUrl siteOrigin() const { return m_origin; }
    // Same scheme, host and port (default ports filled in).
    bool isSiteOrigin(const QUrl& url) const;
    // The folder of the site that holds the articles' audio.
    static constexpr char kArticleFolder[] = "/Giornali/";
    // An article's audio: an address of the site under its article folder.
    bool isArticleAudio(const QUrl& url) const;

    // The user clicked a link to `url` (a trusted click seen in the page). A navigation in the
    // main frame to that address, other than a redirect, is the user's own, once.
    void linkClicked(const QUrl& url) { m_clicked = url; }

    // What becomes of `navigation`. Frames and the program's own loads go where they are sent
    // (frames of other origins are part of the site's pages), but never to an article's audio.
    Verdict judge(const Navigation& navigation);

private:
    // True when `url` is the address of the link clicked last, once.
    bool takeClick(const QUrl& url);

    QUrl m_origin;
    QUrl m_clicked;
};
