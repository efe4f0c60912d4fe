/*
 * Turns the checked files and their protocol diagnostics into the three report forms and the
 * severity tally. Every consumer maps a diagnostic's severity through severity_index, so the
 * severity names, the SARIF levels and the counts share one index from 0 to 3. Text lines pass the
 * path through printable_name and the message through one_line. The JSON form serializes each
 * diagnostic and adds its file's uri and path. The SARIF log builds its rule table while it walks
 * the results, so rule indices follow first appearance across all files.
 */
#include "cli/check_report.hpp"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include <uriparser/Uri.h>

#include "lsp/wire/capabilities.hpp"

namespace vesk::lsp {

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr std::string_view severity_names[] = {"error", "warning", "information", "hint"};
// SARIF has no level below "note".
constexpr std::string_view sarif_levels[] = {"error", "warning", "note", "note"};

std::size_t severity_index(const Diagnostic& diagnostic) {
    // Clamps the protocol's 1 to 4 severity before turning it into an index, so an out-of-range
    // value cannot read past the four-entry tables: 0 clamps to 1 and gives index 0 (error), and 7
    // clamps to 4 and gives index 3 (hint).
    return static_cast<std::size_t>(std::clamp(diagnostic.severity, 1, 4) - 1);
}

// A message on one line, so that each diagnostic stays one line of the text report.
std::string one_line(std::string_view text) {
    std::string line(text);
    // Each line-break byte becomes its own space, so "a\r\nb" comes out as "a  b" with two spaces.
    std::ranges::replace(line, '\n', ' ');
    std::ranges::replace(line, '\r', ' ');
    return line;
}

// A relative path as a relative URI reference, each segment percent-encoded.
std::string relative_uri(const std::string& path) {
    // uriparser writes into a caller's buffer; three bytes per input byte leaves room for every
    // byte becoming a %XX escape, plus the terminator.
    std::string buffer(path.size() * 3 + 1, '\0');
    // On failure the path is returned unencoded, so the artifact still gets a location.
    if (uriUnixFilenameToUriStringA(path.c_str(), buffer.data()) != URI_SUCCESS) return path;
    // Cuts the string at the terminator the library wrote, which drops the unused zero padding.
    buffer.resize(buffer.find('\0'));
    return buffer;
}

ordered_json sarif_region(const Range& range) {
    return {{"startLine", range.start.line + 1ULL},
            {"startColumn", range.start.character + 1ULL},
            {"endLine", range.end.line + 1ULL},
            {"endColumn", range.end.character + 1ULL}};
}

}  // namespace

