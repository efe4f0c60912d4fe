// The life of a server run: the initialize handshake, building the `Server`, the loop, and
// taking the transport down again.
#include <csignal>

#include "lsp/wire/capabilities.hpp"
#include "lsp/server/handlers.hpp"
#include "lsp/server/server.hpp"
#include "lsp/wire/uri.hpp"

namespace vesk::lsp {

namespace {

// Closes both directions of the connection when the run ends, however it ends.
struct CloseOnExit {
    Connection& connection;
    ~CloseOnExit() {
        connection.outgoing->close();
        connection.incoming->close();
    }
};

Result<> send(Connection& connection, Message message) {
    if (!connection.outgoing->send(std::move(message))) return fail("could not send a message: the connection is closed");
    return {};
}

}  // namespace

bool workspace_trust_from_initialize(const json& params) {
    for (const char* where : {"/capabilities/workspace/workspaceTrust/trusted", "/initializationOptions/workspaceTrust/trusted"}) {
        json::json_pointer pointer(where);
        if (params.contains(pointer)) {
            const json& value = params.at(pointer);
            return value.is_boolean() ? value.get<bool>() : true;
        }
    }
    return true;
}

Result<> serve(Connection connection) {
    CloseOnExit closer{connection};

    // Requests before "initialize" are refused; notifications other than "exit" are dropped.
    Request initialize;
    for (;;) {
        auto message = connection.incoming->receive();
        if (!message) return fail("expected initialize request, got end of input");
        if (auto* request = std::get_if<Request>(&*message)) {
            if (request->method == "initialize") {
                initialize = std::move(*request);
                break;
            }
            auto refused = send(connection, error_response(request->id, error_code::server_not_initialized,
                                                           "expected initialize request, got " + describe_message(*message)));
            if (!refused) return refused;
            continue;
        }
        if (auto* notification = std::get_if<Notification>(&*message); notification && notification->method != "exit") {
            continue;
        }
        return fail("expected initialize request, got " + describe_message(*message));
    }

    // Trust and settings are read from the raw params by their own rules, before the params are
    // decoded; the roots come from the folders, then the root URI, then the root path.
    const json& raw_params = initialize.params;
    bool trusted = workspace_trust_from_initialize(raw_params);
    RawServerSettings raw_settings = settings_from_initialize(raw_params);
    auto params = decode_params<InitializeParams>(raw_params);
    if (!params) return std::unexpected(params.error().context("client sent invalid initialize params"));

    Paths roots;
    if (params->workspace_folders) {
        for (const auto& folder : *params->workspace_folders) {
            if (auto path = uri_to_path(folder.uri)) roots.push_back(*path);
        }
    }
    if (params->root_uri) {
        if (auto path = uri_to_path(*params->root_uri)) roots.push_back(*path);
    }
    if (params->root_path) roots.emplace_back(*params->root_path);
    roots = normalize_roots(std::move(roots));
    ServerSettings settings = raw_settings.resolve(roots);

    // The capabilities are the same for every client.
    if (auto sent = send(connection, success_response(initialize.id, initialize_result())); !sent) return sent;

    // The next message must be "initialized".
    auto next = connection.incoming->receive();
    if (!next) return fail("expected initialized notification, got: end of input");
    auto* initialized = std::get_if<Notification>(&*next);
    if (initialized == nullptr || initialized->method != "initialized") {
        return fail("expected initialized notification, got: " + describe_message(*next));
    }

    // Only now are the toolchain discovered and the workspace indexed.
    toolchain::Toolchain toolchain = toolchain::Toolchain::discover(roots);
    Paths module_roots = configured_module_roots(settings, toolchain);
    analysis::Analyzer analyzer =
        analysis::Analyzer::with_module_roots(roots, std::move(module_roots), settings.max_file_bytes);
    Server server(connection, std::move(analyzer), std::move(toolchain), std::move(settings), trusted,
                  ClientSupport::from_capabilities(params->capabilities));
    server.register_file_watchers();
    server.log_oversized_sources();
    if (auto state = server.run_state(); !state) return state;
    return server.run();
}

Reply<std::nullptr_t> shutdown(const Server&, const NoParams&) { return nullptr; }

Result<> run_stdio() {
    // A client that goes away must show up as a write error, not kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    // A server that is ended takes the program it is running with it.
    toolchain::kill_running_children_when_ended();
    auto [connection, threads] = IoThreads::start(0, 1);
    Result<> result = serve(std::move(connection));
    if (!result) threads->stop_reading();  // do not wait for the client to close its end
    if (auto joined = threads->join(); !joined) return joined;
    return result;
}

}  // namespace vesk::lsp
