// Type hierarchy: the classes and traits under the cursor, what they extend or compose, and what
// extends or composes them.
#include "lsp/handlers.hpp"

namespace vesk::lsp {

// Type relations are not collected yet: the hierarchy is empty.
Reply<std::vector<json>> prepare_type_hierarchy(const Server&, const NoParams&) { return std::vector<json>{}; }
Reply<std::optional<std::vector<json>>> supertypes(const Server&, const NoParams&) { return std::nullopt; }
Reply<std::vector<json>> subtypes(const Server&, const NoParams&) { return std::vector<json>{}; }

}  // namespace vesk::lsp
