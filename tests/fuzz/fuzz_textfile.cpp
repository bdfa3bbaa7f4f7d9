// Text files users bring (subtitles, lyrics, playlists), decoded as the
// engine decodes subtitles: whatever the bytes, the text written back in the
// form found reads back as the same text, and a file in one consistent form
// comes back byte for byte.
#include "FuzzSupport.h"

#include "engine/TextFileCodec.h"

using namespace quenlark::fuzz;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QList<QByteArray> seeds{
        "1\r\n00:00:01,000 --> 00:00:02,000\r\n\xc7\xd1\xb1\xb9\xbe\xee \x8c\x63\r\n",
        "\xEF\xBB\xBF[00:01.00]\xea\xb0\x80\xec\x82\xac\n",
        literal("\xFF\xFE" "a\0\r\0\n\0\x5c\xd5"),
        literal("\xFE\xFF\0a\0\r"),
        literal("\xFF\xFE\0\0" "a\0\0\0\r\0\0\0\n\0\0\0"),
        literal("\0\0\xFE\xFF\0\0\0a\0\0\xAC\0"),
        "plain\rold mac\r",
        "\xED\xA0\x80\xC0\xAF\xF4\x90\x80\x80 bad utf-8\n",
        "ends inside a syllable \xEA\xB0"};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    for (const bool complete : {true, false}) {
        const TextFileCodec::Decoded read = TextFileCodec::decode(bytes, complete);
        check(!read.text.contains(QLatin1Char('\r')), "a carriage return left in the text");
        // Only a whole file read without loss is ever written back.
        if (read.lossy || !complete)
            continue;
        const std::optional<QByteArray> written = TextFileCodec::encode(read.text, read.format);
        check(written.has_value(), "text read from a file that cannot be written back in its form");
        const TextFileCodec::Decoded again = TextFileCodec::decode(*written);
        check(again.text == read.text, "written back, the text reads differently");
        check(again.format.encoding == read.format.encoding || read.text.isEmpty()
                  || read.format.encoding == TextFileFormat::Encoding::Legacy,
              "written back, the encoding is found differently");
        // UTF-8 in one kind of line end throughout comes back as it was.
        const qsizetype crlf = bytes.count("\r\n");
        const qsizetype cr = bytes.count('\r');
        const qsizetype lf = bytes.count('\n');
        const bool oneKindOfLineEnd = (cr == crlf && lf == crlf) || cr == 0 || lf == 0;
        if (oneKindOfLineEnd && read.format.encoding == TextFileFormat::Encoding::Utf8)
            check(*written == bytes, "an unchanged file does not come back byte for byte");
    }
    return 0;
}
