#!/usr/bin/env python3
"""Quenlark's speech-to-text server.

Recognises the speech of one media file and writes one line per recognised
segment to standard output, UTF-8, ended by a line feed and flushed at once:

    start|end|text|confidence

start and end in seconds, confidence from 0 to 1, "." as decimal point. A "|"
or line break inside the text is replaced by a blank so the line keeps its
four fields. Messages go to standard error; the exit code is 0 after the
whole file was read, non-zero on failure.

It uses faster-whisper when that module can be imported (any language, the
chosen model), and otherwise CMU PocketSphinx from Debian (English only).

    whisper_server.py --file MEDIA [--model NAME] [--language CODE]
                      [--translate] [--save-srt]
    whisper_server.py --check      prints the recogniser it would use
"""

import argparse
import math
import os
import shutil
import subprocess
import sys

SAMPLE_RATE = 16000
FRAME_SAMPLES = 160  # 10 ms
EXIT_FAILED = 1
EXIT_NO_RECOGNISER = 2
EXIT_LANGUAGE = 3


def find_recogniser():
    """'faster-whisper', 'pocketsphinx', or None."""
    try:
        import faster_whisper  # noqa: F401
        return "faster-whisper"
    except Exception:
        pass
    try:
        import pocketsphinx  # noqa: F401
        return "pocketsphinx"
    except Exception:
        return None


def emit(start, end, text, confidence):
    text = " ".join(text.replace("|", " ").split())
    if not text:
        return
    confidence = min(max(confidence, 0.0), 1.0)
    sys.stdout.write("%.3f|%.3f|%s|%.3f\n" % (start, end, text, confidence))
    sys.stdout.flush()


def srt_time(sec):
    ms = int(round(sec * 1000))
    return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)


def save_srt(media, segments):
    path = os.path.splitext(media)[0] + ".srt"
    with open(path, "w", encoding="utf-8") as out:
        for i, (start, end, text) in enumerate(segments, 1):
            out.write("%d\n%s --> %s\n%s\n\n" % (i, srt_time(start), srt_time(end), text))
    print("saved %s" % path, file=sys.stderr)


def find_ffmpeg():
    beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ffmpeg")
    if os.access(beside, os.X_OK):
        return beside
    return shutil.which("ffmpeg")


def decoded_pcm(media):
    """The media's sound as 16 kHz mono signed 16-bit samples, read whole."""
    ffmpeg = find_ffmpeg()
    if not ffmpeg:
        print("ffmpeg not found", file=sys.stderr)
        sys.exit(EXIT_FAILED)
    result = subprocess.run(
        [ffmpeg, "-nostdin", "-loglevel", "error", "-i", media, "-vn",
         "-ac", "1", "-ar", str(SAMPLE_RATE), "-f", "s16le", "-"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if result.returncode != 0:
        sys.stderr.write(result.stderr.decode("utf-8", "replace"))
        sys.exit(EXIT_FAILED)
    return result.stdout


def speech_spans(pcm):
    """(first, last) sample spans of speech, found by frame energy."""
    import array
    samples = array.array("h")
    samples.frombytes(pcm[: len(pcm) - len(pcm) % 2])
    if sys.byteorder != "little":
        samples.byteswap()
    frames = len(samples) // FRAME_SAMPLES
    energies = []
    for f in range(frames):
        chunk = samples[f * FRAME_SAMPLES:(f + 1) * FRAME_SAMPLES]
        energies.append(math.sqrt(sum(s * s for s in chunk) / FRAME_SAMPLES))
    if not energies:
        return []
    loudest = max(energies)
    threshold = max(200.0, loudest * 0.05)
    voiced = [e > threshold for e in energies]
    spans = []
    f = 0
    hangover = 30  # 300 ms of quiet inside a phrase does not split it
    while f < frames:
        if not voiced[f]:
            f += 1
            continue
        start = f
        last = f
        while f < frames and f - last <= hangover:
            if voiced[f]:
                last = f
            f += 1
        if last - start >= 10:  # at least 100 ms
            spans.append((max(0, start - 10), min(frames, last + 10)))
    return [(a * FRAME_SAMPLES, b * FRAME_SAMPLES) for a, b in spans]


def run_pocketsphinx(args):
    if args.language not in ("auto", "en"):
        print("pocketsphinx recognises English only; language '%s' needs faster-whisper"
              % args.language, file=sys.stderr)
        return EXIT_LANGUAGE
    import pocketsphinx
    decoder = pocketsphinx.Pocketsphinx()
    logmath = decoder.get_logmath()
    pcm = decoded_pcm(args.file)
    segments = []
    for first, last in speech_spans(pcm):
        decoder.start_utt()
        decoder.process_raw(pcm[first * 2:last * 2], False, True)
        decoder.end_utt()
        hyp = decoder.hyp()
        if hyp is None or not hyp.hypstr.strip():
            continue
        words = [logmath.exp(s.prob) for s in decoder.seg()
                 if not s.word.startswith(("<", "[", "+"))]
        confidence = sum(words) / len(words) if words else 0.0
        start, end = first / SAMPLE_RATE, last / SAMPLE_RATE
        emit(start, end, hyp.hypstr, confidence)
        segments.append((start, end, hyp.hypstr))
    if args.save_srt:
        save_srt(args.file, segments)
    return 0


def run_faster_whisper(args):
    from faster_whisper import WhisperModel
    model = WhisperModel(args.model, device="auto", compute_type="default")
    language = None if args.language == "auto" else args.language
    # Whisper itself translates into English only, while "--translate" asks
    # for Korean: that is the panel's own translation step, so the server
    # always transcribes.
    found, _info = model.transcribe(args.file, language=language, task="transcribe")
    segments = []
    for seg in found:
        emit(seg.start, seg.end, seg.text, math.exp(seg.avg_logprob))
        segments.append((seg.start, seg.end, seg.text.strip()))
    if args.save_srt:
        save_srt(args.file, segments)
    return 0


def main():
    parser = argparse.ArgumentParser(description="Quenlark speech-to-text server")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--file")
    parser.add_argument("--model", default="medium")
    parser.add_argument("--language", default="auto")
    parser.add_argument("--translate", action="store_true")
    parser.add_argument("--save-srt", dest="save_srt", action="store_true")
    args = parser.parse_args()

    recogniser = find_recogniser()
    if args.check:
        if recogniser:
            print(recogniser)
            return 0
        return EXIT_NO_RECOGNISER
    if not recogniser:
        print("neither faster-whisper nor pocketsphinx can be imported", file=sys.stderr)
        return EXIT_NO_RECOGNISER
    if not args.file or not os.path.isfile(args.file):
        print("no such file: %s" % args.file, file=sys.stderr)
        return EXIT_FAILED
    print("recogniser: %s" % recogniser, file=sys.stderr)
    if recogniser == "faster-whisper":
        return run_faster_whisper(args)
    return run_pocketsphinx(args)


if __name__ == "__main__":
    sys.exit(main())
