#include "app/ui/fontwarmup.h"

namespace kv::ui {

// Windows keeps its fonts in the system: there is no configuration to read beforehand, and the
// first font is listed by Qt as it is needed.
FontWarmUp::FontWarmUp() = default;

FontWarmUp::~FontWarmUp() = default;

void FontWarmUp::ApplicationReady() {}

void FontWarmUp::Join() {}

}  // namespace kv::ui
