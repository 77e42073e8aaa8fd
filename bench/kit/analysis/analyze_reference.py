#!/usr/bin/env python3
"""The work of qdc7316 --analyze done in numpy, as a yardstick for its speed
and memory: read a one-column measurement file, remove the mean, apply the
4-term Blackman-Harris window, take the real FFT of the whole record, sum the
powers of the fundamental, its harmonics and the noise, and run the
code-density test of a sine. Prints a few figures so the work is not skipped."""
import sys

import numpy as np

TERMS = (0.35875, 0.48829, 0.14128, 0.01168)
LOBE = 4
HARMONICS = 5
CODES = 4096


def main(path, rate=6000.0):
    x = np.loadtxt(path, comments=";", dtype=np.float64)
    n = x.size
    codes = np.clip(np.rint(x).astype(np.int64), 0, CODES - 1)
    x -= x.mean()
    phase = (2 * np.pi / n) * np.arange(n)
    w = TERMS[0] - TERMS[1] * np.cos(phase) + TERMS[2] * np.cos(2 * phase) - TERMS[3] * np.cos(3 * phase)
    del phase
    x *= w
    gain = w.sum() / n
    enbw = n * np.dot(w, w) / w.sum() ** 2
    del w
    spectrum = np.fft.rfft(x)
    del x
    power = spectrum.real ** 2 + spectrum.imag ** 2
    del spectrum
    power *= 2.0 / (n * n * gain * gain * enbw)
    power[0] = 0.0
    used = np.zeros(power.size, dtype=bool)
    used[: LOBE + 1] = True
    peak = LOBE + 1 + int(np.argmax(power[LOBE + 1:]))
    tones = []
    for order in range(1, HARMONICS + 2):
        folded = (order * peak) % n
        folded = min(folded, n - folded)
        span = slice(max(0, folded - LOBE), min(power.size, folded + LOBE + 1))
        free = ~used[span]
        tones.append(power[span][free].sum())
        used[span] = True
    noise = power[~used].sum() / max(1, int((~used).sum())) * (n / 2)
    fundamental = tones[0]
    distortion = sum(tones[1:])
    sinad = 10 * np.log10(fundamental / (noise + distortion))

    histogram = np.bincount(codes, minlength=CODES)
    del codes
    below = np.cumsum(histogram)[:-1] / n
    level = -np.cos(np.pi * below)
    width = (level[-1] - level[0]) / (CODES - 2)
    dnl = np.diff(level) / width - 1.0
    print(f"fundamental_hz={peak * rate / n:.3f}")
    print(f"sinad_db={sinad:.3f}")
    print(f"dnl_max_lsb={dnl.max():.3f}")
    print(f"samples={n}")


if __name__ == "__main__":
    main(sys.argv[1])
