#pragma once
#include <QWebEnginePage>
#include <functional>

// The browser's page: it tells the browser about every navigation it is about to make, in the
// main frame and in subframes, and always lets it go on.
class TWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit TWebPage(QWebEngineProfile* profile, QObject* parent = nullptr);

    std::function<void(const QUrl& url, bool isMainFrame)> OnNavigationRequest;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};
