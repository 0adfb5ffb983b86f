#include "shell/KeysLeftToFocus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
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

bool takesText(const QWidget& focus)
{
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(&focus))
        return !edit->isReadOnly();
    if (const auto* edit = qobject_cast<const QTextEdit*>(&focus))
        return !edit->isReadOnly();
    if (const auto* edit = qobject_cast<const QLineEdit*>(&focus))
        return !edit->isReadOnly();
    // For other widgets both must hold: the attribute alone does not tell whether an editable
    // field has the focus right now.
    return focus.testAttribute(Qt::WA_InputMethodEnabled) && focus.inputMethodQuery(Qt::ImEnabled).toBool();
}

bool editsText(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers mods = key.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    switch (key.key()) {
    case Qt::Key_Space:
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        return mods == Qt::NoModifier;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_D:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return mods == Qt::ControlModifier;
    default:
        return false;
    }
}
