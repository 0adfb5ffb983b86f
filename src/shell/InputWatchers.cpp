#include "shell/InputWatchers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <utility>

namespace {
// Lets `control` handle `event` now, so the watcher sees what it did. The watcher then filters the
// event out: returning "not filtered" would deliver it to the control once more. Filtering keeps
// the accepted flag as the control left it, and the application passes an event nobody accepted on
// to the parents all the same.
void deliverNow(QObject* control, QEvent* event)
{
    control->event(event);
}
}  // namespace

ListKeyWatcher::ListKeyWatcher(QListWidget* list, std::function<void()> onChosen)
    : QObject(list), m_list(list), m_onChosen(std::move(onChosen))
{
    list->installEventFilter(this);
}

bool ListKeyWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_list || event->type() != QEvent::KeyPress)
        return false;
    const int before = m_list->currentRow();
    deliverNow(m_list, event);
    if (m_list->currentRow() != before)
        m_onChosen();
    return true;
}

ScrollGesture::ScrollGesture(QScrollBar* bar) : QObject(bar), m_bar(bar)
{
    bar->installEventFilter(this);
}

void ScrollGesture::step()
{
    if (m_failed)
        return;
    m_stepped = true;
    m_onStep();
}

void ScrollGesture::endAfterFailure()
{
    m_failed = true;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), m_bar->mapToGlobal(QPointF()), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_bar, &release);
}

bool ScrollGesture::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_bar)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_failed = false;
        m_mouseDown = true;
        return false;
    case QEvent::MouseButtonRelease:
        if (!m_mouseDown)
            return false;
        m_mouseDown = false;
        deliverNow(m_bar, event);
        // Letting go ends the gesture even when it moved nothing (a click on the thumb).
        close();
        return true;
    case QEvent::ChildPolished:
        // The bar's menu, about to show: its first item, "Scroll here", moves the bar without a
        // step of its own. The ticks that go on meanwhile move the bar too, and are no step.
        if (auto* menu = qobject_cast<QMenu*>(static_cast<QChildEvent*>(event)->child());
            menu && !menu->actions().isEmpty())
            connect(menu->actions().first(), &QAction::triggered, this, [this] { m_scrolledHere = true; });
        return false;
    case QEvent::ContextMenu: {
        // The menu took the right button's release: the press that opened it ends here.
        m_mouseDown = false;
        m_failed = false;
        m_stepped = false;
        m_scrolledHere = false;
        if (m_aside)
            m_aside([&] { deliverNow(m_bar, event); });
        else
            deliverNow(m_bar, event);
        if (!m_stepped && std::exchange(m_scrolledHere, false))
            step();  // "Scroll here"
        if (m_stepped)
            close();
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::Wheel:
        if (m_mouseDown)
            return false;  // part of the mouse gesture under way
        m_failed = false;
        m_stepped = false;
        deliverNow(m_bar, event);
        if (m_stepped)
            close();
        return true;
    default:
        return false;
    }
}

void ScrollGesture::close()
{
    if (!m_failed)
        m_onStep();
    m_stepped = false;
}
