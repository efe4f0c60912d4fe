// Rendered module documentation: the cache by file path, rendering on a cache miss, the
// "vesk.indexDocs" run that fills the cache for every module with progress and cancellation,
// and the symbol sections that hovers show.
#include "lsp/features/documentation.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "support/identifier_text.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"
#include "lsp/server/handlers.hpp"
#include "lsp/server/progress.hpp"
#include "lsp/server/server.hpp"
#include "lsp/wire/uri.hpp"

namespace vesk::lsp {

namespace fs = std::filesystem;

// ---- The cache ------------------------------------------------------------------------------

std::optional<std::string> Server::documentation_markdown(const fs::path& path) {
    // An untrusted workspace neither renders nor reads the cache, so stored entries stay hidden
    // until trust is given.
    if (!workspace_trusted_) return std::nullopt;
    // A hit returns the stored value even when it records that there is no documentation, so no
    // program runs.
    if (auto found = documentation_cache_.find(path); found != documentation_cache_.end()) return found->second;
    // A file without documentation and a renderer that fails (or runs past its limit) are
    // remembered alike, so that neither runs a program again until the entry is dropped. A
    // cancelled rendering is not remembered.
    auto rendered = toolchain_.render_pod_markdown(path);
    // Leaving a cancelled rendering out of the cache lets the next request try again.
    if (!rendered && rendered.error().kind == toolchain::ToolchainError::Kind::Cancelled) return std::nullopt;
    std::optional<std::string> markdown = rendered ? std::move(*rendered) : std::nullopt;
    documentation_cache_.insert_or_assign(path, markdown);
    return markdown;
}

// Never renders. Null for an untrusted workspace, for a path not in the cache, and for a
// remembered absence.
const std::string* Server::cached_documentation(const fs::path& path) const {
    if (!workspace_trusted_) return nullptr;
    const auto found = documentation_cache_.find(path);
    return found == documentation_cache_.end() || !found->second ? nullptr : &*found->second;
}

// Only paths with documentation contribute. For example, ".../lib/Text/wrap.vsk" gives "wrap",
// which completion compares with a module label's last component.
std::set<std::string, std::less<>> Server::documented_stems() const {
    std::set<std::string, std::less<>> stems;
    if (!workspace_trusted_) return stems;
    for (const auto& [path, markdown] : documentation_cache_) {
        if (markdown) stems.insert(path.stem().string());
    }
    return stems;
}

// Overwrites any entry for the path, with no trust check.
void Server::cache_documentation(fs::path path, std::optional<std::string> markdown) {
    documentation_cache_.insert_or_assign(std::move(path), std::move(markdown));
}

// The entry is dropped both under the URI's own path and under its canonical form, because it may
// have been stored under either. When canonicalisation fails, as for a deleted file, only the
// literal key goes.
void Server::invalidate_documentation_cache(std::string_view uri) {
    auto path = uri_to_path(uri);
    if (!path) return;
    documentation_cache_.erase(*path);
    std::error_code error;
    auto canonical = fs::canonical(*path, error);
    if (!error) documentation_cache_.erase(canonical);
}

// ---- "vesk.indexDocs" -----------------------------------------------------------------------

namespace {

// i × 100 ÷ n, at most 100, without overflowing on the product.
int index_percentage(std::size_t i, std::size_t n) {
    constexpr std::size_t limit = std::numeric_limits<std::size_t>::max();
    // A product that would overflow saturates at the maximum, so the clamp below still gives 100.
    // For example, i=3 and n=7 give 300/7=42. The divisor must be nonzero, which the loop
    // guarantees.
    const std::size_t product = i > limit / 100 ? limit : i * 100;
    return static_cast<int>(std::min<std::size_t>(100, product / n));
}

}  // namespace

Reply<DocumentationIndexResult> vesk_index_docs(Server& server, const RequestId& id, const ExecuteCommandParams& params) {
    LongRequest request(server, id, params.work_done_token, "VeskScript documentation index",
                        "Indexing module documentation", "Documentation index cancelled");
    // Checked before any module is resolved, so a request cancelled early does no work.
    if (request.cancelled()) return request.cancel();

    std::vector<fs::path> files;
    const analysis::Workspace& workspace = server.analyzer().workspace();
    // Modules whose path does not resolve are skipped and are not counted as indexed.
    for (const std::string& module : workspace.module_names) {
        if (auto path = workspace.resolve_module_path(module)) files.push_back(std::move(*path));
    }

    DocumentationIndexResult result{files.size(), 0};
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Files rendered before a cancellation stay cached.
        if (request.cancelled()) return request.cancel();
        // Goes through the cache, so files already rendered cost nothing; in an untrusted
        // workspace none count as documented.
        if (server.documentation_markdown(files[i])) ++result.documented;
        // Reporting i+1 makes the last file reach exactly 100.
        request.report("Indexed " + files[i].string(), index_percentage(i + 1, files.size()));
    }

