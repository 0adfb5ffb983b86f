#pragma once
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebEngineScript>

// The C++ end of the channel that brings the page's mouse-overs (and the links reached with the
// keyboard) to the program, and says when the page's links changed while they are watched
// (TPageLinks). The scripts it
// goes with run in an isolated JavaScript world, so the site's own scripts can neither see
// this object nor call it, and they forward only what the real pointer and keyboard did.
class TMouseOverBridge : public QObject {
    Q_OBJECT
public:
    explicit TMouseOverBridge(QObject* parent = nullptr);

    // The name the object is registered under in the web channel.
    static QString channelName();
    // The script for the page's top frame (isolated world, at document creation).
    static QWebEngineScript script();
    // The script for every subframe: it reports its own frames' loads to the top frame's script.
    static QWebEngineScript frameScript();

    // Called from the page. `href` is the link as the browser resolved it; hasHref is false when
    // the element has no link property at all.
    Q_INVOKABLE void mouseOver(const QString& tagName, const QString& href, bool hasHref, const QString& text);
    // Called from the page when the user's key moved the focus onto an element; the same data.
    Q_INVOKABLE void focusedByKey(const QString& tagName, const QString& href, bool hasHref, const QString& text);
    // Called from the page when one of its frames, at any depth, has finished loading its document.
    Q_INVOKABLE void frameLoaded();
    // Called from the page when the user clicked a link (or pressed Enter on it); the resolved link.
    Q_INVOKABLE void linkClicked(const QString& href, const QString& text);
    // Called from the page when the view's document is a sound or a film rather than a page (its
    // player has been silenced); its address.
    Q_INVOKABLE void mediaAnswered(const QString& href);
    // Called from the page, once after each reading of its links while the program watches them
    // (TPageLinks), when the page has changed since.
    Q_INVOKABLE void linksChanged();

Q_SIGNALS:
    void mouseOverArrived(const QString& tagName, const QString& href, bool hasHref, const QString& text);
    void frameLoadArrived();
    void linkClickArrived(const QUrl& url, const QString& text);
    void mediaAnswerArrived(const QUrl& url);
    void linksChangeArrived();
};
