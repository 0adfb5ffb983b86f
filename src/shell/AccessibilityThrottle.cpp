#include "shell/AccessibilityThrottle.h"

#include <QAbstractSlider>
#include <QAccessible>
#include <QList>
#include <QWidget>

namespace {
// Qt has one update handler for the whole program; the throttles (one per main window) share it.
QList<AccessibilityThrottle*>& throttles()
{
    static QList<AccessibilityThrottle*> list;
    return list;
}
QAccessible::UpdateHandler previousHandler = nullptr;

// Hands an event on as if no handler were installed (or to the one installed before ours).
void pass(QAccessibleEvent* event)
{
    // Qt has already applied a table's model change before it asked the handler; handing the
    // event through Qt again would apply it twice. The bridge to AT-SPI sends nothing for it.
    if (event->type() == QAccessible::TableModelChanged)
        return;
    if (previousHandler) {
        previousHandler(event);
        return;
    }
    QAccessible::UpdateHandler mine = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(mine);
}
}  // namespace

AccessibilityThrottle::AccessibilityThrottle(QWidget* bar, QWidget* label, QObject* parent)
    : QObject(parent), m_bar(bar), m_label(label)
{
    if (throttles().isEmpty())
        previousHandler = QAccessible::installUpdateHandler(&AccessibilityThrottle::filter);
    throttles().append(this);
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &AccessibilityThrottle::tellIfMoved);
}

AccessibilityThrottle::~AccessibilityThrottle()
{
    throttles().removeAll(this);
    if (throttles().isEmpty())
        QAccessible::installUpdateHandler(previousHandler);
}

void AccessibilityThrottle::filter(QAccessibleEvent* event)
{
    for (AccessibilityThrottle* t : throttles())
        if (t->holds(event))
            return;
    pass(event);
}

bool AccessibilityThrottle::holds(QAccessibleEvent* event)
{
    if (m_telling)
        return false;
    QObject* object = event->object();
    if (!object && event->accessibleInterface())
        object = event->accessibleInterface()->object();
    if (!object || (object != m_bar && object != m_label))
        return false;
    switch (event->type()) {
    case QAccessible::ValueChanged:
    case QAccessible::NameChanged:
    case QAccessible::DescriptionChanged:
    case QAccessible::TextUpdated:
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
        break;
    default:
        return false;  // shown, hidden, focus and the rest go as they come
    }
    m_moved = true;
    if (!m_timer.isActive())
        m_timer.start();
    return true;
}

void AccessibilityThrottle::tellIfMoved()
{
    if (!m_moved) {
        m_timer.stop();  // nothing moved for a second: rest until something does
        return;
    }
    tellNow();
}

void AccessibilityThrottle::tellNow()
{
    m_moved = false;
    auto* slider = qobject_cast<QAbstractSlider*>(m_bar.data());
    if (!slider || !QAccessible::isActive())
        return;
    m_telling = true;
    QAccessibleValueChangeEvent event(slider, slider->value());
    QAccessible::updateAccessibility(&event);
    m_telling = false;
}
