#pragma once
#include <QLoggingCategory>

// Diagnostics go through Qt's logging categories, so a user can turn each area on or off with
// QT_LOGGING_RULES (for instance "tellora.media.debug=true") without rebuilding.
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
Q_DECLARE_LOGGING_CATEGORY(lcPicking)
Q_DECLARE_LOGGING_CATEGORY(lcSound)
Q_DECLARE_LOGGING_CATEGORY(lcSite)
Q_DECLARE_LOGGING_CATEGORY(lcShell)  // the window and its error display
