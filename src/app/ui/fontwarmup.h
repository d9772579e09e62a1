#pragma once
// The fonts made ready on a second thread while the main thread starts: first the system's font
// configuration (parsing its files is most of the first font's cost), read while the display is
// connected; then, once the application object exists, Qt's list of the installed fonts, made
// while the application is set up. The first text the window measures would otherwise wait for
// both. Where the system keeps no such configuration it does nothing.

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kv::ui {

class FontWarmUp {
  public:
    // Starts the thread; made before the application object.
    FontWarmUp();
    // Joins.
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // The application object exists: the thread may list the fonts. Join must then come before
    // the application object goes.
    void ApplicationReady();
    // Waits for the thread (which lists nothing more when the application was never said to be
    // ready); later calls return at once.
    void Join();

  private:
    enum class Step { Waiting, Ready, Stop };
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Step step_ = Step::Waiting;
};

}  // namespace kv::ui
