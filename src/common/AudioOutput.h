#pragma once
#include <gst/gst.h>

// What the article player and the system sounds share about where sound goes.

void ensureGstInit();

// Whether the machine has a real sound device. autoaudiosink quietly falls back to a fake sink
// when it cannot open one; this looks once at what it picked.
bool soundDeviceAvailable();

// The sink named by TELLORA_AUDIO_SINK (an element or a description such as
// "alsasink device=hw:1"), with sync on for sinks that have it, so a fake sink still keeps real
// time. `requested` says whether the variable is set; the result is nullptr when it is not or
// when it names nothing usable (said once on stderr).
GstElement* audioSinkFromEnvironment(bool* requested);
