#include "picking/SiteConfinement.h"

#include "common/Origin.h"
#include "common/WebAddress.h"

bool SiteConfinement::isSiteOrigin(const QUrl& url) const
{
    return sameOrigin(url, m_origin);
}

bool SiteConfinement::isArticleAudio(const QUrl& url) const
{
    static const QString folder = QString::fromLatin1(kArticleFolder);
    const QString path = url.path(QUrl::FullyDecoded);
    return isSiteOrigin(url) && path.startsWith(folder) && path.size() > folder.size();
}

SiteConfinement::Verdict SiteConfinement::judge(const Navigation& n)
{
    // Opened here, the article would play in the engine's own player, beside the program's, in
    // place of the page. Only a link the user clicked in the page itself counts as followed: a
    // frame's links are not picked by passing over them either, and a redirect or a script's
    // navigation is not the user's.
    if (isArticleAudio(n.url)) {
        const bool followed = n.cause == Cause::NewWindow
            ? n.byUser
            : n.mainFrame && n.cause == Cause::Link && takeClick(n.url);
        return followed ? Verdict::RefuseAndPick : Verdict::RefuseAudio;
    }
    if (isSiteOrigin(n.url))
        return Verdict::Allow;
    switch (n.cause) {
    case Cause::NewWindow:
        return n.byUser && isSiteLink(n.url) ? Verdict::OpenOnDesktop : Verdict::Refuse;
    case Cause::Program:
        return Verdict::Allow;
    case Cause::Redirect:
        return n.mainFrame ? Verdict::Refuse : Verdict::Allow;
    case Cause::Link:
    case Cause::Other:
        break;
    }
    if (!n.mainFrame)
        return Verdict::Allow;
    return isSiteLink(n.url) && takeClick(n.url) ? Verdict::OpenOnDesktop : Verdict::Refuse;
}

bool SiteConfinement::takeClick(const QUrl& url)
{
    if (m_clicked.isEmpty() || url != m_clicked)
        return false;
    m_clicked.clear();
    return true;
}
