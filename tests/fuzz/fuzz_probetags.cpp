// ffprobe's JSON (-print_format json -show_format) as the library's tagging
// reads it: the genre as given, a tempo that is a finite number not below
// zero (0 when there is none), and a mood label for every pair.
#include "FuzzSupport.h"

#include "sources/LibraryTagger.h"

#include <cmath>

using namespace quenlark::fuzz;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QList<QByteArray> seeds{
        R"({"format":{"filename":"/music/a.mp3","nb_streams":1,"nb_programs":0,"format_name":"mp3",)"
        R"("format_long_name":"MP2/3 [MPEG audio layer 2/3]","start_time":"0.025057","duration":"183.275102",)"
        R"("size":"2932401","bit_rate":"128000","probe_score":51,)"
        R"("tags":{"title":"Song","artist":"Artist","genre":"Jazz","TBPM":"92"}}})",
        R"({"format":{"format_name":"flac","tags":{"GENRE":"Rock","BPM":" 128.5 "}}})",
        R"({"format":{"format_name":"mov,mp4,m4a,3gp,3g2,mj2","tags":{"genre":"\ud074\ub798\uc2dd","bpm":"-3"}}})",
        R"({"format":{"tags":{"genre":"Metal","BPM":"1e999"}}})",
        R"({"format":{"tags":{"BPM":"nan"}}})",
        R"({"format":{}})",
        "{}",
        "not json"};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const LibraryTagger::Tags tags = LibraryTagger::parseProbeReply(bytesOf(data, size));
    check(std::isfinite(tags.bpm) && tags.bpm >= 0, "a tempo that is no tempo");
    check(!LibraryTagger::moodOf(tags.bpm, tags.genre).isEmpty(), "no mood label");
    return 0;
}
