// The catalogue page's browse modes, category chips, search and sorting.
#include "music/OriginalsWidget.h"

#include "music/LabelSet.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>

#include <algorithm>
#include <vector>

// The chip that means no category filter. applyFilter tests for it with sameLabel,
// onBrowseModeClicked resets to it, and rebuildCategoryChips falls back to it when the chosen
// category has no chip left.
const QString OriginalsWidget::AllCategory = QStringLiteral("전체");

// In genre mode (browseMode_ 2) these chips come first, in this order, but only when some song
// carries them. isKnownGenre matches by label key, so spellings that LabelSet::key treats as equal
// count as the same genre.
const QStringList OriginalsWidget::KnownGenres{
    QStringLiteral("K-POP"),    QStringLiteral("인디팝"),   QStringLiteral("팝"),
    QStringLiteral("발라드"),   QStringLiteral("감성발라드"), QStringLiteral("록발라드"),
    QStringLiteral("소프트록"), QStringLiteral("전자록"),   QStringLiteral("하드록"),
    QStringLiteral("재즈"),     QStringLiteral("R&B"),      QStringLiteral("R&B팝록"),
    QStringLiteral("Lo-Fi"),    QStringLiteral("파워팝"),   QStringLiteral("시네마틱"),
    QStringLiteral("오케스트라")};

// Chip order for situation mode. songSituations also uses this list to decide which tags count as
// situations.
const QStringList OriginalsWidget::SituationLabels{
    QStringLiteral("봄여름"),   QStringLiteral("가을"),   QStringLiteral("겨울"),
    QStringLiteral("비오는날"), QStringLiteral("새벽"),   QStringLiteral("카페"),
    QStringLiteral("운동"),     QStringLiteral("산책"),   QStringLiteral("드라이브"),
    QStringLiteral("캠핑"),     QStringLiteral("일상"),   QStringLiteral("사랑"),
    QStringLiteral("이별"),     QStringLiteral("위로"),   QStringLiteral("힐링"),
    QStringLiteral("감성"),     QStringLiteral("에너지")};

// A category naming one of these is kept out of the situations derived from categories.
const QStringList OriginalsWidget::VocalHookLabels{
    QStringLiteral("남성보컬"), QStringLiteral("여성보컬"), QStringLiteral("여성그룹"),
    QStringLiteral("피아노훅"), QStringLiteral("신스훅"),   QStringLiteral("기타솔로"),
    QStringLiteral("허스키보컬")};

// Sort mode 4 puts songs first whose mood contains any of these, compared case-folded, so a mood
// of "Happy morning" matches "happy".
const QStringList OriginalsWidget::UpbeatKeywords{
    QStringLiteral("신나는"), QStringLiteral("활기찬"), QStringLiteral("밝은"),
    QStringLiteral("밝음"),   QStringLiteral("경쾌한"), QStringLiteral("에너지"),
    QStringLiteral("설렘"),   QStringLiteral("happy"),  QStringLiteral("bright")};

// Sort mode 5 uses these, matched the same way as the upbeat keywords.
const QStringList OriginalsWidget::CalmKeywords{
    QStringLiteral("잔잔한"),     QStringLiteral("차분한"),    QStringLiteral("힐링"),
    QStringLiteral("평화로운"),   QStringLiteral("아늑함"),    QStringLiteral("따뜻함"),
    QStringLiteral("몽환적"),     QStringLiteral("감성적"),    QStringLiteral("comforting"),
    QStringLiteral("nostalgic"),  QStringLiteral("calm"),      QStringLiteral("warm")};

namespace {

// Every label comparison in this file goes through this key, so chips, categories, genres and the
// current category agree on what is equal.
QString labelKey(const QString &label)
{
    return LabelSet::key(label);
}

QSet<QString> labelKeys(const QStringList &labels)
{
    QSet<QString> keys;
    for (const QString &label : labels)
        keys.insert(labelKey(label));
    return keys;
}

// Chips and sorts follow Korean order on every machine, whatever its locale:
// Hangul first, then Latin letters without regard to case.
QCollator &koreanCollator()
{
    // Built on first use and shared by chip ordering and the list sorts, so the order never
    // depends on the system locale.
    static QCollator collator(QLocale(QLocale::Korean, QLocale::SouthKorea));
    return collator;
}

// Tells rebuildCategoryChips whether the current category still has a chip.
bool anyLabelEqual(const QStringList &labels, const QString &wanted)
{
    const QString key = labelKey(wanted);
    return std::any_of(labels.cbegin(), labels.cend(),
                       [&key](const QString &label) { return labelKey(label) == key; });
}

} // namespace

