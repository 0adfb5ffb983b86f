#pragma once
#include "picking/DesktopBrowser.h"

#include <QList>
#include <QUrl>

// Stands in for the desktop's browser: remembers the addresses it was asked to open.
class RecordingDesktopBrowser : public IDesktopBrowser {
public:
    void openUrl(const QUrl& url) override { opened.append(url); }
    QList<QUrl> opened;
};
