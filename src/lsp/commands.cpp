// Code lenses, code actions and the "vesk.*" commands of "workspace/executeCommand".
#include <algorithm>
#include <array>

#include "lsp/capabilities.hpp"
#include "lsp/handlers.hpp"
#include "lsp/server.hpp"
#include "lsp/uri.hpp"

namespace vesk::lsp {

namespace {

// The tool-running commands, refused in an untrusted workspace.
constexpr std::array<std::string_view, 6> tool_commands = {
    "vesk.formatDocument", "vesk.testFile", "vesk.testWorkspace", "vesk.renderDocs", "vesk.verifyPackage", "vesk.indexDocs",
};

}  // namespace

std::optional<std::filesystem::path> command_path_arg(const json& arguments) {
    if (!arguments.is_array() || arguments.empty() || !arguments[0].is_string()) return std::nullopt;
    const auto& text = arguments[0].get_ref<const std::string&>();
    if (text.size() > 4 && text.starts_with("file:")) return uri_to_path(text);
    return std::filesystem::path(text);
}

// Lenses and actions are not offered yet.
Reply<std::vector<json>> code_lens(const Server&, const NoParams&) { return std::vector<json>{}; }
Reply<std::vector<json>> code_action(const Server&, const NoParams&) { return std::vector<json>{}; }

// Every command is known and refused where it must be; the workspace reports answer, the
// commands that run tools do not run them yet.
Result<Reply<json>> execute_command(Server& server, const RequestId& id, const ExecuteCommandParams& params) {
    const std::string& name = params.command;
    if (std::find(command_ids.begin(), command_ids.end(), name) == command_ids.end()) {
        return Reply<json>(refuse(error_code::invalid_params, "unsupported command `" + name + "`"));
    }
    if (!server.workspace_trusted() && std::find(tool_commands.begin(), tool_commands.end(), name) != tool_commands.end()) {
        return Reply<json>(untrusted_workspace_error(name));
    }
    if (name == "vesk.indexDocs") return index_documentation(server, id, params.work_done_token);
    if (name == "vesk.packageReport") return json(server.analyzer().package_report(command_path_arg(params.arguments)));
    if (name == "vesk.dependencyGraph") return json(server.analyzer().dependency_graph());
    return nullptr;
}

}  // namespace vesk::lsp
