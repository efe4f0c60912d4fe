// The "vesk.*" commands of "workspace/executeCommand".
#include <algorithm>
#include <array>

#include "lsp/capabilities.hpp"
#include "support/paths.hpp"
#include "lsp/handlers.hpp"
#include "lsp/server.hpp"
#include "lsp/uri.hpp"
#include "toolchain/text.hpp"

namespace vesk::lsp {

namespace fs = std::filesystem;

namespace {

// The tool-running commands, refused in an untrusted workspace before their arguments are read.
constexpr std::array<std::string_view, 6> tool_commands = {
    "vesk.formatDocument", "vesk.testFile", "vesk.testWorkspace", "vesk.renderDocs", "vesk.verifyPackage", "vesk.indexDocs",
};

// Null when the arguments are not an array or the array is empty; the commands here read only this
// first element.
const json* first_argument(const json& arguments) {
    return arguments.is_array() && !arguments.empty() ? &arguments[0] : nullptr;
}

// The path a command hands to a tool, read from its first argument. `given` tells a missing (or
// non-string) argument from a string that names no local path: a "file:" URI that does not
// convert, or a path holding a NUL byte, which no program could be given.
struct PathArgument {
    // True once the first argument is a string, even when that string yields no usable path.
    bool given = false;
    // Set only for a usable path; empty both when nothing was given and when the string was
    // rejected.
    std::optional<fs::path> path;
};

// The reader is command_path_arg or distribution_command_path_arg, and a missing or non-string
// first argument returns {false, none} without calling it. Example: "-x.vks" comes back as
// "./-x.vks", while "/tmp/-x" is absolute and kept unchanged.
PathArgument path_argument(const json& arguments, std::optional<fs::path> (*read)(const json&)) {
    const json* first = first_argument(arguments);
    if (first == nullptr || !first->is_string()) return {};
    auto path = read(arguments);
    if (!path || path->native().find('\0') != std::string::npos) return {true, std::nullopt};
    // A relative path that starts with "-" is still the same file with "./" in front, and the
    // tool can no longer take it for one of its options.
    if (path->is_relative() && path->native().starts_with('-')) path = fs::path(".") / *path;
    return {true, std::move(path)};
}

// Used only when an argument was given but named no local path, so its message differs from the
// missing-argument refusal.
Reply<json> unusable_path(std::string_view command) {
    return refuse(error_code::invalid_params,
                  std::string(command) + " requires a file URI or path argument that names a local file");
}

// run is the Toolchain member to call with the path. There is no fallback directory here, so a
// missing argument and an unusable one get the same invalid_params refusal.
Result<Reply<json>> required_path_command(Server& server, std::string_view command, const json& arguments,
                                          std::expected<toolchain::ToolOutput, toolchain::ToolchainError> (
                                              toolchain::Toolchain::*run)(const fs::path&) const) {
    const PathArgument argument = path_argument(arguments, &command_path_arg);
    if (!argument.path) {
        return Reply<json>(refuse(error_code::invalid_params, std::string(command) + " requires a file URI or path argument"));
    }
    // A tool failure is answered as an internal_error reply by respond_tool_output, not returned
    // as an error of the Result.
    return respond_tool_output(server, (server.toolchain().*run)(*argument.path));
}

// The distribution directory of "vesk.testWorkspace" and "vesk.verifyPackage": the argument's,
// else the first workspace root, else ".".
Result<Reply<json>> distribution_command(Server& server, std::string_view command, const json& arguments,
                                         std::expected<toolchain::ToolOutput, toolchain::ToolchainError> (
                                             toolchain::Toolchain::*run)(const fs::path&) const) {
    const PathArgument argument = path_argument(arguments, &distribution_command_path_arg);
    // A path that was given but cannot be used is refused rather than replaced by a workspace
    // root; only a missing argument falls back.
    if (argument.given && !argument.path) return unusable_path(command);
    fs::path directory = ".";
    if (argument.path) directory = *argument.path;
    else if (!server.analyzer().roots().empty()) directory = server.analyzer().roots().front();
    return respond_tool_output(server, (server.toolchain().*run)(directory));
}

Reply<json> format_document_command(const Server& server, const json& arguments) {
    const json* first = first_argument(arguments);
    // The argument must be a string that is_valid_uri accepts; unlike the path commands, a plain
    // file path is refused.
    if (first == nullptr || !first->is_string() || !is_valid_uri(first->get_ref<const std::string&>())) {
        return refuse(error_code::invalid_params, "vesk.formatDocument requires a document URI argument");
    }
    const std::string& uri = first->get_ref<const std::string&>();
    auto edit = formatted_document_edit(server, uri);
    // The outer result is empty for a document that is not open, and the inner one carries the
    // formatter's error; the two cases get different error codes.
    if (!edit) return refuse(error_code::invalid_params, "vesk.formatDocument requires an open document");
    if (!*edit) return refuse(error_code::internal_error, edit->error().message());
    // The reply is a changes-style workspace edit holding the single formatting edit for that URI.
    return json(WorkspaceEditChanges{{{uri, {std::move(**edit)}}}});
}

}  // namespace

std::optional<fs::path> command_path_arg(const json& arguments) {
    const json* first = first_argument(arguments);
    if (first == nullptr || !first->is_string()) return std::nullopt;
    const auto& text = first->get_ref<const std::string&>();
    if (text.size() > 4 && text.starts_with("file:")) return uri_to_path(text);
    return fs::path(text);
}

std::optional<fs::path> distribution_command_path_arg(const json& arguments) {
    auto path = command_path_arg(arguments);
    // Naming the metadata file itself selects its directory: "pkg/vesk-distribution.json" becomes
    // "pkg". A bare "vesk-distribution.json" has no parent path and is returned as it is.
    if (path && path->filename() == "vesk-distribution.json" && path->has_parent_path()) return path->parent_path();
    return path;
}

Result<Reply<json>> respond_tool_output(Server& server,
                                        std::expected<toolchain::ToolOutput, toolchain::ToolchainError> outcome) {
    // A toolchain error is answered as an internal_error reply. Only a failure to send the log
    // message is returned as an error of the Result, and in that case the tool output is not sent.
    if (!outcome) return Reply<json>(refuse(error_code::internal_error, outcome.error().message()));
    // The command line is logged as the JSON text of outcome->command.
    const std::string command = json(outcome->command).dump();
    if (auto logged = server.send_log_message("Vesk command: " + command + "; status: " + outcome->status); !logged) {
        return std::unexpected(logged.error());
    }
    return Reply<json>(json(*outcome));
}

Result<Reply<json>> execute_command(Server& server, const RequestId& id, const ExecuteCommandParams& params) {
    const std::string& name = params.command;
    const json& arguments = params.arguments;
    // Unknown names are refused before the trust check, so they get the unsupported-command error
    // even in an untrusted workspace.
    if (std::find(command_ids.begin(), command_ids.end(), name) == command_ids.end()) {
        return Reply<json>(refuse(error_code::invalid_params, "unsupported command `" + name + "`"));
    }
    // vesk.doctor, vesk.packageReport, vesk.dependencyGraph and vesk.replInstructions are not in
    // tool_commands, so they also run in an untrusted workspace.
    if (!server.workspace_trusted() && std::find(tool_commands.begin(), tool_commands.end(), name) != tool_commands.end()) {
        return Reply<json>(untrusted_workspace_error(name));
    }
    const toolchain::Toolchain& tools = server.toolchain();
    if (name == "vesk.doctor") return Reply<json>(json(tools.doctor_lines()));
    if (name == "vesk.formatDocument") return format_document_command(server, arguments);
    if (name == "vesk.testFile") return required_path_command(server, name, arguments, &toolchain::Toolchain::run_test_file);
    if (name == "vesk.renderDocs") return required_path_command(server, name, arguments, &toolchain::Toolchain::render_docs);
    if (name == "vesk.testWorkspace") {
        return distribution_command(server, name, arguments, &toolchain::Toolchain::run_workspace_tests);
    }
    if (name == "vesk.verifyPackage") {
        return distribution_command(server, name, arguments, &toolchain::Toolchain::verify_distribution);
    }
    if (name == "vesk.packageReport") return Reply<json>(json(server.analyzer().package_report(command_path_arg(arguments))));
    if (name == "vesk.dependencyGraph") return Reply<json>(json(server.analyzer().dependency_graph()));
    if (name == "vesk.replInstructions") {
        // When a runtime was found, its path is shown; otherwise the flag is false and the bare
        // "vesk" is given.
        return Reply<json>(json(ReplInstructions{tools.runtime.has_value(),
                                                 tools.runtime ? support::path_text(*tools.runtime) : "vesk"}));
    }
    // Unlike the other commands, this one also receives the request id and the work-done token.
    if (name == "vesk.indexDocs") return index_documentation(server, id, params.work_done_token);
    // Reached only by an id in command_ids that none of the branches above handles; it answers
    // null.
    return Reply<json>(nullptr);
}

}  // namespace vesk::lsp
