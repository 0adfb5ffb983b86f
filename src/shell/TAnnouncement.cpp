#include "shell/TAnnouncement.h"

namespace {
// Between two texts waiting their turn: enough for each to be a "showing" change of its own.
constexpr int kBetweenMs = 50;
}  // namespace

TAnnouncement::TAnnouncement(QWidget* parent) : QLabel(parent)
{
    setGeometry(0, 0, 0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TAnnouncement::showNext);
}

void TAnnouncement::say(const QString& text, bool again)
{
    if (text.isEmpty() || (text == m_lastSaid && !again))
        return;
    m_lastSaid = text;
    m_pending.append(text);
    if (!m_timer.isActive())
        m_timer.start(kDelayMs);
}

void TAnnouncement::showNext()
{
    if (m_pending.isEmpty())
        return;
    setText(m_pending.takeFirst());
    // Hidden, then shown with its new name: one "showing" change, which a screen reader presents
    // once. Without a screen reader this does nothing anyone sees.
    hide();
    show();
    if (!m_pending.isEmpty())
        m_timer.start(kBetweenMs);
}
