#include "picking/TMouseOverBridge.h"

#include "picking/SiteConfinement.h"
#include "picking/TPageLinks.h"

#include <QFile>

namespace {
// A link text longer than this is cut: it only names the article to a screen reader.
constexpr qsizetype kShownTextLimit = 200;

// Runs in the isolated world of the top frame (the channel does not reach subframes), before any
// script of the page: its listeners sit on the window (the document for loads, which never reach
// the window) in the capture phase and are the first ones there, so no page listener can stop an
// event before they see it.
//
// It reports each trusted mouse-over: the element under the pointer itself (not an enclosing
// link) with its tag name and its resolved link; the same for each element the user's key moved
// the focus onto; each trusted click on a link; and each frame of
// the page whose document has loaded, seen as the load event of its frame element (nested frames
// report through FRAME_HOOK, see the frame script). What happens before the channel is ready is
// dropped, except frame loads, which are counted and reported once it is.
//
// An answer that is a sound or a film (an article's audio under another address) becomes the
// engine's own player, which would start playing at once. Its media elements are silenced as
// they are made, before they can play, and the program is told, so that the view goes back.
const char kBridgeScript[] = R"JS(
  var mediaAnswer = /^(audio|video)\//i.test(document.contentType);
  if (mediaAnswer) {
    var silence = function (node) {
      if (!(node instanceof HTMLMediaElement))
        return;
      node.autoplay = false;
      node.preload = 'none';
      node.pause();
      while (node.firstChild)
        node.removeChild(node.firstChild);
      node.removeAttribute('src');
      node.load();
    };
    new MutationObserver(function (records) {
      records.forEach(function (r) {
        r.addedNodes.forEach(function (n) {
          silence(n);
          if (n.querySelectorAll)
            n.querySelectorAll('audio, video').forEach(silence);
        });
      });
    }).observe(document, { childList: true, subtree: true });
    window.addEventListener('play', function (e) { silence(e.target); }, true);
  }
  if (typeof qt === 'undefined' || !qt.webChannelTransport)
    return;
  var bridge = null;
  var framesLoadedEarly = 0;
  function frameLoaded() {
    if (bridge)
      bridge.frameLoaded();
    else
      ++framesLoadedEarly;
  }
  Object.defineProperty(window, FRAME_HOOK, { value: frameLoaded });
  // A frame element's load event never reaches the window: the document is its first stop.
  document.addEventListener('load', function (e) {
    var t = e.target;
    if (e.isTrusted && t && (t.tagName === 'IFRAME' || t.tagName === 'FRAME'))
      frameLoaded();
  }, true);
  // A text with its white space run together, kept short whatever the page puts there.
  function runTogether(text) {
    return (typeof text === 'string' ? text : '').replace(/\s+/g, ' ').trim().slice(0, 200);
  }
  // What a link shows, for a screen reader to call the article by.
  function shownText(t) {
    // Only a link can be picked: a container's text (the whole page, for the body) is not read on
    // every pass of the mouse.
    if (t.tagName !== 'A' && t.tagName !== 'a' && t.tagName !== 'AREA')
      return '';
    return runTogether(t.textContent);
  }
  // Whether a resolved address may be an article's; which of them are is the program's test.
  function mayBeArticle(href) {
    return typeof href === 'string' && href.indexOf(ARTICLE_FOLDER) >= 0;
  }
  // Only a link that may be an article's is read: no other link's text is ever used.
  function titleOf(t, href) {
    return mayBeArticle(href) ? shownText(t) : '';
  }
  window.addEventListener('mouseover', function (e) {
    if (!bridge || !e.isTrusted)
      return;  // not ready yet, or made by a page script rather than by the user's mouse
    var t = e.target;
    if (!t || typeof t.tagName !== 'string')
      return;
    var href = t.href;
    var hasHref = typeof href === 'string';
    bridge.mouseOver(t.tagName, hasHref ? href : '', hasHref, titleOf(t, href));
  }, true);
  // A link the user's own key moved the focus onto (Tab, Shift+Tab, or a key the page answers
  // by moving the focus) picks like a mouse-over of it. A trusted focusin alone does not say
  // that: the page's scripts can move the focus too, and those focusins are trusted as well. So
  // only a focus moved while a trusted key is being handled counts, which is within the task
  // that dispatched the key: its default action (the focus move of Tab) and the page's own key
  // handlers run there, a timer of the page does not.
  var keyMovingFocus = false;
  window.addEventListener('keydown', function (e) {
    if (!e.isTrusted)
      return;
    keyMovingFocus = true;
    setTimeout(function () { keyMovingFocus = false; }, 0);
  }, true);
  window.addEventListener('focusin', function (e) {
    if (!bridge || !e.isTrusted || !keyMovingFocus)
      return;
    var t = e.target;
    if (!t || typeof t.tagName !== 'string')
      return;
    var href = t.href;
    var hasHref = typeof href === 'string';
    bridge.focusedByKey(t.tagName, hasHref ? href : '', hasHref, titleOf(t, href));
  }, true);
  window.addEventListener('click', function (e) {
    if (!bridge || !e.isTrusted)
      return;
    var path = e.composedPath();
    for (var i = 0; i < path.length; ++i) {
      var n = path[i];
      if ((n.tagName === 'A' || n.tagName === 'AREA') && typeof n.href === 'string' && n.href) {
        bridge.linkClicked(n.href, titleOf(n, n.href));
        return;
      }
    }
  }, true);
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var object = channel.objects[BRIDGE_NAME];
    if (!object)
      return;
    bridge = object;
    if (mediaAnswer) {
      bridge.mediaAnswered(location.href);
      return;
    }
    for (; framesLoadedEarly > 0; --framesLoadedEarly)
      bridge.frameLoaded();
  });
)JS";

