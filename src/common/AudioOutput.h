#pragma once
#include <gst/gst.h>

// Where sound goes, for the article player and the system sounds alike.

// Initialises GStreamer once per process and chooses the MP3 decoder (see AudioOutput.cpp).
void ensureGstInit();

// Whether the machine has a real sound device. autoaudiosink quietly falls back to a fake sink
// when it cannot open one; this looks once at what it picked.
bool soundDeviceAvailable();

// A new audio sink for a pipeline (floating reference):
// - TELLORA_AUDIO_SINK, when set, names it (an element or a description such as
//   "alsasink device=hw:1"); sync is turned on for sinks that have it, so a fake sink still keeps
//   real time. When it names nothing usable, that is logged once and the result is nullptr:
//   the user asked for a sink that is not there, so nothing is played;
// - otherwise the system's default device;
// - with no sound device at all, a silent sink that still runs in real time, so the progress of
//   an article and the end of a chime come when they would have been heard.
GstElement* makeAudioSink();
