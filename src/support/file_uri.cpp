/*
 * Converts between absolute file paths and file URIs with the uriparser library: paths are
 * percent-encoded into URI text, and parsed URIs are checked for a local host and rebuilt one
 * decoded segment at a time.
 */
#include "support/file_uri.hpp"

#include <system_error>
#include <vector>

#include "support/parsed_uri.hpp"
#include "support/ascii.hpp"

namespace vesk::support {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> decoded_segment(std::string_view encoded) {
    std::string segment(encoded);
    // The unescape works in place and returns the new end, so the string is cut to it; '+' stays
    // '+' and line breaks are left untouched.
    const char* end = uriUnescapeInPlaceExA(segment.data(), URI_FALSE, URI_BR_DONT_TOUCH);
    segment.resize(static_cast<std::size_t>(end - segment.data()));
    // A decoded "/" or NUL would split the segment or cut the path short, so such a segment is
    // refused.
    if (segment.find('\0') != std::string::npos || segment.find('/') != std::string::npos) return std::nullopt;
    return segment;
}

}  // namespace

std::optional<std::string> file_uri(const fs::path& absolute) {
    const std::string& native = absolute.native();
    if (!absolute.is_absolute() || native.find('\0') != std::string::npos) return std::nullopt;
    // Every byte may grow to three characters, plus "file://" and the terminator.
    std::string buffer(3 * native.size() + 8, '\0');
    if (uriUnixFilenameToUriStringA(native.c_str(), buffer.data()) != URI_SUCCESS) return std::nullopt;
    // The converter writes a NUL-terminated string, so the text is cut at its first NUL.
    buffer.resize(buffer.find('\0'));
    return buffer;
}

std::optional<std::string> path_to_uri(const fs::path& path) {
    std::error_code error;
    const fs::path canonical = fs::canonical(path, error);
    if (error || canonical.empty()) return std::nullopt;
    return file_uri(canonical);
}

std::optional<fs::path> uri_to_path(std::string_view text) {
    const ParsedUri parsed(text);
    if (!parsed.ok()) return std::nullopt;
    const UriUriA& uri = parsed.get();
    const bool has_authority = uri.hostText.first != nullptr;
    if (!has_authority && uri.absolutePath == URI_FALSE) return std::nullopt;  // not a hierarchical path
    // IPv4, IPv6 and future IP-literal hosts are refused before the name is compared.
    if (uri.hostData.ip4 != nullptr || uri.hostData.ip6 != nullptr || uri.hostData.ipFuture.first != nullptr) {
        return std::nullopt;
    }
    if (const std::string_view host = ParsedUri::part(uri.hostText);
        !host.empty() && !support::ascii_equal_ignoring_case(host, "localhost")) {
        return std::nullopt;
    }

    std::vector<std::string> segments;
    for (const UriPathSegmentA* segment = uri.pathHead; segment != nullptr; segment = segment->next) {
        std::optional<std::string> decoded = decoded_segment(ParsedUri::part(segment->text));
        if (!decoded) return std::nullopt;
        // Dot segments are compared after decoding, so "%2E%2E" also climbs; ".." at the root is
        // dropped, so "/a/../../b" gives "/b".
        if (*decoded == ".") continue;
        if (*decoded == "..") {
            if (!segments.empty()) segments.pop_back();
            continue;
        }
        segments.push_back(std::move(*decoded));
    }
    // Segments are joined under a leading "/", so a URI with no path segments gives "/".
    std::string path = "/";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) path += '/';
        path += segments[i];
    }
    return fs::path(std::move(path));
}

}  // namespace vesk::support
