// The reports of `vesk-lsp check`: plain text lines for terminals and editors' compilation
// modes, a JSON array of the published diagnostics, and a SARIF 2.1.0 log.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/wire/protocol.hpp"

namespace vesk::lsp {

// One checked file: its path as shown (relative to the current directory when below it, else
// absolute), its file URI and its diagnostics in the order the server publishes them.
struct CheckedFile {
    std::string path;
    std::string uri;
    std::vector<Diagnostic> diagnostics;
};

// Diagnostics per protocol severity: [0] errors, [1] warnings, [2] information, [3] hints.
using SeverityCounts = std::array<std::size_t, 4>;
SeverityCounts count_severities(const std::vector<CheckedFile>& files);
// "checked N files: E errors, W warnings, I information, H hints".
std::string summary_line(std::size_t checked, const SeverityCounts& counts);

// A file name for a line of text: control characters (C0, DEL, C1 and the line and paragraph
// separators) written as escapes ("\n", "\t", "\r", "\x1b", "\u0085", "\u2028"), so that no name
// breaks or forges a line. Other bytes, including invalid UTF-8, stay as they are.
std::string printable_name(std::string_view name);

// `path:line:column: severity: message [source code]`, lines and columns from 1 (columns count
// UTF-16 code units, as the protocol does), the path written with `printable_name`; files in the
// given order, each sorted by position.
std::string text_report(const std::vector<CheckedFile>& files);
// [{"uri", "path", "range", "severity", "source", "code", "message"}, ...].
std::string json_report(const std::vector<CheckedFile>& files);
// One run of "vesk-lsp"; artifact locations relative to `base_uri` (a directory's file URI ending
// in "/", named "SRCROOT") when the shown path is relative, else absolute.
std::string sarif_report(const std::vector<CheckedFile>& files, const std::string& base_uri);

}  // namespace vesk::lsp
