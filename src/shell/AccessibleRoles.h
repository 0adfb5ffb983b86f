#pragma once
#include <QString>

class QWidget;

// How the program's windows present themselves to a screen reader. Qt gives a plain top-level
// QWidget the role of a filler and a QFrame the role of a frame, which a screen reader takes for
// a window of its own (never the active one), so it drops every focus inside the panels. Here
// each top-level window of ours is a window, the panels are panes, and a control marked with
// hideFromScreenReader() is left out of the tree.
namespace AccessibleRoles {
// Installs the roles; called once the application exists, more calls do nothing.
void install();
// `widget` stays where it is for the eye but is not offered to assistive technology.
void hideFromScreenReader(QWidget* widget);
// Tells a screen reader of rows `first` to `last` that joined `view`'s list: Qt's item views do not,
// once they were filled.
void tellRowsJoined(QWidget* view, int first, int last);
// The role a screen reader presents without moving the focus: a notification, spoken when it
// becomes showing. Widgets of this class name get it.
inline constexpr char kNotificationClass[] = "TAnnouncement";
}  // namespace AccessibleRoles
