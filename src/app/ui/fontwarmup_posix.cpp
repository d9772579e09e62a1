#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QStringList>
#include <system_error>

#include "app/ui/fontwarmup.h"

namespace kv::ui {

FontWarmUp::FontWarmUp() {
    // FcInit loads the default configuration once per process, safely from any thread; Qt's own
    // call when it lists the fonts then finds it loaded. Qt's font database may be filled from
    // any thread once the application exists; the main thread's first font waits for it. A
    // thread that cannot be started leaves the work to Qt.
    try {
        thread_ = std::thread([this] {
            FcInit();
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return step_ != Step::Waiting; });
            if (step_ != Step::Ready) return;
            lock.unlock();
            (void)QFontDatabase::families();
        });
    } catch (const std::system_error&) {
    }
}

FontWarmUp::~FontWarmUp() {
    Join();
}

void FontWarmUp::ApplicationReady() {
    {
        const std::lock_guard lock(mutex_);
        if (step_ == Step::Waiting) step_ = Step::Ready;
    }
    changed_.notify_one();
}

void FontWarmUp::Join() {
    {
        const std::lock_guard lock(mutex_);
        if (step_ == Step::Waiting) step_ = Step::Stop;
    }
    changed_.notify_one();
    if (thread_.joinable()) thread_.join();
}

}  // namespace kv::ui
