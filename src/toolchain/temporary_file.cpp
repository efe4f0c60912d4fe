/*
 * Names and creates the formatter's temporary input file. formatter_input_path builds a name from
 * the temporary directory, the process id and the current time. write_new_file creates that file
 * exclusively and fills it, so an existing name makes it fail rather than be reused.
 */
#include "toolchain/temporary_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "support/environment.hpp"

namespace vesk::toolchain {

namespace fs = std::filesystem;

namespace {

fs::path temporary_directory() {
    const std::optional<std::string> value = support::process_environment()("TMPDIR");
    if (value && !value->empty()) return fs::path(*value);
    return fs::path("/tmp");
}

std::error_code error_code_of(int error_number) { return {error_number, std::system_category()}; }

}  // namespace

fs::path formatter_input_path() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before the epoch gives a negative count, which is written as 0, so the name
    // never holds a minus sign.
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    return temporary_directory() / ("vesk-lsp-format-" + std::to_string(::getpid()) + "-" +
                                    std::to_string(nanos < 0 ? 0 : nanos) + ".vks");
}

std::expected<void, std::error_code> write_new_file(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(error_code_of(errno));
    std::size_t written = 0;
    int failure = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        written += static_cast<std::size_t>(count);
    }
    // A failed close counts only when every write succeeded and close was not interrupted, so the
    // first write error is the one reported.
    if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
    if (failure != 0) {
        ::unlink(path.c_str());
        return std::unexpected(error_code_of(failure));
    }
    return {};
}

}  // namespace vesk::toolchain
