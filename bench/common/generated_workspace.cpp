/*
 * Writes every module of a layout below a fresh temporary directory and records each path and the
 * total byte count, in writing order.
 */
#include "common/generated_workspace.hpp"

namespace vesk::bench {

// root_ is initialized from directory_, which works only because directory_ is declared before
// root_.
GeneratedWorkspace::GeneratedWorkspace(std::string_view prefix, const ModuleLayout& layout)
    : directory_(prefix), root_(directory_.make_directory("workspace")) {
    directory_.make_directory("bin");
    for (int package = 0; package < layout.packages; ++package) {
        for (int module = 0; module < layout.modules_per_package; ++module) {
            const std::string text = layout.text(package, module);
            const std::filesystem::path path = root_ / "modules" / (layout.name(package, module) + ".vkm");
            test::write_file(path, text);
            files_.push_back(path);
            source_bytes_ += text.size();
        }
    }
}

}  // namespace vesk::bench
