#!/usr/bin/env python3
"""Quenlark's speech-to-text server.

Recognises the speech of one media file and writes one line per recognised
segment to standard output, UTF-8, ended by a line feed and flushed at once:

    start|end|text|confidence

start and end in seconds, confidence from 0 to 1, "." as decimal point. A "|"
or line break inside the text is replaced by a blank so the line keeps its
four fields. Messages go to standard error; the exit code is 0 after the
whole file was read, non-zero on failure.

Other lines begin with "@" (a recognised line always begins with a digit)
and carry no "|", so a reader that knows only the lines above skips them:

    @progress DONE TOTAL   seconds of the media read so far, and its length
                           (0 when it is not known)
    @saved PATH            the SRT file written for --save-srt
    @save-failed ERRNO REASON
                           it could not be written (ERRNO a name like EROFS)

--save-srt never replaces a file: it writes NAME.ai.srt beside the media, or
NAME.ai.1.srt, NAME.ai.2.srt ... when that name is taken, through a temporary
file in the same folder that takes the free name only once it is complete.
--translate is accepted and ignored: the panel translates the lines itself.

It uses faster-whisper when that module can be imported (any language, the
chosen model), and otherwise CMU PocketSphinx from Debian (English only).

    whisper_server.py --file MEDIA [--model NAME] [--language CODE]
                      [--translate] [--save-srt]
    whisper_server.py --check      prints the recogniser it would use
"""

import argparse
import array
import errno
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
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


def progress(done, total):
    sys.stdout.write("@progress %.3f %.3f\n" % (max(done, 0.0), max(total or 0.0, 0.0)))
    sys.stdout.flush()


def srt_time(sec):
    ms = int(round(sec * 1000))
    return "%02d:%02d:%02d,%03d" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000)


def srt_bytes(segments):
    blocks = ["%d\r\n%s --> %s\r\n%s\r\n\r\n" % (i, srt_time(start), srt_time(end), text)
              for i, (start, end, text) in enumerate(segments, 1)]
    return "".join(blocks).encode("utf-8")


def srt_names(media):
    """NAME.ai.srt beside the media, then NAME.ai.1.srt, NAME.ai.2.srt, ..."""
    base = os.path.splitext(os.path.abspath(media))[0]
    yield base + ".ai.srt"
    for n in range(1, 1000):
        yield "%s.ai.%d.srt" % (base, n)


def claim(temporary, name):
    """Gives the complete temporary file the name, unless a file has it.
    A hard link fails when the name exists, so nothing is replaced even if
    another program takes the name meanwhile; where the file system has no
    hard links, the name is checked and then renamed to."""
    try:
        os.link(temporary, name)
    except FileExistsError:
        return False
    except OSError:
        if os.path.lexists(name):
            return False
        os.rename(temporary, name)
        return True
    os.unlink(temporary)
    return True


def save_srt(media, segments):
    """Writes the segments as SRT beside the media under a free name and
    reports it; a file that exists is never replaced. Nothing recognised:
    no file."""
    if not segments:
        print("nothing recognised: no SRT file written", file=sys.stderr)
        return False
    folder = os.path.dirname(os.path.abspath(media))
    temporary = None
    try:
        handle, temporary = tempfile.mkstemp(prefix=".quenlark-", suffix=".srt.part", dir=folder)
        # mkstemp makes it private; a subtitle file gets the usual access.
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(temporary, 0o666 & ~mask)
        with os.fdopen(handle, "wb") as out:
            out.write(srt_bytes(segments))
            out.flush()
            os.fsync(out.fileno())
        for name in srt_names(media):
            if claim(temporary, name):
                temporary = None
                sys.stdout.write("@saved %s\n" % name)
                sys.stdout.flush()
                print("saved %s" % name, file=sys.stderr)
                return True
        raise FileExistsError(errno.EEXIST, "no free name beside the media")
    except OSError as error:
        code = errno.errorcode.get(error.errno, "EIO") if error.errno else "EIO"
        reason = " ".join(str(error.strerror or error).split())
        sys.stdout.write("@save-failed %s %s\n" % (code, reason))
        sys.stdout.flush()
        print("could not save the SRT file: %s" % error, file=sys.stderr)
        return False
    finally:
        if temporary and os.path.exists(temporary):
            os.unlink(temporary)


def find_ffmpeg():
    beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ffmpeg")
    if os.access(beside, os.X_OK):
        return beside
    return shutil.which("ffmpeg")


def media_duration(media):
    """The media's length in seconds from ffprobe beside ffmpeg, or 0."""
    ffmpeg = find_ffmpeg()
    if not ffmpeg:
        return 0.0
    ffprobe = os.path.join(os.path.dirname(ffmpeg), "ffprobe")
    if not os.access(ffprobe, os.X_OK):
        ffprobe = shutil.which("ffprobe")
    if not ffprobe:
        return 0.0
    try:
        found = subprocess.run(
            [ffprobe, "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", media],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=60, check=False)
        return max(float(found.stdout.decode("ascii", "replace").strip() or 0), 0.0)
    except (OSError, ValueError, subprocess.SubprocessError):
        return 0.0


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


def utterances(stream, on_progress=None):
    """(start sample, pcm bytes) of each stretch of speech, found by frame
    energy as the sound arrives, so lines come out while the file is read.
    on_progress gets the seconds read so far, a few times a second."""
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
    reported = 0.0
    while True:
        data = stream.read(frame_bytes * 100)
        if not data:
            break
        pending += data
        now = time.monotonic()
        if on_progress and now - reported >= 0.25:
            reported = now
            on_progress(index * FRAME_SAMPLES / SAMPLE_RATE)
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
    total = media_duration(args.file)
    progress(0.0, total)
    ffmpeg = pcm_stream(args.file)
    segments = []
    for first, pcm in utterances(ffmpeg.stdout, lambda done: progress(done, total)):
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
    progress(total, total)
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
    found, info = model.transcribe(args.file, language=language, task="transcribe")
    total = getattr(info, "duration", 0.0) or 0.0
    progress(0.0, total)
    segments = []
    for seg in found:
        emit(seg.start, seg.end, seg.text, math.exp(seg.avg_logprob))
        segments.append((seg.start, seg.end, seg.text.strip()))
        progress(seg.end, total)
    progress(total, total)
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
