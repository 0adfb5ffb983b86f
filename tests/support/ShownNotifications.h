#pragma once
#include <QAccessible>
#include <QElapsedTimer>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QWebEngineView>
#include <QWidget>

// What a screen reader is given to speak wherever the focus is: each notification that becomes
// shown in `window`, by its accessible name, in the order they came, once per showing. The same
// text shown twice is there twice; a text asked for and never shown is not there at all.
//
//   ShownNotifications shown(window);
//   ... press a key ...
//   QCOMPARE(shown.take(), QStringList{"avanti 10 secondi"});
class ShownNotifications : public QObject {
public:
    // A notification comes a moment after what it tells (300 ms), and one said meanwhile 50 ms
    // behind the one before: this much quiet after the last one means nothing more is on its way.
    static constexpr int kQuietMs = 350;
    // What was said before a look has all been shown this long after the first of it.
    static constexpr int kBurstMs = 120;

    explicit ShownNotifications(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~ShownNotifications() override { qApp->removeEventFilter(this); }

    QStringList texts() const { return m_texts; }
    void clear() { m_texts.clear(); }

    // Lets the event loop run until at least `atLeast` notifications were shown and then none came
    // for `quietMs` (at most 10 s in all), and gives what was shown.
    QStringList settled(qsizetype atLeast = 0, int quietMs = kQuietMs)
    {
        QElapsedTimer all;
        all.start();
        qsizetype count = m_texts.size();
        QElapsedTimer quiet;
        quiet.start();
        while ((quiet.elapsed() < quietMs || m_texts.size() < atLeast) && all.elapsed() < 10000) {
            QTest::qWait(10);
            if (m_texts.size() != count) {
                count = m_texts.size();
                quiet.restart();
            }
        }
        return m_texts;
    }
    // The same, and forgets them: what comes next is counted afresh.
    QStringList take(qsizetype atLeast = 0, int quietMs = kQuietMs)
    {
        const QStringList texts = settled(atLeast, quietMs);
        m_texts.clear();
        return texts;
    }
    // Forgets what was said before now (at least one text), once it has all been shown.
    void forgetWhatWasSaid() { take(1, kBurstMs); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Sent to a widget made visible whether or not its window is on screen yet.
        if (event->type() != QEvent::ShowToParent || !watched->isWidgetType() || !m_window)
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!m_window->isAncestorOf(widget) || insidePage(widget))
            return false;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        if (iface && iface->role() == QAccessible::Notification)
            m_texts << iface->text(QAccessible::Name);
        return false;
    }

private:
    // The browser's own widgets are not asked: they are the page's, not the window's.
    static bool insidePage(const QWidget* widget)
    {
        for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
            if (qobject_cast<const QWebEngineView*>(w))
                return true;
        return false;
    }

    QPointer<QWidget> m_window;
    QStringList m_texts;
};
