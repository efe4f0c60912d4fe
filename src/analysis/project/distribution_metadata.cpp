#include "analysis/project/distribution_metadata.hpp"

#include <algorithm>
#include <optional>
#include <nlohmann/json.hpp>

#include "support/parsed_uri.hpp"
#include "analysis/syntax/positions.hpp"
#include "analysis/project/strict_json.hpp"
#include "support/ascii.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"

namespace vesk::analysis {

namespace {

using nlohmann::json;

constexpr std::string_view package_source = "vesk-package";
constexpr std::size_t max_repo_bytes = 1024;
constexpr std::size_t max_abstract_scalars = 140;

bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_non_blank_string(const json& value) {
    return value.is_string() && !support::trim_unicode_white_space(value.get_ref<const json::string_t&>()).empty();
}

// An http or https URL with a host, as a strict URI parser reads it.
bool is_http_url(std::string_view text) {
    const support::ParsedUri uri(text);
    if (!uri.ok()) return false;
    const std::string_view scheme = support::ParsedUri::part(uri.get().scheme);
    using support::ascii_equal_ignoring_case;
    return (ascii_equal_ignoring_case(scheme, "http") || ascii_equal_ignoring_case(scheme, "https")) &&
           !support::ParsedUri::part(uri.get().hostText).empty();
}

bool is_valid_repo(const json& value) {
    if (!value.is_string()) return false;
    const std::string& text = value.get_ref<const json::string_t&>();
    return text.size() <= max_repo_bytes && !support::contains_unicode_white_space(text) && is_http_url(text);
}

class MetadataChecker {
public:
    explicit MetadataChecker(std::string_view text) : range_(full_text_range(text)) {}

    void error(std::string message, std::string_view code) {
        add(std::move(message), code, DiagnosticSeverity::Error);
    }
    void warning(std::string message, std::string_view code) {
        add(std::move(message), code, DiagnosticSeverity::Warning);
    }
    DistributionMetadata& result() { return result_; }

private:
    void add(std::string message, std::string_view code, DiagnosticSeverity severity) {
        result_.diagnostics.push_back(Diagnostic{
            .message = std::move(message), .source = package_source, .code = code, .range = range_, .severity = severity});
    }

    Range range_;
    DistributionMetadata result_;
};

struct RequiredField {
    std::string_view name;
    std::string_view missing_code;
};

constexpr RequiredField required_fields[] = {
    {"name", "metadata-missing-name"},
    {"version", "metadata-missing-version"},
    {"author", "metadata-missing-author"},
    {"license", "metadata-missing-license"},
};

const json* member(const json& object, std::string_view name) {
    std::string reference(1, '/');
    reference.append(name);
    const json::json_pointer pointer(reference);
    return object.contains(pointer) ? &object.at(pointer) : nullptr;
}

void check_dependencies(const json& root, MetadataChecker& checker) {
    const json* dependencies = member(root, "dependencies");
    if (dependencies == nullptr) return;
    if (!dependencies->is_object()) {
        checker.error("vesk-distribution.json dependencies must be an object", "metadata-invalid-dependencies");
        return;
    }
    bool all_valid = true;
    std::set<std::string> names;
    // Object members are held in byte order of their names.
    for (const auto& [name, version] : dependencies->items()) {
        if (!is_vdf_module_name(name)) {
            checker.error("vesk-distribution.json dependency names must match the VDF-1 module name pattern",
                          "metadata-invalid-dependency-name");
            all_valid = false;
        }
        if (!is_non_blank_string(version)) {
            checker.error("vesk-distribution.json dependency versions must be non-empty strings",
                          "metadata-invalid-dependency-version");
            all_valid = false;
        }
        names.insert(name);
    }
    if (all_valid) checker.result().dependencies = std::move(names);
}

}  // namespace

bool is_vdf_distribution_name(std::string_view name) {
    return !name.empty() && name.size() <= 128 && is_ascii_alnum(name.front()) &&
           std::ranges::all_of(name, [](char c) { return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_'; });
}

bool is_vdf_version(std::string_view version) {
    return !version.empty() && version.size() <= 64 && is_ascii_alnum(version.front()) &&
           std::ranges::all_of(version, [](char c) {
               return is_ascii_alnum(c) || c == '+' || c == '-' || c == '.' || c == '_';
           });
}

bool is_vdf_module_name(std::string_view name) {
    std::size_t segment_length = 0;
    for (const char c : name) {
        if (c == '/') {
            if (segment_length == 0) return false;
            segment_length = 0;
        } else if (is_ascii_alnum(c) || c == '-' || c == '.' || c == '_') {
            ++segment_length;
        } else {
            return false;
        }
    }
    return segment_length > 0;
}

DistributionMetadata distribution_metadata_from_text(std::string_view text) {
    MetadataChecker checker(text);
    const std::optional<json> parsed = parse_strict_json(text);
    if (!parsed) {
        checker.error("vesk-distribution.json is not valid JSON", "metadata-invalid-json");
        return std::move(checker.result());
    }
    const json& root = *parsed;
    if (!root.is_object()) {
        checker.error("vesk-distribution.json must contain a JSON object", "metadata-root-not-object");
        return std::move(checker.result());
    }

    for (const RequiredField& field : required_fields) {
        const json* value = member(root, field.name);
        if (value == nullptr || !is_non_blank_string(*value)) {
            checker.error("vesk-distribution.json must include a non-empty `" + std::string(field.name) + "` string",
                          field.missing_code);
        }
    }

    if (const json* name = member(root, "name"); name != nullptr && name->is_string() &&
                                                 !is_vdf_distribution_name(name->get_ref<const json::string_t&>())) {
        checker.error("vesk-distribution.json name must match the VDF-1 distribution name pattern",
                      "metadata-invalid-name");
    }
    if (const json* version = member(root, "version"); version != nullptr && version->is_string() &&
                                                       !is_vdf_version(version->get_ref<const json::string_t&>())) {
        checker.error("vesk-distribution.json version must match the VDF-1 version pattern",
                      "metadata-invalid-version");
    }
    if (const json* status = member(root, "status");
        status != nullptr && !(status->is_string() && (*status == "stable" || *status == "trial"))) {
        checker.error("vesk-distribution.json status must be `stable` or `trial`", "metadata-invalid-status");
    }
    if (const json* repo = member(root, "repo"); repo != nullptr && !is_valid_repo(*repo)) {
        checker.error("vesk-distribution.json repo must be a valid http/https URL", "metadata-invalid-repo");
    }
    if (const json* abstract = member(root, "abstract"); abstract == nullptr) {
        checker.warning("vesk-distribution.json should include an upload-friendly abstract",
                        "metadata-missing-abstract");
    } else if (!abstract->is_string() ||
               support::unicode_scalar_count(abstract->get_ref<const json::string_t&>()) > max_abstract_scalars) {
        checker.warning("vesk-distribution.json abstract should be a string of 140 characters or fewer",
                        "metadata-invalid-abstract");
    }
    check_dependencies(root, checker);
    return std::move(checker.result());
}

std::vector<Diagnostic> distribution_metadata_diagnostics(std::string_view text) {
    return distribution_metadata_from_text(text).diagnostics;
}

}  // namespace vesk::analysis
