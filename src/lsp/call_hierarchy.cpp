// Call hierarchy: the functions and methods under the cursor, their callers and their callees.
#include "lsp/handlers.hpp"

namespace vesk::lsp {

// Call sites are not collected yet: the hierarchy is empty.
Reply<std::vector<json>> prepare_call_hierarchy(const Server&, const NoParams&) { return std::vector<json>{}; }
Reply<std::vector<json>> incoming_calls(const Server&, const NoParams&) { return std::vector<json>{}; }
Reply<std::vector<json>> outgoing_calls(const Server&, const NoParams&) { return std::vector<json>{}; }

}  // namespace vesk::lsp
