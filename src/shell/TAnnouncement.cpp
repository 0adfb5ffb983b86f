#include "shell/TAnnouncement.h"

#include <QAccessible>

TAnnouncement::TAnnouncement(QWidget* parent) : QLabel(parent)
{
    setGeometry(0, 0, 0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void TAnnouncement::say(const QString& text, bool again)
{
    if (this->text() == text && !again)
        return;
    setText(text);
    // Hidden, then shown with its new name: one "showing" change, which a screen reader presents
    // once. Without a screen reader this does nothing anyone sees.
    hide();
    show();
}
