// Recognised speech as the voice-command page reads it: any text gives a
// finite seek within a day either way and a volume within 0..100, however
// many digits the recogniser heard (inputs of any length, not only short
// ones).
#include "FuzzSupport.h"

#include "tools/VoiceControlWidget.h"

#include <cmath>

using namespace quenlark::fuzz;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QList<QByteArray> seeds{
        "10초 앞으로", "5초 뒤로", "볼륨 50 10초 뒤", "volume 30", "99999999999999999999초 앞",
        QByteArray(400, '9') + "초 뒤", QByteArray(100000, '7') + "초 forward", "볼륨 " + QByteArray(5000, '9'),
        "\xd9\xa3\xd9\xa4초 앞", "재생 정지"};
    prepare(argc, argv, seeds, Application::Widgets);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static VoiceControlWidget *page = [] {
        auto *made = new VoiceControlWidget;
        QObject::connect(made, &VoiceControlWidget::commandSeek, [](double seconds) {
            check(std::isfinite(seconds) && std::abs(seconds) <= 24 * 60 * 60, "a seek past a day or no number");
        });
        QObject::connect(made, &VoiceControlWidget::commandVolume, [](int volume) {
            check(volume >= 0 && volume <= 100, "a volume out of range");
        });
        return made;
    }();
    page->parseCommand(QString::fromUtf8(bytesOf(data, size)));
    return 0;
}
