/*
 * Asks for one local file, through the chooser callback when one is set and otherwise through Qt's
 * file dialog, whose filter syntax qtFilter produces.
 */
#include "reading/TOpenDialog.h"

#include <QFileDialog>
#include <QWidget>

TOpenDialog::TOpenDialog(QWidget* parent) : QObject(parent), m_parentWidget(parent) {}

// "Media|*.mp3;*.mp3" becomes "Media (*.mp3 *.mp3)".
static QString qtFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are taken in pairs, so a description with no pattern after it is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return out.join(QStringLiteral(";;"));
}

bool TOpenDialog::Execute()
{
    const QString chosen = chooser ? chooser(InitialDir)
                                   : QFileDialog::getOpenFileName(m_parentWidget, QString(),
                                                                  InitialDir, qtFilter(Filter));
    // A cancel leaves the previous FileName in place.
    if (chosen.isEmpty())
        return false;
    FileName = chosen;
    return true;
}
