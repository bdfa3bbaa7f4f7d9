// Figures of the online pages, measured around the real classes: the first
// streaming page after the first card click, the memory an installer download
// takes, and the GUI thread's longest stall while the download and the
// advertisement toast run. A benchmark: it prints figures and never fails.
//
// A static HTTP server on 127.0.0.1 (scripts/bench.sh starts one in its own
// process, so its memory is not counted here) serves BASE/page.html, the
// bundle BASE/dl/Setup-0.bin and -1.bin, BASE/api/ad-api.php (an
// advertisement whose picture is BASE/ad.png).
//
// The GUI thread's stall: a 1 ms precise timer records how late each tick
// arrives; the longest gap less the interval is the longest time the thread
// could not serve events.
//
// Output: key=value lines.
// Usage: quenlark_bench_online BASE SHA256_PART0 SHA256_PART1
#include "RunUntil.h"
#include "StallMeter.h"
#include "base/MakerService.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/OpenGlDefaults.h"
#include "online/AdManager.h"
#include "platform/BrowserControl.h"
#include "platform/InstallerLauncher.h"
#include "platform/WebViewModule.h"
#include "web/OttWidget.h"
#include "web/SplashAdWidget.h"
#include "web/UpdateDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using bench::runUntil;

// Resident memory of this process in KiB, from /proc.
qint64 residentKb(const char *key = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

class CountingLauncher : public InstallerLauncher
{
public:
    bool launch(const QString &, const QString &, qint64 *pid) override
    {
        ++calls;
        if (pid)
            *pid = 1;
        return true;
    }
    int calls = 0;
};

void measureFirstPage(const QString &base)
{
#ifdef QUENLARK_WEBENGINE_MODULE
    WebViewModule::install(QStringLiteral(QUENLARK_WEBENGINE_MODULE));
#endif
    if (!BrowserControl::isAvailable()) {
        std::printf("ott_first_page_ms=nan\n");
        return;
    }
    OttWidget page; // the player's own timings
    page.resize(1280, 720);
    bool shown = false;
    QObject::connect(&page, &OttWidget::titleChanged, &page,
                     [&shown](const QString &title) { shown = shown || title == QLatin1String("bench page"); });
    QElapsedTimer clock;
    page.show();
    // The user's first click on a card, as soon as the page is up.
    QWidget *card = nullptr;
    for (QWidget *w : page.findChildren<QWidget *>())
        if (!card && !w->property("serviceUrl").toString().isEmpty())
            card = w;
    card->setProperty("serviceUrl", base + QStringLiteral("/page.html"));
    clock.start();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), card->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(card, &release);
    const bool ok = runUntil([&] { return shown; }, 120000);
    std::printf("ott_first_page_ms=%s\n", ok ? qPrintable(QString::number(clock.elapsed())) : "nan");
}

void measureDownload(const QString &base, const QString &digest0, const QString &digest1)
{
    UpdateDialog dialog(QStringLiteral("9.0.0"), QString(), base + QStringLiteral("/dl/Setup.exe"));
    dialog.setPartChecksums({digest0, digest1});
    CountingLauncher launcher;
    dialog.setLauncher(&launcher);
    dialog.show();
    QPushButton *update = nullptr;
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("지금 업데이트"))
            update = b;

    runUntil([] { return false; }, 300); // let the dialog settle before the baseline
    const qint64 before = residentKb();
    qint64 peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &sampler, [&peak] { peak = std::max(peak, residentKb()); });
    sampler.start(5);
    bench::StallMeter stall;
    stall.start();
    QElapsedTimer clock;
    clock.start();
    update->click();
    const bool ok = runUntil([&] { return launcher.calls > 0 || update->isEnabled(); }, 600000);
    stall.stop();
    const double stallMs = stall.worstMs();
    sampler.stop();
    peak = std::max(peak, residentKb());
    std::printf("download_ok=%d\ndownload_ms=%lld\ndownload_rss_growth_kb=%lld\ndownload_stall_max_ms=%.1f\n"
                "download_stall_cpu_ms=%.1f\ndownload_gui_cpu_max_ms=%.1f\n",
                ok && launcher.calls == 1 ? 1 : 0, clock.elapsed(), peak - before, stallMs, stall.worstCpuMs(),
                stall.worstCpuAnyMs());
}

void measureToast()
{
    QWidget window;
    window.resize(1280, 720);
    window.show();
    AdManager ads;
    SplashAdWidget toast(&window);
    // Made ahead, as the main window does once its engine is ready.
    toast.prepareWindow();
    QObject::connect(&ads, &AdManager::adReady, &toast, [&toast](const QString &, const QJsonObject &ad) {
        toast.showAd(ad);
    });
    bool closed = false;
    QObject::connect(&toast, &SplashAdWidget::closed, &toast, [&closed] { closed = true; });
    runUntil([] { return false; }, 300);
    bench::StallMeter stall;
    stall.start();
    ads.fetchAd(QStringLiteral("splash"));
    const bool ok = runUntil([&] { return closed; }, 60000);
    stall.stop();
    std::printf("toast_ok=%d\ntoast_stall_max_ms=%.1f\ntoast_stall_cpu_ms=%.1f\ntoast_gui_cpu_max_ms=%.1f\n", ok ? 1 : 0,
                stall.worstMs(), stall.worstCpuMs(), stall.worstCpuAnyMs());
}

} // namespace

int main(int argc, char **argv)
{
    configureSharedOpenGl();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: quenlark_bench_online BASE SHA256_PART0 SHA256_PART1\n");
        return 2;
    }
    const QString base = args.at(1);
    SettingsStores::player().setValue(SettingKeys::ServiceBaseUrl.storedName(), base);

    measureToast();
    measureDownload(base, args.at(2), args.at(3));
    measureFirstPage(base);
    std::fflush(stdout);
    return 0;
}
