#pragma once
#include <QObject>
#include <QString>
#include <QWebEngineScript>

// The C++ end of the channel that brings the page's mouse-overs to the program. The script it
// goes with runs in an isolated JavaScript world, so the site's own scripts can neither see
// this object nor call it, and it forwards only mouse-overs made by the real pointer.
class TMouseOverBridge : public QObject {
    Q_OBJECT
public:
    explicit TMouseOverBridge(QObject* parent = nullptr);

    // The name the object is registered under in the web channel.
    static QString channelName();
    // The script to inject into the page's top frame (isolated world, at document creation).
    static QWebEngineScript script();

    // Called from the page. `href` is the link as the browser resolved it; hasHref is false when
    // the element has no link property at all.
    Q_INVOKABLE void mouseOver(const QString& tagName, const QString& href, bool hasHref);
    // Called from the page when one of its frames has finished loading its document.
    Q_INVOKABLE void frameLoaded();

Q_SIGNALS:
    void mouseOverArrived(const QString& tagName, const QString& href, bool hasHref);
    void frameLoadArrived();
};
