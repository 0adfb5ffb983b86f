#pragma once
#include "reading/MediaFailure.h"

#include <QString>

#include <gst/gst.h>

class ArticleBytes;

// The pieces a playback pipeline is made of, and how its news reads, for GstMediaEngine.

// Whether `element` begins with a scheme and "//" (any scheme: http://, ftp://, ...): an address
// rather than the path of a local file.
bool hasScheme(const QString& element);
// The URI of a local file, or empty with a sentence in `why` saying why it cannot be played.
QString localFileUri(const QString& element, QString* why);
// Whether the sink, or one inside it (the automatic sink's choice), writes to a sound device or
// server through a ring buffer.
bool feedsASoundDevice(GstElement* sink);
// A queue ("ahead") that lets the parser see ahead while paused, then the speed filter (floating).
GstElement* makeAudioFilter();
// `sink` behind the loudness ("level") and its limiter ("limit"), in a bin of its own (floating),
// or `sink` itself when they cannot be made.
GstElement* withLoudness(GstElement* sink);
// Sets the loudness of an output made by withLoudness: 1 as recorded; above 1 the limiter holds
// every sample below full scale.
void setLoudness(GstElement* output, double volume);
// What an error message says, in `failure`.
void takeError(GstMessage* msg, MediaFailure& failure);
bool isMissingPlugin(GstMessage* msg);
// What the fetch of an article said, in the form the error sentence takes.
MediaFailure fetchFailure(const ArticleBytes& bytes);
QString fromGChar(const gchar* s);
