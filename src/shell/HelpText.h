#pragma once
#include <QString>
#include <span>

// What `tellora-brevilo --help` prints: the options, every key of the window, every key of the
// settings file and the file's path.

// One key (or a pair, "Ctrl+Up / Ctrl+Down") of the window and what it does. A new key of the
// window gets a row in the table in HelpText.cpp.
struct WindowKey {
    const char* keys;
    const char* what;
};
std::span<const WindowKey> windowKeys();

// The text of --help.
QString startHelpText();
