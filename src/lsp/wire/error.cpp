/*
 * The message comes first, then each cause on its own line, numbered from 0 and indented.
 */
#include "lsp/wire/error.hpp"

namespace vesk::lsp {

std::string format_error_report(const Error& error) {
    std::string out = "Error: " + error.message + "\n";
    if (!error.causes.empty()) {
        out += "\nCaused by:\n";
        for (std::size_t i = 0; i < error.causes.size(); ++i) {
            out += "    " + std::to_string(i) + ": " + error.causes[i] + "\n";
        }
    }
    return out;
}

}  // namespace vesk::lsp
