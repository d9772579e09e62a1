#include "cli/cli.h"

namespace kv::cli {

int RunBatch(const std::vector<std::string>&) {
    throw UsageError{"the batch command is not available yet"};
}

}  // namespace kv::cli
