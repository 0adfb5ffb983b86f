#include "picking/TMouseOverBridge.h"

#include <QFile>

namespace {

// Runs in the isolated world of the top frame (the channel does not reach subframes). It reports
// each trusted mouse-over on the document: the element under the pointer itself (not an
// enclosing link) with its tag name and its resolved link. It also reports each frame of the page
// whose document has loaded, seen as the load event of its frame element; loads that come before
// the channel is ready are counted and reported once it is.
const char kBridgeScript[] = R"JS(
  if (typeof qt === 'undefined' || !qt.webChannelTransport)
    return;
  var bridge = null;
  var framesLoadedEarly = 0;
  document.addEventListener('load', function (e) {
    var t = e.target;
    if (!e.isTrusted || !t || (t.tagName !== 'IFRAME' && t.tagName !== 'FRAME'))
      return;
    if (bridge)
      bridge.frameLoaded();
    else
      ++framesLoadedEarly;
  }, true);
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var object = channel.objects[BRIDGE_NAME];
    if (!object)
      return;
    document.addEventListener('mouseover', function (e) {
      if (!e.isTrusted)
        return;  // made by a page script, not by the user's mouse
      var t = e.target;
      if (!t || typeof t.tagName !== 'string')
        return;
      var href = t.href;
      var hasHref = typeof href === 'string';
      object.mouseOver(t.tagName, hasHref ? href : '', hasHref);
    }, true);
    bridge = object;
    for (; framesLoadedEarly > 0; --framesLoadedEarly)
      bridge.frameLoaded();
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
    script.setRunsOnSubFrames(false);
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