bool OriginalsWidget::isKnownGenre(const QString &label)
{
    // The key set is built once, on the first call, and each lookup compares keys, not raw text.
    static const QSet<QString> keys = labelKeys(KnownGenres);
    return keys.contains(labelKey(label));
}

bool OriginalsWidget::isSituationLabel(const QString &label)
{
    static const QSet<QString> keys = labelKeys(SituationLabels);
    return keys.contains(labelKey(label));
}

bool OriginalsWidget::isVocalHookLabel(const QString &label)
{
    static const QSet<QString> keys = labelKeys(VocalHookLabels);
    return keys.contains(labelKey(label));
}

// --- Derived labels -----------------------------------------------------------

QString OriginalsWidget::canonicalSituation(const QString &label)
{
    const QString key = labelKey(label);
    // Only these synonyms are mapped. Any other label comes back trimmed and otherwise unchanged,
    // so "  가을 " gives "가을".
    if (key == QStringLiteral("비") || key == QStringLiteral("비오는 날"))
        return QStringLiteral("비오는날");
    if (key == QStringLiteral("달리기"))
        return QStringLiteral("운동");
    if (key == QStringLiteral("밤"))
        return QStringLiteral("새벽");
    return label.trimmed();
}

QStringList OriginalsWidget::songSituations(const Song &song)
{
    // Situations given in the record win outright. Derivation happens only when there are none.
    if (!song.situations.isEmpty())
        return song.situations;
    QStringList situations;
    // Any category that is neither a genre nor a vocal or hook label becomes a situation, even one
    // missing from SituationLabels, while a tag counts only if it is a known situation. Example:
    // categories {"발라드", "비"} and tags {"밤", "피아노"} give {"비오는날", "새벽"}.
    for (const QString &category : song.categories) {
        const QString c = canonicalSituation(category);
        if (!isKnownGenre(c) && !isVocalHookLabel(c))
            appendLabel(situations, c);
    }
    for (const QString &tag : song.tags) {
        const QString t = canonicalSituation(tag);
        if (isSituationLabel(t))
            appendLabel(situations, t);
    }
    return situations;
}

QStringList OriginalsWidget::songGenres(const Song &song)
{
    // Derived genres keep first-seen order, categories before tags, and appendLabel drops any
    // later duplicate.
    if (!song.genres.isEmpty())
        return song.genres;
    QStringList genres;
    for (const QStringList *labels : {&song.categories, &song.tags}) {
        for (const QString &label : *labels) {
            if (isKnownGenre(label))
                appendLabel(genres, label);
        }
    }
    return genres;
}

bool OriginalsWidget::moodMatches(const QString &mood, const QStringList &keywords)
{
    // This is a substring test, so the keyword "밝은" also matches a mood of "밝은날".
    const QString folded = mood.toCaseFolded();
    return std::any_of(keywords.cbegin(), keywords.cend(), [&folded](const QString &keyword) {
        return folded.contains(keyword.toCaseFolded());
    });
}

// --- Browse modes and chips ---------------------------------------------------

void OriginalsWidget::onBrowseModeClicked(int mode)
{
    // Out-of-range modes are ignored. A mode change resets the category because each mode has its
    // own chip set. Chips are rebuilt before filtering, since rebuilding may change
    // currentCategory_.
    if (mode < 0 || mode > 2)
        return;
    browseMode_ = mode;
    currentCategory_ = AllCategory;
    updateBrowseButtons();
    rebuildCategoryChips();
    applyFilter();
    scrollListToTop();
}

void OriginalsWidget::onCategoryClicked(const QString &category)
{
    // Rebuilding moves the highlight. It can also put the category back to All if this label no
    // longer has a chip, and applyFilter then uses that result.
    currentCategory_ = category;
    rebuildCategoryChips();
    applyFilter();
    scrollListToTop();
}

void OriginalsWidget::onSearchChanged(const QString &text)
{
    searchText_ = text;
    applyFilter();
}

