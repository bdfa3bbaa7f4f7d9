#pragma once

#include <QString>

// Scratch files with fixed names (the subtitle editor's working copy, the
// voice-command recording) live in a folder of this process alone, inside
// the player's private runtime folder (see RuntimeDir):
// another account can neither read them nor plant a link under their name,
// and two player windows never overwrite each other's file. The folder is
// made on first use and removed with everything in it when the program ends.
// Safe to call from any thread.
class PrivateTemp
{
public:
    // The fixed file names the tools use.
    static inline const QString SubtitleEditFile = QStringLiteral("quenlark_sub_edit.srt");
    static inline const QString VoiceChunkFile = QStringLiteral("quenlark_voice_chunk.wav");

    // The path for the scratch file `name` (a bare file name), or an empty
    // string when no private folder can be had or the name has a folder part.
    // The file itself is not created.
    static QString filePath(const QString &name);

    // The process's private scratch folder (mode 0700), or an empty string.
    static QString folder();
};
