#pragma once
#include <QList>
#include <QListWidget>
#include <QString>
#include <QStringList>

// What a handler reads from a control, taken when the user acted on it. A handler may have to
// wait its turn (see HandlerGate); it then acts on what the user did it to, not on what the
// control shows by the time it runs.

// The playlist as a click or a key left it: its entries and which of them were selected.
struct PlaylistAsItCame {
    QStringList entries;
    QList<bool> selected;

    static PlaylistAsItCame of(const QListWidget& list)
    {
        PlaylistAsItCame seen;
        for (int i = 0; i < list.count(); ++i) {
            const QListWidgetItem* item = list.item(i);
            seen.entries << item->text();
            seen.selected << item->isSelected();
        }
        return seen;
    }
};

// One step of the progress bar: the value the bar held, and which of the media opened so far it
// was showing (a count: the bar's value means nothing in another medium).
struct BarStepAsItCame {
    int value = 0;
    quint64 medium = 0;
};
