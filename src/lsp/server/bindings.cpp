// The binding table: every request and notification the server handles, bound to its typed
// handler, with the capability each one advertises beside it, so that what the server says it
// can do is exactly what it has bound.
#include <algorithm>
#include <array>
#include <functional>
#include <type_traits>
#include <utility>

#include "lsp/wire/capabilities.hpp"
#include "lsp/server/handlers.hpp"
#include "lsp/wire/json_writer.hpp"
#include "lsp/server/server.hpp"

namespace vesk::lsp {

namespace {

// The shapes of a handler: free (`Reply<R> f(const Server&, const P&)`), free and given the
// request id (`Reply<R> f(Server&, const RequestId&, const P&)`), or a member of the server
// (`Result<> Server::f(P)`, for notifications: an error ends the run).
template <typename Handler>
struct HandlerTraits;
template <typename R, typename S, typename P>
struct HandlerTraits<R (*)(S&, P)> {
    using Params = std::remove_cvref_t<P>;
    static R call(R (*handler)(S&, P), Server& server, const RequestId&, Params&& params) {
        return handler(server, std::move(params));
    }
};
template <typename R, typename S, typename P>
struct HandlerTraits<R (*)(S&, const RequestId&, P)> {
    using Params = std::remove_cvref_t<P>;
    static R call(R (*handler)(S&, const RequestId&, P), Server& server, const RequestId& id, Params&& params) {
        return handler(server, id, std::move(params));
    }
};
template <typename R, typename P>
struct HandlerTraits<R (Server::*)(P)> {
    using Params = std::remove_cvref_t<P>;
};

template <auto handler>
using ParamsOf = typename HandlerTraits<decltype(handler)>::Params;

// Sends a handler's answer: the result, or the error response it chose. A result that writes
// itself (`write_json`) goes out as the text written, any other as its encoded tree.
template <typename T>
void send_reply(Server& server, RequestId id, Reply<T> reply) {
    if (!reply) {
        server.send_response(error_response(std::move(id), reply.error().code, std::move(reply.error().message)));
    } else if constexpr (WritesJson<T>) {
        JsonWriter writer;
        write_json(writer, *reply);
        server.send_response(written_response(std::move(id), writer.take()));
    } else {
        server.send_response(success_response(std::move(id), encode(*reply)));
    }
}

// Decodes the params (undecodable params end the run), calls the handler and sends its answer.
template <auto handler>
Result<> answer_request(Server& server, Request& request) {
    using Traits = HandlerTraits<decltype(handler)>;
    ParamsOf<handler> params{};
    if (auto decoded = decode(request.params, params); !decoded) return std::unexpected(undecodable(decoded.error(), request.method));
    send_reply(server, std::move(request.id), Traits::call(handler, server, request.id, std::move(params)));
    return {};
}

template <auto handler>
Result<> take_notification(Server& server, Notification& notification) {
    ParamsOf<handler> params{};
    if (auto decoded = decode(notification.params, params); !decoded) {
        return std::unexpected(undecodable(decoded.error(), notification.method));
    }
    return std::invoke(handler, server, std::move(params));
}

using RequestRoute = Result<> (*)(Server&, Request&);
using NotificationRoute = Result<> (*)(Server&, Notification&);
using CapabilityValue = json (*)();

struct Binding {
    std::string_view method;
    RequestRoute request = nullptr;            // exactly one of the two routes is set
    NotificationRoute notification = nullptr;
    std::string_view capability = {};          // the member of ServerCapabilities it advertises
    CapabilityValue value = nullptr;
    bool rebuilds_workspace = false;           // a notification after which the workspace is indexed anew

