#pragma once

#include <QString>

// Audio outputs that come and go at the test's word, as a sound server's do when a headset is
// plugged in and pulled out: a GStreamer device provider of this process, which every device
// monitor started after install() asks, so the room's output list works the same without a sound
// server. Each output is named by a "pulsesink" with its id as "device", which is never opened.
namespace TestAudioOutputs {

// Registers the provider once; GStreamer must be started.
void install();
void plugIn(const QString &id, const QString &label);
void pullOut(const QString &id);
// The provider's start takes this long from now on, as a slow sound server's answer does.
void setStartDelay(int ms);
// How many times a monitor's start has asked the provider, and it answered.
int startsAnswered();

} // namespace TestAudioOutputs
