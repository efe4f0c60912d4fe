/*
 * Reads regular files, either whole as checked UTF-8 or just their first line, under a byte limit,
 * and words sizes and errors for messages. A private wrapper opens the file, records why it cannot
 * be used and its reported size, and retries interrupted reads. Both readers build on it and trust
 * only the bytes they actually read, not the reported size.
 */
#include "support/file_text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/utf8.hpp"

namespace vesk::support {

namespace {

// An open descriptor of a regular file, closed on destruction.
class RegularFile {
public:
    // Opens without blocking: opening a FIFO with no writer, or a device, would otherwise wait.
    // Regular files ignore O_NONBLOCK, so reading them afterwards is unchanged.
    explicit RegularFile(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)) {
        // A failed open leaves the size at 0 and no descriptor to close.
        if (fd_ < 0) {
            error_ = FileReadError::Unreadable;
            return;
        }
        struct stat status {};
        if (::fstat(fd_, &status) != 0) {
            error_ = FileReadError::Unreadable;
        } else if (!S_ISREG(status.st_mode)) {
            error_ = FileReadError::NotRegular;
        } else {
            size_ = static_cast<std::uint64_t>(status.st_size);
        }
    }
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile() {
        if (fd_ >= 0) ::close(fd_);
    }

    std::optional<FileReadError> error() const { return error_; }
    std::uint64_t size() const { return size_; }

    // Reads into `buffer`; the count (0 at the end), or -1 on an error.
    ssize_t read(char* buffer, std::size_t count) const {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, count);
            // Only an interrupted read is retried; any count or other failure is handed back.
            if (got >= 0 || errno != EINTR) return got;
        }
    }

private:
    int fd_;
    std::optional<FileReadError> error_;
    std::uint64_t size_ = 0;
};

}  // namespace

std::string_view describe(FileReadError error) {
    switch (error) {
        case FileReadError::Unreadable: return "cannot be read";
        case FileReadError::NotRegular: return "is not a regular file";
        case FileReadError::TooLarge: return "is larger than the limit";
        case FileReadError::NotUtf8: return "is not UTF-8 text";
    }
    // Reached only for a value outside the named enumerators, as a cast can produce.
    return "cannot be read";
}

std::expected<std::string, FileReadError> read_text_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
    const RegularFile file(path);
    if (const auto error = file.error()) return std::unexpected(*error);
    // A reported size over the limit is refused before any byte is read.
    if (file.size() > max_bytes) return std::unexpected(FileReadError::TooLarge);
    // The size is only a hint: a file may grow while it is read, and some (under /proc) say 0
    // and yet never end. At most one byte past the limit is ever read.
    std::string content;
    content.reserve(static_cast<std::size_t>(file.size()));
    char buffer[1 << 16];
    for (;;) {
        // Asking for one byte beyond the limit tells an over-long file from one exactly at it:
        // with a limit of 10 and 10 bytes held, room is 1, and any byte read makes it TooLarge.
        const std::uint64_t room = max_bytes - content.size() + 1;
        const ssize_t got = file.read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, room)));
        if (got < 0) return std::unexpected(FileReadError::Unreadable);
        if (got == 0) break;
        if (content.size() + static_cast<std::size_t>(got) > max_bytes) return std::unexpected(FileReadError::TooLarge);
        content.append(buffer, static_cast<std::size_t>(got));
    }
    // Validity is checked once over the whole content, so a multi-byte character split across two
    // reads is not misjudged.
    if (!is_valid_utf8(content)) return std::unexpected(FileReadError::NotUtf8);
    return content;
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
    auto text = read_text_file(path, max_bytes);
    if (!text) return std::nullopt;
    return std::move(*text);
}

std::expected<std::string, FileReadError> read_first_line(const std::filesystem::path& path, std::size_t max_bytes) {
    const RegularFile file(path);
    if (const auto error = file.error()) return std::unexpected(*error);
    std::string line;
    char buffer[4096];
    for (;;) {
        // The line is at most max_bytes long after each check, so room is at least 1; with a limit
        // of 5 and 5 bytes held, one byte is asked for to see whether a line feed follows.
        const std::size_t room = max_bytes - line.size() + 1;
        const ssize_t got = file.read(buffer, std::min(sizeof buffer, room));
        if (got < 0) return std::unexpected(FileReadError::Unreadable);
        // End of input returns what was gathered, possibly empty.
        if (got == 0) return line;
        const std::string_view chunk(buffer, static_cast<std::size_t>(got));
        const std::size_t newline = chunk.find('\n');
        // substr with npos keeps the whole chunk when it has no line feed; bytes after a line feed
        // are dropped.
        line.append(chunk.substr(0, newline));
        if (line.size() > max_bytes) return std::unexpected(FileReadError::TooLarge);
        if (newline != std::string_view::npos) return line;
    }
}

std::string describe_size(std::uint64_t bytes) {
    constexpr std::uint64_t kib = 1024;
    constexpr std::uint64_t mib = kib * 1024;
    const auto scaled = [&](std::uint64_t unit, const char* name) {
        char text[64];
        // Whole multiples print without decimals: 2097152 gives "2 MiB", 3584 gives "3.5 KiB",
        // 1025 rounds to "1.0 KiB".
        if (bytes % unit == 0) {
            std::snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>(bytes / unit), name);
        } else {
            std::snprintf(text, sizeof text, "%.1f %s", static_cast<double>(bytes) / static_cast<double>(unit), name);
        }
        return std::string(text);
    };
    if (bytes >= mib) return scaled(mib, "MiB");
    if (bytes >= kib) return scaled(kib, "KiB");
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace vesk::support