    // The same binding, marked as rebuilding the workspace: a refresh after file events that it
    // meets stops, as the rebuild supersedes it.
    constexpr Binding rebuilding_workspace() const {
        Binding marked = *this;
        marked.rebuilds_workspace = true;
        return marked;
    }
};

template <auto handler>
constexpr Binding on_request(std::string_view method, std::string_view capability = {}, CapabilityValue value = nullptr) {
    return {method, &answer_request<handler>, nullptr, capability, value};
}

template <auto handler>
constexpr Binding on_notification(std::string_view method, std::string_view capability = {},
                                  CapabilityValue value = nullptr) {
    return {method, nullptr, &take_notification<handler>, capability, value};
}

// ---- "workspace/executeCommand" ----

// A command runs with the server and the arguments (`Reply<R> f(Server&, const json&)`), or, when
// it is long, with the request id and the whole params (`Reply<R> f(Server&, const RequestId&,
// const ExecuteCommandParams&)`); its result is answered as its tree.
using CommandRoute = Reply<json> (*)(Server&, const RequestId&, const ExecuteCommandParams&);

template <typename T>
Reply<json> as_tree(Reply<T> reply) {
    if (!reply) return std::unexpected(std::move(reply.error()));
    return json(*reply);
}

template <auto handler>
Reply<json> run_command(Server& server, const RequestId& id, const ExecuteCommandParams& params) {
    if constexpr (std::is_invocable_v<decltype(handler), Server&, const RequestId&, const ExecuteCommandParams&>) {
        return as_tree(handler(server, id, params));
    } else {
        return as_tree(handler(server, params.arguments));
    }
}

// Whether a command runs external tools: such commands are refused in an untrusted workspace
// before their arguments are read.
enum class Tools : bool { none, run };

struct CommandBinding {
    std::string_view name;
    CommandRoute run = nullptr;
    Tools tools = Tools::none;
};

template <auto handler>
constexpr CommandBinding command(std::string_view name, Tools tools = Tools::none) {
    return {name, &run_command<handler>, tools};
}

// In the order "initialize" advertises them.
constexpr std::array commands = {
    command<&vesk_doctor>("vesk.doctor"),
    command<&vesk_format_document>("vesk.formatDocument", Tools::run),
    command<&vesk_test_file>("vesk.testFile", Tools::run),
    command<&vesk_test_workspace>("vesk.testWorkspace", Tools::run),
    command<&vesk_render_docs>("vesk.renderDocs", Tools::run),
    command<&vesk_verify_package>("vesk.verifyPackage", Tools::run),
    command<&vesk_package_report>("vesk.packageReport"),
    command<&vesk_dependency_graph>("vesk.dependencyGraph"),
    command<&vesk_index_docs>("vesk.indexDocs", Tools::run),
    command<&vesk_repl_instructions>("vesk.replInstructions"),
};

Reply<json> execute_command(Server& server, const RequestId& id, const ExecuteCommandParams& params) {
    const auto found = std::ranges::find(commands, params.command, &CommandBinding::name);
    if (found == commands.end()) return refuse(error_code::invalid_params, "unsupported command `" + params.command + "`");
    if (found->tools == Tools::run && !server.workspace_trusted()) return untrusted_workspace_error(params.command);
    return found->run(server, id, params);
}

// ---- Capabilities ----

json yes() { return true; }

json command_list() {
    json names = json::array();
    for (const CommandBinding& binding : commands) names.push_back(binding.name);
    return {{"commands", std::move(names)}};
}

json semantic_tokens_legend() {
    json token_types = json::array();
    for (auto type : semantic_token_types) token_types.push_back(type);
    return {{"legend", {{"tokenTypes", std::move(token_types)}, {"tokenModifiers", {"declaration"}}}},
            {"range", false},
            {"full", true}};
}

// Sorted by method name (checked below). Notifications not listed ("initialized",
// "textDocument/didSave" and any other) are dropped; "exit" ends the loop before the table.
constexpr std::array bindings = {
    on_notification<&Server::cancel_request>("$/cancelRequest"),
    on_request<&incoming_calls>("callHierarchy/incomingCalls"),
    on_request<&outgoing_calls>("callHierarchy/outgoingCalls"),
    on_request<&completion_resolve>("completionItem/resolve"),
    on_request<&shutdown>("shutdown"),
    on_request<&code_action>("textDocument/codeAction", "codeActionProvider",
                             [] { return json{{"codeActionKinds", {"quickfix", "source"}}, {"resolveProvider", false}}; }),
    on_request<&code_lens>("textDocument/codeLens", "codeLensProvider", [] { return json{{"resolveProvider", false}}; }),
    on_request<&completion>("textDocument/completion", "completionProvider",
                            [] { return json{{"resolveProvider", true}, {"triggerCharacters", {"/", ":"}}}; }),
    on_request<&definition>("textDocument/definition", "definitionProvider", yes),
    on_request<&document_diagnostic>("textDocument/diagnostic", "diagnosticProvider",
                                     [] {
                                         return json{{"identifier", "vesk"},
                                                     {"interFileDependencies", true},
                                                     {"workspaceDiagnostics", true}};
                                     }),
    on_notification<&Server::did_change>("textDocument/didChange"),
    on_notification<&Server::did_close>("textDocument/didClose"),
    on_notification<&Server::did_open>("textDocument/didOpen", "textDocumentSync",
                                       [] { return json{{"openClose", true}, {"change", 2}}; }),
    on_request<&document_highlight>("textDocument/documentHighlight", "documentHighlightProvider", yes),
    on_request<&document_link>("textDocument/documentLink", "documentLinkProvider",
                               [] { return json{{"resolveProvider", false}}; }),
    on_request<&document_symbol>("textDocument/documentSymbol", "documentSymbolProvider", yes),
    on_request<&folding_range>("textDocument/foldingRange", "foldingRangeProvider", yes),
    on_request<&formatting>("textDocument/formatting", "documentFormattingProvider", yes),
    on_request<&hover>("textDocument/hover", "hoverProvider", yes),
    on_request<&inlay_hint>("textDocument/inlayHint", "inlayHintProvider", [] { return json{{"resolveProvider", false}}; }),
    on_request<&prepare_call_hierarchy>("textDocument/prepareCallHierarchy", "callHierarchyProvider", yes),
    on_request<&prepare_rename>("textDocument/prepareRename"),
    on_request<&prepare_type_hierarchy>("textDocument/prepareTypeHierarchy", "typeHierarchyProvider", yes),
    on_request<&range_formatting>("textDocument/rangeFormatting", "documentRangeFormattingProvider", yes),
    on_request<&references>("textDocument/references", "referencesProvider", yes),
    on_request<&rename>("textDocument/rename", "renameProvider", [] { return json{{"prepareProvider", true}}; }),
    on_request<&selection_range>("textDocument/selectionRange", "selectionRangeProvider", yes),
    on_request<&semantic_tokens_full>("textDocument/semanticTokens/full", "semanticTokensProvider", semantic_tokens_legend),
    on_request<&signature_help>("textDocument/signatureHelp", "signatureHelpProvider",
                                [] { return json{{"triggerCharacters", {"(", ","}}, {"retriggerCharacters", {","}}}; }),
    on_request<&subtypes>("typeHierarchy/subtypes"),
    on_request<&supertypes>("typeHierarchy/supertypes"),
    on_request<&workspace_diagnostic>("workspace/diagnostic"),
    on_notification<&Server::did_change_configuration>("workspace/didChangeConfiguration").rebuilding_workspace(),
    on_notification<&Server::did_change_watched_files>("workspace/didChangeWatchedFiles"),
    on_notification<&Server::did_change_workspace_folders>(
        "workspace/didChangeWorkspaceFolders", "workspace",
        [] { return json{{"workspaceFolders", {{"supported", true}, {"changeNotifications", true}}}}; })
        .rebuilding_workspace(),
    on_request<&execute_command>("workspace/executeCommand", "executeCommandProvider", command_list),
    on_request<&workspace_symbol>("workspace/symbol", "workspaceSymbolProvider", yes),
};

static_assert(std::is_sorted(bindings.begin(), bindings.end(),
                             [](const Binding& a, const Binding& b) { return a.method < b.method; }));

const Binding* binding_for(std::string_view method) {
    auto found = std::lower_bound(bindings.begin(), bindings.end(), method,
                                  [](const Binding& binding, std::string_view name) { return binding.method < name; });
    return found != bindings.end() && found->method == method ? &*found : nullptr;
}

}  // namespace

std::unexpected<ResponseError> untrusted_workspace_error(std::string_view name) {
    std::string message = "`";
    message.append(name).append("` is disabled because the client marked this workspace as untrusted");
    return refuse(error_code::request_failed, std::move(message));
}

Result<> Server::handle_request(Request request) {
    const Binding* binding = binding_for(request.method);
    if (binding == nullptr || binding->request == nullptr) {
        send_response(error_response(std::move(request.id), error_code::method_not_found,
                                     "unsupported request `" + request.method + "`"));
    } else if (auto answered = binding->request(*this, request); !answered) {
        return answered;
    }
    return run_state();
}

bool rebuilds_workspace(std::string_view method) {
    const Binding* binding = binding_for(method);
    return binding != nullptr && binding->rebuilds_workspace;
}

Result<> Server::handle_notification(Notification notification) {
    const Binding* binding = binding_for(notification.method);
    if (binding == nullptr || binding->notification == nullptr) return run_state();
    if (auto taken = binding->notification(*this, notification); !taken) return taken;
    return run_state();
}

json initialize_result() {
    json capabilities = json::object();
    for (const Binding& binding : bindings) {
        if (binding.value != nullptr) capabilities[std::string(binding.capability)] = binding.value();
    }
    return {{"capabilities", std::move(capabilities)}, {"serverInfo", {{"name", server_name}, {"version", server_version}}}};
}

}  // namespace vesk::lsp
