// An error that ends a server run: a message plus the chain of causes behind it.
#pragma once

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace vesk::lsp {

struct Error {
    std::string message;
    std::vector<std::string> causes;  // outermost first

    Error() = default;
    explicit Error(std::string text) : message(std::move(text)) {}
    Error(std::string text, std::string cause) : message(std::move(text)), causes{std::move(cause)} {}

    // Wraps this error under a new outer message; this error's message becomes the first cause.
    [[nodiscard]] Error context(std::string outer) const {
        Error wrapped(std::move(outer));
        wrapped.causes.push_back(message);
        wrapped.causes.insert(wrapped.causes.end(), causes.begin(), causes.end());
        return wrapped;
    }
};

template <typename T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error(std::move(message))); }

// The text that `main` prints for an error: "Error: " and the message, then every cause under
// a "Caused by:" heading.
std::string format_error_report(const Error& error);

}  // namespace vesk::lsp
