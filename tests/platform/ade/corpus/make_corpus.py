#!/usr/bin/python3
"""Builds the labelled sound corpus the detector tests and the scoring tool use.

Everything is made from Debian packages at test time and nothing of it is kept in
the repository:
  - finger snaps and hand claps recorded for the drum kits of hydrogen-drumkits and
    hydrogen-data (played faster or slower, coloured and placed in a small room, so
    that one recording becomes many takes),
  - speech from espeak-ng and flite in several voices and speeds, with texts full of
    fricatives (s, sh, f, th, h) and plosives (p, t, k), and real recorded speech
    from asterisk-core-sounds-en-wav (telephone band),
  - real acoustic guitar strums (hydrogen-drumkits-effects) and synthesised notes
    and chords,
  - room noise (quiet room, office, fan) and blows across a microphone, which are
    synthesised: turbulence, mostly below a few hundred hertz, with gusts.

Output, in DIR (48 kHz, mono, 16-bit WAV):
  corpus.tsv      one line per clip: name, group, seconds, what it holds
  NAME.wav        the clip
  NAME.txt        its labels, one per line: start<TAB>end<TAB>class details
                  (seconds; class is snap, clap or blow; the Audacity label format)
  mic/snaps.wav, mic/snaps.txt, mic/blows.wav, mic/blows.txt
                  two short recordings (snaps and claps over a quiet room; blows)
                  for tests that play sound through an audio device
  stamp.json      what the corpus was made from; a corpus with another stamp is
                  made again

Usage: make_corpus.py --out DIR [--jobs N] [--held-out]
With --held-out it makes a second corpus of the same groups from other seeds (other
takes, levels, rooms and noise mixes) and other voices, without the two mic/
recordings: figures measured on it show whether a detector tuned on the first
corpus holds on material it was not tuned on.
The corpus is written to a temporary folder beside DIR and renamed into place, so
readers never see half a corpus and concurrent runs do not clash. Everything is
deterministic: the same packages give the same corpus.
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import wave
from concurrent.futures import ProcessPoolExecutor

import numpy as np

RATE = 48000
DRUMKITS = "/usr/share/hydrogen/data/drumkits"
ALLISON = "/usr/share/asterisk/sounds/en_US_f_Allison"
PACKAGES = ["hydrogen-data", "hydrogen-drumkits", "hydrogen-drumkits-effects",
            "asterisk-core-sounds-en-wav", "espeak-ng", "flite", "sox", "python3-numpy"]

SNAPS = ["Gimme A Hand 1.0/Fingersnap-Hardest.wav"]
CLAPS = ["Gimme A Hand 1.0/HandClap-Hardest.wav",
         "Millo_MultiLayered2/clap_01.flac", "Millo_MultiLayered2/clap_02.flac",
         "Millo_MultiLayered2/clap_03.flac", "Millo_MultiLayered2/clap_04.flac",
         "Millo-Drums_v.1/clap_Dry_c.flac", "ElectricEmpireKit/EE_Clap.flac",
         "HardElectro1/Clap_1.flac"]
STRUMS = "belofilms_GuitarStrums"

# Sentences rich in fricatives and plosives, and some plain talk.
TEXTS = [
    "She sells sea shells by the sea shore, and the shells she sells are surely sea shells.",
    "Peter Piper picked a peck of pickled peppers. Where is the peck of pickled peppers Peter Piper picked?",
    "The sixth sick sheik's sixth sheep is sick. Fresh French fried fish, five for fifty.",
    "Hold on, has Harry had his hot coffee yet? Stop! Take the top cup, Kate, and put it back.",
    "Whether the weather is warm or whether the weather is hot, we have to put up with the weather.",
    "Hi everyone, this is a quick test of the snap control. First I talk for a while, then I check "
    "that the synthesizer answers.",
    "Fifty six thick thistles, six stiff sticks, a sharp shock, a soft hush, a crisp kiss.",
    "Shush, listen: the hi-hat should follow, and the pad fades out softly after the fourth bar.",
    "Thirty three thousand feathers on a thrush's throat. Susan shines shoes and socks.",
    "Keep the tempo steady, please. Count two, three, four, and start the chorus with the strings.",
    "Cheap ship trips. Six slippery snails slid slowly seaward. Fuzzy Wuzzy was a bear.",
    "Okay, so the plan for tonight: soundcheck at six, doors at seven, first set at half past eight.",
    "Hush little baby, don't say a word. The whistle of the kettle, the hiss of the steam.",
    "Thank you so much for coming. Have a safe trip home, and see you at the festival next Friday.",
]

ESPEAK_VOICES = ["en-us", "en-gb", "en-gb-scotland", "en-us+f3", "en-gb+f4", "en-us+m5",
                 "en-gb-x-rp+f2", "en-029"]
FLITE_VOICES = ["slt", "rms", "awb", "kal16"]
# The held-out corpus talks with other accents and voice variants.
HELD_OUT_ESPEAK_VOICES = ["en-gb-x-gbclan", "en-us+m3", "en-gb-x-gbcwmd", "en-us+f5", "en-us-nyc", "en-gb+f1",
                          "en-gb+klatt", "en-gb-scotland+m7"]
# Added to every clip's seed for the held-out corpus: other takes, levels, rooms and
# noises, and (not a multiple of the voice counts) other voices for each clip.
HELD_OUT_SEED = 7001


def db(x):
    return 10.0 ** (x / 20.0)


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, **kw)


LOADED = {}


def load(path, speed=1.0, keep=False):
    """A sound file as 48 kHz mono float samples (sox mixes channels down); with
    `keep`, remembered for the next call."""
    if (path, speed) in LOADED:
        return LOADED[(path, speed)]
    cmd = ["sox", path, "-t", "raw", "-e", "float", "-b", "32", "-c", "1", "-"]
    if speed != 1.0:
        cmd += ["speed", f"{speed:.4f}"]
    cmd += ["rate", str(RATE)]
    x = np.frombuffer(run(cmd).stdout, dtype=np.float32).astype(np.float64)
    if keep:
        LOADED[(path, speed)] = x
    return x


def write_wav(path, x):
    pcm = np.clip(np.round(x * 32768.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def frame_db(x, ms=1.0):
    n = max(1, int(RATE * ms / 1000))
    m = len(x) // n
    if m == 0:
        return np.array([-120.0])
    e = (x[: m * n].reshape(m, n) ** 2).mean(axis=1)
    return 10 * np.log10(e + 1e-12)


def active_rms_db(x):
    """RMS over the 20 ms frames within 35 dB of the loudest: the level of the sound
    while it sounds, pauses left out."""
    e = frame_db(x, 20)
    keep = e > e.max() - 35
    return 10 * np.log10(np.mean(10 ** (e[keep] / 10)) + 1e-12)


def fast_size(n):
    """The smallest length >= n whose only prime factors are 2, 3 and 5."""
    best = 1 << int(np.ceil(np.log2(max(n, 2))))
    p5 = 1
    while p5 < best:
        p35 = p5
        while p35 < best:
            p = p35
            while p < n:
                p *= 2
            best = min(best, p)
            p35 *= 3
        p5 *= 5
    return best


def spectral(x, gain_of_hz):
    """Filters x by a zero-phase magnitude response given per frequency in Hz."""
    n = len(x)
    size = fast_size(n)
    spectrum = np.fft.rfft(x, size)
    f = np.fft.rfftfreq(size, 1.0 / RATE)
    return np.fft.irfft(spectrum * gain_of_hz(f), size)[:n]


def coloured_noise(rng, n, gain_of_hz):
    return spectral(rng.standard_normal(n), gain_of_hz)


def fft_convolve(x, h):
    size = fast_size(len(x) + len(h))
    y = np.fft.irfft(np.fft.rfft(x, size) * np.fft.rfft(h, size), size)
    return y[: len(x)]


def room_response(rng, rt60, drr_db):
    """A small room: the direct sound, then an exponentially decaying diffuse tail
    starting a few milliseconds later, drr_db below the direct sound in energy."""
    length = int(RATE * rt60)
    t = np.arange(length) / RATE
    tail = rng.standard_normal(length) * np.exp(-6.91 * t / rt60)
    tail = spectral(tail, lambda f: 1.0 / np.sqrt(1.0 + (f / 6000.0) ** 2))  # air absorbs highs
    delay = int(RATE * rng.uniform(0.002, 0.006))
    tail[:delay] = 0
    tail *= np.sqrt(db(-drr_db) ** 2 / (np.sum(tail ** 2) + 1e-20))
    tail[0] += 1.0
    return tail


def microphone(x, rng):
    """A phone microphone: no deep bass, a fall above 14 kHz, a slight tilt."""
    hp = rng.uniform(70, 140)
    tilt = rng.uniform(-1.5, 1.5)  # dB per octave around 1 kHz

    def h(f):
        f = np.maximum(f, 1.0)
        high_pass = (f / hp) ** 2 / np.sqrt(1 + (f / hp) ** 4)
        low_pass = 1.0 / np.sqrt(1 + (f / 14000.0) ** 8)
        return high_pass * low_pass * 10 ** (tilt * np.log2(f / 1000.0) / 20)
    return spectral(x, h)


# --- room noise -------------------------------------------------------------------

def room_noise(rng, n, kind):
    """Steady background: 'quiet' room, 'office' (air conditioning, mains hum) or
    'fan' (broadband with a motor tone)."""
    f0 = 50.0 if rng.random() < 0.5 else 60.0
    t = np.arange(n) / RATE
    if kind == "quiet":
        x = coloured_noise(rng, n, lambda f: 1.0 / np.sqrt(np.maximum(f, 20.0)))
        level = rng.uniform(-66, -60)
    elif kind == "office":
        x = coloured_noise(rng, n, lambda f: 1.0 / np.maximum(f, 40.0) ** 0.7 / (1 + (f / 4000.0) ** 2))
        x /= np.sqrt(np.mean(x ** 2))
        for k in (1, 2, 3, 5):
            x += 0.08 / k * np.sin(2 * np.pi * f0 * k * t + rng.uniform(0, 6.3))
        level = rng.uniform(-54, -48)
    else:
        x = coloured_noise(rng, n, lambda f: 1.0 / np.sqrt(np.maximum(f, 30.0)) / (1 + (f / 2500.0) ** 2))
        x /= np.sqrt(np.mean(x ** 2))
        motor = rng.uniform(90, 160)
        x += 0.15 * np.sin(2 * np.pi * motor * t) * (1 + 0.1 * np.sin(2 * np.pi * 0.7 * t))
        level = rng.uniform(-50, -44)
    return x * db(level) / np.sqrt(np.mean(x ** 2) + 1e-20)


# --- blows -------------------------------------------------------------------------

def blow(rng, seconds, rms_db, style):
    """Blowing on a microphone: turbulence with most of its energy below a corner of
    a few hundred hertz, some breath noise above, the level swept by gusts; a soft
    attack and release. Returns the sound and the words for its label: the attack
    (seconds to full strength) and its onset, the moment within the attack where the
    sound reaches a quarter of its full amplitude (-12 dB): before it a slow attack
    is too faint beside the blow's body to be heard (or felt) as begun."""
    n = int(seconds * RATE)
    corner = rng.uniform(120, 450) if style != "breathy" else rng.uniform(350, 700)
    slope = rng.uniform(1.6, 2.4)
    rumble = coloured_noise(rng, n, lambda f: 1.0 / (1.0 + (f / corner) ** slope) * (f / 30.0) ** 2 /
                            (1 + (f / 30.0) ** 2))
    rumble /= np.sqrt(np.mean(rumble ** 2) + 1e-20)
    hiss_gain = db(rng.uniform(-26, -16) if style != "breathy" else rng.uniform(-16, -9))
    hiss = coloured_noise(rng, n, lambda f: np.exp(-0.5 * (np.log2(np.maximum(f, 1) / 2500.0) / 1.0) ** 2))
    hiss /= np.sqrt(np.mean(hiss ** 2) + 1e-20)
    x = rumble + hiss_gain * hiss
    # Gusts: slow swells and fast flutter of the turbulence.
    slow = coloured_noise(rng, n, lambda f: 1.0 / (1 + (f / rng.uniform(2, 5)) ** 4))
    fast = coloured_noise(rng, n, lambda f: np.exp(-0.5 * ((f - 25.0) / 12.0) ** 2))
    slow /= np.std(slow) + 1e-20
    fast /= np.std(fast) + 1e-20
    x *= np.exp(rng.uniform(0.15, 0.35) * slow + rng.uniform(0.1, 0.4) * fast)
    attack = {"puff": rng.uniform(0.015, 0.04), "swell": rng.uniform(0.08, 0.15)}.get(style, rng.uniform(0.03, 0.08))
    release = rng.uniform(0.06, 0.25)
    t = np.arange(n) / RATE
    env = np.minimum(1.0, t / attack) ** 2
    env = np.minimum(env, np.clip((seconds - t) / release, 0, 1) ** 1.5)
    x *= env
    body = x[int(attack * RATE): max(int(attack * RATE) + 1, n - int(release * RATE))]
    x *= db(rms_db) / np.sqrt(np.mean(body ** 2) + 1e-20)
    # A close, hard blow overloads the microphone.
    x = np.tanh(x * 1.2) / 1.2 if rms_db > -16 else x
    # The envelope's amplitude grows as the square of time: a quarter at half the attack.
    return x, f"attack {attack * 1000:.0f} ms onset {attack * 500:.0f} ms"


