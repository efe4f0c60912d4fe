#include "support/file_text.hpp"

#include <cstdio>
#include <memory>

#include "support/utf8.hpp"

namespace vesk::support {

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    std::string content;
    char buffer[1 << 16];
    while (true) {
        const std::size_t read = std::fread(buffer, 1, sizeof buffer, file.get());
        content.append(buffer, read);
        if (read < sizeof buffer) break;
    }
    // A directory opens but fails on the first read.
    if (std::ferror(file.get()) != 0) return std::nullopt;
    if (!is_valid_utf8(content)) return std::nullopt;
    return content;
}

}  // namespace vesk::support
