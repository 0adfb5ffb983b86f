/*
 * Sorts addresses by scheme, and for links also by host, without any lookup.
 */
#include "common/WebAddress.h"

bool isHttpAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isSiteLink(const QUrl& url)
{
    return isHttpAddress(url) && !url.host().isEmpty();
}