# --- music -------------------------------------------------------------------------

def note(rng, hz, seconds, kind):
    """A plucked or a held ("pad") harmonic note. The partials come in three groups,
    each read from a one-period table with a decay of its own (higher partials of a
    plucked string die sooner)."""
    n = int(seconds * RATE)
    t = np.arange(n) / RATE
    size = 2048
    phase = (np.arange(n) * (hz * size / RATE)).astype(np.int64) % size
    grid = np.arange(size) / size
    x = np.zeros(n)
    for first, last, decay in ((1, 2, 1.5), (3, 5, 4.0), (6, 10, 8.0)):
        table = np.zeros(size)
        for h in range(first, last + 1):
            if hz * h < RATE / 2.2:
                table += np.sin(2 * np.pi * h * grid) / h ** (1.1 if kind == "pluck" else 1.6)
        rate = decay / seconds if kind == "pluck" else 0.3 / seconds
        x += table[phase] * np.exp(-t * rate)
    attack = 0.003 if kind == "pluck" else rng.uniform(0.08, 0.25)
    x *= np.minimum(1.0, t / attack) * np.clip((seconds - t) / 0.05, 0, 1)
    if kind == "pad":
        x *= 1 + 0.15 * np.sin(2 * np.pi * 5.5 * t)
    return x


