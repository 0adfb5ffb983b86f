#pragma once

// The windows are designed with Windows fonts ("MS Sans Serif", "Small Fonts", "Verdana").
// Where those are missing, use fonts of similar width, so captions and the guide's lines take
// about the room they were designed for.
void installFontSubstitutes();
