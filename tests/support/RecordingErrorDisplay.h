#pragma once
#include "shell/ErrorDisplay.h"

#include <QStringList>

// Records what the program would show in error boxes.
class RecordingErrorDisplay : public IErrorDisplay {
public:
    void showError(const QString& text) override { shown << text; }
    QStringList shown;
};
