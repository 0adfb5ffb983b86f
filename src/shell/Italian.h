#pragma once

class QCoreApplication;

// The window speaks Italian, and so do Qt's own menus and dialogs (the progress bar's menu, the
// file dialog, a text box's menu, the names of keys in menus) and the browser engine's own pages
// (the page shown when a site cannot be reached). Only texts change: numbers keep the user's own
// format. Called once, after the application object is made and before the first browser.
void speakItalian(QCoreApplication& app);
