// The "vesk.*" commands of "workspace/executeCommand" (bound, with their trust rule, in the
// binding table).
#include "support/paths.hpp"
#include "lsp/server/handlers.hpp"
#include "lsp/server/server.hpp"
#include "lsp/wire/uri.hpp"
#include "toolchain/text.hpp"

namespace vesk::lsp {

namespace fs = std::filesystem;

namespace {

// Null when the arguments are not an array or the array is empty; callers treat that as a missing
// argument.
const json* first_argument(const json& arguments) {
    return arguments.is_array() && !arguments.empty() ? &arguments[0] : nullptr;
}

// The path a command hands to a tool, read from its first argument. `given` tells a missing (or
// non-string) argument from a string that names no local path: a "file:" URI that does not
// convert, or a path holding a NUL byte, which no program could be given.
struct PathArgument {
    // Set only when the first argument is a string, whether or not a path could be read from it.
    bool given = false;
    std::optional<fs::path> path;
};

// The reader is given the whole argument array and finds the first element itself. For example,
// ["-out.vsk"] becomes "./-out.vsk", while "/tmp/-x.vsk" stays as it is because it is absolute.
PathArgument path_argument(const json& arguments, std::optional<fs::path> (*read)(const json&)) {
    const json* first = first_argument(arguments);
    if (first == nullptr || !first->is_string()) return {};
    auto path = read(arguments);
    // A string that yields no path, or yields one with a NUL byte, counts as given but unusable.
    if (!path || path->native().find('\0') != std::string::npos) return {true, std::nullopt};
    // A relative path that starts with "-" is still the same file with "./" in front, and the
    // tool can no longer take it for one of its options.
    if (path->is_relative() && path->native().starts_with('-')) path = fs::path(".") / *path;
    return {true, std::move(path)};
}

// The refusal shared by the distribution commands when a string argument names no local file.
Reply<toolchain::ToolOutput> unusable_path(std::string_view command) {
    return refuse(error_code::invalid_params,
                  std::string(command) + " requires a file URI or path argument that names a local file");
}

using ToolRun = std::expected<toolchain::ToolOutput, toolchain::ToolchainError> (toolchain::Toolchain::*)(const fs::path&) const;

// A missing argument and an unusable one are refused alike here. The tool method is called through
// a member pointer, so each file command is a single line.
Reply<toolchain::ToolOutput> required_path_command(Server& server, std::string_view command, const json& arguments,
                                                   ToolRun run) {
    const PathArgument argument = path_argument(arguments, &command_path_arg);
    if (!argument.path) return refuse(error_code::invalid_params, std::string(command) + " requires a file URI or path argument");
    return respond_tool_output(server, (server.toolchain().*run)(*argument.path));
}

// The distribution directory of "vesk.testWorkspace" and "vesk.verifyPackage": the argument's,
// else the first workspace root, else ".".
Reply<toolchain::ToolOutput> distribution_command(Server& server, std::string_view command, const json& arguments,
                                                  ToolRun run) {
    const PathArgument argument = path_argument(arguments, &distribution_command_path_arg);
    // Only a missing argument falls back to a workspace root or "."; a given but unusable one is
    // refused, so the tool never runs somewhere other than where the client asked.
    if (argument.given && !argument.path) return unusable_path(command);
    fs::path directory = ".";
    if (argument.path) directory = *argument.path;
    else if (!server.analyzer().roots().empty()) directory = server.analyzer().roots().front();
    return respond_tool_output(server, (server.toolchain().*run)(directory));
}

}  // namespace

// A string that begins with "file:" is converted as a URI, and that conversion can give nothing.
// Any other string, such as "tests/a.vsk", is taken as a path exactly as written.
std::optional<fs::path> command_path_arg(const json& arguments) {
    const json* first = first_argument(arguments);
    if (first == nullptr || !first->is_string()) return std::nullopt;
    const auto& text = first->get_ref<const std::string&>();
    if (text.size() > 4 && text.starts_with("file:")) return uri_to_path(text);
    return fs::path(text);
}

// Pointing at the metadata file names its directory, so "dist/vesk-distribution.json" gives
// "dist". A bare "vesk-distribution.json" has no parent path and is returned unchanged.
std::optional<fs::path> distribution_command_path_arg(const json& arguments) {
    auto path = command_path_arg(arguments);
    if (path && path->filename() == "vesk-distribution.json" && path->has_parent_path()) return path->parent_path();
    return path;
}

Reply<toolchain::ToolOutput> respond_tool_output(Server& server,
                                                 std::expected<toolchain::ToolOutput, toolchain::ToolchainError> outcome) {
    // A toolchain error becomes an internal-error reply carrying its message, and nothing is
    // logged.
    if (!outcome) return refuse(error_code::internal_error, outcome.error().message());
    // The command is logged as JSON so that its arguments stay quoted before its status.
    server.send_log_message("Vesk command: " + json(outcome->command).dump() + "; status: " + outcome->status);
    return std::move(*outcome);
}

// The arguments are ignored; the toolchain's diagnostic lines are returned as they are.
Reply<std::vector<std::string>> vesk_doctor(Server& server, const json&) { return server.toolchain().doctor_lines(); }

Reply<WorkspaceEditChanges> vesk_format_document(Server& server, const json& arguments) {
    const json* first = first_argument(arguments);
    std::optional<Uri> uri;
    // A URI that does not parse is refused the same way as a missing argument.
    if (first != nullptr && first->is_string()) uri = Uri::parse(first->get<std::string>());
    if (!uri) return refuse(error_code::invalid_params, "vesk.formatDocument requires a document URI argument");
    auto edit = formatted_document_edit(server, uri->text());
    // The outer result is empty only when the document is not open; its inner error is the
    // formatter's failure, handled next.
    if (!edit) return refuse(error_code::invalid_params, "vesk.formatDocument requires an open document");
    if (!*edit) return refuse(error_code::internal_error, edit->error().message());
    // A single-document change whose edit is keyed by the parsed URI's text.
    return WorkspaceEditChanges{{{uri->text(), {std::move(**edit)}}}};
}

Reply<toolchain::ToolOutput> vesk_test_file(Server& server, const json& arguments) {
    return required_path_command(server, "vesk.testFile", arguments, &toolchain::Toolchain::run_test_file);
}

Reply<toolchain::ToolOutput> vesk_render_docs(Server& server, const json& arguments) {
    return required_path_command(server, "vesk.renderDocs", arguments, &toolchain::Toolchain::render_docs);
}

Reply<toolchain::ToolOutput> vesk_test_workspace(Server& server, const json& arguments) {
    return distribution_command(server, "vesk.testWorkspace", arguments, &toolchain::Toolchain::run_workspace_tests);
}

Reply<toolchain::ToolOutput> vesk_verify_package(Server& server, const json& arguments) {
    return distribution_command(server, "vesk.verifyPackage", arguments, &toolchain::Toolchain::verify_distribution);
}

Reply<analysis::PackageReport> vesk_package_report(Server& server, const json& arguments) {
    // Unlike the tool commands, this never refuses: a missing or unreadable argument passes no
    // path to the report.
    return server.analyzer().package_report(command_path_arg(arguments));
}

Reply<analysis::DependencyGraph> vesk_dependency_graph(Server& server, const json&) {
    return server.analyzer().dependency_graph();
}

Reply<ReplInstructions> vesk_repl_instructions(Server& server, const json&) {
    const toolchain::Toolchain& tools = server.toolchain();
    // The flag tells whether a runtime is configured, and "vesk" is offered as the program name
    // when none is.
    return ReplInstructions{tools.runtime.has_value(), tools.runtime ? support::path_text(*tools.runtime) : "vesk"};
}

}  // namespace vesk::lsp
