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

namespace {
SiteConfinement::Cause causeOf(QWebEnginePage::NavigationType type)
{
    switch (type) {
    case QWebEnginePage::NavigationTypeTyped:
        // The program's own loads (Navigate, the home button, the reload after a renderer
        // crash) are the only typed navigations there are.
        return SiteConfinement::Cause::Program;
    case QWebEnginePage::NavigationTypeLinkClicked:
        return SiteConfinement::Cause::Link;
    case QWebEnginePage::NavigationTypeRedirect:
        return SiteConfinement::Cause::Redirect;
    default:
        return SiteConfinement::Cause::Other;
    }
}
}  // namespace

bool TWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    const SiteConfinement::Verdict verdict = m_confinement.judge({url, causeOf(type), isMainFrame});
    if (verdict == SiteConfinement::Verdict::Allow) {
        Q_EMIT navigationStarting(url, isMainFrame);
        return true;
    }
    turnAway(verdict, url);
    // A redirect was announced as the navigation to its first address.
    if (isMainFrame && type == NavigationTypeRedirect)
        Q_EMIT navigationWithdrawn(url);
    return false;
}

void TWebPage::newWindow(QWebEngineNewWindowRequest& request)
{
    // The request is never taken up: the new window's contents are let go and, for the site,
    // its address is loaded here instead, as an ordinary navigation.
    const QUrl url = request.requestedUrl();
    const SiteConfinement::Verdict verdict =
        m_confinement.judge({url, SiteConfinement::Cause::NewWindow, true, request.isUserInitiated()});
    if (verdict == SiteConfinement::Verdict::Allow)
        load(url);
    else
        turnAway(verdict, url);
}

void TWebPage::turnAway(SiteConfinement::Verdict verdict, const QUrl& url)
{
    switch (verdict) {
    case SiteConfinement::Verdict::Allow:
        return;
    case SiteConfinement::Verdict::OpenOnDesktop:
        qCInfo(lcPicking).noquote() << "Another site's page, opened in the desktop browser:" << url.toDisplayString();
        // Not from inside the engine's callback: the desktop may take a while to answer.
        QTimer::singleShot(0, this, [this, url] { m_desktop->openUrl(url); });
        return;
    case SiteConfinement::Verdict::Refuse:
        qCInfo(lcPicking).noquote() << "Another site's page, not asked for by the user, not shown:" << url.toDisplayString();
        return;
    case SiteConfinement::Verdict::RefuseAudio:
        qCDebug(lcPicking).noquote() << "An article's audio, not opened in the view:" << url.toDisplayString();
        return;
    case SiteConfinement::Verdict::RefuseAndPick:
        qCDebug(lcPicking).noquote() << "An article's audio, not opened in the view:" << url.toDisplayString()
                                     << "(followed by the user)";
        QTimer::singleShot(0, this, [this, url] { Q_EMIT articleLinkFollowed(url); });
        return;
    }
}
