#pragma once

#include "engine/MpvHookServer.h"

#include <QObject>
#include <QString>

#include <functional>

struct mpv_handle;

// Chooses each file's video decoder while libmpv holds the file at its
// "on_preloaded" hook: the file is open and its tracks known, and no decoder
// has started. Chosen any later (once the first picture's parameters are
// known), a new hwdec makes libmpv restart the decoder and drop the packets
// it had already taken: the picture is gone until the next keyframe, and a
// short clip with a single keyframe can end with nothing played at all.
//
// The hook is served on a libmpv client handle and a thread of its own, so a
// load never waits for the GUI thread. decoderChosen comes from that thread.
class HwdecChooser : public QObject
{
    Q_OBJECT

public:
    // The decoder for a video codec (libmpv's codec name, "h264"), or an
    // empty text to leave the decoder as it is. Called on the hook's thread.
    using Rule = std::function<QString(const QString &codec)>;

    explicit HwdecChooser(Rule rule, QObject *parent = nullptr);
    ~HwdecChooser() override;

    // Serves the hook of `core`, an initialised handle, until stop().
    bool start(mpv_handle *core);
    // Returns once the thread has let go of its handle; call it before the
    // core handle is destroyed.
    void stop();

    // Sets hwdec to choice unless it is empty or already set (an unreadable
    // hwdec counts as "auto-safe"); true when it was written.
    static bool write(mpv_handle *handle, const QString &choice);

Q_SIGNALS:
    // hwdec: what the rule chose (empty: the decoder was left alone);
    // written: the choice differed from the decoder set and was written.
    void decoderChosen(const QString &codec, const QString &hwdec, bool written);

private:
    void choose(mpv_handle *client);
    static QString videoCodec(mpv_handle *client);

    Rule rule_;
    MpvHookServer server_;
};
