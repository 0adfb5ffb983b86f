/*
 * Gives the window's picking handlers empty bodies: no browser event is connected, navigation and
 * mouse-overs change nothing, and no address counts as an article link.
 */
#include "shell/SharedState.h"
#include "shell/TFPlayListB.h"
#include "ui_TFPlayListB.h"

// Placeholder wiring until hover capture lands.
void TFPlayListB::connectPickingHandlers() {}
void TFPlayListB::WebBrowser1BeforeNavigate2(QObject*, IDispatch*, QVariant&) {}
void TFPlayListB::WebBrowser1DocumentComplete(QObject*, IDispatch*, const QVariant&) {}
void TFPlayListB::BitBtn2Click(QObject*) {}
void TFPlayListB::DocumentMouseOver() {}
bool TFPlayListB::IsArticleLink(const QString&, const QString&) { return false; }
