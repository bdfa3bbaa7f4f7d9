/*
 * A ten-band equaliser panel. Each band is a vertical slider storing its gain in tenths of a dB,
 * and every slider move re-reads all ten sliders and emits them in dB through eqChanged. Presets,
 * the reset button and the stored user preset all go through setSliders, which moves the sliders
 * and so triggers the same emissions. The ON button's toggled signal is forwarded unchanged as
 * enabledChanged. The user preset is kept as a list of ten doubles under one key of the player
 * settings store.
 */
#include "music/EqPanel.h"

#include "base/SettingsStores.h"
#include "base/StoredNumber.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Ten gains in dB, lowest band first; survives restarts.
const QString kUserPresetKey = QStringLiteral("eq/user_preset");

constexpr int kSliderLimit = 120; // tenths of a dB: +-12.0 dB

// Shared style for the three buttons under the bands; it is converted from Latin-1 for each
// button.
const char *const kPanelButtonStyle =
    "QPushButton{background:#151F20;color:#A3B1B0;border:1px solid #2B3B3C;border-radius:8px;"
    "padding:4px 16px;font-size:12px;}"
    "QPushButton:hover{background:#1C292A;color:#F2F7F6;border-color:#00D4B4;}";

// Converts dB to slider steps, for example 3.5 dB becomes 35 and -0.05 dB becomes -1. Values
// beyond the range are clamped by the slider itself.
int sliderValue(double gainDb)
{
    return int(std::lround(gainDb * 10.0)); // halves away from zero
}

} // namespace

