#include "platform/AudioPlugins.h"

#include "base/FilterGraph.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QRegularExpression>
#include <QtDebug>

namespace {

// Manifests are a few hundred bytes; a bigger file is no manifest.
constexpr qint64 kManifestLimit = 1024 * 1024;

const QString kLv2Plugin = QStringLiteral("http://lv2plug.in/ns/lv2core#Plugin");

// The bundle folder holding `path` (or `path` itself), or an empty string.
QString lv2Bundle(const QString &path)
{
    QFileInfo info(path);
    if (info.isDir() && info.fileName().endsWith(QLatin1String(".lv2")))
        return info.absoluteFilePath();
    const QFileInfo folder(info.absolutePath());
    if (folder.fileName().endsWith(QLatin1String(".lv2")))
        return folder.absoluteFilePath();
    return {};
}

// The label of the first plug-in a LADSPA library offers. LADSPA's entry
// point returns descriptors whose first two members are the unique id and
// the label; nothing else of them is read.
QString ladspaLabel(const QString &path)
{
    struct DescriptorHead
    {
        unsigned long uniqueId;
        const char *label;
    };
    using EntryPoint = const DescriptorHead *(*)(unsigned long index);
    QLibrary library(path);
    if (!library.load()) {
        qWarning().noquote() << "[Plugins] 라이브러리를 열 수 없음:" << library.errorString();
        return {};
    }
    QString label;
    if (auto entry = reinterpret_cast<EntryPoint>(library.resolve("ladspa_descriptor"))) {
        if (const DescriptorHead *first = entry(0); first && first->label)
            label = QString::fromUtf8(first->label);
    }
    library.unload();
    return label;
}

} // namespace

namespace AudioPlugins {

QString tabTitle()
{
    return QStringLiteral("LV2/LADSPA 플러그인");
}

QString description()
{
    return QStringLiteral("LV2 또는 LADSPA 플러그인을 등록하면 재생 시 실시간 오디오 체인에 적용됩니다.\n"
                          "LV2 번들(.lv2 폴더 안의 파일) / LADSPA 라이브러리(.so) 파일을 지원합니다.\n"
                          "플러그인은 추가한 순서대로 적용됩니다.");
}

QString listTitle()
{
    return QStringLiteral("등록된 LV2/LADSPA 플러그인");
}

QString dialogCaption()
{
    return QStringLiteral("LV2/LADSPA 플러그인 선택");
}

QString dialogFilter()
{
    return QStringLiteral("오디오 플러그인 (*.so *.ttl);;모든 파일 (*)");
}

QString chainCheckText()
{
    return QStringLiteral("플러그인 체인 활성화");
}

QString chainAppliedText()
{
    return QStringLiteral("플러그인 체인 적용됨: %1개 플러그인");
}

QString chainOffText()
{
    return QStringLiteral("플러그인 체인 비활성화됨.");
}

QString lv2PluginUri(const QByteArray &manifest)
{
    const QString text = QString::fromUtf8(manifest);
    QHash<QString, QString> prefixes;
    static const QRegularExpression prefix(QStringLiteral(R"(@prefix\s+([A-Za-z0-9_.-]*):\s*<([^>\s]*)>\s*\.)"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (auto it = prefix.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        prefixes.insert(m.captured(1), m.captured(2));
    }
    const auto expand = [&](const QString &term) -> QString {
        if (term.startsWith(QLatin1Char('<')))
            return term.mid(1, term.size() - 2);
        const qsizetype colon = term.indexOf(QLatin1Char(':'));
        const auto known = prefixes.constFind(term.left(colon));
        return known == prefixes.cend() ? QString() : *known + term.mid(colon + 1);
    };
    static const QRegularExpression typed(
        QStringLiteral(R"((<[^>\s]*>|[A-Za-z0-9_.-]*:[A-Za-z0-9_.-]*)\s+a\s+(<[^>\s]*>|[A-Za-z0-9_.-]*:[A-Za-z0-9_.-]*))"));
    for (auto it = typed.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (expand(m.captured(2)) == kLv2Plugin) {
            const QString uri = expand(m.captured(1));
            if (!uri.isEmpty())
                return uri;
        }
    }
    return {};
}

// A plug-in's outputs carry no channel layout, which libavfilter cannot hand
// on; the chain continues in stereo (a mono plug-in's output is spread over
// both channels), one layout whatever the plug-in.
const QString kNameLayout = QStringLiteral(",aformat=channel_layouts=stereo");

QString filterFor(const QString &path)
{
    const QString bundle = lv2Bundle(path);
    if (!bundle.isEmpty()) {
        QFile manifest(QDir(bundle).filePath(QStringLiteral("manifest.ttl")));
        if (!manifest.open(QIODevice::ReadOnly) || manifest.size() > kManifestLimit)
            return {};
        const QString uri = lv2PluginUri(manifest.readAll());
        return uri.isEmpty() ? QString() : QStringLiteral("lv2=p=") + FilterGraph::graphValue(uri) + kNameLayout;
    }
    const QFileInfo info(path);
    if (info.suffix().toLower() != QLatin1String("so") || !info.isFile())
        return {};
    const QString label = ladspaLabel(info.absoluteFilePath());
    if (label.isEmpty())
        return {};
    return QStringLiteral("ladspa=file=") + FilterGraph::graphValue(info.absoluteFilePath())
        + QStringLiteral(":plugin=") + FilterGraph::graphValue(label) + kNameLayout;
}

} // namespace AudioPlugins