void OriginalsWidget::onSortChanged(int index)
{
    // Sort modes: 1 is by title, 2 by first genre, 3 by first situation, 4 and 5 put mood matches
    // first, and any other value keeps catalogue order.
    sortMode_ = index;
    applyFilter();
    scrollListToTop();
}

void OriginalsWidget::scrollListToTop()
{
    songList_->scrollToTop();
}

void OriginalsWidget::updateBrowseButtons()
{
    // The button of the current mode is filled with the accent colour. The others are outlined and
    // take the accent on hover.
    for (int i = 0; i < browseButtons_.size(); ++i) {
        browseButtons_.at(i)->setStyleSheet(
            i == browseMode_
                ? QStringLiteral("QPushButton { background: %1; color: #000; border: none; "
                                 "border-radius: 12px;padding: 0 13px; font-size: 11px; "
                                 "font-weight: 700; }")
                      .arg(QStringLiteral("#00D4B4"))
                : QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                                 "border-radius: 12px;padding: 0 13px; font-size: 11px; } "
                                 "QPushButton:hover { border-color: %4; color: %4; }")
                      .arg(QStringLiteral("#1a1a1a"), QStringLiteral("#888888"),
                           QStringLiteral("#2a2a2a"), QStringLiteral("#00D4B4")));
    }
}

QStringList OriginalsWidget::categoryChips() const
{
    // Collects every label the current mode can filter by, across all songs. Mode 0 collects
    // nothing, so its bar holds only the All chip.
    LabelSet present;
    if (browseMode_ == 1 || browseMode_ == 2) {
        for (const SongFacts &facts : allFacts_) {
            for (const QString &label : browseMode_ == 2 ? facts.genres : facts.situations)
                present.add(label);
        }
    }

    LabelSet chips;
    chips.add(AllCategory);
    // Known labels come first in list order, then the others in Korean order. Example: in genre
    // mode with songs tagged "재즈", "Jazz Funk" and "K-POP", the chips are 전체, K-POP, 재즈, Jazz
    // Funk. A song label equal to 전체 merges into the All chip.
    for (const QString &label : browseMode_ == 2 ? KnownGenres : SituationLabels) {
        if (present.contains(label))
            chips.add(label);
    }
    QStringList rest;
    for (const QString &label : present.labels()) {
        if (!chips.contains(label))
            rest.append(label);
    }
    const QCollator &collator = koreanCollator();
    // Labels the collator finds equal keep their order from present.
    std::stable_sort(rest.begin(), rest.end(), [&collator](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
    for (const QString &label : std::as_const(rest))
        chips.add(label);
    return chips.labels();
}

QStringList OriginalsWidget::chipLabels() const
{
    QStringList labels;
    // Reads the stored label, not the button text, which has its "&" doubled.
    for (const QPushButton *chip : chipButtons_)
        labels.append(chip->property("category").toString());
    return labels;
}

void OriginalsWidget::rebuildCategoryChips()
{
    // Without a chip bar that has a horizontal layout, there is nothing to rebuild.
    auto *layout = chipBar_ ? qobject_cast<QHBoxLayout *>(chipBar_->layout()) : nullptr;
    if (!layout)
        return;
    // Draining with takeAt(0) also removes the previous stretch. Chips are hidden at once because
    // deleteLater frees them only later, and until then they would still show beside the new ones.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *chip = item->widget()) {
            chip->hide();
            chip->deleteLater();
        }
        delete item;
    }
    chipButtons_.clear();

    const QStringList chips = categoryChips();
    // Keeps a filter from staying applied with no chip to show it, as happens when a refresh
    // removes the last song carrying that category.
    if (!anyLabelEqual(chips, currentCategory_))
        currentCategory_ = AllCategory;

    const QString currentKey = labelKey(currentCategory_);
    for (const QString &label : chips) {
        // "&" would be read as a shortcut marker ("R&B" would show as "RB").
        auto *chip = new QPushButton(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")),
                                     chipBar_);
        // The click handler and chipLabels use this unescaped label.
        chip->setProperty("category", label);
        chip->setFixedHeight(26);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFocusPolicy(Qt::NoFocus);
        // The highlight compares keys, so a category spelled differently from its chip still
        // lights that chip.
        chip->setStyleSheet(
            labelKey(label) == currentKey
                ? QStringLiteral("QPushButton { background: %1; color: #000; border: none; "
                                 "border-radius: 13px;padding: 0 12px; font-size: 11px; "
                                 "font-weight: 700; }")
                      .arg(QStringLiteral("#00D4B4"))
                : QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                                 "border-radius: 13px;padding: 0 12px; font-size: 11px; } "
                                 "QPushButton:hover { border-color: %4; color: %4; }")
                      .arg(QStringLiteral("#1a1a1a"), QStringLiteral("#888888"),
                           QStringLiteral("#2a2a2a"), QStringLiteral("#00D4B4")));
        connect(chip, &QPushButton::clicked, this, [this, label] { onCategoryClicked(label); });
        layout->addWidget(chip);
        chipButtons_.append(chip);
    }
    // The stretch packs the chips to the left. activate makes sizeHint count the new chips right
    // away.
    layout->addStretch();
    layout->activate();
    // The bar is at least as wide as the scroll viewport and wider when the chips overflow, which
    // is what lets the scroll area scroll sideways.
    const int viewportWidth = chipScroll_ ? chipScroll_->viewport()->width() : 1;
    chipBar_->setFixedSize(qMax(viewportWidth, layout->sizeHint().width()), 28);
    if (chipScroll_)
        chipScroll_->show();
}

