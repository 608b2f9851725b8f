#!/usr/bin/env python3
"""Writes the game's sound clips (assets/sounds/*.wav): short tones with envelopes,
22050 Hz mono 16-bit. The output is the same on every run, so regenerating changes
nothing unless this file does.

    python3 tools/make_sounds.py [output folder]
"""
import math
import os
import struct
import sys
import wave

RATE = 22050


def note(name):
    """Frequency of a note such as "C4" or "F#3" (A4 = 440 Hz)."""
    steps = {"C": -9, "C#": -8, "D": -7, "D#": -6, "E": -5, "F": -4, "F#": -3,
             "G": -2, "G#": -1, "A": 0, "A#": 1, "B": 2}
    pitch, octave = name[:-1], int(name[-1])
    return 440.0 * 2 ** ((steps[pitch] + 12 * (octave - 4)) / 12)


def tone(buf, start, length, freq, volume, shape="sine", attack=0.005, decay=6.0):
    """Adds one note to buf: a quick attack, an exponential decay, and a short fade at
    the end so the note is silent when its slot ends (no clicks, loops cleanly)."""
    first = int(start * RATE)
    count = int(length * RATE)
    fade = min(count, int(0.01 * RATE))
    for i in range(count):
        t = i / RATE
        phase = 2 * math.pi * freq * t
        if shape == "square":
            # Odd harmonics only, a softened square.
            s = sum(math.sin(k * phase) / k for k in (1, 3, 5, 7)) * 0.8
        elif shape == "bell":
            s = math.sin(phase) + 0.35 * math.sin(2 * phase) + 0.12 * math.sin(3 * phase)
            s *= 0.7
        else:
            s = math.sin(phase)
        env = min(1.0, t / attack) * math.exp(-decay * t)
        if i >= count - fade:
            env *= (count - i) / fade
        j = first + i
        if j < len(buf):
            buf[j] += s * env * volume


def write(path, buf):
    peak = max(1e-9, max(abs(v) for v in buf))
    scale = 0.9 / peak if peak > 0.9 else 1.0
    frames = b"".join(struct.pack("<h", int(max(-1.0, min(1.0, v * scale)) * 32767)) for v in buf)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


def silence(seconds):
    return [0.0] * int(seconds * RATE)


def background_music():
    # Four chords, each an up-and-down arpeggio of eight notes over a soft bass note.
    chords = [("C3", ["C4", "E4", "G4", "C5"]), ("A2", ["A3", "C4", "E4", "A4"]),
              ("F2", ["F3", "A3", "C4", "F4"]), ("G2", ["G3", "B3", "D4", "G4"])]
    step = 0.1875
    buf = silence(step * 8 * len(chords))
    for c, (bass, notes) in enumerate(chords):
        bar = c * step * 8
        tone(buf, bar, step * 8, note(bass), 0.30, decay=1.2, attack=0.02)
        for k, n in enumerate(notes + notes[-2:0:-1] + [notes[0]]):
            tone(buf, bar + k * step, step, note(n), 0.22, shape="bell", decay=7.0)
    return buf


def button_click():
    buf = silence(0.06)
    tone(buf, 0, 0.06, 1400, 0.6, shape="square", attack=0.001, decay=60)
    return buf


def upgrade():
    buf = silence(0.45)
    for k, n in enumerate(["E5", "A5", "E6"]):
        tone(buf, k * 0.1, 0.45 - k * 0.1, note(n), 0.4, shape="bell", decay=9)
    return buf


def item_upgrade():
    buf = silence(0.3)
    for k, n in enumerate(["C6", "E6", "G6", "C7"]):
        tone(buf, k * 0.05, 0.3 - k * 0.05, note(n), 0.3, shape="square", attack=0.002, decay=18)
    return buf


def level_completed():
    buf = silence(1.6)
    for k, n in enumerate(["C5", "E5", "G5"]):
        tone(buf, k * 0.14, 0.3, note(n), 0.4, shape="bell", decay=5)
    for n in ["C5", "E5", "G5", "C6"]:
        tone(buf, 0.42, 1.18, note(n), 0.3, shape="bell", decay=2.5)
    tone(buf, 0.42, 1.18, note("C3"), 0.35, decay=2.0, attack=0.01)
    return buf


CLIPS = {
    "background_music": background_music,
    "button_click": button_click,
    "upgrade": upgrade,
    "item_upgrade": item_upgrade,
    "level_completed": level_completed,
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "sounds")
    out = os.path.normpath(out)
    os.makedirs(out, exist_ok=True)
    for name, make in CLIPS.items():
        path = os.path.join(out, name + ".wav")
        write(path, make())
        print(path, os.path.getsize(path), "bytes")


if __name__ == "__main__":
    main()
