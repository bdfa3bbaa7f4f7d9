/*
 * Prepares outside text for display: bounded caps its length, clean calls bounded and then turns
 * control and separator characters into spaces, and elided uses QTextLayout to fit a pixel width
 * over one or more lines.
 */
#include "base/DisplayText.h"

#include <algorithm>

#include <QFontMetrics>
#include <QTextLayout>

namespace DisplayText {

QString bounded(const QString &text, qsizetype maxChars)
{
    if (text.size() <= maxChars)
        return text;
    // With maxChars 5 and a 10-unit text, keep is 4 and the result is 5 units. If unit 4 is a high
    // surrogate, it is dropped too, giving 4 units. A maxChars of 0 or less returns "…" alone.
    qsizetype keep = std::max<qsizetype>(maxChars - 1, 0); // room for "…"
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

QString clean(const QString &text)
{
    QString shown = bounded(text);
    for (QChar &c : shown) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return shown;
}

QString elided(const QString &text, const QFont &font, int width, int lines)
{
    const QFontMetrics metrics(font);
    // A non-positive width or line count returns the text uncut.
    if (width <= 0 || lines <= 0)
        return text;
    if (lines == 1)
        return metrics.elidedText(text, Qt::ElideRight, width);

    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QString shown;
    for (int n = 0; n < lines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const QString part = text.mid(line.textStart(), line.textLength());
        if (n == lines - 1) {
            // The rest goes on the last line, cut with "…" when it does not fit.
            shown += metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        shown += part;
    }
    layout.endLayout();
    return shown;
}

} // namespace DisplayText
