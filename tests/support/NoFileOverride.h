#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quenlark::test {

// Tests run as root, whom a file's permissions do not stop: a file of mode
// 000 reads like any other. Called first in a test (before its threads
// start: each thread keeps the capabilities it was made with), this gives
// up for good the two that let root pass them (CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH) for the rest of the process, which then meets a
// file's permissions as any user would. The test's own files are root's and
// stay open to it. True when the capabilities are gone (or were never held).
inline bool giveUpFileOverride()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    // From the permitted set too: access(), and so QFileInfo::isReadable(),
    // asks that one for root.
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        data[capability / 32].effective &= ~(1u << (capability % 32));
        data[capability / 32].permitted &= ~(1u << (capability % 32));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace quenlark::test
