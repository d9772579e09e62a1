#include "cli/cli.h"

namespace kv::cli {

int RunSheet(const std::vector<std::string>&) {
    throw UsageError{"the sheet command is not available yet"};
}

}  // namespace kv::cli
