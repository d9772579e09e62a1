// On POSIX systems every error is an errno value: the common table has them all.

#include "text/systemcause.h"

namespace kv {

bool SystemOwnCause(int, std::string&) {
    return false;
}

}  // namespace kv
