#!/bin/sh
# Generates the demo's sounds into examples/ with sox. Everything is
# synthesised here; nothing is taken from anywhere. -R makes the noise
# repeatable, so the output is the same on every run.
set -e
cd "$(dirname "$0")/.."

# A thud: a low tone falling from 110 to 45 Hz under a burst of brown noise,
# cut off quickly.
sox -R -n -r 44100 -c 1 -b 16 thud_tone.wav synth 0.35 sine 110-45
sox -R -n -r 44100 -c 1 -b 16 thud_noise.wav synth 0.35 brownnoise lowpass 500
sox -R -m -v 0.6 thud_tone.wav -v 0.35 thud_noise.wav -c 2 thud.wav \
  fade q 0.004 0.35 0.3 gain -n -3
rm -f thud_tone.wav thud_noise.wav

# A quiet wind for looping: low-passed pink noise that swells slowly. The
# swell makes whole cycles over the 8 s, so the loop joins smoothly.
sox -R -n -r 44100 -c 2 -C 3 ambience.ogg synth 8 pinknoise lowpass 700 \
  tremolo 0.25 60 gain -n -14
