// The single owner of all state of a server run, and the protocol loop that drives it.
#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analyzer.hpp"
#include "lsp/error.hpp"
#include "lsp/message.hpp"
#include "lsp/settings.hpp"
#include "lsp/text_document.hpp"
#include "lsp/transport.hpp"
#include "toolchain/toolchain.hpp"

namespace vesk::lsp {

class Server {
public:
    Server(Connection connection, analysis::Analyzer analyzer, toolchain::Toolchain toolchain, ServerSettings settings,
           bool workspace_trusted);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The message loop: runs until "exit" or the end of input; an error ends it early.
    Result<> run();

    // Answers one request (sending its own response); an error only for undecodable params or a
    // response that could not be sent.
    Result<> handle_request(Request request);
    Result<> handle_notification(const Notification& notification);

    Result<> send_response(Response response);
    Result<> send_notification(std::string method, json params);
    Result<> send_untrusted_workspace_error(const RequestId& id, std::string_view name);

    // Diagnostics: the full list for a document by kind, and the push to the client.
    Result<> publish_diagnostics(const std::string& uri, std::optional<std::int32_t> version,
                                 const std::vector<analysis::Diagnostic>& diagnostics);
    Result<> publish_document_diagnostics(const std::string& uri, DocumentKind kind, const std::string& text,
                                          std::optional<std::int32_t> version);
    std::vector<analysis::Diagnostic> with_toolchain_diagnostics(const std::string& uri, const std::string& text,
                                                                 std::vector<analysis::Diagnostic> diagnostics);
    std::vector<analysis::Diagnostic> metadata_diagnostics(const std::string& text);

    // Rebuilds toolchain and analyzer for new roots and republishes every open document.
    Result<> reset_workspace(Paths roots);
    Result<> refresh_workspace_configuration();

    // The current text of a document: the open snapshot, else the file on disk.
    std::optional<std::string> text_for_uri(std::string_view uri) const;
    void invalidate_documentation_cache(std::string_view uri);

    Connection connection;
    analysis::Analyzer analyzer;
    toolchain::Toolchain toolchain;
    ServerSettings settings;
    std::deque<Message> pending_messages;
    std::map<std::filesystem::path, std::string> documentation_cache;
    std::map<std::string, DocumentSnapshot, std::less<>> documents;
    std::set<json> cancelled_requests;
    bool workspace_trusted = true;

private:
    Result<> did_open(const json& params);
    Result<> did_change(const json& params);
    Result<> did_close(const json& params);
    Result<> did_change_workspace_folders(const json& params);
    Result<> did_change_configuration(const json& params);
};

// The handshake and the loop over an established connection; closes the outgoing channel when
// done. `run_stdio` wraps it with the standard input and output transport.
Result<> serve(Connection connection);
Result<> run_stdio();

// The trust flag of the initialize params: untrusted only for the boolean false.
bool workspace_trust_from_initialize(const json& params);

}  // namespace vesk::lsp
