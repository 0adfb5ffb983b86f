#include "shell/KeysLeftToFocus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

KeysLeftToFocus::KeysLeftToFocus(QWidget* window, Rule leftToFocus)
    : QObject(window), m_leftToFocus(std::move(leftToFocus))
{
    window->installEventFilter(this);
}

bool KeysLeftToFocus::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !m_leftToFocus(*key, *focus))
        return false;
    key->accept();
    return true;
}
