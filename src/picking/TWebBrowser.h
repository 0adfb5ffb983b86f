#pragma once
#include "picking/HtmlDocument.h"

#include <QVariant>
#include <QWidget>
#include <functional>

class QWebEngineView;

// The embedded browser as the program sees it: Navigate, the shown document, and two events.
class TWebBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TWebBrowser(QWidget* parent = nullptr);
    ~TWebBrowser() override;

    void Navigate(const QString& url);
    // The completed top-level document, or empty while none has completed.
    IDispatchPtr Document() const;

    // Raised before every navigation the page makes (the program's own included). The handler may
    // rewrite URL; that does not redirect, and the navigation is never cancelled.
    std::function<void(QObject* sender, IDispatch* pDisp, QVariant& URL)> OnBeforeNavigate2;
    // Raised after each completed document, frames included.
    std::function<void(QObject* sender, IDispatch* pDisp, const QVariant& URL)> OnDocumentComplete;

    QWebEngineView* view() const { return m_view; }

private:
    QWebEngineView* m_view;
    IDispatchPtr m_document;
};
