#pragma once
#include <QString>

#include <glib.h>

// What went wrong while opening a medium: what the network said of its fetch, or what GStreamer
// said of its data. describeMediaFailure() turns it into one sentence for the user.
struct MediaFailure {
    int httpStatus = 0;      // the site's answer, when it was not a success
    QString fetchReason;     // what the network said otherwise (refused, timed out, ...)
    GQuark domain = 0;       // GStreamer's GError domain (GST_RESOURCE_ERROR, GST_STREAM_ERROR, ...)
    int code = 0;            // GError code within that domain
    QString message;         // GError message (may be translated)
    QString missingPlugin;   // description from a missing-plugin message, if one came
    bool timedOut = false;   // nothing useful came before the open timeout
    int timeoutMs = 0;
};

// "Cannot open <address>: <what went wrong>", in plain English.
QString describeMediaFailure(const QString& address, const MediaFailure& failure);
