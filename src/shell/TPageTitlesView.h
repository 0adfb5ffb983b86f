#pragma once
#include "shell/TPageTitles.h"

#include <QColor>
#include <QListView>
#include <QPersistentModelIndex>
#include <QString>
#include <functional>

// The list of titles draws in the window's navy: its border, the heading, a group's heading.
inline const QColor kTitlesNavy(0x00, 0x00, 0x80);

// The list itself: Qt's list view with the keys of this list. Enter picks, Escape closes, Space
// goes on typing a title's first letters (not to the reading, as elsewhere in the window). What a
// screen reader says of a title that changes while the cursor is on it (it was picked) is told it
// once the cursor has left, so the change is not spoken over the pick's own announcement.
class TPageTitles::View : public QListView {
public:
    explicit View(QWidget* parent);

    std::function<void(const QModelIndex&)> onPick;
    std::function<void()> onClose;
    QString emptyText;

    // The model's news, for a screen reader: titles whose text changed, and titles that joined.
    void nameChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void rowsJoined(int first, int last);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* key) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void tellName(int row);

    QPersistentModelIndex m_stale;
};
