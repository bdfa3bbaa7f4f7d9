#include "engine/MpvRead.h"

#include <mpv/client.h>

QString mpvReadString(mpv_handle *handle, const char *name, bool *ok)
{
    char *value = handle ? mpv_get_property_string(handle, name) : nullptr;
    if (ok)
        *ok = value != nullptr;
    if (!value)
        return {};
    const QString text = QString::fromUtf8(value);
    mpv_free(value);
    return text;
}

qint64 mpvReadInt64(mpv_handle *handle, const char *name, qint64 fallback, bool *ok)
{
    int64_t value = 0;
    const bool read = handle && mpv_get_property(handle, name, MPV_FORMAT_INT64, &value) >= 0;
    if (ok)
        *ok = read;
    return read ? value : fallback;
}
