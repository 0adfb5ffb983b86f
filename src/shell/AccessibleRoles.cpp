#include "shell/AccessibleRoles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace {

constexpr char kHiddenProperty[] = "telloraHiddenFromScreenReader";

bool hidden(const QAccessibleInterface* iface)
{
    QObject* object = iface ? iface->object() : nullptr;
    return object && object->property(kHiddenProperty).toBool();
}

// A window of ours: its children without the ones kept from assistive technology.
class WindowInterface : public QAccessibleWidget {
public:
    explicit WindowInterface(QWidget* w) : QAccessibleWidget(w, QAccessible::Window) {}

    int childCount() const override { return static_cast<int>(shown().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QAccessibleInterface*> list = shown();
        return index >= 0 && index < list.size() ? list.at(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return static_cast<int>(shown().indexOf(const_cast<QAccessibleInterface*>(child)));
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAccessibleInterface* at = QAccessibleWidget::childAt(x, y);
        return hidden(at) ? nullptr : at;
    }

private:
    QList<QAccessibleInterface*> shown() const
    {
        QList<QAccessibleInterface*> list;
        const int all = QAccessibleWidget::childCount();
        for (int i = 0; i < all; ++i) {
            QAccessibleInterface* c = QAccessibleWidget::child(i);
            if (c && !hidden(c))
                list << c;
        }
        return list;
    }
};

// The announcements: what the label says is its name; the role makes a screen reader speak it
// when it is shown, wherever the focus is.
class NotificationInterface : public QAccessibleWidget {
public:
    explicit NotificationInterface(QWidget* w) : QAccessibleWidget(w, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            if (auto* label = qobject_cast<QLabel*>(widget()))
                return label->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* rolesFactory(const QString& key, QObject* object)
{
    // Asked for every object of every class, the browser engine's own among them: only the class
    // names of ours (and QFrame) lead to a look at the object.
    const bool window = key == QLatin1String("TFPlayListB") || key == QLatin1String("TFormGuida");
    const bool notification = key == QLatin1String(AccessibleRoles::kNotificationClass);
    const bool frame = key == QLatin1String("QFrame");
    if (!(window || notification || frame) || !object || !object->isWidgetType())
        return nullptr;
    auto* w = static_cast<QWidget*>(object);
    if (window)
        return new WindowInterface(w);
    if (notification)
        return new NotificationInterface(w);
    // The main window's panels only group its controls.
    QWidget* parent = w->parentWidget();
    if (parent && parent->isWindow() && parent->inherits("TFPlayListB"))
        return new QAccessibleWidget(w, QAccessible::Pane);
    return nullptr;
}

}  // namespace

void AccessibleRoles::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(rolesFactory);
        return true;
    }();
    (void)installed;
}

void AccessibleRoles::hideFromScreenReader(QWidget* widget)
{
    widget->setProperty(kHiddenProperty, true);
}

void AccessibleRoles::tellRowsJoined(QWidget* view, int first, int last)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    for (int row = first; list && row <= last; ++row)
        if (QAccessibleInterface* item = list->child(row)) {
            QAccessibleEvent created(item, QAccessible::ObjectCreated);
            QAccessible::updateAccessibility(&created);
        }
}
