#pragma once
#include <QString>
#include <stdexcept>

// An error raised by one of the program's components (media player, browser, document model,
// conversions). Nothing catches it but the guard around each event handler, which shows it.
class TelloraError : public std::runtime_error {
public:
    explicit TelloraError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};
