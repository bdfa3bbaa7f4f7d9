#include "tools/ChapterWidget.h"

#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "player/ClockText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

ChapterWidget::ChapterWidget(MpvCore *core, QWidget *parent)
    : QWidget(parent)
    , core_(core)
{
    buildUi();
}

void ChapterWidget::buildUi()
{
    setStyleSheet(QStringLiteral(
        "QWidget { background: #141414; color: #cccccc; font-family: 'Malgun Gothic'; }"
        "QLabel#hdr { color: #00c8b4; font-size: 14px; font-weight: bold; }"
        "QLabel#cnt { color: #555; font-size: 11px; background: #1e1e1e; border: 1px solid #333; "
        "border-radius: 10px; padding: 2px 8px; }"
        "QListWidget { background: #0e0e0e; border: none; outline: none; color: #cccccc; "
        "font-size: 12px; }"
        "QListWidget::item { padding: 8px 12px; border-bottom: 1px solid #1a1a1a; min-height: 28px; }"
        "QListWidget::item:selected { background: #00c8b4; color: black; }"
        "QListWidget::item:hover { background: #1a1a1a; }"
        "QPushButton#btnAdd { background: transparent; border: 1px solid #00c8b4; border-radius: 4px; "
        "color: #00c8b4; font-size: 12px; padding: 6px 12px; min-height: 32px; }"
        "QPushButton#btnAdd:hover { background: #0a2a28; }"
        "QPushButton#btnDel { background: transparent; border: 1px solid #cc3333; border-radius: 4px; "
        "color: #cc3333; font-size: 12px; padding: 6px 12px; min-height: 32px; }"
        "QPushButton#btnDel:hover { background: #2a0a0a; }"
        "QPushButton#btnDel:disabled { border-color: #333; color: #444; }"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(16, 14, 16, 14);
    inner->setSpacing(0);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("📚  챕터 & 북마크"), this);
    title->setObjectName(QStringLiteral("hdr"));
    header->addWidget(title);
    header->addStretch();
    countLabel_ = new QLabel(QStringLiteral("챕터 0개"), this);
    countLabel_->setObjectName(QStringLiteral("cnt"));
    header->addWidget(countLabel_);
    inner->addLayout(header);
    inner->addSpacing(10);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("chapterList"));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    inner->addWidget(list_, 1);
    inner->addSpacing(10);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    addButton_ = new QPushButton(QStringLiteral("⊕  현재 위치 북마크"), this);
    addButton_->setObjectName(QStringLiteral("btnAdd"));
    deleteButton_ = new QPushButton(QStringLiteral("✕  북마크 삭제"), this);
    deleteButton_->setObjectName(QStringLiteral("btnDel"));
    deleteButton_->setEnabled(false);
    buttons->addWidget(addButton_);
    buttons->addWidget(deleteButton_);
    inner->addLayout(buttons);
    outer->addLayout(inner, 1);

    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        const int row = list_->row(item);
        if (row >= 0 && row < chapters_.size())
            emit seekRequested(chapters_.at(row).time);
    });
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        deleteButton_->setEnabled(row >= 0 && row < chapters_.size() && chapters_.at(row).isBookmark);
    });
    connect(addButton_, &QPushButton::clicked, this, [this] { addBookmark(position_); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { removeBookmark(list_->currentRow()); });
}

QString ChapterWidget::timeText(double seconds)
{
    return formatClock(seconds);
}

void ChapterWidget::sortChapters()
{
    std::stable_sort(chapters_.begin(), chapters_.end(),
                     [](const Chapter &a, const Chapter &b) { return a.time < b.time; });
}

void ChapterWidget::rebuildList()
{
    list_->clear();
    for (const Chapter &c : chapters_) {
        auto *item = new QListWidgetItem(QStringLiteral("%1  %2  %3")
                                             .arg(c.isBookmark ? QStringLiteral("🔖") : QStringLiteral("▶"),
                                                  timeText(c.time), c.title),
                                         list_);
        if (c.isBookmark)
            item->setForeground(QColor(QStringLiteral("#f0c040")));
    }
    countLabel_->setText(QStringLiteral("챕터 %1개").arg(chapters_.size()));
    deleteButton_->setEnabled(false);
}

void ChapterWidget::entriesChanged()
{
    sortChapters();
    rebuildList();
    emit chaptersChanged();
}

void ChapterWidget::loadChapters()
{
    if (!core_)
        return;
    const QVariantList list = core_->property(MpvProperty::ChapterList).toList();
    chapters_.erase(std::remove_if(chapters_.begin(), chapters_.end(),
                                   [](const Chapter &c) { return !c.isBookmark; }),
                    chapters_.end());
    for (const QVariant &element : list) {
        const QVariantMap map = element.toMap();
        Chapter c;
        c.time = map.value(QStringLiteral("time"), 0.0).toDouble();
        // libmpv reports an empty title for a chapter the file does not name.
        const QString title = map.value(QStringLiteral("title")).toString();
        c.title = title.isEmpty() ? QStringLiteral("챕터 %1").arg(chapters_.size() + 1) : title;
        chapters_.append(c);
    }
    entriesChanged();
}

void ChapterWidget::addBookmark(double sec)
{
    Chapter c;
    c.time = sec;
    c.title = QStringLiteral("북마크 ") + timeText(sec);
    c.isBookmark = true;
    chapters_.append(c);
    entriesChanged();
}

void ChapterWidget::removeBookmark(int idx)
{
    if (idx < 0 || idx >= chapters_.size() || !chapters_.at(idx).isBookmark)
        return;
    chapters_.removeAt(idx);
    entriesChanged();
}

void ChapterWidget::jumpToChapter(int idx)
{
    if (idx >= 0 && idx < chapters_.size())
        emit seekRequested(chapters_.at(idx).time);
}

void ChapterWidget::onPositionChanged(double sec)
{
    position_ = sec;
}

void ChapterWidget::setDuration(double seconds)
{
    duration_ = seconds;
}

void ChapterWidget::generateThumbnails(const QString &filePath)
{
    mediaFilePath_ = filePath;
}
