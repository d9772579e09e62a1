#include "cli/cli.h"

namespace kv::cli {

int RunMonth(const std::vector<std::string>&) {
    throw UsageError{"the month command is not available yet"};
}

}  // namespace kv::cli
