#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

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
    void serve();
    void choose();
    QString videoCodec() const;

    Rule rule_;
    mpv_handle *client_ = nullptr; // the thread's; destroyed by it
    std::mutex clientMutex_;      // guards client_ between stop() and the thread's end
    std::thread thread_;
    std::atomic_bool stopping_{false};
};
