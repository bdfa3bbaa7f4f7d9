#pragma once

#include <QString>
#include <QStringList>

// Builds the family list of a style sheet's font-family declaration for the
// fonts the views name (Windows fonts, rarely installed here): the named
// families first, in their order, then the installed stand-ins that cover
// Hangul or a monospaced face on this system.
class FontFamilyCss
{
public:
    // ("Segoe UI", "맑은 고딕") -> "'Segoe UI','맑은 고딕','Noto Sans CJK KR'"
    static QString list(const QStringList &named);
};
