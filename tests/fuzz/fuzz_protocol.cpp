// The length-of-service protocol as a file holds it: every line read again and rebuilt.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "service/evaluate.h"
#include "text/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kv::ServiceProtocol protocol =
        kv::SplitLines(std::string_view(reinterpret_cast<const char*>(data), size));
    if (protocol.empty()) {
        kv::EvaluateProtocol(protocol);
        return 0;
    }
    const kv::ServiceProtocol source = protocol;
    for (const auto method : {kv::ServiceMethod::Days365, kv::ServiceMethod::Calendar}) {
        protocol = source;
        const kv::ProtocolResult first = kv::EvaluateProtocol(protocol, method);
        // A second evaluation keeps every line and every total of the first.
        const kv::ServiceProtocol once = protocol;
        const kv::ProtocolResult second = kv::EvaluateProtocol(protocol, method);
        if (protocol != once || first.DaysText != second.DaysText ||
            first.YmdText != second.YmdText || first.BandText != second.BandText)
            __builtin_trap();
    }
    return 0;
}
