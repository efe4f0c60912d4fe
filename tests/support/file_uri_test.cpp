// File URIs to paths, as every layer reads the URIs an editor sends.
#include "support/file_uri.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vesk::support {
namespace {

// Each case pairs a URI with the path uri_to_path should give, or nullopt when it must be refused.
// The table pins down several rules. Only an empty host or localhost in any letter case is
// accepted, so even a loopback address is refused. Dot segments are resolved and cannot climb
// above the root. An encoded slash or NUL is refused, while other percent escapes become raw
// bytes. A raw invalid byte is refused although its percent-escaped form is kept.
TEST(UriToPath, HierarchicalUrisWithoutForeignHosts) {
    struct Case {
        std::string uri;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"file:///w/modules/std/io.vkm", "/w/modules/std/io.vkm"},
        {"file://localhost/w/a.vkm", "/w/a.vkm"},
        {"file://LOCALHOST/w/a.vkm", "/w/a.vkm"},
        {"file://server/w/a.vkm", std::nullopt},
        {"file://127.0.0.1/w/a.vkm", std::nullopt},
        {"file:///w/a%20b/%C3%A9.vkm", "/w/a b/\xC3\xA9.vkm"},
        {"file:///w/x/../y/./a.vkm", "/w/y/a.vkm"},
        {"file:///../../etc/passwd", "/etc/passwd"},
        {"file:///w/a%2Fb.vkm", std::nullopt},
        {"file:///w/a%00.vkm", std::nullopt},
        {"vscode-remote:///w/a.vkm", "/w/a.vkm"},  // the scheme is not examined
        {"untitled:Untitled-1", std::nullopt},
        {"mailto:someone@example.org", std::nullopt},
        {"not a uri", std::nullopt},
        {"", std::nullopt},
        {"file:///", "/"},
        {"file:///w/%zz.vkm", std::nullopt},
        {"file://[::1/w", std::nullopt},
        {"file:///w/\xFF.vkm", std::nullopt},
        {"file:///w/%FF.vkm", "/w/\xFF.vkm"},
        {"file:///home/me/my%20file.vks", "/home/me/my file.vks"},
        {"file://localhost/etc/x", "/etc/x"},
        {"file://server/share/x", std::nullopt},
        {"file:///w/a/../b.vks", "/w/b.vks"},
    };
    // Each message carries the URI so the failing row is named. ASSERT_TRUE ends the test before
    // path-> would dereference an empty optional.
    for (const Case& c : cases) {
        const auto path = uri_to_path(c.uri);
        if (c.path) {
            ASSERT_TRUE(path) << c.uri;
            EXPECT_EQ(path->string(), *c.path) << c.uri;
        } else {
            EXPECT_EQ(path, std::nullopt) << c.uri;
        }
    }
}

}  // namespace
}  // namespace vesk::support
