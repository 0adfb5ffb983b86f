#pragma once

// What the browser engine prints on the terminal. Called once, after the application object is
// made and before the first browser: the engine reads its settings when it starts.
//
// Its start-up report (category qt.webenginecontext: the graphics it found, the options it was
// started with) is off, unless QT_LOGGING_RULES or QT_LOGGING_CONF turns it on. On a renderer
// that draws in software (a virtual display, a machine without a graphics driver) the engine's
// GPU thread is turned off, as it only draws in software there too and now and then reports a
// failed start of its drawing context that it gets over at once; a QTWEBENGINE_CHROMIUM_FLAGS the
// user set (even empty) is left as it is.
void setUpBrowserEngineOutput();
