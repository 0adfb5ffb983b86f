/*
 * Turns the facts of a failed open into the one sentence the user reads. The causes are tried from
 * top to bottom and the first that fits decides the wording: the timeout, the HTTP status, the
 * fetch's own reason, a missing plug-in, GStreamer's error codes and last the message text. When
 * several fields are set, the order of the tests chooses between them, so moving one changes what
 * the user is told.
 */
#include "reading/MediaFailure.h"

#include <gst/gst.h>

QString describeMediaFailure(const QString& address, const MediaFailure& f)
{
    // Wording can differ by language, so a match on it is tried only after the codes; a miss falls
    // through to the message itself.
    auto said = [&](const char* text) { return f.message.contains(QLatin1String(text), Qt::CaseInsensitive); };
    const int status = f.httpStatus;

    QString why;
    if (f.timedOut) {
        // Rounds up to whole seconds, with 1 as the least: 1500 ms gives 2499 / 1000 = 2, and 0 ms
        // is raised to 1.
        const int seconds = qMax(1, (f.timeoutMs + 999) / 1000);
        why = seconds == 1 ? QStringLiteral("no answer within 1 second (timed out)")
                           : QStringLiteral("no answer within %1 seconds (timed out)").arg(seconds);
    } else if (status == 404 || status == 410) {
        why = QStringLiteral("file not found (HTTP %1)").arg(status);
    } else if (status == 401 || status == 403) {
        why = QStringLiteral("access denied (HTTP %1)").arg(status);
    } else if (status >= 500 && status <= 599) {
        why = QStringLiteral("server error (HTTP %1)").arg(status);
    } else if (status >= 400 && status <= 499) {
        // 404, 410, 401 and 403 were taken above, so this is the rest of the 4xx range, 429 for
        // example.
        why = QStringLiteral("request refused by the server (HTTP %1)").arg(status);
    } else if (status != 0) {
        why = QStringLiteral("unexpected answer from the server (HTTP %1)").arg(status);
    } else if (!f.fetchReason.isEmpty()) {
        why = f.fetchReason;
    } else if (f.missingPlugin.startsWith(QLatin1String("text/"), Qt::CaseInsensitive)
               || f.missingPlugin.contains(QLatin1String("html"), Qt::CaseInsensitive)
               || f.missingPlugin.contains(QLatin1String("xml"), Qt::CaseInsensitive)) {
        // A web page (an error page, say) where the audio should be.
        why = QStringLiteral("not an audio file (got %1)").arg(f.missingPlugin.section(QLatin1Char(' '), 0, 0));
    } else if (!f.missingPlugin.isEmpty()) {
        why = QStringLiteral("missing codec: %1 is not installed").arg(f.missingPlugin);
    } else if (f.domain == GST_CORE_ERROR && f.code == GST_CORE_ERROR_MISSING_PLUGIN) {
        why = QStringLiteral("missing codec or GStreamer plug-in");
    } else if (f.domain == GST_STREAM_ERROR
               && (f.code == GST_STREAM_ERROR_TYPE_NOT_FOUND || f.code == GST_STREAM_ERROR_WRONG_TYPE)) {
        why = QStringLiteral("not an audio file");
    } else if (f.domain == GST_STREAM_ERROR && f.code == GST_STREAM_ERROR_CODEC_NOT_FOUND) {
        why = QStringLiteral("missing codec for this kind of file");
    } else if (f.domain == GST_STREAM_ERROR
               && (f.code == GST_STREAM_ERROR_DECODE || f.code == GST_STREAM_ERROR_DEMUX
                   || f.code == GST_STREAM_ERROR_FORMAT)) {
        why = QStringLiteral("not an audio file, or the file is damaged");
    } else if (f.domain == GST_STREAM_ERROR && f.code == GST_STREAM_ERROR_FAILED) {
        // What GStreamer says when the data stopped coming without a clearer reason.
        why = QStringLiteral("the data stopped coming (connection broken or file damaged)");
    } else if (f.domain == GST_RESOURCE_ERROR && f.code == GST_RESOURCE_ERROR_NOT_FOUND) {
        why = QStringLiteral("file not found");
    } else if (f.domain == GST_RESOURCE_ERROR && f.code == GST_RESOURCE_ERROR_NOT_AUTHORIZED) {
        why = QStringLiteral("access denied");
    } else if (said("resolve")) {
        why = QStringLiteral("server not found");
    } else if (!f.message.isEmpty()) {
        why = f.message;
        while (why.endsWith(QLatin1Char('.')))
            why.chop(1);
    } else {
        why = QStringLiteral("Unknown error code");
    }
    // Both values go in with one call: a second arg() would take a percent escape in the address,
    // such as %1F, for a place marker.
    return QStringLiteral("Cannot open %1: %2").arg(address, why);
}
