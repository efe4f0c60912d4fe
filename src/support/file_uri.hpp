// Conversion between file paths and "file://" URIs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::support {

// The "file://" URI of an absolute path as it is (segments percent-encoded), whether or not the
// file exists; absent for a relative path or one holding a NUL byte.
std::optional<std::string> file_uri(const std::filesystem::path& absolute);

// The "file://" URI of the path's canonical form (links resolved, segments percent-encoded);
// absent when the path does not exist or cannot be canonicalised.
std::optional<std::string> path_to_uri(const std::filesystem::path& path);

// The absolute path named by a URI with a hierarchical path and no host or the host
// "localhost"; the scheme is not examined. Segments are percent-decoded and "." and ".."
// segments resolved as URI references resolve them. Absent for any other URI, and for a
// segment that decodes to a "/" or a NUL byte.
std::optional<std::filesystem::path> uri_to_path(std::string_view uri);

}  // namespace vesk::support