def synth_music(rng, n):
    x = np.zeros(n)
    t = 0.3
    while t < n / RATE - 0.5:
        root = 440.0 * 2 ** ((rng.integers(45, 64) - 69) / 12)
        chord = [1.0, 2 ** ((4 - rng.integers(0, 2)) / 12), 2 ** (7 / 12)]
        if rng.random() < 0.5:
            length = rng.uniform(1.5, 3.0)
            for r in chord:
                add(x, int(t * RATE), note(rng, root * r, length, "pad") * 0.5)
        else:
            length = rng.uniform(0.8, 1.6)
            for i, r in enumerate(chord + [2.0]):
                add(x, int((t + 0.12 * i) * RATE), note(rng, root * r, length, "pluck"))
        t += rng.uniform(0.4, 1.2) if rng.random() < 0.6 else length
    return x


def add(track, at, x, gain=1.0):
    if at >= len(track):
        return
    m = min(len(x), len(track) - at)
    track[at: at + m] += gain * x[:m]


# --- sources -----------------------------------------------------------------------

class Bank:
    """Percussive recordings, trimmed to 5 ms before their attack, each in three
    speeds (a different hand, a different snap)."""

    def __init__(self, files):
        self.items = []
        for rel in files:
            for speed in (0.94, 1.0, 1.06):
                x = load(os.path.join(DRUMKITS, rel), speed)
                e = frame_db(x, 1.0)
                # The attack: the first millisecond within 12 dB of the loudest.
                onset = int(np.argmax(e > e.max() - 12)) * RATE // 1000
                start = max(0, onset - RATE // 200)
                body = x[start:]
                tail = np.nonzero(np.abs(body) > np.abs(body).max() * db(-60))[0]
                body = body[: tail[-1] + 1] if len(tail) else body
                self.items.append((os.path.basename(rel).rsplit(".", 1)[0], speed, body, onset - start))

    def pick(self, rng):
        return self.items[rng.integers(len(self.items))]


def espeak(work, text, voice, speed, pitch):
    out = os.path.join(work, f"espeak-{hashlib.sha1((text + voice + str(speed) + str(pitch)).encode()).hexdigest()[:12]}.wav")
    run(["espeak-ng", "-v", voice, "-s", str(speed), "-p", str(pitch), "-w", out, text])
    return load(out)


def flite(work, text, voice, stretch):
    out = os.path.join(work, f"flite-{hashlib.sha1((text + voice + str(stretch)).encode()).hexdigest()[:12]}.wav")
    run(["flite", "-voice", voice, "--setf", f"duration_stretch={stretch:.2f}", "-t", text, "-o", out])
    return load(out)


def speech(rng, work, seconds, engine, index):
    """Continuous talk of one speaker for `seconds`, at 0 dB active level; `index`
    picks the voice, so that the clips of a group go through the voices in turn."""
    n = int(seconds * RATE)
    x = np.zeros(0)
    order = list(rng.permutation(len(TEXTS)))
    if engine == "espeak":
        voices = HELD_OUT_ESPEAK_VOICES if speech.held_out else ESPEAK_VOICES
        voice = voices[index % len(voices)]
        speed = int(rng.integers(130, 230))
        pitch = int(rng.integers(25, 75))
        who = f"espeak-ng {voice} {speed} wpm"
    elif engine == "flite":
        voice = FLITE_VOICES[index % len(FLITE_VOICES)]
        stretch = rng.uniform(0.8, 1.25)
        who = f"flite {voice} x{stretch:.2f}"
    else:
        prompts = sorted(f for f in os.listdir(ALLISON) if f.endswith(".wav"))
        who = "recorded voice (telephone band)"
    while len(x) < n:
        if engine == "espeak":
            part = espeak(work, " ".join(TEXTS[i] for i in order[:3]), voice, speed, pitch)
        elif engine == "flite":
            part = flite(work, " ".join(TEXTS[i] for i in order[:3]), voice, stretch)
        else:
            part = load(os.path.join(ALLISON, prompts[rng.integers(len(prompts))]), keep=True)
        order = order[3:] + order[:3]
        part = part / db(active_rms_db(part))
        x = np.concatenate([x, part, np.zeros(int(RATE * rng.uniform(0.15, 0.6)))])
    return x[:n] / db(active_rms_db(x[:n])), who


speech.held_out = False


def guitar(rng, n):
    files = sorted(f for f in os.listdir(os.path.join(DRUMKITS, STRUMS)) if f.endswith(".flac"))
    x = np.zeros(n)
    t = 0.2
    # A handful of chords, as a song has.
    chords = [files[i] for i in rng.choice(len(files), 8, replace=False)]
    while t < n / RATE - 0.3:
        strum = load(os.path.join(DRUMKITS, STRUMS, chords[rng.integers(len(chords))]), keep=True)
        add(x, int(t * RATE), strum, db(rng.uniform(-4, 0)))
        t += rng.choice([0.25, 0.5, 0.5, 0.75, 1.0, 1.0, 1.5])
    return x


# --- clips -------------------------------------------------------------------------

class Clip:
    def __init__(self, name, group, seconds, seed):
        self.name, self.group, self.seconds = name, group, seconds
        self.index = seed
        self.rng = np.random.default_rng(seed)
        self.n = int(seconds * RATE)
        self.rt60 = self.rng.uniform(0.15, 0.45)
        self.mix = np.zeros(self.n)
        self.labels = []
        self.notes = []

    def place(self, x, drr_db):
        self.mix += fft_convolve(x, room_response(self.rng, self.rt60, drr_db))

    def finish(self, out_dir, noise="quiet"):
        self.mix += room_noise(self.rng, self.n, noise)
        self.notes.append(f"{noise} room, RT60 {self.rt60:.2f} s")
        x = microphone(self.mix, self.rng)
        write_wav(os.path.join(out_dir, self.name + ".wav"), x)
        with open(os.path.join(out_dir, self.name + ".txt"), "w") as f:
            for start, end, text in sorted(self.labels):
                f.write(f"{start:.4f}\t{end:.4f}\t{text}\n")
        return (self.name, self.group, self.seconds, "; ".join(self.notes))


def percussion(clip, bank_snaps, bank_claps, count, level_of, first=0.8, gap=(1.3, 2.3)):
    """Snaps and claps, half and half, at levels from level_of(rng) (peak, dB full
    scale), placed close to the microphone."""
    t = first + clip.rng.uniform(0, 0.4)
    percussive = np.zeros(clip.n)
    for _ in range(count):
        if t > clip.seconds - 0.6:
            break
        kind = "snap" if clip.rng.random() < 0.5 else "clap"
        name, speed, body, onset = (bank_snaps if kind == "snap" else bank_claps).pick(clip.rng)
        peak = level_of(clip.rng)
        at = int(t * RATE)
        add(percussive, at, body, db(peak) / np.abs(body).max())
        start = (at + onset) / RATE
        clip.labels.append((start, start + 0.05, f"{kind} {name} speed {speed:.2f} peak {peak:.1f} dB"))
        t += clip.rng.uniform(*gap)
    clip.place(percussive, clip.rng.uniform(6, 14))


def blows(clip, count, level_of, first=0.8, gap=(0.7, 1.6), styles=("puff", "steady", "steady", "swell", "breathy")):
    t = first + clip.rng.uniform(0, 0.4)
    stream = np.zeros(clip.n)
    for _ in range(count):
        style = styles[clip.rng.integers(len(styles))]
        length = {"puff": clip.rng.uniform(0.2, 0.4)}.get(style, clip.rng.uniform(0.5, 1.8))
        if t + length > clip.seconds - 0.3:
            break
        level = level_of(clip.rng)
        sound, timing = blow(clip.rng, length, level, style)
        add(stream, int(t * RATE), sound)
        clip.labels.append((t, t + length, f"blow {style} {level:.1f} dB {timing}"))
        t += length + clip.rng.uniform(*gap)
    # Blown straight into the microphone: hardly any room in it.
    clip.place(stream, 25)


def talk(clip, work, engine, level, start=0.0, seconds=None):
    seconds = clip.seconds - start if seconds is None else seconds
    x, who = speech(clip.rng, work, seconds, engine, clip.index)
    padded = np.zeros(clip.n)
    add(padded, int(start * RATE), x * db(level))
    clip.place(padded, clip.rng.uniform(0, 8))
    clip.notes.append(f"{who} at {level:.0f} dB")


def make_clip(job):
    kind, name, group, seconds, seed, out_dir, work = job
    banks = make_clip.banks
    clip = Clip(name, group, seconds, seed)
    r = clip.rng
    noise = "quiet"
    if kind in ("snap_quiet", "snap_distant"):
        noise = ["quiet", "office", "quiet", "fan"][seed % 4]
        low, high = (-30, -4) if kind == "snap_quiet" else (-46, -30)
        percussion(clip, *banks, 16, lambda g: g.uniform(low, high))
        clip.notes.append(f"snaps and claps, peaks {low}..{high} dB")
    elif kind in ("snap_speech", "snap_loud_speech"):
        level = r.uniform(-34, -26) if kind == "snap_speech" else r.uniform(-26, -20)
        snr = (16, 30) if kind == "snap_speech" else (8, 16)
        talk(clip, work, ["espeak", "flite", "espeak", "real"][seed % 4], level)
        percussion(clip, *banks, 16, lambda g: level + g.uniform(*snr))
        clip.notes.append(f"snaps and claps {snr[0]}..{snr[1]} dB above the speech")
    elif kind == "snap_music":
        music = guitar(r, clip.n) if seed % 2 else synth_music(r, clip.n)
        level = r.uniform(-30, -24)
        clip.place(music * db(level) / db(active_rms_db(music)), r.uniform(2, 8))
        percussion(clip, *banks, 16, lambda g: level + g.uniform(16, 28))
        clip.notes.append(f"{'guitar' if seed % 2 else 'synthesised'} music at {level:.0f} dB, snaps and claps 16..28 dB above")
    elif kind == "speech":
        engine = group.split("_")[1]
        talk(clip, work, engine, r.uniform(-34, -24))
        noise = ["quiet", "office"][seed % 2]
    elif kind == "speech_close":
        talk(clip, work, ["espeak", "flite", "real"][seed % 3], r.uniform(-22, -16))
    elif kind == "music":
        music = guitar(r, clip.n) if group == "music_guitar" else synth_music(r, clip.n)
        level = r.uniform(-30, -18)
        clip.place(music * db(level) / db(active_rms_db(music)), r.uniform(2, 8))
        clip.notes.append(f"{group.split('_')[1]} music at {level:.0f} dB")
    elif kind == "noise":
        noise = ["quiet", "office", "fan"][seed % 3]
    elif kind in ("blow_quiet", "blow_distant"):
        noise = ["quiet", "office", "quiet"][seed % 3]
        low, high = (-40, -12) if kind == "blow_quiet" else (-54, -40)
        blows(clip, 14, lambda g: g.uniform(low, high))
        clip.notes.append(f"blows {low}..{high} dB")
    elif kind == "blow_noisy":
        noise = ["office", "fan"][seed % 2]
        music = guitar(r, clip.n) if seed % 2 else synth_music(r, clip.n)
        clip.place(music * db(-40) / db(active_rms_db(music)), 4)
        blows(clip, 14, lambda g: g.uniform(-34, -14))
        clip.notes.append("quiet music at -40 dB, blows -34..-14 dB")
    elif kind == "blow_talk":
        # Talk, then a blow, then talk again: never both at once.
        engine = ["espeak", "flite"][seed % 2]
        level = r.uniform(-32, -26)
        voice, who = speech(r, work, clip.seconds, engine, clip.index)
        talking = np.zeros(clip.n)
        blowing = np.zeros(clip.n)
        t = 0.3
        while t < clip.seconds - 3.5:
            length = min(r.uniform(2.0, 4.0), clip.seconds - t - 1)
            at = int(t * RATE)
            add(talking, at, voice[at: at + int(length * RATE)] * db(level))
            t += length + r.uniform(0.4, 0.8)
            blen = r.uniform(0.4, 1.4)
            if t + blen < clip.seconds - 0.3:
                lvl = r.uniform(-32, -16)
                sound, timing = blow(r, blen, lvl, "steady")
                add(blowing, int(t * RATE), sound)
                clip.labels.append((t, t + blen, f"blow steady {lvl:.1f} dB {timing}"))
            t += blen + r.uniform(0.4, 0.8)
        clip.place(talking, r.uniform(0, 8))
        clip.place(blowing, 25)
        clip.notes.append(f"{who} at {level:.0f} dB and blows -32..-16 dB in turn")
    elif kind == "mic_snaps":
        percussion(clip, *banks, 6, lambda g: g.uniform(-20, -8), first=0.7, gap=(1.2, 1.5))
    elif kind == "mic_blows":
        blows(clip, 4, lambda g: g.uniform(-30, -18), first=0.7, gap=(1.0, 1.4), styles=("steady",))
    return clip.finish(out_dir, noise)


def plan(out_dir, work, held_out):
    clips = []
    shift = HELD_OUT_SEED if held_out else 0
    def add_group(kind, group, count, seconds, seed0):
        for i in range(count):
            clips.append((kind, f"{group}_{i + 1}", group, seconds, seed0 + shift + i, out_dir, work))
    add_group("snap_quiet", "snap_quiet", 4, 30, 100)
    add_group("snap_distant", "snap_distant", 2, 30, 150)
    add_group("snap_speech", "snap_speech", 6, 30, 200)
    add_group("snap_loud_speech", "snap_loud_speech", 2, 30, 300)
    add_group("snap_music", "snap_music", 2, 30, 400)
    add_group("speech", "speech_espeak", 8, 20, 500)
    add_group("speech", "speech_flite", 4, 20, 600)
    add_group("speech", "speech_real", 3, 20, 700)
    add_group("speech_close", "speech_close", 3, 20, 800)
    add_group("music", "music_guitar", 3, 30, 900)
    add_group("music", "music_synth", 2, 30, 1000)
    add_group("noise", "noise", 3, 20, 1100)
    add_group("blow_quiet", "blow_quiet", 5, 30, 1200)
    add_group("blow_distant", "blow_distant", 2, 30, 1250)
    add_group("blow_noisy", "blow_noisy", 3, 30, 1300)
    add_group("blow_talk", "blow_talk", 2, 30, 1400)
    if held_out:
        return clips
    os.makedirs(os.path.join(out_dir, "mic"), exist_ok=True)
    clips.append(("mic_snaps", "mic/snaps", "mic", 10, 1500, out_dir, work))
    clips.append(("mic_blows", "mic/blows", "mic", 10, 1501, out_dir, work))
    return clips


def init_worker(held_out):
    make_clip.banks = (Bank(SNAPS), Bank(CLAPS))
    speech.held_out = held_out


def versions():
    out = {}
    for p in PACKAGES:
        r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", p], capture_output=True, text=True)
        out[p] = r.stdout.strip() if r.returncode == 0 else "missing"
    return out


def stamp(held_out):
    with open(__file__, "rb") as f:
        script = hashlib.sha256(f.read()).hexdigest()
    made = {"script": script, "packages": versions()}
    if held_out:
        made["held_out"] = True
    return made


def current(out_dir, wanted):
    try:
        with open(os.path.join(out_dir, "stamp.json")) as f:
            return json.load(f) == wanted
    except (OSError, ValueError):
        return False


def check_sources():
    missing = [p for p in (os.path.join(DRUMKITS, SNAPS[0]), os.path.join(DRUMKITS, STRUMS), ALLISON)
               if not os.path.exists(p)]
    tools = [t for t in ("sox", "espeak-ng", "flite") if shutil.which(t) is None]
    if missing or tools:
        sys.exit("make_corpus: missing " + ", ".join(missing + tools) +
                 " (scripts/install-deps installs the packages)")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True)
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("--held-out", action="store_true",
                        help="make the held-out corpus: the same groups from other seeds and voices")
    args = parser.parse_args()
    out_dir = os.path.abspath(args.out)
    wanted = stamp(args.held_out)
    if current(out_dir, wanted):
        print(f"make_corpus: {out_dir} is up to date")
        return
    check_sources()
    began = time.time()
    parent = os.path.dirname(out_dir)
    os.makedirs(parent, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix=os.path.basename(out_dir) + ".tmp-", dir=parent)
    work = tempfile.mkdtemp(prefix="work-", dir=tmp)
    try:
        with ProcessPoolExecutor(max_workers=max(1, args.jobs), initializer=init_worker,
                                 initargs=(args.held_out,)) as pool:
            rows = list(pool.map(make_clip, plan(tmp, work, args.held_out)))
        shutil.rmtree(work)
        with open(os.path.join(tmp, "corpus.tsv"), "w") as f:
            f.write("# clip\tgroup\tseconds\tcontents\n")
            for name, group, seconds, notes in rows:
                if group != "mic":
                    f.write(f"{name}\t{group}\t{seconds:g}\t{notes}\n")
        with open(os.path.join(tmp, "stamp.json"), "w") as f:
            json.dump(wanted, f, indent=1, sort_keys=True)
        # Put the new corpus in place; an old one is moved aside first, and a corpus
        # another run finished meanwhile is as good as ours.
        if os.path.exists(out_dir):
            if current(out_dir, wanted):
                shutil.rmtree(tmp)
                return
            stale = tempfile.mkdtemp(prefix=os.path.basename(out_dir) + ".old-", dir=parent)
            os.rename(out_dir, os.path.join(stale, "corpus"))
            shutil.rmtree(stale, ignore_errors=True)
        try:
            os.rename(tmp, out_dir)
        except OSError:
            if not current(out_dir, wanted):
                raise
            shutil.rmtree(tmp)
    except BaseException:
        shutil.rmtree(tmp, ignore_errors=True)
        raise
    total = sum(r[2] for r in rows)
    print(f"make_corpus: {len(rows)} clips, {total / 60:.1f} minutes, in {time.time() - began:.1f} s: {out_dir}")


if __name__ == "__main__":
    main()
