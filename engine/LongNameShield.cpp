#include "engine/LongNameShield.h"

#include "engine/LongNames.h"
#include "engine/MpvNames.h"

#include <mpv/client.h>

#include <cstring>
#include <utility>

namespace {

const char kShieldHook[] = "on_load";

} // namespace

LongNameShield::LongNameShield()
    : before_("long-name-shield", kShieldHook, MpvHookServer::kWebVideoHookPriority - 5,
              [this](mpv_handle *client) { hide(client); })
    , after_("long-name-shield-end", kShieldHook, MpvHookServer::kWebVideoHookPriority + 5,
             [this](mpv_handle *client) { restore(client); })
{
}

LongNameShield::~LongNameShield()
{
    stop();
}

const char *LongNameShield::standIn()
{
    return "quenlark-long-name";
}

bool LongNameShield::start(mpv_handle *core)
{
    // after_ starts before before_, so nothing is ever hidden without a restore hook in place.
    // Each failure stops whatever had already started.
    if (!refusal_.start(core))
        return false;
    if (after_.start(core)) {
        if (before_.start(core))
            return true;
        after_.stop();
    }
    refusal_.stop();
    return false;
}

void LongNameShield::stop()
{
    refusal_.stop();
    before_.stop();
    after_.stop();
    // A load torn down between the two turns leaves its address here.
    const std::lock_guard<std::mutex> lock(mutex_);
    mpv_free(hidden_);
    hidden_ = nullptr;
}

void LongNameShield::hide(mpv_handle *client)
{
    char *address = mpv_get_property_string(client, MpvProperty::StreamOpenFilename);
    if (!address)
        return;
    // Only a "ytdl://" address is the script's business at this turn, and
    // those the player hands over are short.
    const size_t length = std::strlen(address);
    if (length <= size_t(LongNames::kLongBytes) || std::strncmp(address, "ytdl://", 7) == 0
        || mpv_set_property_string(client, MpvProperty::StreamOpenFilename, standIn()) < 0) {
        mpv_free(address);
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    // Frees any earlier address that a load left without restoring.
    mpv_free(hidden_);
    hidden_ = address;
}

void LongNameShield::restore(mpv_handle *client)
{
    char *address = nullptr;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Taken under the lock, but written back to libmpv outside it.
        address = std::exchange(hidden_, nullptr);
    }
    if (!address)
        return;
    mpv_set_property_string(client, MpvProperty::StreamOpenFilename, address);
    mpv_free(address);
}
