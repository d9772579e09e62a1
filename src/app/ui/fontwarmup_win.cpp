#include "app/ui/fontwarmup.h"

namespace kv::ui {

// Windows keeps its fonts in the system: there is no configuration to read beforehand.
FontWarmUp::FontWarmUp() = default;

FontWarmUp::~FontWarmUp() = default;

void FontWarmUp::Join() {}

}  // namespace kv::ui
