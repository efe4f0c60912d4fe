// The failures of running the toolchain, each with the fixed text that reaches the client.
#pragma once

#include <string>
#include <utility>

namespace vesk::toolchain {

struct ToolchainError {
    enum class Kind {
        FormatterNotFound,
        FormatterInput,                 // subject: temporary file path, detail: I/O error
        FormatterRun,                   // subject: formatter path, detail: I/O error
        FormatterFailed,                // subject: status text, detail: trimmed standard error
        DocumentationRendererNotFound,
        DocumentationRun,               // subject: renderer path, detail: I/O error
        DocumentationFailed,            // subject: status text, detail: trimmed standard error
        ToolNotFound,                   // subject: program name
        Run,                            // subject: program path, detail: I/O error
        TimedOut,                       // subject: program name, detail: the time limit ("10 s")
        OutputTooLarge,                 // subject: program name, detail: the cap and the stream
        Cancelled,                      // subject: program name
        ArgumentTooLong,                // subject: program name, detail: the most bytes an argument holds, in decimal
    };

    Kind kind = Kind::Run;
    std::string subject;  // path (display form), status text or program name, by kind
    std::string detail;   // operating-system error text or message, by kind

    // The text form used in every message that reaches the client.
    std::string message() const;

    bool operator==(const ToolchainError&) const = default;

    static ToolchainError formatter_not_found() { return {Kind::FormatterNotFound, {}, {}}; }
    static ToolchainError formatter_input(std::string path, std::string error) {
        return {Kind::FormatterInput, std::move(path), std::move(error)};
    }
    static ToolchainError formatter_run(std::string path, std::string error) {
        return {Kind::FormatterRun, std::move(path), std::move(error)};
    }
    static ToolchainError formatter_failed(std::string status, std::string message) {
        return {Kind::FormatterFailed, std::move(status), std::move(message)};
    }
    static ToolchainError documentation_renderer_not_found() { return {Kind::DocumentationRendererNotFound, {}, {}}; }
    static ToolchainError documentation_run(std::string path, std::string error) {
        return {Kind::DocumentationRun, std::move(path), std::move(error)};
    }
    static ToolchainError documentation_failed(std::string status, std::string message) {
        return {Kind::DocumentationFailed, std::move(status), std::move(message)};
    }
    static ToolchainError tool_not_found(std::string name) { return {Kind::ToolNotFound, std::move(name), {}}; }
    static ToolchainError run(std::string path, std::string error) {
        return {Kind::Run, std::move(path), std::move(error)};
    }
    static ToolchainError timed_out(std::string name, std::string limit) {
        return {Kind::TimedOut, std::move(name), std::move(limit)};
    }
    static ToolchainError output_too_large(std::string name, std::string what) {
        return {Kind::OutputTooLarge, std::move(name), std::move(what)};
    }
    static ToolchainError cancelled(std::string name) { return {Kind::Cancelled, std::move(name), {}}; }
    static ToolchainError argument_too_long(std::string name, std::string limit) {
        return {Kind::ArgumentTooLong, std::move(name), std::move(limit)};
    }

    // A run that a limit or a cancellation ended (the program itself may have been fine).
    bool ended_early() const { return kind == Kind::TimedOut || kind == Kind::OutputTooLarge || kind == Kind::Cancelled; }
};

}  // namespace vesk::toolchain