    server.send_log_message("Indexed documentation for " + std::to_string(result.documented) + " of " +
                            std::to_string(result.indexed) + " VeskScript modules");
    request.end("Documentation index ready");
    return result;
}

// ---- Symbol sections ------------------------------------------------------------------------

namespace {

std::string_view trim_start(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const support::Utf8Step step = support::decode_utf8(text, begin);
        // Stops at an invalid UTF-8 byte as well as at non-white-space, so a malformed byte is
        // kept.
        if (!step.valid || !support::is_unicode_white_space(step.scalar)) break;
        begin += step.length;
    }
    return text.substr(begin);
}

std::string_view trim_end(std::string_view text) {
    const std::string_view trimmed = support::trim_unicode_white_space(text);
    if (trimmed.empty()) return {};
    // Only the tail is cut, because the length comes from the trimmed view's end. For example, "
    // ab  " becomes "  ab", and an all-blank text becomes empty.
    return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

// The heading text of a heading line: its level and the text, or nothing.
struct Heading {
    int level = 0;
    std::string_view text;
};

std::optional<Heading> parse_heading(std::string_view line) {
    const std::string_view rest = trim_start(line);
    std::size_t hashes = 0;
    while (hashes < rest.size() && rest[hashes] == '#') ++hashes;
    // A heading needs one to six hashes and then a space, so "#foo" and "####### x" are rejected.
    if (hashes < 1 || hashes > 6 || hashes >= rest.size() || rest[hashes] != ' ') return std::nullopt;
    std::string_view text = support::trim_unicode_white_space(rest.substr(hashes));
    while (!text.empty() && text.back() == '#') text.remove_suffix(1);
    text = trim_end(text);
    if (text.empty()) return std::nullopt;
    return Heading{static_cast<int>(hashes), text};
}

// Backticks are stripped from both ends, then the text must equal the symbol or be "function ",
// "method " or "class " followed by it. For example, "`method open(path)`" names "open".
bool heading_names_symbol(std::string_view text, std::string_view symbol) {
    while (!text.empty() && text.front() == '`') text.remove_prefix(1);
    while (!text.empty() && text.back() == '`') text.remove_suffix(1);
    if (text == symbol) return true;
    for (std::string_view word : {"function ", "method ", "class "}) {
        if (text.starts_with(word) && heading_suffix_matches_symbol(text.substr(word.size()), symbol)) return true;
    }
    return false;
}

// One trailing "\r" is dropped from each line. A final newline yields a last empty line, and empty
// markdown gives one empty line.
std::vector<std::string_view> markdown_lines(std::string_view markdown) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = markdown.find('\n', start);
        std::string_view line = markdown.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

bool heading_suffix_matches_symbol(std::string_view text, std::string_view symbol) {
    // The prefix test comes first, so a text shorter than the symbol fails before the character
    // check.
    if (!text.starts_with(symbol)) return false;
    // The name ends where no identifier character follows.
    return support::identifier_character_at(text, symbol.size()) == 0;
}

std::optional<int> markdown_heading_level(std::string_view line) {
    auto heading = parse_heading(line);
    return heading ? std::optional<int>(heading->level) : std::nullopt;
}

// The first heading naming the symbol starts the section, which runs up to the next heading of the
// same or a higher level. Under "## open", a "### Example" stays inside the section and "## close"
// ends it.
std::string symbol_documentation_section(std::string_view markdown, std::string_view symbol) {
    const std::vector<std::string_view> lines = markdown_lines(markdown);
    for (std::size_t start = 0; start < lines.size(); ++start) {
        const auto heading = parse_heading(lines[start]);
        if (!heading || !heading_names_symbol(heading->text, symbol)) continue;
        std::size_t end = start + 1;
        while (end < lines.size()) {
            const auto next = parse_heading(lines[end]);
            if (next && next->level <= heading->level) break;
            ++end;
        }
        std::string section;
        for (std::size_t i = start; i < end; ++i) {
            if (i > start) section += '\n';
            section += lines[i];
        }
        const std::string_view trimmed = support::trim_unicode_white_space(section);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    // When no heading names the symbol, the whole rendering is shown.
    return std::string(markdown);
}

}  // namespace vesk::lsp
