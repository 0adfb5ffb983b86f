#include "shell/ErrorDisplay.h"

#include "common/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

QString errorDisplayText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString errorBoxTitle()
{
    const QString path = QCoreApplication::applicationFilePath();
    QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return name;
}

void MessageBoxErrorDisplay::showError(const QString& text)
{
    if (m_showing) {
        qCWarning(lcShell).noquote() << "error while another is shown:" << text;
        return;
    }
    qCDebug(lcShell).noquote() << "error shown:" << text;
    m_showing = true;
    QMessageBox box(QMessageBox::Critical, errorBoxTitle(), text, QMessageBox::Ok, m_parent);
    box.exec();
    m_showing = false;
}
