#pragma once
#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

// Before a shortcut of the window fires, Qt asks the focused widget and its parents whether they
// want the key themselves (ShortcutOverride). This answers yes, for the window, whenever
// `leftToFocus` says that the focused widget keeps the key (Space for the page's scrolling and
// the focused button, say), so the key goes there and the window's shortcut does not fire.
class KeysLeftToFocus : public QObject {
public:
    using Rule = std::function<bool(const QKeyEvent& key, QWidget& focus)>;
    KeysLeftToFocus(QWidget* window, Rule leftToFocus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Rule m_leftToFocus;
};

// Whether `focus` takes typed text: an editable text box of the window (not one that is only
// read), or a part of the page while an editable field of it has the focus (the page then asks
// for the input method).
bool takesText(const QWidget& focus);
// The keys a text box edits with, among those the window also uses: Space, + and - typed, and
// Ctrl+Backspace, Ctrl+Delete, Ctrl+Left and Ctrl+Right (a word back, a word on, a word left and
// right), Ctrl+D (the character on, as X11's text boxes have it).
bool editsText(const QKeyEvent& key);
