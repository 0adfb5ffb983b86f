/*
 * Compares two addresses part by part, once portOf has filled in a missing port, so http with and
 * without :80 match.
 */
#include "common/Origin.h"

namespace {
int portOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // Other schemes without a port give -1, equal on both sides.
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}
}  // namespace

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    if (!a.isValid() || !b.isValid() || a.host().isEmpty() || b.host().isEmpty())
        return false;
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}
