#include "settings/SettingsDialog.h"

#include "engine/MpvCore.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

SettingsDialog::SettingsDialog(MpvCore *core, QWidget *parent)
    : QDialog(parent)
    , core_(core)
{
    setWindowTitle(QStringLiteral("푸레담솔 설정"));
    setSizeGripEnabled(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    layout->addWidget(tabs_, 1);

    auto *buttonBar = new QWidget(this);
    buttonBar->setFixedHeight(60);
    auto *buttons = new QHBoxLayout(buttonBar);
    buttons->setContentsMargins(12, 10, 12, 10);
    buttons->setSpacing(8);
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("확인"), buttonBar);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setFocusPolicy(Qt::NoFocus);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("취소"), buttonBar);
    cancel->setFocusPolicy(Qt::NoFocus);
    cancel->setAutoDefault(false);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addWidget(buttonBar);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}