// Runs in the isolated world of every subframe. Frames inside it are not visible to the top
// frame's script, so it reports their loads there itself (same world, so the page cannot see or
// call the hook). A frame of another origin than the top one cannot reach it and reports nothing.
const char kFrameScript[] = R"JS(
  if (window === window.top)
    return;
  document.addEventListener('load', function (e) {
    var t = e.target;
    if (!e.isTrusted || !t || (t.tagName !== 'IFRAME' && t.tagName !== 'FRAME'))
      return;
    try {
      var report = window.top[FRAME_HOOK];
      if (typeof report === 'function')
        report();
    } catch (err) {
    }
  }, true);
)JS";

const char kFrameHook[] = "__telloraFrameLoaded";

QString webChannelSource()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QWebEngineScript isolatedScript(const QString& name, const QString& body, bool subFrames)
{
    // Everything goes inside one function, so nothing of it is left on the world's global
    // object but the frame hook.
    QString source = QStringLiteral("(function () {\n'use strict';\nvar BRIDGE_NAME = '%1';\nvar FRAME_HOOK = '%2';\n"
                                    "var ARTICLE_FOLDER = '%3';\n")
                         .arg(TMouseOverBridge::channelName(), QLatin1String(kFrameHook),
                              QLatin1String(SiteConfinement::kArticleFolder));
    source += body;
    source += QStringLiteral("\n})();\n");

    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(subFrames);
    return script;
}

}  // namespace

TMouseOverBridge::TMouseOverBridge(QObject* parent) : QObject(parent) {}

QString TMouseOverBridge::channelName()
{
    return QStringLiteral("telloraPicking");
}

QWebEngineScript TMouseOverBridge::script()
{
    return isolatedScript(QStringLiteral("tellora-mouseover-bridge"),
                          webChannelSource() + QString::fromUtf8(kBridgeScript) + TPageLinks::scriptPart(), false);
}

QWebEngineScript TMouseOverBridge::frameScript()
{
    return isolatedScript(QStringLiteral("tellora-frame-loads"), QString::fromUtf8(kFrameScript), true);
}

void TMouseOverBridge::mouseOver(const QString& tagName, const QString& href, bool hasHref, const QString& text)
{
    Q_EMIT mouseOverArrived(tagName, href, hasHref, text.left(kShownTextLimit));
}

void TMouseOverBridge::focusedByKey(const QString& tagName, const QString& href, bool hasHref, const QString& text)
{
    // Reaching a link from the keyboard is the keyboard's way of passing over it: it takes the
    // same way as a mouse-over from here on.
    Q_EMIT mouseOverArrived(tagName, href, hasHref, text.left(kShownTextLimit));
}

void TMouseOverBridge::frameLoaded()
{
    Q_EMIT frameLoadArrived();
}

void TMouseOverBridge::linkClicked(const QString& href, const QString& text)
{
    Q_EMIT linkClickArrived(QUrl(href), text.left(kShownTextLimit));
}

void TMouseOverBridge::linksChanged()
{
    Q_EMIT linksChangeArrived();
}

void TMouseOverBridge::mediaAnswered(const QString& href)
{
    Q_EMIT mediaAnswerArrived(QUrl(href));
}
