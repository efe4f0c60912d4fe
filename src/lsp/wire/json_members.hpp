// How the server writes a protocol shape: each type lists its members once, and two adapters read
// the list, one building the JSON value and one feeding the streaming writer.
//
// A member list is a function template beside the type, members in name order:
//
//     template <typename Out>
//     void members(Out& out, const Location& location) {
//         out("range", location.range);
//         out("uri", location.uri);
//     }
//
// `out(key, value)` writes one member. An optional without a value, an empty `unique_ptr` and a
// `std::monostate` alternative are left out; `nullable(optional)` writes null instead. Values are
// scalars, texts, other described types, vectors and maps of them, variants and (for what the
// client sent and is echoed) JSON values.
//
// Name order matters: a tree's objects print their members sorted, and the writer writes them in
// list order, so a list in name order makes the streamed text the tree's byte for byte (the writer
// test compares the two adapters on every shape).
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "lsp/wire/json_writer.hpp"

namespace vesk::lsp {

// An optional member written as null when it has no value, rather than left out.
template <typename T>
struct Nullable {
    const std::optional<T>& value;
};
template <typename T>
Nullable<T> nullable(const std::optional<T>& value) {
    return {value};
}

// Stands in for an adapter to tell which types have a member list.
struct MemberProbe {
    template <typename T>
    void operator()(std::string_view, const T&) {}
};

template <typename T>
concept Described = requires(MemberProbe& probe, const T& value) { members(probe, value); };

// What both adapters do alike: an optional without a value, an empty pointer and a
// `std::monostate` are left out, an empty `nullable` is written as null, a variant as its
// alternative. `Adapter::write(key, value)` writes a value that is there, `Adapter::null(key)` a null.
template <typename Adapter>
class MemberAdapter {
public:
    template <typename T>
    void operator()(std::string_view key, const T& value) {
        static_cast<Adapter&>(*this).write(key, value);
    }
    template <typename T>
    void operator()(std::string_view key, const std::optional<T>& value) {
        if (value) (*this)(key, *value);
    }
    template <typename T>
    void operator()(std::string_view key, const std::unique_ptr<T>& value) {
        if (value) (*this)(key, *value);
    }
    template <typename T>
    void operator()(std::string_view key, const Nullable<T>& value) {
        if (value.value) {
            (*this)(key, *value.value);
        } else {
            static_cast<Adapter&>(*this).null(key);
        }
    }
    template <typename... Alternatives>
    void operator()(std::string_view key, const std::variant<Alternatives...>& value) {
        std::visit([&](const auto& alternative) { (*this)(key, alternative); }, value);
    }
    void operator()(std::string_view, const std::monostate&) {}
};

// The adapter that builds the JSON value of a described type.
class TreeMembers : public MemberAdapter<TreeMembers> {
public:
    explicit TreeMembers(nlohmann::json& object) : object_(object) {}

    template <typename T>
    void write(std::string_view key, const T& value) {
        object_[std::string(key)] = value;
    }
    void null(std::string_view key) { object_[std::string(key)] = nullptr; }

private:
    nlohmann::json& object_;
};

// The adapter that writes a described type straight as text.
class WriterMembers : public MemberAdapter<WriterMembers> {
public:
    explicit WriterMembers(JsonWriter& writer) : writer_(writer) {}

    template <typename T>
    void write(std::string_view key, const T& value) {
        writer_.key(key);
        write_json(writer_, value);
    }
    // Values the client sent, echoed: printed by the tree, as the transport prints trees.
    void write(std::string_view key, const nlohmann::json& value);
    void write(std::string_view key, const std::vector<nlohmann::json>& values);
    void null(std::string_view key) {
        writer_.key(key);
        writer_.null();
    }

private:
    JsonWriter& writer_;
};

template <Described T>
void write_json(JsonWriter& writer, const T& value) {
    writer.begin_object();
    WriterMembers out(writer);
    members(out, value);
    writer.end_object();
}

// Objects keyed by text, in key order (the order a tree keeps).
template <WritesJson T>
void write_json(JsonWriter& writer, const std::map<std::string, T>& values) {
    writer.begin_object();
    for (const auto& [key, value] : values) write_member(writer, key, value);
    writer.end_object();
}

// The tree of a described type, members through the list.
template <Described T>
void tree_of(nlohmann::json& out, const T& value) {
    out = nlohmann::json::object();
    TreeMembers members_out(out);
    members(members_out, value);
}

}  // namespace vesk::lsp

// Every described type converts to a tree, so `json(value)` works for it and for vectors of it.
template <typename T>
    requires vesk::lsp::Described<T>
struct nlohmann::adl_serializer<T, void> {
    static void to_json(nlohmann::json& out, const T& value) { vesk::lsp::tree_of(out, value); }
};
