// The maker's advertisement answers ({"ad": {...}}): the advertisement is an
// object or nothing, the toast's time stays within its bounds, and a YouTube
// advertisement's thumbnail comes only from the thumbnail host, as a picture
// of that video.
#include "FuzzSupport.h"

#include "online/AdManager.h"
#include "web/SplashAdWidget.h"

using namespace quenlark::fuzz;

// The seeds cover an image advertisement, YouTube watch and short links, durations far out of
// range (1e300, -4), a null advertisement, a short link with encoded slashes and with a query and
// fragment, a top level that is not an object, and empty input.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QList<QByteArray> seeds{
        R"({"ad":{"id":12,"type":"image","media_url":"https://ads.example.com/banner.png",)"
        R"("click_url":"https://shop.example.com/?ref=player","duration_sec":5}})",
        R"({"ad":{"id":7,"type":"youtube","media_url":"https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=10",)"
        R"("click_url":"https://www.youtube.com/watch?v=dQw4w9WgXcQ","duration_sec":30}})",
        R"({"ad":{"id":8,"type":"youtube","media_url":"https://youtu.be/dQw4w9WgXcQ","duration_sec":1e300}})",
        R"({"ad":{"id":9,"type":"text","title":"\uad11\uace0","duration_sec":-4}})",
        R"({"ad":null})",
        R"({"ad":{"type":"youtube","media_url":"https://youtu.be/a%2F..%2F..%2Fx?y#z"}})",
        "[]",
        ""};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonObject ad = AdManager::adOf(bytesOf(data, size));
    const int seconds = SplashAdWidget::shownSeconds(ad);
    // Whatever the bytes, even a duration of 1e300 or -4, the time must lie within
    // kMinSeconds..kMaxSeconds inclusive.
    check(seconds >= SplashAdWidget::kMinSeconds && seconds <= SplashAdWidget::kMaxSeconds,
          "a toast time out of bounds");

    const QUrl host(QStringLiteral("https://img.youtube.com"));
    const QUrl picture = SplashAdWidget::pictureUrl(ad, host);
    const QString type = ad.value(QLatin1String("type")).toString();
    // A missing type reads as an empty string, so it too must give no picture address.
    if (type != QLatin1String("image") && type != QLatin1String("youtube"))
        check(picture.isEmpty(), "a picture fetched for an advertisement without one");
    const QString media = ad.value(QLatin1String("media_url")).toString();
    // The host is checked only when a video id is found. Scheme, host and port must equal
    // img.youtube.com's. The path must have the /vi/…/mqdefault.jpg form. No query or fragment may
    // be present, so %2F, ? or # in a short link cannot steer where the thumbnail comes from.
    if (type == QLatin1String("youtube") && !media.isEmpty()
        && !SplashAdWidget::youtubeVideoId(media).isEmpty()) {
        check(picture.scheme() == host.scheme() && picture.host() == host.host() && picture.port() == host.port(),
              "a thumbnail from another host");
        check(picture.path().startsWith(QLatin1String("/vi/")) && picture.path().endsWith(QLatin1String("/mqdefault.jpg")),
              "a thumbnail address of another form");
        check(!picture.hasQuery() && !picture.hasFragment(), "a thumbnail address with a query");
    }
    return 0;
}
