#include "cli/cli.h"

namespace kv::cli {

int RunCalc(const std::vector<std::string>&) {
    throw UsageError{"the calc command is not available yet"};
}

}  // namespace kv::cli
