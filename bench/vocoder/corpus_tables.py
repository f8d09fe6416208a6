"""The vocoder's figures on the voices of shared/voices, scored with the shared rulers of
shared/tools, beside the reference vocoder's and PSOLA's figures for the same files.

usage: /usr/bin/python3 bench/vocoder/corpus_tables.py BUILD_DIR [--shared DIR] [--out DIR]
           [--only TEXT] [--split]
  BUILD_DIR  a build folder holding bench/vocoder/vocoder_corpus
  --shared   the shared folder with voices/ and tools/ (default: ../shared beside the repository)
  --out      where the outputs go (default: BUILD_DIR/corpus)
  --only     only the files whose name contains TEXT
  --split    also where the round-trip distance lies: by band, voiced and unvoiced frames,
             and with the voiced frames' aperiodicity at its floor (harmonics only)
Needs numpy and praat (Debian: python3-numpy, praat). Prints Markdown tables; a cell marked
"!" misses its goal. The fidelity ruler is the band distance (erb_dist.py --offset: power summed
in bands 1 ERB wide before the dB are compared, so that two draws of the same breath score low):
all frames / voiced / unvoiced, voiced from the true track of a synthetic voice or Praat's track
of a real one (voices/praat/). Round trip: band distance (all or voiced) above the reference's,
or loudness beyond 0.3 dB; shifts: band distance to the true take above the reference's, level
beyond 0.5 dB of the source, or pitch beyond 3 cents. Per-bin LSD and the envelope distance of
the harmonic peaks stay in the tables as information.

The time-scale table tells timbre that is wrong on average from timbre that moves wrongly: the
voiced frames' band distance with both band powers first averaged over 5, 25, 55 and 205 ms; the
distance of the long-term spectra (voiced frames' mean band power); and how much the band levels
under 1 kHz move from one voiced frame to the next (RMS over the bands of the dB change), the
voice's and ours.
"""
import argparse, os, subprocess, sys
from multiprocessing import Pool
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

# The reference vocoder's and PSOLA's figures (shared/voices/README.md).
REF_BAND = {  # round trip, band distance: all frames, voiced, unvoiced
    'real-de-48k': (1.71, 1.38, 2.78), 'real-engb-48k': (2.44, 2.23, 3.48),
    'real-es-48k': (1.81, 1.55, 2.48), 'real-ru-48k': (2.42, 2.26, 3.13),
    'sung-101-48k': (1.30, 0.89, 2.88), 'sung-102-44k': (2.85, 2.77, 3.10),
    'sung-103-22k': (1.64, 1.41, 2.60), 'sung-104-16k': (4.49, 4.53, 4.26)}
REF_BAND_SHIFT = {  # shifts against the true takes, band distance, by interval
    'sung-101-48k': {4: 2.10, 7: 2.25, -12: 1.95}, 'sung-102-44k': {4: 4.40, 7: 5.21, -12: 3.69},
    'sung-103-22k': {4: 2.82, 7: 3.24, -12: 1.94}, 'sung-104-16k': {4: 5.67, 7: 6.83, -12: 4.00}}
# The reference's time-scale figures, measured on real-de only.
REF_SCALES = {'real-de-48k': ((1.38, 1.10, 0.89, 0.67), 0.54)}
SCALE_FRAMES = (1, 5, 11, 41)  # 5, 25, 55, 205 ms of 5 ms frames
REF_REAL = {  # lsd, voiced lsd, loudness
    'real-de-48k': (7.02, 6.85, 0.74), 'real-es-48k': (7.72, 7.61, 1.16),
    'real-engb-48k': (8.27, 8.30, 1.42), 'real-ru-48k': (8.45, 8.40, 1.68)}
