#pragma once
#include <QUrl>

// What kind of web address a name is, for the floors that each keep to it: the player reads only
// http and https addresses from the web, and the view hands only links to web sites on to the
// desktop's browser.

// An http or https address (the scheme compared without regard to case).
bool isHttpAddress(const QUrl& url);
// A link to a web site: an http or https address with a host. Other schemes (file:, custom
// handlers) could start local programs.
bool isSiteLink(const QUrl& url);
