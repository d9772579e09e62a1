#include "cli/cli.h"

namespace kv::cli {

int RunProtocol(const std::vector<std::string>&) {
    throw UsageError{"the protocol command is not available yet"};
}

}  // namespace kv::cli
