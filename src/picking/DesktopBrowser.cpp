/*
 * Hands addresses to the desktop through QDesktopServices, ignoring whether that succeeded.
 */
#include "picking/DesktopBrowser.h"

#include <QDesktopServices>
#include <QUrl>

void SystemDesktopBrowser::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}
