#include "shell/TAnnouncer.h"

#include "shell/TAnnouncement.h"

namespace {
// Between two texts waiting their turn: each is a "showing" change of its own.
constexpr int kBetweenMs = 50;
}  // namespace

TAnnouncer::TAnnouncer(QWidget* host) : QObject(host), m_host(host)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TAnnouncer::showNext);
}

void TAnnouncer::say(const QString& text, bool again)
{
    if (text.isEmpty() || (text == m_lastSaid && !again))
        return;
    m_lastSaid = text;
    m_pending.append(text);
    if (!m_timer.isActive())
        m_timer.start(kDelayMs);
}

void TAnnouncer::showNext()
{
    if (m_pending.isEmpty() || !m_host)
        return;
    new TAnnouncement(m_pending.takeFirst(), m_host);
    if (!m_pending.isEmpty())
        m_timer.start(kBetweenMs);
}
