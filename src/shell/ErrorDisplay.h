#pragma once
#include <QString>

class QWidget;

// Where an error that ended an event handler goes. The program shows it in a message box;
// tests put a recorder here.
class IErrorDisplay {
public:
    virtual ~IErrorDisplay() = default;
    // `text` is already in its displayed form (see errorDisplayText).
    virtual void showError(const QString& text) = 0;
};

// The message as shown: a full stop is appended when the last character sorts after "."
// ("No MCI device open" becomes "No MCI device open.").
QString errorDisplayText(const QString& message);

// The title of the error box: the program file's name without its extension.
QString errorBoxTitle();

// A critical message box with an OK button. While one box is open, further errors (a timer that
// keeps failing, say) are logged (category tellora.shell) instead of stacking more boxes on top of it.
class MessageBoxErrorDisplay : public IErrorDisplay {
public:
    explicit MessageBoxErrorDisplay(QWidget* parent = nullptr) : m_parent(parent) {}
    void showError(const QString& text) override;

private:
    QWidget* m_parent;
    bool m_showing = false;
};
