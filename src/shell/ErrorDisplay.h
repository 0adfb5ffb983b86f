#pragma once
#include <QString>
#include <QStringList>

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

// A critical message box with an OK button. Boxes never stack: an error that comes while one is
// open is shown once that box has closed, unless it says what the open box (or one already
// waiting) says, so that a failure repeated by a timer cannot pile boxes up.
class MessageBoxErrorDisplay : public IErrorDisplay {
public:
    explicit MessageBoxErrorDisplay(QWidget* parent = nullptr) : m_parent(parent) {}
    void showError(const QString& text) override;

private:
    QWidget* m_parent;
    QString m_showing;        // the text of the open box; empty when none is open
    QStringList m_waiting;    // different texts that came meanwhile, oldest first
};
