// How the server reads protocol params: `read(value, out, path)` overloads that fill a struct and
// answer whether they could, and an `ObjectMapper` that reads an object's members in turn:
//
//     bool read(const json& value, Location& out, JsonPath path) {
//         ObjectMapper o(value, path);
//         return o && o.map("uri", out.uri) && o.map("range", out.range);
//     }
//
// The path names where the reader is ("textDocument.uri", "contentChanges[2].range.start"); it is
// spelled out only when something fails, so reading costs no text. The first failure is kept, with
// the member it concerns, as the error `decode` returns.
#pragma once

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/wire/error.hpp"

namespace vesk::lsp {

using json = nlohmann::json;

// Where a reader is inside the params: a chain of member names and indices up to the root, which
// holds the first failure.
class JsonPath {
public:
    struct Root {
        std::optional<std::string> error;
    };
    explicit JsonPath(Root& root) : root_(&root) {}

    JsonPath member(std::string_view key) const { return JsonPath(root_, this, key, 0); }
    JsonPath index(std::size_t index) const { return JsonPath(root_, this, {}, index); }

    // "textDocument.uri", "positions[0]"; "" at the root.
    std::string text() const;
    // Records a failure (only the first counts) and answers false.
    bool fail(std::string message) const;
    // The usual failures, naming this path.
    bool missing() const { return fail("missing field `" + text() + "`"); }
    bool expected(std::string_view what) const { return fail("field `" + text() + "` must be " + std::string(what)); }

private:
    JsonPath(Root* root, const JsonPath* parent, std::string_view key, std::size_t index)
        : root_(root), parent_(parent), key_(key), index_(index) {}

    Root* root_;
    const JsonPath* parent_ = nullptr;
    std::string_view key_;  // empty for an index
    std::size_t index_ = 0;
};

// The members of one object, read in turn; false (and nothing more read) once one fails.
class ObjectMapper {
public:
    ObjectMapper(const json& value, const JsonPath& path);

    explicit operator bool() const { return value_.is_object(); }

    // A required member.
    template <typename T>
    bool map(std::string_view key, T& out) const {
        const json* found = find(key);
        if (found == nullptr) return path_.member(key).missing();
        return read(*found, out, path_.member(key));
    }
    // An optional member: absent or null reads as nothing.
    template <typename T>
    bool map(std::string_view key, std::optional<T>& out) const {
        out.reset();
        const json* found = find(key);
        if (found == nullptr || found->is_null()) return true;
        T value{};
        if (!read(*found, value, path_.member(key))) return false;
        out = std::move(value);
        return true;
    }
    // The member as it is, or null when it is absent.
    const json* find(std::string_view key) const;

private:
    const json& value_;
    const JsonPath& path_;
};

// Scalars and lists.
bool read(const json& value, std::string& out, const JsonPath& path);
bool read(const json& value, bool& out, const JsonPath& path);
bool read(const json& value, json& out, const JsonPath& path);
template <std::integral Int>
    requires(!std::same_as<Int, bool>)
bool read(const json& value, Int& out, const JsonPath& path) {
    if (value.is_number_unsigned()) {
        const auto raw = value.get<std::uint64_t>();
        if (raw <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
            out = static_cast<Int>(raw);
            return true;
        }
    } else if (value.is_number_integer()) {
        const auto raw = value.get<std::int64_t>();
        if (raw >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()) &&
            raw <= static_cast<std::int64_t>(std::numeric_limits<Int>::max())) {
            out = static_cast<Int>(raw);
            return true;
        }
    }
    return path.expected("an integer in range");
}
template <typename T>
bool read(const json& value, std::vector<T>& out, const JsonPath& path) {
    if (!value.is_array()) return path.expected("an array");
    out.clear();
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        T item{};
        if (!read(value[i], item, path.index(i))) return false;
        out.push_back(std::move(item));
    }
    return true;
}

// A value the caller passes over when it is malformed: whether it could be read, without
// counting its failure as the params' failure.
template <typename T>
bool try_read(const json& value, T& out) {
    JsonPath::Root scratch;
    return read(value, out, JsonPath(scratch));
}

// The params of a method as `T`, or the first failure.
template <typename T>
Result<> decode(const json& params, T& out) {
    JsonPath::Root root;
    if (read(params, out, JsonPath(root))) return {};
    return fail(root.error.value_or("could not read the params"));
}

}  // namespace vesk::lsp
