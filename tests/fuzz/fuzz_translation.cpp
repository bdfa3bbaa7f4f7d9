// Translation replies: DeepL's ({"translations":[{"text":...}]}), Papago's
// ({"message":{"result":{"translatedText":...}}}) and LibreTranslate's
// ({"translatedText":...}, the lines cut at the split marker): the text is read
// as given, and the lines rejoin to it.
#include "FuzzSupport.h"

#include "online/SubtitleDownloader.h"
#include "tools/WhisperWidget.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace quenlark::fuzz;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Seeds give a well-formed reply from each service, an empty DeepL list, error replies, a
    // LibreTranslate text made only of the split marker, and a translatedText that is an array
    // rather than a string.
    const QList<QByteArray> seeds{
        R"({"translations":[{"detected_source_language":"EN","text":"1\n00:00:01,000 --> 00:00:02,000\n\uc548\ub155\n"}]})",
        R"({"translations":[]})",
        R"({"message":{"@type":"response","@service":"naverservice.nmt.proxy","@version":"1.0.0",)"
        R"("result":{"srcLangType":"en","tarLangType":"ko","translatedText":"\uc548\ub155\ud558\uc138\uc694.",)"
        R"("engineType":"N2MT"}}})",
        R"({"errorMessage":"Authentication failed","errorCode":"024"})",
        R"({"translatedText":"\uccab \uc904\n---SPLIT---\n\ub458\uc9f8 \uc904"})",
        R"({"detectedLanguage":{"confidence":90,"language":"en"},"translatedText":"\n---SPLIT---\n"})",
        R"({"error":"Invalid request: missing q parameter"})",
        R"({"translatedText":["a"]})"};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = bytesOf(data, size);
    // A body that does not parse as an object gives an empty object, so every expected value below
    // reads as undefined.
    const QJsonObject root = QJsonDocument::fromJson(body).object();

    const std::optional<QString> deepl = SubtitleDownloader::deeplTranslation(body);
    // The expected DeepL text is the first translation's "text"; an empty or missing array gives
    // an undefined value, not a string.
    const QJsonValue deeplText =
        root.value(QLatin1String("translations")).toArray().at(0).toObject().value(QLatin1String("text"));
    // A DeepL result must exist exactly when that value is a string, and must equal it.
    check(deepl.has_value() == deeplText.isString() && deepl.value_or(QString()) == deeplText.toString(),
          "a DeepL text not as given");
    const std::optional<QString> papago = SubtitleDownloader::papagoTranslation(body);
    // For Papago only the outer "message" key is checked; a result from a reply without it fails.
    check(!papago || root.contains(QLatin1String("message")), "a Papago text from nowhere");

    const std::optional<QStringList> parts = WhisperWidget::translatedParts(body);
    const QJsonValue libre = root.value(QLatin1String("translatedText"));
    // Parts must exist exactly when the top-level translatedText is a string, so the array seed
    // must give none.
    check(parts.has_value() == libre.isString(), "a LibreTranslate answer misread");
    if (parts) {
        // Any text, even an empty one, gives at least one part, and joining the parts with
        // SplitMarker must rebuild the text, so a text holding the marker once gives two parts.
        check(!parts->isEmpty(), "no lines from a text");
        check(parts->join(WhisperWidget::SplitMarker) == libre.toString(), "lines that do not rejoin to the text");
    }
    return 0;
}
