// URI and path conversion over arbitrary bytes.
//
// The bytes are read as a URI (checked for validity and converted to a path), and as a
// file name: a file of that name is made in an empty temporary directory, its URI taken
// and converted back, which must give the same canonical path.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "lsp/wire/uri.hpp"
#include "scratch_directory.hpp"
#include "support/file_uri.hpp"

namespace {

namespace fs = std::filesystem;
fs::path directory;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  directory = vesk::fuzz::make_scratch_directory("vesk-uri-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)vesk::lsp::is_valid_uri(text);
  if (auto path = vesk::lsp::uri_to_path(text)) {
    check(path->is_absolute());
    for (const auto& segment : *path) check(segment != "." && segment != "..");
  }

  // The round trip through a real file.
  if (text.empty() || text.size() > 200 || text == "." || text == ".." ||
      text.find('/') != std::string_view::npos || text.find('\0') != std::string_view::npos) {
    return 0;
  }
  fs::path file = directory / std::string(text);
  { std::ofstream(file).put('x'); }
  std::error_code error;
  if (fs::exists(file, error)) {
    auto uri = vesk::support::path_to_uri(file);
    check(uri.has_value());
    check(vesk::lsp::is_valid_uri(*uri));
    auto back = vesk::lsp::uri_to_path(*uri);
    check(back.has_value());
    check(*back == fs::canonical(file));
    fs::remove(file, error);
  }
  return 0;
}
