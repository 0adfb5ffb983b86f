#pragma once
#include <QUrl>

// Whether two addresses are of the same origin: scheme, host and port, compared without regard to
// case, with the default port of http and https filled in. An address without a host is of no
// origin and matches nothing. The view's confinement and the article fetcher keep to the site by
// this one rule.
bool sameOrigin(const QUrl& a, const QUrl& b);
