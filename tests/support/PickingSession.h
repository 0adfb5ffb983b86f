#pragma once
#include "picking/TWebBrowser.h"
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "support/RecordingErrorDisplay.h"
#include "support/RecordingSoundPlayer.h"
#include "support/SiteServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>

// The main window on the demo site, with recorders for error boxes and sounds: what the picking
// tests that drive the real browser share.
class PickingSession {
public:
    struct Title {
        QString href;  // as written in the page
        QRect rect;    // in the browser view's coordinates
        QString text;  // as the page shows it
        QPoint point() const { return QPoint(rect.left() + std::min(12, rect.width() / 2), rect.center().y()); }
    };

    SiteServer site;
    RecordingErrorDisplay errors;
    RecordingSoundPlayer sounds;
    std::unique_ptr<TFPlayListB> window;

    // Starts the demo site and the window, and waits for the home page to be hooked.
    bool start()
    {
        resetSharedState();
        if (!site.start())
            return false;
        return startAt(site.origin());
    }

    // The window on a site served elsewhere (the demo site server is not started).
    bool startAt(const QString& origin)
    {
        resetSharedState();
        TFPlayListBServices services;
        services.errorDisplay = &errors;
        services.soundPlayer = &sounds;
        window = std::make_unique<TFPlayListB>(origin, std::move(services));
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        return waitForDocument(QUrl(window->homeAddress()));
    }

    ~PickingSession()
    {
        window.reset();
        resetSharedState();
    }

    // The controls, found by name (the generated form header belongs to the window).
    TWebBrowser* browser() const { return window->findChild<TWebBrowser*>(QStringLiteral("WebBrowser1")); }
    QListWidget* listBox() const { return window->findChild<QListWidget*>(QStringLiteral("ListBox1")); }
    QPushButton* homeButton() const { return window->findChild<QPushButton*>(QStringLiteral("BitBtn2")); }
    QWebEngineView* view() const { return browser()->view(); }

    // True once `url` is shown and its document is hooked.
    bool waitForDocument(const QUrl& url, int timeoutMs = 15000)
    {
        return QTest::qWaitFor([&] { return CurrentDocument && view()->url() == url; }, timeoutMs);
    }

    QUrl paperAddress(const QString& paper) const
    {
        return QUrl(site.origin() + QStringLiteral("/testate/") + paper + QStringLiteral(".html"));
    }

    bool openPaper(const QString& paper)
    {
        browser()->Navigate(paperAddress(paper).toString());
        return waitForDocument(paperAddress(paper));
    }

    // Runs a script in the page's own world and returns its result.
    QVariant runPageScript(const QString& source, int timeoutMs = 5000)
    {
        auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
        view()->page()->runJavaScript(source, QWebEngineScript::MainWorld,
                                      [result](const QVariant& v) { *result = {true, v}; });
        (void)QTest::qWaitFor([&] { return result->first; }, timeoutMs);
        return result->second;
    }

    // The article titles of the shown page, in page order.
    QList<Title> articleTitles()
    {
        const QString json = runPageScript(QStringLiteral(
            "JSON.stringify(Array.from(document.querySelectorAll('a[href*=\"/Giornali/\"]')).map(function (a) {"
            "  var r = a.getBoundingClientRect();"
            "  return { href: a.getAttribute('href'), x: r.left, y: r.top, w: r.width, h: r.height,"
            "           text: a.innerText }; }))")).toString();
        QList<Title> titles;
        const QJsonArray array = QJsonDocument::fromJson(json.toUtf8()).array();
        for (const QJsonValue& v : array) {
            const QJsonObject o = v.toObject();
            titles.append({o.value(QStringLiteral("href")).toString(),
                           QRect(qRound(o.value(QStringLiteral("x")).toDouble()),
                                 qRound(o.value(QStringLiteral("y")).toDouble()),
                                 qRound(o.value(QStringLiteral("w")).toDouble()),
                                 qRound(o.value(QStringLiteral("h")).toDouble())),
                           o.value(QStringLiteral("text")).toString()});
        }
        return titles;
    }

    // A point of the browser view, in the window's and in the screen's coordinates.
    QPoint inWindow(const QPoint& viewPoint) const { return view()->mapTo(window.get(), viewPoint); }
    QPoint onScreen(const QPoint& viewPoint) const { return view()->mapToGlobal(viewPoint); }

    QStringList playlist() const
    {
        QStringList entries;
        for (int i = 0; i < listBox()->count(); ++i)
            entries << listBox()->item(i)->text();
        return entries;
    }
};

// "/Giornali/vocevalbrina/art01.mp3" -> "vocevalbrina/art01.mp3"
inline QString playlistEntryFor(const QString& href)
{
    return href.mid(href.indexOf(QStringLiteral("/Giornali/")) + 10);
}
