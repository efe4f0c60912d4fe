// Reading files as UTF-8 text: the one way the server and `check` read a file named by the client
// or found on disk. Only regular files are read, opened without blocking (a FIFO or a device never
// stalls the reader) and never past a size limit (a file under /proc that claims to be empty but
// never ends, or a huge source, is refused rather than read whole).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::support {

// The size limit of a file read whole, unless the caller names another.
inline constexpr std::uint64_t default_max_file_bytes = std::uint64_t{16} << 20;

// Why a file was not read.
enum class FileReadError : std::uint8_t {
    Unreadable,  // it does not exist, cannot be opened or a read failed
    NotRegular,  // a directory, FIFO, socket or device
    TooLarge,    // more bytes than the limit
    NotUtf8,     // its content is not well-formed UTF-8
};

// A short phrase for messages ("is not a regular file").
std::string_view describe(FileReadError error);

// The whole content of the regular file at `path` (links followed), at most `max_bytes` long and
// well-formed UTF-8.
std::expected<std::string, FileReadError> read_text_file(const std::filesystem::path& path,
                                                         std::uint64_t max_bytes = default_max_file_bytes);

// The same, absent on any failure.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path,
                                          std::uint64_t max_bytes = default_max_file_bytes);

// The first line of the regular file at `path` (up to the first line feed, which is not included;
// the whole content when it has none), reading no more than `max_bytes`: TooLarge when no line feed
// comes within them. The line's bytes are returned as they are, not checked for UTF-8.
std::expected<std::string, FileReadError> read_first_line(const std::filesystem::path& path, std::size_t max_bytes);

// "12 MiB", "3.5 KiB", "17 bytes": a size for messages.
std::string describe_size(std::uint64_t bytes);

}  // namespace vesk::support
