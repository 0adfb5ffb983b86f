#include "picking/TMouseOverBridge.h"

#include <QFile>

namespace {

// Runs in the isolated world of every frame. The top frame reports each trusted mouse-over on
// its document: the element under the pointer itself (not an enclosing link) with its tag name
// and its resolved link. Subframes only report that their document has loaded.
const char kBridgeScript[] = R"JS(
  if (typeof qt === 'undefined' || !qt.webChannelTransport)
    return;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var bridge = channel.objects[BRIDGE_NAME];
    if (!bridge)
      return;
    if (window === window.top) {
      document.addEventListener('mouseover', function (e) {
        if (!e.isTrusted)
          return;  // made by a page script, not by the user's mouse
        var t = e.target;
        if (!t || typeof t.tagName !== 'string')
          return;
        var href = t.href;
        var hasHref = typeof href === 'string';
        bridge.mouseOver(t.tagName, hasHref ? href : '', hasHref);
      }, true);
    } else {
      var loaded = function () { bridge.frameLoaded(); };
      if (document.readyState === 'complete')
        loaded();
      else
        window.addEventListener('load', loaded, { once: true });
    }
  });
)JS";

QString webChannelSource()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

}  // namespace

TMouseOverBridge::TMouseOverBridge(QObject* parent) : QObject(parent) {}

QString TMouseOverBridge::channelName()
{
    return QStringLiteral("telloraPicking");
}

QWebEngineScript TMouseOverBridge::script()
{
    // qwebchannel.js goes inside the same function, so nothing of it is left on the world's
    // global object either.
    QString source = QStringLiteral("(function () {\n'use strict';\nvar BRIDGE_NAME = '%1';\n")
                         .arg(channelName());
    source += webChannelSource();
    source += QString::fromUtf8(kBridgeScript);
    source += QStringLiteral("\n})();\n");

    QWebEngineScript script;
    script.setName(QStringLiteral("tellora-mouseover-bridge"));
    script.setSourceCode(source);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    return script;
}

void TMouseOverBridge::mouseOver(const QString& tagName, const QString& href, bool hasHref)
{
    Q_EMIT mouseOverArrived(tagName, href, hasHref);
}

void TMouseOverBridge::frameLoaded()
{
    Q_EMIT frameLoadArrived();
}
