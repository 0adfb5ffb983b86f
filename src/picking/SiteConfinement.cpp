#include "picking/SiteConfinement.h"

namespace {

int portOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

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
    if (!m_origin.isValid() || m_origin.host().isEmpty() || !url.isValid())
        return false;
    return url.scheme().compare(m_origin.scheme(), Qt::CaseInsensitive) == 0
        && url.host().compare(m_origin.host(), Qt::CaseInsensitive) == 0
        && portOf(url) == portOf(m_origin);
}

SiteConfinement::Verdict SiteConfinement::topLevelNavigation(const QUrl& url, bool isRedirect)
{
    if (isSiteOrigin(url))
        return Verdict::Show;
    if (isRedirect || !isWebAddress(url) || m_clicked.isEmpty() || url != m_clicked)
        return Verdict::Drop;
    m_clicked.clear();
    return Verdict::OpenOnDesktop;
}

SiteConfinement::Verdict SiteConfinement::newWindow(const QUrl& url, bool userInitiated) const
{
    if (isSiteOrigin(url))
        return Verdict::Show;
    return userInitiated && isWebAddress(url) ? Verdict::OpenOnDesktop : Verdict::Drop;
}
