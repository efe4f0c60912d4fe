// Navigation results for the protocol: every URI text is parsed before it reaches the client,
// and what does not parse is left out.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <span>

#include "analysis/feature_records.hpp"
#include "analysis/types.hpp"

namespace vesk::lsp {

// {uri, range}; absent when the URI text does not parse.
std::optional<nlohmann::json> to_location(const analysis::Location& location);

// The edits grouped into one text document edit per URI, in URI text order (edits keep their
// order within a document), as `documentChanges` only. Absent when no edit survives.
std::optional<nlohmann::json> workspace_edit(std::span<const analysis::WorkspaceTextEdit> edits);

}  // namespace vesk::lsp
