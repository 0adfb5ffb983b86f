/*
 * A label that shows itself when built and deletes itself later, so create it with new.
 */
#include "shell/TAnnouncement.h"

#include <QTimer>

TAnnouncement::TAnnouncement(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setObjectName(QStringLiteral("AnnuncioTesto"));
    setGeometry(0, 0, 0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    show();  // the "showing" change a screen reader presents
    // Dropped if the parent destroys the label first.
    QTimer::singleShot(kLifetimeMs, this, &QObject::deleteLater);
}
