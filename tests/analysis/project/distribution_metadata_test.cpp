/*
 * Checks how distribution_metadata_from_text reads the text of a vesk-distribution.json file into
 * diagnostics and a set of dependency names. Text that is not JSON, or whose root is not an
 * object, yields a single error and nothing else. Otherwise name, version, author and license are
 * checked in that order, then status, repo, abstract and dependencies. Abstract problems are
 * warnings and the other problems checked here are errors, all from the vesk-package source and
 * covering the whole text. Smaller tests cover distribution_metadata_diagnostics for an open
 * document and package_diagnostic, which attaches a file URI to a diagnostic.
 */
#include "analysis/project/distribution_metadata.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "analysis/project/package_diagnostic.hpp"

namespace vesk::analysis {
namespace {

using namespace std::string_literals;

// Keeps the codes in emission order, so comparisons check order as well as membership.
std::vector<std::string> codes_of(const DistributionMetadata& metadata) {
    std::vector<std::string> codes;
    for (const Diagnostic& diagnostic : metadata.diagnostics) codes.emplace_back(diagnostic.code);
    return codes;
}

// A complete, valid metadata object with one member replaced (or removed when `value` is empty).
std::string metadata_with(const std::string& member, const std::string& value) {
    nlohmann::json object = {
        {"name", "Acme-Widgets"},  {"version", "1.2.0"},          {"author", "A. Person"},
        {"license", "Artistic-2.0"}, {"abstract", "Widgets for all"},
    };
    if (value.empty()) {
        object.erase(member);
    } else {
        object[member] = nlohmann::json::parse(value);
    }
    return object.dump();
}

// Unknown members such as `unknown` are ignored. Dependency names come back as a std::set, so they
// are sorted (a.b-c_d, std, web/client) whatever their order in the file.
TEST(DistributionMetadata, ValidFileHasNoDiagnosticsAndItsDependencies) {
    const auto metadata = distribution_metadata_from_text(R"({
        "name": "Acme-Widgets", "version": "1.2.0", "author": "A. Person", "license": "Artistic-2.0",
        "status": "stable", "repo": "https://example.org/acme/widgets", "abstract": "Widgets",
        "dependencies": {"web/client": "1.0", "std": ">= 2", "a.b-c_d": "*"},
        "unknown": [1, 2, 3]
    })");
    // The streamed message is evaluated only when the expectation fails, that is when the list is
    // non-empty, so front() has an element to read.
    EXPECT_TRUE(metadata.diagnostics.empty()) << metadata.diagnostics.front().message;
    EXPECT_EQ(metadata.dependencies, (std::set<std::string>{"a.b-c_d", "std", "web/client"}));
}

// With no members at all, each required member gets its missing error in the order name, version,
// author, license, and the abstract gets a missing warning last. The wording follows the severity:
// must for errors, should for the warning.
TEST(DistributionMetadata, EmptyObjectReportsEveryRequiredFieldThenTheAbstract) {
    const auto metadata = distribution_metadata_from_text("{}");
    EXPECT_EQ(codes_of(metadata), (std::vector<std::string>{"metadata-missing-name", "metadata-missing-version",
                                                             "metadata-missing-author", "metadata-missing-license",
                                                             "metadata-missing-abstract"}));
    EXPECT_EQ(metadata.diagnostics[0].message, "vesk-distribution.json must include a non-empty `name` string");
    EXPECT_EQ(metadata.diagnostics[3].message, "vesk-distribution.json must include a non-empty `license` string");
    EXPECT_EQ(metadata.diagnostics[4].message, "vesk-distribution.json should include an upload-friendly abstract");
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(metadata.diagnostics[i].severity, DiagnosticSeverity::Error);
    EXPECT_EQ(metadata.diagnostics[4].severity, DiagnosticSeverity::Warning);
    for (const Diagnostic& diagnostic : metadata.diagnostics) EXPECT_EQ(diagnostic.source, "vesk-package");
    EXPECT_TRUE(metadata.dependencies.empty());
}

// Each case must end at one error, with no member checks and no dependencies. Trailing commas,
// comments, a second value after the object, an invalid byte in a string, a NUL byte and a
// byte-order mark all fail parsing. Arrays, numbers and null parse but are not objects.
TEST(DistributionMetadata, TextThatIsNotAnObjectStopsAtTheFirstProblem) {
    struct Case {
        std::string text;
        std::string code;
        std::string message;
    };
    // The cases with the s suffix are std::string literals, so an embedded NUL and what follows it
    // stay in the text. A plain literal would be cut at the NUL and test only the part before it.
    const Case cases[] = {
        {"", "metadata-invalid-json", "vesk-distribution.json is not valid JSON"},
        {"{", "metadata-invalid-json", "vesk-distribution.json is not valid JSON"},
        {R"({"name": "x",})", "metadata-invalid-json", "vesk-distribution.json is not valid JSON"},
        {"{} // comment", "metadata-invalid-json", "vesk-distribution.json is not valid JSON"},
        {"{\"name\": \"\xFF\"}", "metadata-invalid-json", "vesk-distribution.json is not valid JSON"},
        {"{} {}", "metadata-invalid-json", "vesk-distribution.json is not valid JSON"},
        // A NUL byte is not JSON anywhere, also after a complete object or alone at the end.
        {"{}\0 trailing"s, "metadata-invalid-json", "vesk-distribution.json is not valid JSON"},
        {"{}\0"s, "metadata-invalid-json", "vesk-distribution.json is not valid JSON"},
        {"{\"name\": \"x\0y\"}"s, "metadata-invalid-json", "vesk-distribution.json is not valid JSON"},
        // Nor is a byte-order mark, before either an object or another value.
        {"\xEF\xBB\xBF{}", "metadata-invalid-json", "vesk-distribution.json is not valid JSON"},
        {"\xEF\xBB\xBF[]", "metadata-invalid-json", "vesk-distribution.json is not valid JSON"},
        {" \xEF\xBB\xBF{}", "metadata-invalid-json", "vesk-distribution.json is not valid JSON"},
        {"[]", "metadata-root-not-object", "vesk-distribution.json must contain a JSON object"},
        {"42", "metadata-root-not-object", "vesk-distribution.json must contain a JSON object"},
        {"null", "metadata-root-not-object", "vesk-distribution.json must contain a JSON object"},
    };
    for (const Case& c : cases) {
        const auto metadata = distribution_metadata_from_text(c.text);
        ASSERT_EQ(metadata.diagnostics.size(), 1U) << c.text;
        EXPECT_EQ(metadata.diagnostics[0].code, c.code) << c.text;
        EXPECT_EQ(metadata.diagnostics[0].message, c.message) << c.text;
        EXPECT_EQ(metadata.diagnostics[0].severity, DiagnosticSeverity::Error);
        EXPECT_TRUE(metadata.dependencies.empty());
    }
}

TEST(DistributionMetadata, DeeplyNestedJsonDoesNotExhaustTheStack) {
    // Two hundred thousand nested arrays still form valid JSON, so the expected outcome is the
    // root-not-object error, reached without the process failing.
    const std::string text = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_EQ(codes_of(distribution_metadata_from_text(text)), std::vector<std::string>{"metadata-root-not-object"});
}

TEST(DistributionMetadata, EveryDiagnosticCoversTheWholeText) {
    // Two lines; the last holds an emoji (two UTF-16 units) after the closing brace.
    const std::string text = "{\"name\": 1}\n \"\xF0\x9F\x98\x80\"";
    const auto invalid = distribution_metadata_from_text(text);
    ASSERT_EQ(invalid.diagnostics.size(), 1U);
    EXPECT_EQ(invalid.diagnostics[0].range, (Range{{0, 0}, {1, 5}}));

    const auto with_trailing_newline = distribution_metadata_from_text("{}\n");
    for (const Diagnostic& diagnostic : with_trailing_newline.diagnostics) {
        EXPECT_EQ(diagnostic.range, (Range{{0, 0}, {1, 0}}));
    }
}

// A number, null or absent name gives only the missing code. An empty or blank name, judged after
// trimming, is both missing and invalid, while a blank author or license is only missing. The name
// pattern is checked without trimming, so " padded" is invalid but not missing. A name may start
// with a digit but not with - or _, and é or a space makes it invalid.
TEST(DistributionMetadata, RequiredStringsAndTheirPatterns) {
    struct Case {
        std::string member;
        std::string value;  // JSON; empty removes the member
        std::vector<std::string> codes;
    };
    // name128 is the longest accepted name, and version64, a 1 followed by 63 zeros, is the
    // longest accepted version. One more character makes either invalid.
    const std::string name128(128, 'a');
    const std::string version64 = "1" + std::string(63, '0');
    const Case cases[] = {
        {"name", "", {"metadata-missing-name"}},
        {"name", "7", {"metadata-missing-name"}},
        {"name", "null", {"metadata-missing-name"}},
        {"name", R"("")", {"metadata-missing-name", "metadata-invalid-name"}},
        {"name", R"(" \t ")", {"metadata-missing-name", "metadata-invalid-name"}},
        // Trimming uses Unicode White_Space: an ideographic space and a no-break space are blank.
        {"name", "\"\u3000\u00a0\"", {"metadata-missing-name", "metadata-invalid-name"}},
        {"name", "\"" + name128 + "\"", {}},
        {"name", "\"" + name128 + "a\"", {"metadata-invalid-name"}},
        {"name", R"("Ab-c.1_x")", {}},
        {"name", R"("9lives")", {}},
        {"name", R"("-leading")", {"metadata-invalid-name"}},
        {"name", R"("_leading")", {"metadata-invalid-name"}},
        {"name", "\"caf\u00e9\"", {"metadata-invalid-name"}},
        {"name", R"("two words")", {"metadata-invalid-name"}},
        {"name", R"(" padded")", {"metadata-invalid-name"}},
        {"version", "", {"metadata-missing-version"}},
        {"version", "1.0", {"metadata-missing-version"}},
        {"version", R"("1.2.3+build.4-rc_1a")", {}},
        {"version", R"("1.0~beta")", {"metadata-invalid-version"}},
        {"version", "\"" + version64 + "\"", {}},
        {"version", "\"" + version64 + "0\"", {"metadata-invalid-version"}},
        {"version", R"(".1")", {"metadata-invalid-version"}},
        {"author", "", {"metadata-missing-author"}},
        {"author", R"("  ")", {"metadata-missing-author"}},
        {"author", R"(["A"])", {"metadata-missing-author"}},
        {"author", R"("Zoë Ünicode-Person")", {}},
        {"license", "", {"metadata-missing-license"}},
        {"license", "\"\\u2003\"", {"metadata-missing-license"}},
    };
    for (const Case& c : cases) {
        const auto metadata = distribution_metadata_from_text(metadata_with(c.member, c.value));
        EXPECT_EQ(codes_of(metadata), c.codes) << c.member << " = " << c.value;
    }
}

// Absent optional members pass, but null or a wrong type counts as present and invalid. status
// must equal stable or trial exactly, with no case folding or trimming. repo needs an http or
// https scheme in any case, a host, no whitespace and at most 1024 characters; long_url is a
// 20-character prefix plus 1004 letters. The abstract is counted in characters, not bytes, since
// 140 emoji of four bytes each still pass.
TEST(DistributionMetadata, OptionalMembers) {
    struct Case {
        std::string member;
        std::string value;  // JSON; empty removes the member
        std::vector<std::string> codes;
    };
    const std::string long_url = "https://example.org/" + std::string(1024 - 20, 'a');
    const std::string four_byte_chars(140 * 4, 'x');
    std::string emoji140;
    for (int i = 0; i < 140; ++i) emoji140 += "\xF0\x9F\x98\x80";
    const Case cases[] = {
        {"status", "", {}},
        {"status", R"("stable")", {}},
        {"status", R"("trial")", {}},
        {"status", R"("Stable")", {"metadata-invalid-status"}},
        {"status", R"(" trial")", {"metadata-invalid-status"}},
        {"status", "null", {"metadata-invalid-status"}},
        {"status", "true", {"metadata-invalid-status"}},
        {"repo", "", {}},
        {"repo", R"("https://example.org/acme/widgets")", {}},
        {"repo", R"("http://example.org")", {}},
        {"repo", R"("HTTPS://example.org/x")", {}},
        {"repo", R"("https://localhost:8080/x?y=1#z")", {}},
        {"repo", R"("ftp://example.org/acme")", {"metadata-invalid-repo"}},
        {"repo", R"("https://")", {"metadata-invalid-repo"}},
        {"repo", R"("https:///path/only")", {"metadata-invalid-repo"}},
        {"repo", R"("https://example.org/a b")", {"metadata-invalid-repo"}},
        {"repo", "\"https://example.org/a\\u00a0b\"", {"metadata-invalid-repo"}},
        {"repo", R"("example.org/acme")", {"metadata-invalid-repo"}},
        {"repo", R"("")", {"metadata-invalid-repo"}},
        {"repo", "42", {"metadata-invalid-repo"}},
        {"repo", "\"" + long_url + "\"", {}},
        {"repo", "\"" + long_url + "a\"", {"metadata-invalid-repo"}},
        {"abstract", "", {"metadata-missing-abstract"}},
        {"abstract", R"("")", {}},
        {"abstract", "\"" + std::string(140, 'a') + "\"", {}},
        {"abstract", "\"" + std::string(141, 'a') + "\"", {"metadata-invalid-abstract"}},
        {"abstract", "\"" + emoji140 + "\"", {}},
        {"abstract", "\"" + emoji140 + "a\"", {"metadata-invalid-abstract"}},
        {"abstract", "null", {"metadata-invalid-abstract"}},
        {"dependencies", "", {}},
        {"dependencies", "{}", {}},
        {"dependencies", "[]", {"metadata-invalid-dependencies"}},
        {"dependencies", R"("std")", {"metadata-invalid-dependencies"}},
    };
    for (const Case& c : cases) {
        const auto metadata = distribution_metadata_from_text(metadata_with(c.member, c.value));
        EXPECT_EQ(codes_of(metadata), c.codes) << c.member << " = " << c.value;
        // Each diagnostic must carry the severity of its code: Warning for the two abstract codes
        // and Error for every other code these cases produce.
        for (const Diagnostic& diagnostic : metadata.diagnostics) {
            const bool is_abstract = diagnostic.code == "metadata-invalid-abstract" ||
                                     diagnostic.code == "metadata-missing-abstract";
            EXPECT_EQ(diagnostic.severity, is_abstract ? DiagnosticSeverity::Warning : DiagnosticSeverity::Error);
        }
    }
}

// Each dependency's name is checked against the module name pattern, and its version must be a
// string that is not blank after trimming; both can fail for one member. Any failure leaves the
// name set empty, even for a valid entry such as web beside a blank std. A name is one or more
// non-empty segments joined by single slashes, without spaces or colons. A segment may begin with
// -, . or _.
TEST(DistributionMetadata, Dependencies) {
    struct Case {
        std::string dependencies;
        std::vector<std::string> codes;
        std::set<std::string> names;
    };
    const Case cases[] = {
        {R"({"a/b": "1"})", {}, {"a/b"}},
        {R"({"web": "1", "std": " "})", {"metadata-invalid-dependency-version"}, {}},
        {R"({"a//b": "1"})", {"metadata-invalid-dependency-name"}, {}},
        {R"({"/a": "1"})", {"metadata-invalid-dependency-name"}, {}},
        {R"({"a/": "1"})", {"metadata-invalid-dependency-name"}, {}},
        {R"({"": "1"})", {"metadata-invalid-dependency-name"}, {}},
        {R"({"a::b": "1"})", {"metadata-invalid-dependency-name"}, {}},
        {R"({"-x/.y/_z": "1"})", {}, {"-x/.y/_z"}},
        {R"({"bad name": 3})", {"metadata-invalid-dependency-name", "metadata-invalid-dependency-version"}, {}},
        // Members are visited in name order, whatever the order in the file.
        {R"({"zz": null, "a b": "1"})",
         {"metadata-invalid-dependency-name", "metadata-invalid-dependency-version"},
         {}},
        {R"({"b": "", "a": {}})",
         {"metadata-invalid-dependency-version", "metadata-invalid-dependency-version"},
         {}},
    };
    for (const Case& c : cases) {
        const auto metadata = distribution_metadata_from_text(metadata_with("dependencies", c.dependencies));
        EXPECT_EQ(codes_of(metadata), c.codes) << c.dependencies;
        EXPECT_EQ(metadata.dependencies, c.names) << c.dependencies;
    }
    // The first diagnostic for a bad name and the first for a numeric version carry these exact
    // messages.
    const auto metadata = distribution_metadata_from_text(metadata_with("dependencies", R"({"a b": "1"})"));
    EXPECT_EQ(metadata.diagnostics.at(0).message,
              "vesk-distribution.json dependency names must match the VDF-1 module name pattern");
    const auto versions = distribution_metadata_from_text(metadata_with("dependencies", R"({"a": 1})"));
    EXPECT_EQ(versions.diagnostics.at(0).message,
              "vesk-distribution.json dependency versions must be non-empty strings");
}

// Every member except author and license is wrong here. The messages come out in member order:
// name, version, status, repo, abstract, dependencies.
TEST(DistributionMetadata, MessagesOfTheFieldRules) {
    const auto metadata = distribution_metadata_from_text(
        R"({"name": "-", "version": "~", "author": "a", "license": "l", "status": 1, "repo": 1, "abstract": 1,
            "dependencies": 1})");
    std::vector<std::string> messages;
    for (const Diagnostic& diagnostic : metadata.diagnostics) messages.push_back(diagnostic.message);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "vesk-distribution.json name must match the VDF-1 distribution name pattern",
                            "vesk-distribution.json version must match the VDF-1 version pattern",
                            "vesk-distribution.json status must be `stable` or `trial`",
                            "vesk-distribution.json repo must be a valid http/https URL",
                            "vesk-distribution.json abstract should be a string of 140 characters or fewer",
                            "vesk-distribution.json dependencies must be an object",
                        }));
    // An open metadata document gets the same check: each missing field, then the missing abstract.
    std::vector<std::string> codes;
    for (const Diagnostic& diagnostic : distribution_metadata_diagnostics("{}")) {
        codes.emplace_back(diagnostic.code);
        EXPECT_EQ(diagnostic.source, "vesk-package");
        EXPECT_EQ(diagnostic.range, (Range{{0, 0}, {0, 2}})) << diagnostic.code;
        EXPECT_EQ(diagnostic.severity,
                  diagnostic.code == "metadata-missing-abstract" ? DiagnosticSeverity::Warning : DiagnosticSeverity::Error);
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"metadata-missing-name", "metadata-missing-version", "metadata-missing-author",
                                               "metadata-missing-license", "metadata-missing-abstract"}));
}

// package_diagnostic keeps every field of the diagnostic and adds the given URI, and the
// comparison covers all of them.
TEST(PackageDiagnostic, CopiesTheDiagnosticAndTheUri) {
    const Diagnostic diagnostic{.message = "m", .source = "vesk-package", .code = "metadata-missing-name",
                                .range = {{1, 2}, {3, 4}}, .severity = DiagnosticSeverity::Warning};
    const PackageDiagnostic copy = package_diagnostic("file:///w/vesk-distribution.json", diagnostic);
    EXPECT_EQ(copy, (PackageDiagnostic{.uri = "file:///w/vesk-distribution.json", .source = "vesk-package",
                                       .code = "metadata-missing-name", .message = "m",
                                       .range = {{1, 2}, {3, 4}}, .severity = DiagnosticSeverity::Warning}));
}

}  // namespace
}  // namespace vesk::analysis
