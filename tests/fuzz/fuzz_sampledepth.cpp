// Bits per sample from the headers of lossless and PCM audio files: FLAC,
// WAV, AIFF, WavPack, Monkey's Audio and the sample descriptions of MP4.
#include "FuzzSupport.h"

#include "engine/SampleDepthReader.h"
#include "support/AudioHeaderBytes.h"

#include <QBuffer>

using namespace quenlark::fuzz;
using namespace quenlark::test;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // An ID3 tag with one title frame, put in front of a FLAC header so the reader has to get past
    // it first.
    const QByteArray id3 = id3Tag(3, id3Frame(3, "TIT2", QByteArray("\0title", 6)));
    // Seeds from the shared header builders vary the bit depth, the format code, RF64,
    // byte-swapped AIFF and APE versions, and give three MP4 sample descriptions, one with the
    // ALAC cookie nested in a wave box.
    const QList<QByteArray> seeds{flacHeader(24),
                                  id3 + flacHeader(16),
                                  wavHeader(1, 16),
                                  wavHeader(1, 32, true, 24, 7),
                                  wavHeader(3, 32, false, 0, 0, "RF64"),
                                  aiffHeader(24),
                                  aiffHeader(16, "sowt"),
                                  wavPackHeader(3),
                                  apeHeader(3990, 24),
                                  apeHeader(3950, 8),
                                  mp4Header("alac", alacCookie(24), true),
                                  mp4Header("alac", mp4Box("wave", mp4Box("frma", "alac") + alacCookie(24))),
                                  mp4Header("fLaC", dflaBox(24))};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = bytesOf(data, size);
    // The buffer reads the local copy, which must outlive every read through the buffer.
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    const int bits = SampleDepthReader::read(buffer);
    // Only the range is checked, not whether the result matches the depth the seed's header
    // carries.
    check(bits >= 0 && bits <= 64, "a bit depth no format has");
    return 0;
}
