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
"!" misses its goal (round trip: LSD above the reference's or loudness beyond 0.3 dB; shifts:
env LSD above the reference's or PSOLA's, level beyond 0.5 dB of the source, or pitch beyond
3 cents).
"""
import argparse, os, subprocess, sys
from multiprocessing import Pool
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

# The reference vocoder's and PSOLA's figures (shared/voices/README.md).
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
    import lsd, f0_score, shift_metrics
    T = (lsd, f0_score, shift_metrics)


def load_track(path):
    return np.array([float(l.split()[1]) for l in open(path) if l.strip() and not l.startswith('#')])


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
    lsd, f0_score, shift_metrics = T
    ref, fs = lsd.read(f'{voices}/{name}.wav')
    test, _ = lsd.read(f'{out}/{name}-resynth.wav')
    per_frame, kept, loud = lsd.frame_lsd(ref, test, fs)
    row = {'name': name, 'lsd': per_frame.mean(), 'loud': loud}
    if os.path.exists(f'{voices}/{name}.f0'):
        truth = load_track(f'{voices}/{name}.f0')
        _, gpe, fpe, vde = f0_score.score(load_track(f'{out}/{name}.f0'), truth)
        row.update(gpe=gpe, fpe=fpe, vde=vde)
        track = truth
    else:
        path = f'{out}/{name}.praat.f0'
        if not os.path.exists(path):
            subprocess.run(['praat', '--run', os.path.join(os.path.dirname(lsd.__file__), 'praat_f0.praat'),
                            os.path.abspath(f'{voices}/{name}.wav'), os.path.abspath(path), '60', '800', 'ac'],
                           check=True, capture_output=True)
        track = load_track(path)
    row['vlsd'] = per_frame[lsd.voiced_frames(kept, fs, track)].mean()
    if split:
        row['split'] = split_figures(ref, test, fs, track)
        if os.path.exists(f'{out}/{name}-periodic.wav'):
            periodic, _ = lsd.read(f'{out}/{name}-periodic.wav')
            row['split']['periodic'] = split_figures(ref, periodic, fs, track)
    return row


def score_shift(job):
    name, st, voices, out = job
    lsd, _, sm = T
    tag = f'{st:+d}'
    true_wav, true_f0 = f'{voices}/{name}-t{tag}.wav', f'{voices}/{name}-t{tag}.f0'
    ref, fs = lsd.read(true_wav)
    x, _ = lsd.read(f'{out}/{name}-shift{tag}.wav')
    source, _ = lsd.read(f'{voices}/{name}.wav')
    expect = sm.load_f0(true_f0)
    env, _, _ = sm.harmonic_env_lsd(x, ref, fs, expect)
    lo, hi = 0.75 * expect[expect > 0].min(), 1.33 * expect.max()
    gpe, med, _ = sm.pitch_scores(sm.praat_f0(f'{out}/{name}-shift{tag}.wav', lo, hi), expect)
    return {'name': name, 'st': st, 'env': env, 'cents': med, 'gpe': gpe, 'level': sm.loud_db(x, source)}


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

    real = [r for r in rows if r['name'] in REF_REAL]
    if real:
        print('Real voices, round trip. Cells: LSD dB / voiced-frame LSD dB / loudness dB.\n')
        print('| file | reference | ours |\n|---|---|---|')
        for r in real:
            ref = REF_REAL[r['name']]
            ok = r['lsd'] <= ref[0] and abs(r['loud']) <= 0.3
            print(f"| {r['name']} | {ref[0]:.2f} / {ref[1]:.2f} / {ref[2]:+.2f} | "
                  f"{r['lsd']:.2f} / {r['vlsd']:.2f} / {r['loud']:+.2f}{mark(ok)} |")
        m = np.mean([[r['lsd'], r['vlsd'], r['loud']] for r in real], axis=0)
        rm = np.mean([REF_REAL[r['name']] for r in real], axis=0)
        print(f'| mean | {rm[0]:.2f} / {rm[1]:.2f} / {rm[2]:+.2f} | {m[0]:.2f} / {m[1]:.2f} / {m[2]:+.2f} |\n')

    sung = [r for r in rows if r['name'] in REF_SUNG]
    if sung:
        print('Synthetic sung voices, round trip. Cells: GPE % / FPE cents / VDE % / LSD dB / loudness dB;\n'
              '* f0 outside the 65-650 Hz search.\n')
        print('| file | reference | ours |\n|---|---|---|')
        for r in sung:
            ref = REF_SUNG[r['name']]
            ok = r['lsd'] <= ref[3] and abs(r['loud']) <= 0.3
            star = ' *' if r['name'] in OUT_OF_RANGE else ''
            print(f"| {r['name']}{star} | {ref[0]:.2f} / {ref[1]:.2f} / {ref[2]:.2f} / {ref[3]:.2f} / {ref[4]:+.2f} | "
                  f"{r['gpe']:.2f} / {r['fpe']:.2f} / {r['vde']:.2f} / {r['lsd']:.2f} / {r['loud']:+.2f}{mark(ok)} |")
        print()

    if shifts:
        print('Pitch shifts against the true takes. Cells: env LSD dB / median cents / level re source dB.\n')
        print('| voice, shift | reference | PSOLA | ours |\n|---|---|---|---|')
        for s in shifts:
            ref, psola = REF_SHIFT[(s['name'], s['st'])]
            ok = s['env'] <= min(ref[0], psola[0]) and abs(s['level']) <= 0.5 and s['cents'] <= 3.0
            print(f"| {s['name']} {s['st']:+d} | {ref[0]:.2f} / {ref[1]:.1f} / {ref[2]:+.2f} | "
                  f"{psola[0]:.2f} / {psola[1]:.1f} / {psola[2]:+.2f} | "
                  f"{s['env']:.2f} / {s['cents']:.1f} / {s['level']:+.2f}{mark(ok)} |")
        m = [np.mean([s['env'] for s in shifts]), np.mean([s['cents'] for s in shifts]),
             np.mean([abs(s['level']) for s in shifts])]
        print(f'| mean (level: mean of \\|.\\|) | 3.04 / 1.9 / 0.92 | 3.06 / 3.6 / 1.55 | '
              f'{m[0]:.2f} / {m[1]:.1f} / {m[2]:.2f} |\n')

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
