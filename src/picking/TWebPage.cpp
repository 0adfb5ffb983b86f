#include "picking/TWebPage.h"

TWebPage::TWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

bool TWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    if (OnNavigationRequest)
        OnNavigationRequest(url, isMainFrame);
    return true;
}
