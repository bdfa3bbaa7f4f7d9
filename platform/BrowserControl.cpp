#include "platform/BrowserControl.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace {
BrowserControl::Factory &registeredFactory()
{
    static BrowserControl::Factory factory = nullptr;
    return factory;
}
BrowserControl::Loader &registeredLoader()
{
    static BrowserControl::Loader loader = nullptr;
    return loader;
}
} // namespace

void BrowserControl::setFactory(Factory factory, Loader loader)
{
    registeredFactory() = factory;
    registeredLoader() = factory ? loader : nullptr;
}

void BrowserControl::prepare(QObject *context, std::function<void()> ready)
{
    // The watcher is the context's child: gone with it, it calls nothing.
    auto *watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, context, [watcher, ready = std::move(ready)] {
        watcher->deleteLater();
        ready();
    });
    const Loader loader = registeredLoader();
    watcher->setFuture(QtConcurrent::run([loader] {
        if (loader)
            loader();
    }));
}

bool BrowserControl::isAvailable()
{
    return registeredFactory() != nullptr;
}

BrowserControl *BrowserControl::create(QWidget *host)
{
    const Factory factory = registeredFactory();
    return factory ? factory(host) : nullptr;
}

// The control here is Qt WebEngine (Chromium) without a DRM module: services
// that protect their streams with DRM open their pages but do not play.
QString BrowserControl::initialisingText()
{
    return QStringLiteral("웹 브라우저(Qt WebEngine) 초기화 중...\n\n"
                          "DRM 모듈이 없어 DRM으로 보호된 영상은 재생되지 않습니다");
}

QString BrowserControl::unavailableText()
{
    return QStringLiteral("내장 웹 브라우저(Qt WebEngine)를 찾을 수 없습니다.\n\n"
                          "이 빌드에는 Qt WebEngine이 포함되어 있지 않습니다.");
}

QString BrowserControl::statusBarText()
{
    if (!isAvailable())
        return QStringLiteral("내장 웹 브라우저 없음");
    return QStringLiteral("Qt WebEngine  ·  DRM 모듈 없음 (DRM 보호 영상 재생 불가)");
}

QString BrowserControl::readyLogText()
{
    return QStringLiteral("[WebEngine] 초기화 완료 - DRM 모듈 없음");
}