REF_SUNG = {  # gpe, fpe, vde, lsd, loudness
    'sung-101-48k': (0.00, 1.66, 2.55, 6.31, 1.11), 'sung-102-44k': (0.00, 1.13, 5.78, 8.03, 1.43),
    'sung-103-22k': (0.00, 0.49, 2.66, 7.15, 1.61), 'sung-104-16k': (0.00, 0.54, 5.89, 8.67, 1.13),
    'sung-101-48k-t+4': (0.00, 1.56, 4.42, 6.73, 1.60), 'sung-101-48k-t+7': (0.00, 1.54, 7.14, 7.05, 1.61),
    'sung-101-48k-t-12': (17.36, 4.21, 2.80, 6.60, 0.74), 'sung-102-44k-t+4': (6.17, 1.35, 26.08, 11.13, 1.37),
    'sung-102-44k-t+7': (1.54, 1.16, 34.75, 12.02, 2.19), 'sung-102-44k-t-12': (0.00, 1.24, 6.88, 6.60, 1.91),
    'sung-103-22k-t+4': (0.00, 0.45, 3.07, 7.58, 0.83), 'sung-103-22k-t+7': (0.00, 0.43, 3.89, 7.99, 0.91),
    'sung-103-22k-t-12': (11.79, 1.39, 5.63, 6.75, 0.57), 'sung-104-16k-t+4': (1.53, 0.52, 17.26, 9.68, 1.91),
    'sung-104-16k-t+7': (3.08, 0.57, 17.46, 9.76, 1.65), 'sung-104-16k-t-12': (0.00, 0.53, 4.67, 7.63, 1.12)}
OUT_OF_RANGE = {'sung-101-48k-t-12', 'sung-102-44k-t+4', 'sung-102-44k-t+7', 'sung-103-22k-t-12',
                'sung-104-16k-t+4', 'sung-104-16k-t+7'}
REF_SHIFT = {  # (env lsd, median cents, level re source) of the reference, then of PSOLA
    ('sung-101-48k', 4): ((2.65, 1.1, -0.45), (2.88, 2.0, -0.32)),
    ('sung-101-48k', 7): ((2.68, 2.3, -0.78), (3.13, 3.1, -0.08)),
    ('sung-101-48k', -12): ((2.58, 3.3, 0.87), (2.62, 3.7, -3.69)),
    ('sung-102-44k', 4): ((3.19, 1.3, 0.07), (2.97, 2.7, -0.52)),
    ('sung-102-44k', 7): ((3.32, 2.5, -2.35), (3.34, 3.6, -0.94)),
    ('sung-102-44k', -12): ((3.80, 1.0, 1.39), (4.03, 1.7, -3.94)),
    ('sung-103-22k', 4): ((2.77, 0.8, -1.34), (2.60, 2.3, -0.22)),
    ('sung-103-22k', 7): ((2.83, 1.8, -0.85), (2.81, 3.3, 0.41)),
    ('sung-103-22k', -12): ((2.80, 2.4, 0.72), (2.74, 2.9, -3.53)),
    ('sung-104-16k', 4): ((3.23, 2.2, -0.28), (3.11, 7.3, -0.46)),
    ('sung-104-16k', 7): ((3.29, 2.3, -0.74), (3.06, 7.9, -0.55)),
    ('sung-104-16k', -12): ((3.38, 1.7, 1.15), (3.46, 2.8, -3.89))}
SHIFTS = (4, 7, -12)

T = None  # the shared rulers, imported in each worker


def rulers(shared):
    global T
    sys.path.insert(0, os.path.join(shared, 'tools'))
    import lsd, f0_score, shift_metrics, erb_dist
    T = (lsd, f0_score, shift_metrics, erb_dist)


def load_track(path):
    return np.array([float(l.split()[1]) for l in open(path) if l.strip() and not l.startswith('#')])


def band_powers(x, fs):
    """Power per frame in the band distance's bands, and the bands' edges."""
    erb = T[3]
    P = erb.power_frames(x, fs)
    f = np.fft.rfftfreq(erb.N, 1 / fs)
    edges = erb.erb_edges(fs)
    band_of = np.digitize(f, edges) - 1
    return np.stack([P[:, band_of == b].sum(axis=1) for b in range(len(edges) - 1)], axis=1), edges


