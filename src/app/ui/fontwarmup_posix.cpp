#include <fontconfig/fontconfig.h>

#include <system_error>

#include "app/ui/fontwarmup.h"

namespace kv::ui {

FontWarmUp::FontWarmUp() {
    // FcInit loads the default configuration once per process, safely from any thread; Qt's own
    // call when it first lists the fonts then finds it loaded. A thread that cannot be started
    // leaves the work to Qt.
    try {
        thread_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
    }
}

FontWarmUp::~FontWarmUp() {
    Join();
}

void FontWarmUp::Join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace kv::ui
