#include "base/FilterGraph.h"

namespace FilterGraph {

QString lavfi(const QStringList &graph)
{
    if (graph.isEmpty())
        return {};
    const QString text = graph.join(QLatin1Char(','));
    return QStringLiteral("lavfi=graph=%") + QString::number(text.toUtf8().size())
        + QLatin1Char('%') + text;
}

QString graphValue(const QString &value)
{
    // Options level: the whole value in single quotes, within which nothing
    // is special but the closing quote; a quote of its own is closed, given
    // escaped, and opened again.
    QString option = QStringLiteral("'");
    for (const QChar c : value) {
        if (c == QLatin1Char('\''))
            option += QLatin1String("'\\''");
        else
            option += c;
    }
    option += QLatin1Char('\'');
    // Graph level: every character the graph parser acts on is escaped, so
    // the options level receives the text above as it stands.
    QString graph;
    graph.reserve(option.size() * 2);
    for (const QChar c : option) {
        if (QStringView(u"\\'[],;").contains(c))
            graph += QLatin1Char('\\');
        graph += c;
    }
    return graph;
}

} // namespace FilterGraph
