// Call hierarchy and type hierarchy.
#include "lsp/handlers.hpp"

namespace vesk::lsp {

// Call sites and type relations are not collected yet: every hierarchy is empty.
Reply<std::vector<json>> prepare_call_hierarchy(const Server&, const NoParams&) { return std::vector<json>{}; }
Reply<std::vector<json>> incoming_calls(const Server&, const NoParams&) { return std::vector<json>{}; }
Reply<std::vector<json>> outgoing_calls(const Server&, const NoParams&) { return std::vector<json>{}; }
Reply<std::vector<json>> prepare_type_hierarchy(const Server&, const NoParams&) { return std::vector<json>{}; }
Reply<std::optional<std::vector<json>>> supertypes(const Server&, const NoParams&) { return std::nullopt; }
Reply<std::vector<json>> subtypes(const Server&, const NoParams&) { return std::vector<json>{}; }

}  // namespace vesk::lsp
