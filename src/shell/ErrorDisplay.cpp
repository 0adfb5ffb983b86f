/*
 * Shows error texts one box at a time: the outermost showError call loops until the texts queued
 * meanwhile are shown too.
 */
#include "shell/ErrorDisplay.h"

#include "common/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

QString errorDisplayText(const QString& message)
{
    // "Done!" stays as it is because '!' sorts before the full stop, while "Why?" becomes "Why?.".
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString errorBoxTitle()
{
    const QString path = QCoreApplication::applicationFilePath();
    QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last suffix goes: "a.b.exe" gives "a.b".
    if (dot > 0)
        name.truncate(dot);
    return name;
}

void MessageBoxErrorDisplay::showError(const QString& text)
{
    // box.exec() runs a nested event loop, so this can be entered again while a box is open.
    if (!m_showing.isEmpty()) {
        if (text == m_showing || m_waiting.contains(text)) {
            qCDebug(lcShell).noquote() << "same error again while it is shown:" << text;
            return;
        }
        m_waiting << text;
        return;
    }
    QString next = text;
    while (!next.isEmpty()) {
        qCDebug(lcShell).noquote() << "error shown:" << next;
        m_showing = next;
        QMessageBox box(QMessageBox::Critical, errorBoxTitle(), next, QMessageBox::Ok, m_parent);
        box.exec();
        m_showing.clear();
        next = m_waiting.isEmpty() ? QString() : m_waiting.takeFirst();
    }
}
