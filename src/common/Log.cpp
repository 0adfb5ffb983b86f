#include "common/Log.h"

// Debug output is off unless asked for; warnings and above are on.
Q_LOGGING_CATEGORY(lcMedia, "tellora.media", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPicking, "tellora.picking", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSound, "tellora.sound", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSite, "tellora.site", QtInfoMsg)
Q_LOGGING_CATEGORY(lcShell, "tellora.shell", QtInfoMsg)
