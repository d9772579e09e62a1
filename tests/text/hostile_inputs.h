#pragma once
// Inputs that a reader of typed or stored text must take without crashing or reading past the
// end: NUL bytes, every byte value, huge runs of digits, very long lines, text cut short.

#include <string>
#include <vector>

namespace kv::testing {

inline std::vector<std::string> HostileInputs() {
    std::vector<std::string> inputs = {
        "",
        std::string(1, '\0'),
        std::string("05\0"
                    "03.2004",
                    10),
        std::string("05.03.200\0", 10),
        std::string(10, '\0'),
        "\xFF\xFE\xFD\xFC\xFB\xFA\xF9\xF8",
        "-",
        "+",
        ".",
        "e",
        "-e",
        "1e",
        "1e+",
        "1.",
        ".1",
        "--1",
        "+-1",
        "99.99.9999",
        "-1.-1.-1",
        "+1.+1.+1",
        "1e9.1e9.1e9",
        "\x98\x98.\x98\x98.\x98\x98\x98\x98",
        std::string(1 << 20, '9'),               // a huge digit run
        "1." + std::string(1 << 20, '0') + "1",  // a fraction that underflows
        "0." + std::string(400, '0') + "1",
        "1e" + std::string(1000, '9'),  // an exponent too long for any integer
        "-1e-" + std::string(1000, '9'),
        std::string(1 << 20, 'x'),  // a 1 MB line
        std::string(1 << 20, ' '),
        std::string(1 << 20, '/'),
        "05.03.2004" + std::string(1 << 20, ' ') + "x",
    };
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    inputs.push_back(all);
    // Every byte value alone, and in each position of a date and a period.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        inputs.push_back(std::string(1, c));
        for (std::size_t pos = 0; pos < 10; ++pos) {
            std::string date = "05.03.2004";
            date[pos] = c;
            inputs.push_back(date);
        }
        inputs.push_back(std::string("12") + c + "3" + c + "5");
    }
    return inputs;
}

}  // namespace kv::testing
