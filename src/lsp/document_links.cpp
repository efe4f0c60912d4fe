// Links of a document: its imports and the links of its documentation.
#include "lsp/handlers.hpp"

namespace vesk::lsp {

// No links are collected yet.
Reply<std::vector<json>> document_link(const Server&, const NoParams&) { return std::vector<json>{}; }

}  // namespace vesk::lsp
