#include "picking/TWebBrowser.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

TWebBrowser::TWebBrowser(QWidget* parent) : QWidget(parent), m_view(new QWebEngineView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

TWebBrowser::~TWebBrowser() = default;

void TWebBrowser::Navigate(const QString& url)
{
    m_view->load(QUrl(url));
}

IDispatchPtr TWebBrowser::Document() const
{
    return m_document;
}