// Same order as the sliders and as every row of presetGains, with index 0 being the lowest band.
const QList<double> &EqPanel::bandFrequencies()
{
    static const QList<double> bands{31, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    return bands;
}

// Seven rows of ten gains. The row index is also the index into presetNames and the number in each
// preset button's object name. Row 0 is flat and is what the reset button applies.
const QList<QList<double>> &EqPanel::presetGains()
{
    static const QList<QList<double>> rows{
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {2, 1, 0, 0, -0.5, -0.5, 0, 0.5, 1, 1.5},
        {5, 4, 3, 1, 0, 0, 0, 0, 0, 0},
        {-1, 0, 1, 2, 3, 3, 2, 1, 0, -1},
        {3, 2, 1, 0, 0, 0, 0, 1, 2, 3},
        {4, 3, 1, 0, -1, -1, 0, 1, 3, 4},
        {2, 1, 0, 1, 2, 2, 1, 0, -1, -1},
    };
    return rows;
}

const QStringList &EqPanel::presetNames()
{
    static const QStringList names{QStringLiteral("Flat"),      QStringLiteral("Audiophile"),
                                   QStringLiteral("Bass Boost"), QStringLiteral("Vocal"),
                                   QStringLiteral("Classical"), QStringLiteral("Rock"),
                                   QStringLiteral("Jazz")};
    return names;
}

EqPanel::EqPanel(QWidget *parent)
    : QWidget(parent)
{
    setupUi();
}

void EqPanel::setupUi()
{
    // A background set on the panel's own style sheet reaches every child widget that has no style
    // of its own.
    setStyleSheet(QStringLiteral("background:#101718;color:#F2F7F6;"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 12);
    root->setSpacing(8);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("EQUALIZER"), this);
    title->setStyleSheet(QStringLiteral(
        "font-size:13px;font-weight:800;color:#F2F7F6;letter-spacing:1px;"));
    header->addWidget(title);
    errorLabel_ = new QLabel(this);
    errorLabel_->setObjectName(QStringLiteral("eqError"));
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setStyleSheet(QStringLiteral("font-size:11px;color:#E15B52;"));
    errorLabel_->hide();
    header->addWidget(errorLabel_);
    header->addStretch();
    // The button starts checked, so isEqualizerOn reports true until the user switches it off.
    onButton_ = new QPushButton(QStringLiteral("ON"), this);
    onButton_->setObjectName(QStringLiteral("eqOn"));
    onButton_->setCheckable(true);
    onButton_->setChecked(true);
    onButton_->setFocusPolicy(Qt::NoFocus);
    onButton_->setStyleSheet(QStringLiteral(
        "QPushButton{background:#0A4940;color:#F2F7F6;border:1px solid #00D4B4;border-radius:10px;"
        "padding:2px 10px;font-size:11px;font-weight:700;}"
        "QPushButton:!checked{background:#151F20;color:#71807F;border-color:#2B3B3C;}"));
    // This is a signal-to-signal connection, so the panel adds no logic of its own to switching
    // the equaliser on or off.
    connect(onButton_, &QPushButton::toggled, this, &EqPanel::enabledChanged);
    header->addWidget(onButton_);
    root->addLayout(header);

    // The preset buttons are checkable each on its own, not as one exclusive
    // group: a click toggles only the clicked button.
    auto *presets = new QHBoxLayout;
    presets->setSpacing(4);
    const QString presetStyle = QStringLiteral(
        "QPushButton{background:#151F20;color:#A3B1B0;border-radius:7px;padding:3px 8px;font-size:11px;"
        "border:1px solid #2B3B3C;}"
        "QPushButton:hover{background:#1C292A;color:#F2F7F6;border-color:#00D4B4;}"
        "QPushButton:checked{background:#0A4940;color:#F2F7F6;border-color:#00D4B4;}");
    // Buttons are built in presetNames order. Each lambda captures its row, so a click applies
    // exactly that preset.
    for (int row = 0; row < presetNames().size(); ++row) {
        auto *button = new QPushButton(presetNames().at(row), this);
        button->setObjectName(QStringLiteral("eqPreset%1").arg(row));
        button->setCheckable(true);
        // Only Flat starts checked, matching the sliders' initial value of 0. Applying a preset
        // later does not change which buttons are checked.
        button->setChecked(row == 0);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(presetStyle);
        connect(button, &QPushButton::clicked, this, [this, row] { applyPreset(row); });
        presets->addWidget(button);
    }
    root->addLayout(presets);

    // Captions for the bands, in the same order as bandFrequencies.
    static const QStringList bandNames{
        QStringLiteral("31Hz"), QStringLiteral("63Hz"), QStringLiteral("125Hz"), QStringLiteral("250Hz"),
        QStringLiteral("500Hz"), QStringLiteral("1kHz"), QStringLiteral("2kHz"), QStringLiteral("4kHz"),
        QStringLiteral("8kHz"), QStringLiteral("16kHz")};
    auto *bands = new QHBoxLayout;
    bands->setSpacing(6);
    for (int i = 0; i < BandCount; ++i) {
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        column->setAlignment(Qt::AlignHCenter);
        auto *value = new QLabel(QStringLiteral("0"), this);
        value->setObjectName(QStringLiteral("eqValue%1").arg(i));
        value->setAlignment(Qt::AlignCenter);
        value->setFixedWidth(36);
        value->setStyleSheet(QStringLiteral(
            "font-size:10px;color:#00D4B4;font-family:'Cascadia Mono','Consolas';font-weight:700;"));
        auto *slider = new QSlider(Qt::Vertical, this);
        slider->setObjectName(QStringLiteral("eqBand%1").arg(i));
        // The range is -120 to 120 tenths, so a slider value of 45 means +4.5 dB.
        slider->setRange(-kSliderLimit, kSliderLimit);
        slider->setValue(0);
        slider->setFixedWidth(24);
        slider->setMinimumHeight(100);
        slider->setFocusPolicy(Qt::NoFocus);
        slider->setStyleSheet(QStringLiteral(
            "QSlider::groove:vertical{background:#2B3B3C;width:4px;border-radius:2px;}"
            "QSlider::handle:vertical{background:#00D4B4;width:14px;height:14px;margin:-5px -5px;"
            "border-radius:7px;}"
            "QSlider::add-page:vertical{background:#00D4B4;border-radius:2px;}"
            "QSlider::sub-page:vertical{background:#71807F;border-radius:2px;}"));
        // All ten sliders share one slot, which works out the band from sender().
        connect(slider, &QSlider::valueChanged, this, &EqPanel::onBandSliderChanged);
        auto *band = new QLabel(bandNames.at(i), this);
        band->setAlignment(Qt::AlignCenter);
        band->setFixedWidth(36);
        band->setStyleSheet(QStringLiteral("font-size:9px;color:#71807F;"));
        column->addWidget(value, 0, Qt::AlignHCenter);
        column->addWidget(slider, 1, Qt::AlignHCenter);
        column->addWidget(band, 0, Qt::AlignHCenter);
        bands->addLayout(column);
        // The two lists are filled in step, so index i refers to the same band in bandSliders_,
        // valueLabels_ and gains().
        bandSliders_ << slider;
        valueLabels_ << value;
    }
    root->addLayout(bands, 1);

    auto *buttons = new QHBoxLayout;
    auto *reset = new QPushButton(QStringLiteral("초기화"), this);
    saveButton_ = new QPushButton(QStringLiteral("프리셋 저장"), this);
    auto *load = new QPushButton(QStringLiteral("저장된 프리셋"), this);
    reset->setObjectName(QStringLiteral("eqReset"));
    saveButton_->setObjectName(QStringLiteral("eqSave"));
    load->setObjectName(QStringLiteral("eqLoad"));
    for (QPushButton *b : {reset, saveButton_, load}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setStyleSheet(QString::fromLatin1(kPanelButtonStyle));
        buttons->addWidget(b);
    }
    buttons->addStretch();
    // Reset is the same as clicking the Flat preset.
    connect(reset, &QPushButton::clicked, this, [this] { applyPreset(0); });
    connect(saveButton_, &QPushButton::clicked, this, &EqPanel::saveUserPreset);
    connect(load, &QPushButton::clicked, this, &EqPanel::loadUserPreset);
    root->addLayout(buttons);
}

// The sliders hold integers, so each gain is a multiple of 0.1 dB.
QList<double> EqPanel::gains() const
{
    QList<double> list;
    list.reserve(BandCount);
    for (const QSlider *slider : bandSliders_)
        list << slider->value() / 10.0;
    return list;
}

bool EqPanel::isEqualizerOn() const
{
    return onButton_->isChecked();
}

void EqPanel::onBandSliderChanged(int value)
{
    // A call not coming from a band slider gives -1. In that case no label changes, but the gains
    // are still emitted.
    const qsizetype band = bandSliders_.indexOf(qobject_cast<QSlider *>(sender()));
    if (band >= 0) {
        const double db = value / 10.0;
        // Zero and positive gains get an explicit plus sign and one decimal, for example 0 shows
        // as "+0.0" and -35 as "-3.5".
        valueLabels_[band]->setText(db >= 0.0 ? QStringLiteral("+%1").arg(db, 0, 'f', 1)
                                              : QStringLiteral("%1").arg(db, 0, 'f', 1));
    }
    // All ten gains are emitted, not just the band that moved, so the listener always receives a
    // complete set.
    emit eqChanged(gains());
}

void EqPanel::setSliders(const QList<double> &gainsDb)
{
    // Each slider reports only a real change, so a preset emits once per band
    // that moved; the last emission carries the whole preset.
    const qsizetype n = std::min<qsizetype>(BandCount, gainsDb.size());
    for (qsizetype i = 0; i < n; ++i)
        bandSliders_[i]->setValue(sliderValue(gainsDb.at(i)));
}

void EqPanel::applyPreset(int row)
{
    // A row outside the table does nothing and emits nothing.
    if (row < 0 || row >= presetGains().size())
        return;
    setSliders(presetGains().at(row));
}

void EqPanel::saveUserPreset()
{
    QVariantList values;
    for (double gain : gains())
        values << gain;
    // The gains are saved exactly as the sliders stand, as a list of doubles.
    QSettings store = SettingsStores::player();
    store.setValue(kUserPresetKey, values);
    saveButton_->setText(QStringLiteral("✓ 저장됨"));
    QPointer<QPushButton> button = saveButton_;
    // The timer is tied to the button, so it is dropped if the button is destroyed. Each save
    // starts its own timer that restores the label.
    QTimer::singleShot(timing_.savedNoticeMs, saveButton_, [button] {
        if (button)
            button->setText(QStringLiteral("프리셋 저장"));
    });
}

void EqPanel::loadUserPreset()
{
    const QVariantList stored = SettingsStores::player().value(kUserPresetKey).toList();
    // Only a stored list of exactly BandCount entries is applied.
    if (stored.size() != BandCount)
        return; // missing or of the wrong length: ignored without a message
    QList<double> values;
    for (const QVariant &v : stored)
        values << StoredNumber::read(v, 0.0, kUserPresetKey);
    setSliders(values); // out-of-range gains end at the slider's limit
}

void EqPanel::showError(const QString &message)
{
    // An empty message both clears the text and hides the label, so the header row looks as it did
    // before the error.
    errorLabel_->setText(message);
    errorLabel_->setVisible(!message.isEmpty());
}
