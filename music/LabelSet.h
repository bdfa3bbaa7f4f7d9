#pragma once

#include <QString>
#include <QStringList>

// Catalogue labels collected in order of first appearance: each is trimmed,
// empty ones are dropped, and a label equal to one already present (after
// trimming and case folding) keeps the first spelling. The folded keys are
// kept beside the labels so that reading thousands of songs folds each
// label once.
class LabelSet
{
public:
    static QString key(const QString &label) { return label.trimmed().toCaseFolded(); }

    // Returns whether the label was added.
    bool add(const QString &text)
    {
        const QString label = text.trimmed();
        if (label.isEmpty())
            return false;
        const QString folded = label.toCaseFolded();
        if (keys_.contains(folded))
            return false;
        keys_.append(folded);
        labels_.append(label);
        return true;
    }

    bool contains(const QString &text) const { return keys_.contains(key(text)); }
    bool isEmpty() const { return labels_.isEmpty(); }
    const QStringList &labels() const { return labels_; }

private:
    QStringList labels_;
    QStringList keys_;
};
