/*
 * Fills local through the Windows localtime_s, which takes the destination first.
 */
#include "calendar/clock.h"

namespace kv {

void LocalTimeOf(std::time_t moment, std::tm& local) {
    localtime_s(&local, &moment);
}

}  // namespace kv