def time_scales(ref, test, fs, f0):
    """Voiced frames' band distance after averaging both over each of SCALE_FRAMES, the
    long-term spectra's distance, and the frame-to-frame movement under 1 kHz of the voice
    and of the test, all in dB, on the frames and with the floor and offset of erb_dist."""
    erb = T[3]
    n = min(len(ref), len(test))
    BR, edges = band_powers(ref[:n], fs)
    BT, _ = band_powers(test[:n], fs)
    e = BR.sum(axis=1)
    keep = e > e.max() * 1e-4
    t, v = f0
    centres = (np.arange(len(BR)) * int(erb.HOP_S * fs) + erb.N // 2) / fs
    voiced = (np.interp(centres, t, v, left=0, right=0) > 0) & (np.interp(centres, t, (v > 0).astype(float)) > 0.99)
    voiced = voiced[keep]
    scales = []
    for m in SCALE_FRAMES:
        kernel = np.ones(m) / m
        R = np.apply_along_axis(lambda c: np.convolve(c, kernel, mode='same'), 0, BR)[keep]
        S = np.apply_along_axis(lambda c: np.convolve(c, kernel, mode='same'), 0, BT)[keep]
        floor = R.max(axis=1, keepdims=True) * 1e-6
        d = 10 * np.log10(np.maximum(S, floor)) - 10 * np.log10(np.maximum(R, floor))
        d -= d.mean()
        scales.append(np.sqrt(np.mean(d ** 2, axis=1))[voiced].mean())
    R, S = BR[keep], BT[keep]
    d = 10 * np.log10(S[voiced].mean(axis=0)) - 10 * np.log10(R[voiced].mean(axis=0))
    d -= d.mean()
    long_term = np.sqrt(np.mean(d ** 2))
    low = edges[1:] <= 1000
    frames = np.flatnonzero(keep)
    pairs = [i for i in range(len(frames) - 1) if frames[i + 1] == frames[i] + 1 and voiced[i] and voiced[i + 1]]
    def movement(B):
        L = 10 * np.log10(np.maximum(B, R.max(axis=1, keepdims=True) * 1e-6))[:, low]
        return np.mean([np.sqrt(np.mean((L[i + 1] - L[i]) ** 2)) for i in pairs])
    return {'scales': scales, 'long': long_term, 'move': (movement(R), movement(S))}


def split_figures(ref, test, fs, track):
    """Mean per-frame distance on the voiced and the unvoiced kept frames, and the
    distance restricted to each band (50 Hz-1 kHz, 1-4 kHz, 4-8 kHz) of all kept frames."""
    lsd = T[0]
    n = min(len(ref), len(test))
    R, S = lsd.frames(ref[:n], fs), lsd.frames(test[:n], fs)
    f = np.fft.rfftfreq(2048, 1 / fs)
    band = (f >= 50) & (f <= 8000)
    e = R[:, band].sum(axis=1)
    keep = np.flatnonzero(e > e.max() * 1e-4)
    d = 10 * np.log10(R[keep] + 1e-12) - 10 * np.log10(S[keep] + 1e-12)
    per_frame = np.sqrt(np.mean(d[:, band] ** 2, axis=1))
    v = lsd.voiced_frames(keep, fs, track)
    out = {'voiced': per_frame[v].mean() if v.any() else float('nan'),
           'unvoiced': per_frame[~v].mean() if (~v).any() else float('nan')}
    for lo, hi in ((50, 1000), (1000, 4000), (4000, 8000)):
        b = (f >= lo) & (f < min(hi, 0.5 * fs))
        if b.any():
            out[f'{lo}-{hi}'] = np.sqrt(np.mean(d[:, b] ** 2, axis=1)).mean()
            # signed mean: too loud (+) or too quiet (-) in this band
            out[f'{lo}-{hi} mean'] = -np.mean(d[:, b])
    return out


def score_round_trip(job):
    name, voices, out, split = job
    lsd, f0_score, shift_metrics, erb = T
    ref, fs = lsd.read(f'{voices}/{name}.wav')
    test, _ = lsd.read(f'{out}/{name}-resynth.wav')
    per_frame, kept, loud = lsd.frame_lsd(ref, test, fs)
    row = {'name': name, 'lsd': per_frame.mean(), 'loud': loud}
    if os.path.exists(f'{voices}/{name}.f0'):
        path = f'{voices}/{name}.f0'
        truth = load_track(path)
        _, gpe, fpe, vde = f0_score.score(load_track(f'{out}/{name}.f0'), truth)
        row.update(gpe=gpe, fpe=fpe, vde=vde)
        track = truth
    else:
        path = f'{voices}/praat/{name}.f0'
        if not os.path.exists(path):
            path = f'{out}/{name}.praat.f0'
        if not os.path.exists(path):
            subprocess.run(['praat', '--run', os.path.join(os.path.dirname(lsd.__file__), 'praat_f0.praat'),
                            os.path.abspath(f'{voices}/{name}.wav'), os.path.abspath(path), '60', '800', 'ac'],
                           check=True, capture_output=True)
        track = load_track(path)
    row['vlsd'] = per_frame[lsd.voiced_frames(kept, fs, track)].mean()
    timed = erb.load_f0(path)
    row['band'] = erb.distances(ref, test, fs, True, timed)
    row.update(time_scales(ref, test, fs, timed))
    if split:
        row['split'] = split_figures(ref, test, fs, track)
        if os.path.exists(f'{out}/{name}-periodic.wav'):
            periodic, _ = lsd.read(f'{out}/{name}-periodic.wav')
            row['split']['periodic'] = split_figures(ref, periodic, fs, track)
    return row


def score_shift(job):
    name, st, voices, out = job
    lsd, _, sm, erb = T
    tag = f'{st:+d}'
    true_wav, true_f0 = f'{voices}/{name}-t{tag}.wav', f'{voices}/{name}-t{tag}.f0'
    ref, fs = lsd.read(true_wav)
    x, _ = lsd.read(f'{out}/{name}-shift{tag}.wav')
    source, _ = lsd.read(f'{voices}/{name}.wav')
    expect = sm.load_f0(true_f0)
    env, _, _ = sm.harmonic_env_lsd(x, ref, fs, expect)
    lo, hi = 0.75 * expect[expect > 0].min(), 1.33 * expect.max()
    gpe, med, _ = sm.pitch_scores(sm.praat_f0(f'{out}/{name}-shift{tag}.wav', lo, hi), expect)
    return {'name': name, 'st': st, 'env': env, 'cents': med, 'gpe': gpe, 'level': sm.loud_db(x, source),
            'band': erb.distances(ref, x, fs, True)}


def mark(ok):
    return '' if ok else ' !'


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('build')
    ap.add_argument('--shared', default=os.path.join(os.path.dirname(REPO), 'shared'))
    ap.add_argument('--out')
    ap.add_argument('--only', default='')
    ap.add_argument('--split', action='store_true')
    a = ap.parse_args()
    voices = os.path.join(a.shared, 'voices')
    out = a.out or os.path.join(a.build, 'corpus')
    os.makedirs(out, exist_ok=True)
    cmd = [os.path.join(a.build, 'bench', 'vocoder', 'vocoder_corpus'), voices, out]
    if a.only:
        cmd += ['--only', a.only]
    if a.split:
        cmd.append('--periodic')
    print('CPU seconds per second of audio of each stage, and full-scale samples:\n')
    print('```')
    sys.stdout.flush()
    subprocess.run(cmd, check=True)
    print('```\n')

    names = sorted(f[:-4] for f in os.listdir(voices) if f.endswith('.wav') and a.only in f)
    jobs = [(n, voices, out, a.split) for n in names]
    shift_jobs = [(n, st, voices, out) for n in names for st in SHIFTS
                  if os.path.exists(f'{voices}/{n}-t{st:+d}.wav')]
    with Pool(2, initializer=rulers, initargs=(a.shared,)) as pool:
        rows = pool.map(score_round_trip, jobs)
        shifts = pool.map(score_shift, shift_jobs)

    def band(cells):
        return ' / '.join(f'{c:.2f}' for c in cells)

    real = [r for r in rows if r['name'] in REF_REAL]
    if real:
        print('Real voices, round trip. Cells: band distance all / voiced / unvoiced dB (voiced from Praat\'s\n'
              'track); LSD dB / voiced-frame LSD dB / loudness dB (information).\n')
        print('| file | reference: band | ours: band | reference: LSD | ours: LSD |\n|---|---|---|---|---|')
        for r in real:
            ref, rb = REF_REAL[r['name']], REF_BAND[r['name']]
            ok = r['band'][0] <= rb[0] and r['band'][1] <= rb[1] and abs(r['loud']) <= 0.3
            print(f"| {r['name']} | {band(rb)} | {band(r['band'])}{mark(ok)} | {ref[0]:.2f} / {ref[1]:.2f} / {ref[2]:+.2f} | "
                  f"{r['lsd']:.2f} / {r['vlsd']:.2f} / {r['loud']:+.2f} |")
        m = np.mean([[*r['band'], r['lsd'], r['vlsd'], r['loud']] for r in real], axis=0)
        rm = np.mean([[*REF_BAND[r['name']], *REF_REAL[r['name']]] for r in real], axis=0)
        print(f'| mean | {band(rm[:3])} | {band(m[:3])} | {rm[3]:.2f} / {rm[4]:.2f} / {rm[5]:+.2f} | '
              f'{m[3]:.2f} / {m[4]:.2f} / {m[5]:+.2f} |\n')

    sung = [r for r in rows if r['name'] in REF_SUNG]
    if sung:
        print('Synthetic sung voices, round trip. Cells: band distance all / voiced / unvoiced dB (voiced from\n'
              'the true track); GPE % / FPE cents / VDE % / LSD dB / loudness dB; * f0 outside the 65-650 Hz\n'
              'search. The reference\'s band distance is known for the four source takes.\n')
        print('| file | reference: band | ours: band | reference: pitch, LSD | ours: pitch, LSD |\n|---|---|---|---|---|')
        for r in sung:
            ref, rb = REF_SUNG[r['name']], REF_BAND.get(r['name'])
            ok = abs(r['loud']) <= 0.3 and (rb is None or (r['band'][0] <= rb[0] and r['band'][1] <= rb[1]))
            star = ' *' if r['name'] in OUT_OF_RANGE else ''
            print(f"| {r['name']}{star} | {band(rb) if rb else '-'} | {band(r['band'])}{mark(ok)} | "
                  f"{ref[0]:.2f} / {ref[1]:.2f} / {ref[2]:.2f} / {ref[3]:.2f} / {ref[4]:+.2f} | "
                  f"{r['gpe']:.2f} / {r['fpe']:.2f} / {r['vde']:.2f} / {r['lsd']:.2f} / {r['loud']:+.2f} |")
        print()

    if shifts:
        print('Pitch shifts against the true takes. Cells: band distance dB; env LSD dB / median cents / level re\n'
              'source dB.\n')
        print('| voice, shift | reference: band | ours: band | reference | PSOLA | ours |\n|---|---|---|---|---|---|')
        for s in shifts:
            ref, psola = REF_SHIFT[(s['name'], s['st'])]
            rb = REF_BAND_SHIFT[s['name']][s['st']]
            ok = s['band'] <= rb and abs(s['level']) <= 0.5 and s['cents'] <= 3.0
            print(f"| {s['name']} {s['st']:+d} | {rb:.2f} | {s['band']:.2f}{mark(ok)} | "
                  f"{ref[0]:.2f} / {ref[1]:.1f} / {ref[2]:+.2f} | {psola[0]:.2f} / {psola[1]:.1f} / {psola[2]:+.2f} | "
                  f"{s['env']:.2f} / {s['cents']:.1f} / {s['level']:+.2f} |")
        m = [np.mean([s['band'] for s in shifts]), np.mean([s['env'] for s in shifts]),
             np.mean([s['cents'] for s in shifts]), np.mean([abs(s['level']) for s in shifts])]
        rb = np.mean([REF_BAND_SHIFT[s['name']][s['st']] for s in shifts])
        print(f'| mean (level: mean of \\|.\\|) | {rb:.2f} | {m[0]:.2f} | 3.04 / 1.9 / 0.92 | 3.06 / 3.6 / 1.55 | '
              f'{m[1]:.2f} / {m[2]:.1f} / {m[3]:.2f} |\n')

    print('Round trip by time scale (dB): voiced frames\' band distance with both averaged over 5 / 25 / 55 /\n'
          '205 ms; distance of the voiced frames\' long-term spectra; frame-to-frame movement of the band\n'
          'levels under 1 kHz, the voice\'s / ours.\n')
    print('| file | reference: time scales | ours | reference: long-term | ours | movement |\n|---|---|---|---|---|---|')
    for r in rows:
        rs = REF_SCALES.get(r['name'])
        print(f"| {r['name']} | {band(rs[0]) if rs else '-'} | {band(r['scales'])} | "
              f"{f'{rs[1]:.2f}' if rs else '-'} | {r['long']:.2f} | {r['move'][0]:.2f} / {r['move'][1]:.2f} |")
    print()
    if a.split:
        print('Where the round-trip distance lies (dB): mean over kept frames on voiced / unvoiced frames; per band\n'
              'the distance and, in brackets, the mean level error (+ too loud); "harmonics only" is the same\n'
              'round trip with the voiced frames\' aperiodicity at its floor.\n')
        bands = ('50-1000', '1000-4000', '4000-8000')
        print('| file | voiced | unvoiced | ' + ' | '.join(bands) + ' | harmonics only: voiced | '
              + ' | '.join(bands) + ' |\n|' + '---|' * 10)
        for r in rows:
            s, p = r['split'], r['split'].get('periodic', {})
            cells = [f"{s['voiced']:.2f}", f"{s['unvoiced']:.2f}"]
            cells += [f"{s[b]:.2f} ({s[b + ' mean']:+.1f})" if b in s else '' for b in bands]
            cells += [f"{p.get('voiced', float('nan')):.2f}"]
            cells += [f"{p[b]:.2f} ({p[b + ' mean']:+.1f})" if b in p else '' for b in bands]
            print(f"| {r['name']} | " + ' | '.join(cells) + ' |')


if __name__ == '__main__':
    main()
