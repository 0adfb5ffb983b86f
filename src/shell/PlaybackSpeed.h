#pragma once
#include <QString>
#include <iterator>

class QSettings;
class TMediaPlayer;

// The reading speeds offered, slowest first. 1 reads as recorded; the voice keeps its pitch at
// every speed.
inline constexpr double kSpeeds[] = {0.75, 1.0, 1.25, 1.5, 1.75, 2.0};
inline constexpr double kSlowestSpeed = kSpeeds[0];
inline constexpr double kFastestSpeed = kSpeeds[std::size(kSpeeds) - 1];
// The settings key the speed is remembered under, for the next start.
inline constexpr char kSpeedSettingsKey[] = "speed";

// The offered speed nearest to `rate`; a rate outside the offered ones gets the nearest end.
// Something that is not a positive number gets 1.
double nearestSpeed(double rate);
// The next offered speed up or down from `rate`; the ends stay where they are.
double fasterSpeed(double rate);
double slowerSpeed(double rate);
// How the speed is shown and said: "1,5×".
QString speedCaption(double rate);

// Starts `player` at the speed remembered in `settings` (1 when none or not a speed), and writes
// every later change of the player's speed there.
void keepSpeedIn(TMediaPlayer& player, QSettings& settings);
