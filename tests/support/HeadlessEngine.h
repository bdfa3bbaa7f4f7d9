#pragma once

#include "engine/MpvCore.h"

#include <mpv/client.h>

namespace quenlark::test {

// Engine tests that run without a video surface: libmpv's render-API output
// cannot open without a render context and would fail every file, so those
// tests decode video into libmpv's null output instead. Rendering itself is
// covered by the video-surface tests.
inline void useHeadlessVideo()
{
    MpvCore::setPreInitializeHookForTesting([](mpv_handle *h) {
        mpv_set_option_string(h, "vo", "null");
    });
}

// Reads a property as libmpv's own text (flags read "yes"/"no").
inline QString mpvText(const MpvCore &core, const char *name)
{
    if (!core.handle())
        return {};
    char *text = mpv_get_property_string(core.handle(), name);
    if (!text)
        return {};
    const QString value = QString::fromUtf8(text);
    mpv_free(text);
    return value;
}

} // namespace quenlark::test
