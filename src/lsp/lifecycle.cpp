// The life of a server run: the initialize handshake, building the `Server`, the loop, and
// taking the transport down again.
#include <csignal>

#include "lsp/capabilities.hpp"
#include "lsp/protocol.hpp"
#include "lsp/server.hpp"
#include "lsp/uri.hpp"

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

    // 1. Wait for "initialize".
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

    // 2-6. Trust, settings and roots from the params.
    const json& raw_params = initialize.params;
    bool trusted = workspace_trust_from_initialize(raw_params);
    RawServerSettings raw_settings = settings_from_initialize(raw_params);
    auto params = decode_initialize(raw_params);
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

    // 7. Answer with the capabilities.
    if (auto sent = send(connection, success_response(initialize.id, initialize_result())); !sent) return sent;

    // 8. The next message must be "initialized".
    auto next = connection.incoming->receive();
    if (!next) return fail("expected initialized notification, got: end of input");
    auto* initialized = std::get_if<Notification>(&*next);
    if (initialized == nullptr || initialized->method != "initialized") {
        return fail("expected initialized notification, got: " + describe_message(*next));
    }

    // 9-10. Toolchain, analyzer and the server.
    toolchain::Toolchain toolchain = toolchain::Toolchain::discover(roots);
    Paths module_roots = configured_module_roots(settings, toolchain);
    analysis::Analyzer analyzer = analysis::Analyzer::with_module_roots(roots, std::move(module_roots));
    Server server(connection, std::move(analyzer), std::move(toolchain), std::move(settings), trusted);
    return server.run();
}

Result<> run_stdio() {
    // A client that goes away must show up as a write error, not kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    auto [connection, threads] = IoThreads::start(0, 1);
    Result<> result = serve(std::move(connection));
    if (!result) threads->stop_reading();  // do not wait for the client to close its end
    if (auto joined = threads->join(); !joined) return joined;
    return result;
}

}  // namespace vesk::lsp
