// A byte stream from the client through the real message framing into the in-process
// server: headers, bodies, any method with any params in any order.
//
// The bytes go into a pipe that a FrameReader reads; each body is parsed and handed to
// `serve` over a connection, as the stdio reader thread does, and everything the server
// sends is framed and dropped. At the end of the bytes the input is closed and the server
// must finish on its own: it may end the run with an error, but never crash, hang or leak.
//
// The server must not reach the real disk or run programs: PATH names an empty directory,
// the working directory is an empty temporary one, and every string in a message that
// names a path outside it (as a URI or as a path) is moved into it before the server sees it.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "lsp/wire/message.hpp"
#include "lsp/server/server.hpp"
#include "lsp/wire/transport.hpp"
#include "lsp/wire/uri.hpp"
#include "support/json_nesting.hpp"
#include "scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;
using vesk::lsp::json;

fs::path root;

bool inside_root(const fs::path& path) {
  auto relative = path.lexically_normal().lexically_relative(root);
  return !relative.empty() && *relative.begin() != "..";
}

// Moves every path the string names into the root; "..", which could climb out of it once
// resolved, never survives.
void confine(std::string& text) {
  for (std::size_t at; (at = text.find("..")) != std::string::npos;) text.replace(at, 2, "__");
  if (auto path = vesk::lsp::uri_to_path(text); path && !inside_root(*path)) {
    text = "file://" + (root / path->filename()).string();
    return;
  }
  if (!text.empty() && (text.front() == '/' || text.front() == '~') && !inside_root(fs::path(text))) {
    text = (root / fs::path(text).filename()).string();
  }
}

void confine(json& value) {
  if (value.is_string()) {
    confine(value.get_ref<std::string&>());
  } else if (value.is_array()) {
    for (auto& element : value) confine(element);
  } else if (value.is_object()) {
    json moved = json::object();
    for (auto& [key, element] : value.items()) {
      std::string name = key;
      confine(name);
      confine(element);
      moved[name] = std::move(element);
    }
    value = std::move(moved);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  root = vesk::fuzz::make_scratch_directory("vesk-server-fuzz");
  const fs::path programs = vesk::fuzz::make_scratch_directory("vesk-server-fuzz-path");
  ::setenv("PATH", programs.c_str(), 1);
  ::setenv("HOME", root.c_str(), 1);
  ::unsetenv("VESKLIB");
  ::unsetenv("VESK_STDLIB");
  if (::chdir(root.c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
  // The whole input fits in the pipe, so it can be written before anyone reads.
  ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  for (std::size_t written = 0; written < size;) {
    ssize_t n = ::write(fds[1], data + written, size - written);
    if (n <= 0) std::abort();
    written += static_cast<std::size_t>(n);
  }
  ::close(fds[1]);

  auto connection = vesk::lsp::Connection::make();
  std::thread reader([fd = fds[0], incoming = connection.incoming] {
    vesk::lsp::FrameReader frames(fd);
    for (;;) {
      auto body = frames.next_body();
      if (!body || !*body) break;
      // As the stdio reader does: a body nested past the limit ends the input unread.
      if (vesk::support::json_nesting_exceeds(**body)) break;
      json value;
      try {
        value = json::parse(**body);
      } catch (const json::exception&) {
        break;
      }
      confine(value);
      auto message = vesk::lsp::message_from_json(std::move(value));
      if (!message) break;
      bool is_exit = std::holds_alternative<vesk::lsp::Notification>(*message) &&
                     std::get<vesk::lsp::Notification>(*message).method == "exit";
      if (!incoming->send(std::move(*message))) break;
      if (is_exit) break;
    }
    incoming->close();
  });
  std::thread writer([outgoing = connection.outgoing] {
    while (auto message = outgoing->receive()) (void)vesk::lsp::frame_message(*message);
  });

  (void)vesk::lsp::serve(connection);
  connection.incoming->close();
  connection.outgoing->close();
  reader.join();
  writer.join();
  ::close(fds[0]);
  return 0;
}