// --- Filter and sort ----------------------------------------------------------

void OriginalsWidget::applyFilter()
{
    // Case-folded like each song's searchText, so the search is a case-insensitive substring
    // match. A search of only blanks shows every song.
    const QString needle = searchText_.trimmed().toCaseFolded();
    const bool byCategory = !sameLabel(currentCategory_, AllCategory);
    const QString categoryKey = labelKey(currentCategory_);
    const auto inCategory = [&categoryKey](const QStringList &labels) {
        return std::any_of(labels.cbegin(), labels.cend(),
                           [&categoryKey](const QString &label) { return labelKey(label) == categoryKey; });
    };

    // Indexes into the catalogue, in catalogue order.
    QList<qsizetype> order;
    order.reserve(allSongs_.size());
    for (qsizetype i = 0; i < allSongs_.size(); ++i) {
        // allFacts_ runs parallel to allSongs_ by index. applyCatalogue rebuilds it whenever the
        // sizes differ.
        const SongFacts &facts = allFacts_.at(i);
        // Genre mode filters on genres, and every other mode filters on situations.
        if (byCategory && !inCategory(browseMode_ == 2 ? facts.genres : facts.situations))
            continue;
        if (!needle.isEmpty() && !facts.searchText.contains(needle))
            continue;
        order.append(i);
    }

    // Stable sorts: equal keys keep catalogue order.
    if (sortMode_ >= 1 && sortMode_ <= 3) {
        const QCollator &collator = koreanCollator();
        // Each row's collation key is computed once, so the sort compares prepared keys instead of
        // collating strings again and again.
        std::vector<std::pair<QCollatorSortKey, qsizetype>> keyed;
        keyed.reserve(order.size());
        for (qsizetype i : order) {
            const SongFacts &facts = allFacts_.at(i);
            const QStringList &labels = sortMode_ == 2 ? facts.genres : facts.situations;
            const QString key = sortMode_ == 1 ? allSongs_.at(i).title
                                               : (labels.isEmpty() ? QString() : labels.first());
            keyed.emplace_back(collator.sortKey(key), i);
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
            return a.first.compare(b.first) < 0;
        });
        // The sorted indexes overwrite order in place, since the filtered set itself is unchanged.
        for (qsizetype k = 0; k < qsizetype(keyed.size()); ++k)
            order[k] = keyed[size_t(k)].second;
    } else if (sortMode_ == 4 || sortMode_ == 5) {
        const QStringList &keywords = sortMode_ == 4 ? UpbeatKeywords : CalmKeywords;
        // Matching songs move to the front, and both groups keep their filtered order. Example:
        // rows A, B, C where only C is upbeat give C, A, B.
        std::stable_partition(order.begin(), order.end(), [this, &keywords](qsizetype i) {
            return moodMatches(allSongs_.at(i).mood, keywords);
        });
    }

    // The rows name the songs instead of copying them: a copy of thousands of
    // records is megabytes of fresh memory on every refill.
    visibleRows_ = std::move(order);
    // populateList builds the rows from visibleRows_, and requestCovers later takes the first
    // twelve of these indexes.
    populateList();
}
