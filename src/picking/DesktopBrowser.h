#pragma once

class QUrl;

// Where an address of another site goes when the user clicks a link to it: the desktop's own
// browser. Tests put a recorder in its place.
class IDesktopBrowser {
public:
    virtual ~IDesktopBrowser() = default;
    virtual void openUrl(const QUrl& url) = 0;
};

// The desktop's default browser (QDesktopServices).
class SystemDesktopBrowser : public IDesktopBrowser {
public:
    void openUrl(const QUrl& url) override;
};
