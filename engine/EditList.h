#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <utility>

// libmpv's edit lists: an "edl://" address, or a file that begins with
// "# mpv EDL v0", that plays parts of other files (or addresses) as one, or
// beside one another ("!new_stream"). Read as libmpv reads them: entries end
// at a line end or ";", a line that begins with "#" is a comment, an entry
// that begins with "!" is a header, parameters are split at "," and a value
// may be given as "%<bytes>%<value>" to hold any of those characters.
//
// Only what libmpv opens matters here: the file of each part (its "file="
// parameter, or the first one without a name), where it lies in the text,
// so that it can be replaced and the rest of the list left as it was.
class EditList
{
public:
    // The first line of an edit list file.
    static constexpr QByteArrayView kFileHeader{"# mpv EDL v0"};
    static constexpr QByteArrayView kScheme{"edl://"};

    struct Part
    {
        QByteArray name;     // the file or address, as libmpv opens it
        qsizetype at = 0;    // where its value (with any "%n%") starts in the text
        qsizetype length = 0; // and its length there
    };

    // The parts of an edit list's text (without "edl://"); nothing when
    // libmpv would not read it either, or could read it otherwise (a length
    // that is not plain decimal digits: libmpv reads "%010%" as octal and
    // "%0x1%" as hexadecimal). A part both named and placed first is listed
    // twice: either may be the one opened.
    static std::optional<QList<Part>> parts(QByteArrayView text);

    // Whether a file that begins with `head` is an edit list.
    static bool isEditListFile(QByteArrayView head);

    // `value` as a parameter value that holds any character.
    static QByteArray escaped(QByteArrayView value);

    // `text` with each part's value replaced by its new name (escaped);
    // `replacements` in the order of the parts' positions.
    static QByteArray replaced(QByteArrayView text, const QList<std::pair<Part, QByteArray>> &replacements);
};
