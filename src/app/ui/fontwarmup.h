#pragma once
// The system's font configuration read on a second thread while the main thread connects to
// the display and sets the application up: the first text the window measures would otherwise
// wait for it (parsing the configuration files is most of the first font's cost). Joined before
// the main window is built, and at the latest when the object goes, so that the thread never
// outlives the start-up. Where the system has no such configuration it does nothing.

#include <thread>

namespace kv::ui {

class FontWarmUp {
  public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Waits for the thread; later calls return at once.
    void Join();

  private:
    std::thread thread_;
};

}  // namespace kv::ui
