#include "picking/SiteConfinement.h"

#include "common/Origin.h"

namespace {

// Only web addresses go to the desktop: other schemes (file:, custom handlers) could start
// local programs.
bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace

bool SiteConfinement::isSiteOrigin(const QUrl& url) const
{
    return sameOrigin(url, m_origin);
}

bool SiteConfinement::isArticleAudio(const QUrl& url) const
{
    static const QString folder = QStringLiteral("/Giornali/");
    const QString path = url.path(QUrl::FullyDecoded);
    return isSiteOrigin(url) && path.startsWith(folder) && path.size() > folder.size();
}

SiteConfinement::Verdict SiteConfinement::topLevelNavigation(const QUrl& url, bool isRedirect)
{
    if (isSiteOrigin(url))
        return Verdict::Show;
    if (isRedirect || !isWebAddress(url) || !takeClick(url))
        return Verdict::Drop;
    return Verdict::OpenOnDesktop;
}

bool SiteConfinement::takeClick(const QUrl& url)
{
    if (m_clicked.isEmpty() || url != m_clicked)
        return false;
    m_clicked.clear();
    return true;
}

SiteConfinement::Verdict SiteConfinement::newWindow(const QUrl& url, bool userInitiated) const
{
    if (isSiteOrigin(url))
        return Verdict::Show;
    return userInitiated && isWebAddress(url) ? Verdict::OpenOnDesktop : Verdict::Drop;
}
