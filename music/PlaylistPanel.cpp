#include "music/PlaylistPanel.h"

#include "app/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

PlaylistPanel::PlaylistPanel(QWidget *parent)
    : QWidget(parent)
{
    setStyleSheet(QStringLiteral("background:#101718;color:#F2F7F6;"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(12, 10, 12, 10);
    root->setSpacing(6);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("PLAYLIST"), this);
    title->setStyleSheet(QStringLiteral(
        "font-size:13px;font-weight:800;color:#F2F7F6;letter-spacing:1px;"));
    header->addWidget(title);
    header->addStretch();
    root->addLayout(header);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("playlistSearch"));
    search_->setPlaceholderText(QStringLiteral("곡 검색..."));
    search_->setStyleSheet(QStringLiteral(
        "QLineEdit{background:#151F20;border:1px solid #2B3B3C;border-radius:8px;color:#F2F7F6;"
        "padding:5px 9px;font-size:12px;}QLineEdit:focus{border-color:#00D4B4;}"));
    root->addWidget(search_);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("playlistRows"));
    list_->setStyleSheet(QStringLiteral(
        "QListWidget{background:#141414;border:none;color:white;}"
        "QListWidget::item{padding:6px 4px;border-bottom:1px solid #1e1e1e;}"
        "QListWidget::item:hover{background:#1e1e1e;}"
        "QListWidget::item:selected{background:#1a3030;border-left:3px solid #00c8b4;}")
        + scrollBarStyleSheet());
    root->addWidget(list_, 1);

    connect(search_, &QLineEdit::textChanged, this, &PlaylistPanel::filterRows);
    connect(list_, &QListWidget::itemDoubleClicked, this, &PlaylistPanel::onRowActivated);
}

void PlaylistPanel::setRows(const QStringList &rows, int current)
{
    list_->clear();
    list_->addItems(rows);
    if (current >= 0 && current < list_->count())
        list_->setCurrentRow(current);
    filterRows(search_->text());
}

void PlaylistPanel::filterRows(const QString &text)
{
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem *item = list_->item(row);
        item->setHidden(!item->text().contains(text, Qt::CaseInsensitive));
    }
}

void PlaylistPanel::onRowActivated(QListWidgetItem *item)
{
    if (item)
        emit trackSelected(list_->row(item));
}
