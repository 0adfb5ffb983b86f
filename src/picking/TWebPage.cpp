#include "picking/TWebPage.h"

#include "common/Log.h"
#include "picking/DesktopBrowser.h"

#include <QAction>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

TWebPage::TWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent),
      m_systemBrowser(std::make_unique<SystemDesktopBrowser>()),
      m_desktop(m_systemBrowser.get())
{
    // Cheap defence for an engine that gets no updates: no plugins (nor the built-in PDF viewer),
    // local content cannot reach the network, and an https page runs no http scripts or frames.
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);

    connect(this, &QWebEnginePage::newWindowRequested, this, &TWebPage::newWindow);
    nameActionsInItalian();
}

TWebPage::~TWebPage() = default;

void TWebPage::nameActionsInItalian()
{
    // The page's own menu (a right click on the page) speaks the window's language; Qt has no
    // Italian texts of its own for it.
    const struct {
        WebAction action;
        const char* text;
    } names[] = {
        {Back, "Indietro"},
        {Forward, "Avanti"},
        {Stop, "Interrompi"},
        {Reload, "Ricarica"},
        {ReloadAndBypassCache, "Ricarica senza cache"},
        {Cut, "Taglia"},
        {Copy, "Copia"},
        {Paste, "Incolla"},
        {PasteAndMatchStyle, "Incolla come testo"},
        {Undo, "Annulla"},
        {Redo, "Ripeti"},
        {SelectAll, "Seleziona tutto"},
        {Unselect, "Deseleziona"},
        {OpenLinkInThisWindow, "Apri il link"},
        {OpenLinkInNewWindow, "Apri il link in una nuova finestra"},
        {OpenLinkInNewTab, "Apri il link in una nuova scheda"},
        {OpenLinkInNewBackgroundTab, "Apri il link in una scheda in secondo piano"},
        {CopyLinkToClipboard, "Copia l'indirizzo del link"},
        {DownloadLinkToDisk, "Salva il link"},
        {CopyImageToClipboard, "Copia l'immagine"},
        {CopyImageUrlToClipboard, "Copia l'indirizzo dell'immagine"},
        {DownloadImageToDisk, "Salva l'immagine"},
        {CopyMediaUrlToClipboard, "Copia l'indirizzo del contenuto multimediale"},
        {ToggleMediaControls, "Mostra i controlli"},
        {ToggleMediaLoop, "Ripeti in loop"},
        {ToggleMediaPlayPause, "Riproduci/Pausa"},
        {ToggleMediaMute, "Audio sì/no"},
        {DownloadMediaToDisk, "Salva il contenuto multimediale"},
        {InspectElement, "Ispeziona"},
        {ExitFullScreen, "Esci da schermo intero"},
        {SavePage, "Salva la pagina"},
        {ViewSource, "Visualizza il sorgente della pagina"},
    };
    for (const auto& n : names)
        if (QAction* a = action(n.action))
            a->setText(QString::fromUtf8(n.text));
}

void TWebPage::setDesktopBrowser(IDesktopBrowser* browser)
{
    m_desktop = browser ? browser : m_systemBrowser.get();
}

bool TWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // Opened here, the article would play in the engine's own player, beside the program's, in
    // place of the page. Only a link the user clicked in the page itself counts as followed: a
    // frame's links are not picked by passing over them either, and a redirect or a script's
    // navigation is not the user's.
    if (m_confinement.isArticleAudio(url)) {
        refuseArticleAudio(url, isMainFrame && type == NavigationTypeLinkClicked && m_confinement.takeClick(url));
        if (isMainFrame && type == NavigationTypeRedirect)
            Q_EMIT navigationWithdrawn(url);
        return false;
    }
    // Frames and the program's own loads (Navigate, the home button, the reload after a renderer
    // crash: the only typed navigations there are) are performed as asked; frames of other
    // origins are part of the site's pages.
    if (isMainFrame && type != NavigationTypeTyped
        && !follow(m_confinement.topLevelNavigation(url, type == NavigationTypeRedirect), url)) {
        if (type == NavigationTypeRedirect)
            Q_EMIT navigationWithdrawn(url);
        return false;
    }
    Q_EMIT navigationStarting(url, isMainFrame);
    return true;
}

void TWebPage::newWindow(QWebEngineNewWindowRequest& request)
{
    // The request is never adopted: the new window's contents are let go and, for the site,
    // its address is loaded here instead, as an ordinary navigation.
    const QUrl url = request.requestedUrl();
    if (m_confinement.isArticleAudio(url)) {
        refuseArticleAudio(url, request.isUserInitiated());
        return;
    }
    if (follow(m_confinement.newWindow(url, request.isUserInitiated()), url))
        load(url);
}

// True when the view is to show the address; otherwise it is handed over or dropped here.
bool TWebPage::follow(SiteConfinement::Verdict verdict, const QUrl& url)
{
    switch (verdict) {
    case SiteConfinement::Verdict::Show:
        return true;
    case SiteConfinement::Verdict::OpenOnDesktop: {
        qCInfo(lcPicking).noquote() << "Another site's page, opened in the desktop browser:" << url.toDisplayString();
        // Not from inside the engine's callback: the desktop may take a while to answer.
        QTimer::singleShot(0, this, [this, url] { m_desktop->openUrl(url); });
        return false;
    }
    case SiteConfinement::Verdict::Drop:
        qCInfo(lcPicking).noquote() << "Another site's page, not asked for by the user, not shown:" << url.toDisplayString();
        return false;
    }
    return false;
}

void TWebPage::refuseArticleAudio(const QUrl& url, bool followedByUser)
{
    qCDebug(lcPicking).noquote() << "An article's audio, not opened in the view:" << url.toDisplayString()
                                 << (followedByUser ? "(followed by the user)" : "");
    if (followedByUser)
        QTimer::singleShot(0, this, [this, url] { Q_EMIT articleLinkFollowed(url); });
}
