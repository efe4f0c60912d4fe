/*
 * Builds the one-line text the client sees for each toolchain failure. It switches on `kind` and
 * fills in `subject` and `detail` as each kind's constructor in the header stores them.
 */
#include "toolchain/toolchain_error.hpp"

namespace vesk::toolchain {

std::string ToolchainError::message() const {
    switch (kind) {
        case Kind::FormatterNotFound: return "vesk-tidy.pl was not found";
        case Kind::FormatterInput: return "could not write temporary formatter input `" + subject + "`: " + detail;
        case Kind::FormatterRun: return "could not run formatter `" + subject + "`: " + detail;
        case Kind::FormatterFailed: return "formatter failed with exit status " + subject + ": " + detail;
        case Kind::DocumentationRendererNotFound: return "neither pod_parse nor veskdoc.pl was found";
        case Kind::DocumentationRun: return "could not run documentation renderer `" + subject + "`: " + detail;
        case Kind::DocumentationFailed:
            return "documentation renderer failed with exit status " + subject + ": " + detail;
        case Kind::ToolNotFound: return subject + " was not found";
        case Kind::Run: return "could not run `" + subject + "`: " + detail;
        case Kind::TimedOut: return "`" + subject + "` did not finish within " + detail;
        case Kind::OutputTooLarge: return "`" + subject + "` wrote more than " + detail;
        case Kind::Cancelled: return "`" + subject + "` was cancelled";
        case Kind::ArgumentTooLong:
            return "the text is too large to pass to `" + subject + "` as one argument (at most " + detail + " bytes)";
    }
    // Every enumerator returns inside the switch, so this line is reached only for a `kind` value
    // outside the enumeration; it gives the same wording as `Run`.
    return "could not run `" + subject + "`: " + detail;
}

}  // namespace vesk::toolchain
