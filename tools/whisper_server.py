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
import array
import math
import os
import shutil
import subprocess
import sys
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    try:
        import audioop  # fast frame levels; gone from Python 3.13 on
    except ImportError:
        audioop = None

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


def pcm_stream(media):
    """ffmpeg decoding the media's sound to 16 kHz mono signed 16-bit samples
    on its standard output, read while it decodes."""
    ffmpeg = find_ffmpeg()
    if not ffmpeg:
        print("ffmpeg not found", file=sys.stderr)
        sys.exit(EXIT_FAILED)
    return subprocess.Popen(
        [ffmpeg, "-nostdin", "-loglevel", "error", "-i", media, "-vn",
         "-ac", "1", "-ar", str(SAMPLE_RATE), "-f", "s16le", "-"],
        stdout=subprocess.PIPE)


def frame_level(frame):
    """Root mean square of one frame of little-endian 16-bit samples."""
    if audioop is not None:
        return audioop.rms(frame, 2)
    samples = array.array("h")
    samples.frombytes(frame)
    if sys.byteorder != "little":
        samples.byteswap()
    return math.sqrt(sum(v * v for v in samples) / max(1, len(samples)))


def utterances(stream):
    """(start sample, pcm bytes) of each stretch of speech, found by frame
    energy as the sound arrives, so lines come out while the file is read."""
    frame_bytes = FRAME_SAMPLES * 2
    hangover = 30   # 300 ms of quiet inside a phrase does not split it
    padding = 10    # 100 ms kept before and after
    shortest = 10   # phrases under 100 ms are clicks
    history = []    # recent quiet frames, for the padding before speech
    current = None  # frames of the phrase being collected
    first = 0       # frame index where current starts
    quiet = 0
    peak = 0.0
    index = 0
    pending = b""
    while True:
        data = stream.read(frame_bytes * 100)
        if not data:
            break
        pending += data
        while len(pending) >= frame_bytes:
            frame, pending = pending[:frame_bytes], pending[frame_bytes:]
            level = frame_level(frame)
            peak = max(peak * 0.9999, level)
            voiced = level > max(200.0, peak * 0.05)
            if current is None:
                if voiced:
                    current = history[-padding:] + [frame]
                    first = index - len(current) + 1
                    quiet = 0
                else:
                    history.append(frame)
                    history = history[-padding:]
            else:
                current.append(frame)
                quiet = 0 if voiced else quiet + 1
                if quiet > hangover:
                    spoken = current[:len(current) - quiet + padding]
                    if len(spoken) - 2 * padding >= shortest:
                        yield first * FRAME_SAMPLES, b"".join(spoken)
                    current = None
                    history = []
            index += 1
    if current is not None and len(current) - padding >= shortest:
        yield first * FRAME_SAMPLES, b"".join(current)


def run_pocketsphinx(args):
    if args.language not in ("auto", "en"):
        print("pocketsphinx recognises English only; language '%s' needs faster-whisper"
              % args.language, file=sys.stderr)
        return EXIT_LANGUAGE
    import pocketsphinx
    decoder = pocketsphinx.Pocketsphinx()
    logmath = decoder.get_logmath()
    ffmpeg = pcm_stream(args.file)
    segments = []
    for first, pcm in utterances(ffmpeg.stdout):
        decoder.start_utt()
        decoder.process_raw(pcm, False, True)
        decoder.end_utt()
        hyp = decoder.hyp()
        if hyp is None or not hyp.hypstr.strip():
            continue
        words = [logmath.exp(s.prob) for s in decoder.seg()
                 if not s.word.startswith(("<", "[", "+"))]
        confidence = sum(words) / len(words) if words else 0.0
        start = first / SAMPLE_RATE
        end = start + len(pcm) / 2 / SAMPLE_RATE
        emit(start, end, hyp.hypstr, confidence)
        segments.append((start, end, hyp.hypstr))
    if ffmpeg.wait() != 0:
        print("ffmpeg could not decode %s" % args.file, file=sys.stderr)
        return EXIT_FAILED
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