std::string printable_name(std::string_view name) {
    constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            // The high nibble comes first, then the low nibble, so byte 0x1B becomes "\x1b".
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        } else if (byte == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
            // C1 controls (U+0080 to U+009F), NEL among them.
            const auto code = static_cast<unsigned char>(name[++i]);
            out += "\\u00";
            out += digits[code >> 4];
            out += digits[code & 0xF];
        } else if (name.substr(i, 3) == "\xE2\x80\xA8" || name.substr(i, 3) == "\xE2\x80\xA9") {
            // The byte at i + 2 is the last of the three, and it alone tells the two separators
            // apart. The i += 2 then skips the two bytes already consumed.
            out += name[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

SeverityCounts count_severities(const std::vector<CheckedFile>& files) {
    SeverityCounts counts{};
    for (const auto& file : files) {
        // Each diagnostic adds to the slot that severity_index picks, so an out-of-range severity
        // is counted as an error or a hint.
        for (const auto& diagnostic : file.diagnostics) ++counts[severity_index(diagnostic)];
    }
    return counts;
}

std::string summary_line(std::size_t checked, const SeverityCounts& counts) {
    return "checked " + std::to_string(checked) + " files: " + std::to_string(counts[0]) + " errors, " +
           std::to_string(counts[1]) + " warnings, " + std::to_string(counts[2]) + " information, " +
           std::to_string(counts[3]) + " hints";
}

std::string text_report(const std::vector<CheckedFile>& files) {
    std::string out;
    for (const auto& file : files) {
        std::vector<const Diagnostic*> sorted;
        sorted.reserve(file.diagnostics.size());
        for (const auto& diagnostic : file.diagnostics) sorted.push_back(&diagnostic);
        // Being stable, the sort keeps diagnostics with the same line and column in the order the
        // server published them.
        std::ranges::stable_sort(sorted, {}, [](const Diagnostic* diagnostic) {
            return std::pair(diagnostic->range.start.line, diagnostic->range.start.character);
        });
        const std::string path = printable_name(file.path);
        for (const Diagnostic* diagnostic : sorted) {
            out += path;
            out += ':' + std::to_string(diagnostic->range.start.line + 1ULL);
            out += ':' + std::to_string(diagnostic->range.start.character + 1ULL) + ": ";
            out += severity_names[severity_index(*diagnostic)];
            out += ": " + one_line(diagnostic->message) + " [" + diagnostic->source + ' ' + diagnostic->code + "]\n";
        }
    }
    return out;
}

std::string json_report(const std::vector<CheckedFile>& files) {
    json report = json::array();
    for (const auto& file : files) {
        for (const auto& diagnostic : file.diagnostics) {
            json entry = diagnostic;
            entry["uri"] = file.uri;
            entry["path"] = file.path;
            report.push_back(std::move(entry));
        }
    }
    // Indents by two spaces and ends with a newline, like a text file.
    return report.dump(2) + "\n";
}

std::string sarif_report(const std::vector<CheckedFile>& files, const std::string& base_uri) {
    // One rule per source and code, in order of first appearance; the id names both, since two
    // producers share the code "parse-error".
    std::map<std::pair<std::string, std::string>, std::size_t> rule_indices;
    ordered_json rules = ordered_json::array();
    ordered_json results = ordered_json::array();
    for (const auto& file : files) {
        // A shown path counts as relative unless it is absolute or leaves the current directory
        // through "..". Those files lie outside SRCROOT, so they keep their absolute file URI.
        const bool relative = !file.path.starts_with('/') && !file.path.starts_with("../") && file.path != "..";
        ordered_json artifact = {{"uri", relative ? relative_uri(file.path) : file.uri}};
        if (relative) artifact["uriBaseId"] = "SRCROOT";
        for (const auto& diagnostic : file.diagnostics) {
            const std::string id = diagnostic.source + "/" + diagnostic.code;
            // try_emplace inserts only an unseen source and code pair, giving it the next index in
            // rules. For a pair already seen, rule points at the existing entry and no second rule
            // is added.
            auto [rule, added] = rule_indices.try_emplace({diagnostic.source, diagnostic.code}, rules.size());
            if (added) {
                rules.push_back({{"id", id},
                                 {"name", diagnostic.code},
                                 {"shortDescription", {{"text", diagnostic.code + " (" + diagnostic.source + ")"}}},
                                 {"properties", {{"source", diagnostic.source}}}});
            }
            results.push_back(
                {{"ruleId", id},
                 {"ruleIndex", rule->second},
                 {"level", sarif_levels[severity_index(diagnostic)]},
                 {"message", {{"text", diagnostic.message}}},
                 {"locations",
                  {{{"physicalLocation", {{"artifactLocation", artifact}, {"region", sarif_region(diagnostic.range)}}}}}}});
        }
    }
    ordered_json log = {
        {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
        {"version", "2.1.0"},
        {"runs",
         {{{"tool",
            {{"driver",
              {{"name", std::string(server_name)}, {"version", std::string(server_version)}, {"rules", rules}}}}},
           {"originalUriBaseIds", {{"SRCROOT", {{"uri", base_uri}}}}},
           {"columnKind", "utf16CodeUnits"},
           {"results", results}}}}};
    return log.dump(2) + "\n";
}

}  // namespace vesk::lsp
