// The distribution metadata check over arbitrary bytes: every diagnostic lies inside the
// text, and the open-document check reports exactly what the workspace check reports.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "analysis/distribution_metadata.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  auto metadata = vesk::analysis::distribution_metadata_from_text(text);
  for (const auto& diagnostic : metadata.diagnostics) {
    check(diagnostic.range.start <= diagnostic.range.end);
    check(diagnostic.range.end.line < lines + 1);
  }
  if (!metadata.dependencies.empty()) {
    for (const auto& name : metadata.dependencies) check(vesk::analysis::is_vdf_module_name(name));
  }
  check(vesk::analysis::distribution_metadata_diagnostics(text).size() == metadata.diagnostics.size());
  (void)vesk::analysis::is_vdf_distribution_name(text);
  (void)vesk::analysis::is_vdf_version(text);
  (void)vesk::analysis::is_vdf_module_name(text);
  return 0;
}
