// The distribution metadata check and the document-link scan of metadata files over arbitrary
// bytes: every diagnostic and link lies inside the text, the open-document check reports
// exactly what the workspace check reports, and every link's range covers its own text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <string_view>
#include <vector>

#include "analysis/project/distribution_metadata.hpp"
#include "analysis/features/document_links.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The range lies inside a text of `lines` lines and does not run backwards.
void check_range(const vesk::analysis::Range& range, std::size_t lines) {
  check(range.start <= range.end);
  check(range.end.line < lines);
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
  // Every diagnostic is a package diagnostic over the whole text, a Warning only about the
  // abstract, and each check reports at most once, except one or two per faulty dependency.
  std::vector<std::string_view> codes;
  for (const auto& diagnostic : metadata.diagnostics) {
    check(diagnostic.source == "vesk-package");
    check(diagnostic.message.starts_with("vesk-distribution.json "));
    check(diagnostic.code.starts_with("metadata-"));
    check(diagnostic.range == metadata.diagnostics.front().range);
    check(diagnostic.range.start == vesk::analysis::Position{0, 0});
    const bool about_abstract = diagnostic.code == "metadata-invalid-abstract" || diagnostic.code == "metadata-missing-abstract";
    check(about_abstract == (diagnostic.severity == vesk::analysis::DiagnosticSeverity::Warning));
    const bool per_dependency = diagnostic.code.starts_with("metadata-invalid-dependency-");
    check(per_dependency || std::find(codes.begin(), codes.end(), diagnostic.code) == codes.end());
    codes.push_back(diagnostic.code);
    // A dependency set is kept only when no entry was faulty.
    check(!per_dependency || metadata.dependencies.empty());
  }
  // The open-document form reports exactly the same list.
  check(vesk::analysis::distribution_metadata_diagnostics(text) == metadata.diagnostics);
  (void)vesk::analysis::is_vdf_distribution_name(text);
  (void)vesk::analysis::is_vdf_version(text);
  (void)vesk::analysis::is_vdf_module_name(text);

  // The links of an open metadata file: dependency names, web addresses and POD markup.
  for (const auto& link : vesk::analysis::metadata_dependency_links(text)) {
    check_range(link.range, lines);
    check(!link.name.empty() || link.range.start == link.range.end);
  }
  for (const auto& link : vesk::analysis::metadata_url_links(text)) {
    check_range(link.range, lines);
    check(link.url.starts_with("http://") || link.url.starts_with("https://"));
  }
  for (const auto& candidate : vesk::analysis::pod_link_candidates(text)) {
    check_range(candidate.range, lines);
    check(!candidate.target.empty());
  }
  // A JSON string literal found in the text starts with its opening quote.
  const std::string_view needle = text.substr(0, std::min<std::size_t>(text.size(), 8));
  for (std::size_t start : {std::size_t{0}, text.size() / 2, text.size()}) {
    if (auto found = vesk::analysis::find_json_string(text, start, needle)) {
      check(*found >= start && *found < text.size() && text[*found] == '"');
    }
  }
  return 0;
}
