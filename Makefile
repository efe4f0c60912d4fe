# The README's two commands are `make demo` and `make test`; both set up what is missing first.
MAKEFLAGS += --no-print-directory
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
BUILD := build
RUNTIME := $(CURDIR)/$(BUILD)/_deps/tree-sitter-0.25.0/lib
SARIF_MULTITOOL := $(CURDIR)/$(BUILD)/_deps/sarif-multitool-5.7.0/Sarif.Multitool
CMAKE_COMMON := -DVESK_TS_RUNTIME_DIR=$(RUNTIME) -DVESK_SARIF_MULTITOOL=$(SARIF_MULTITOOL)

.PHONY: all setup build portable test demo install package dist vsix grammar check-grammar bench fuzz fuzz-corpus clean
FUZZ_SECONDS ?= 600
# How long `make test` runs each fuzz target (0: only replay its corpus).
FUZZ_TEST_SECONDS ?= 60
FUZZ_BUILD := $(CURDIR)/$(BUILD)/fuzz

all: build

setup:
	@bash scripts/setup.sh $(BUILD)

# Release build of the server.
build: setup
	@cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DVESK_TESTS=OFF $(CMAKE_COMMON) >/dev/null
	@cmake --build $(BUILD)/release -j $(JOBS)

# The server for any glibc-based Linux in $(BUILD)/portable/bin: Release, stripped, the C++ runtime
# and ICU linked in statically, uriparser beside it (cmake/Portable.cmake).
portable: setup
	@cmake -S . -B $(BUILD)/portable -DCMAKE_BUILD_TYPE=Release -DVESK_TESTS=OFF -DVESK_PORTABLE=ON $(CMAKE_COMMON) >/dev/null
	@cmake --build $(BUILD)/portable -j $(JOBS) >/dev/null
	@bash scripts/describe-portable.sh $(BUILD)/portable/bin/vesk-lsp

# Every test (unit, corpus, end-to-end) under AddressSanitizer and UndefinedBehaviorSanitizer, and
# every libFuzzer target for FUZZ_TEST_SECONDS from its committed corpus (the fuzz_* tests; the
# targets are built with clang in $(BUILD)/fuzz). The VS Code extension's test runs in VS Code for
# the browser, installed (once per machine) first.
test:
	@bash scripts/setup.sh $(BUILD) fuzz
	@bash scripts/setup-vscode-test.sh >/dev/null
	@$(MAKE) portable >/dev/null
	@cmake -S . -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON $(CMAKE_COMMON) \
	  -DVESK_FUZZ_BUILD_DIR=$(FUZZ_BUILD) -DVESK_FUZZ_SECONDS=$(FUZZ_TEST_SECONDS) \
	  -DVESK_PORTABLE_BUILD_DIR=$(CURDIR)/$(BUILD)/portable >/dev/null
	@cmake --build $(BUILD)/asan -j $(JOBS)
	@FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_JOBS=$(JOBS) bash fuzz/run-fuzzers.sh build
	@cd $(BUILD)/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# Starts the server the way an editor does and shows what it answers on examples/.
demo: build
	@bash scripts/demo.sh $(BUILD)/release

# The server, the parser (lib/<multiarch>/vesk-lsp/vesk.so, linked from share/vesk-lsp/parser), the
# queries (share/vesk-lsp/queries/vesk), the Neovim plugin (share/nvim/site/pack/vesk/start/vesk-lsp),
# the Emacs mode (share/emacs/site-lisp), the Vim files (share/vim/vimfiles) and the man page, under PREFIX.
install: build
	@cmake --install $(BUILD)/release --prefix $(PREFIX)

# The same as a Debian package under /usr: $(BUILD)/release/vesk-lsp_<version>_<arch>.deb, checked by
# lintian (any error fails).
package: build
	@bash scripts/check-package.sh $(BUILD)/release

# The release archive $(BUILD)/vesk-lsp-<version>-linux-x64.tar.gz: the portable server, the parser,
# queries, editor files and man page in the layout `make install` uses, to unpack under a prefix.
dist: portable
	@bash scripts/make-dist.sh $(BUILD)/portable $(BUILD) | tail -n 1

# The VS Code extension as $(BUILD)/vscode/vesk-<version>.vsix (every platform; the server is found
# on PATH) and $(BUILD)/vscode/vesk-<version>-linux-x64.vsix (with the portable server inside).
vsix: portable
	@bash scripts/build-vsix.sh $(BUILD)/vscode $(BUILD)/portable/bin >/dev/null
	@ls $(BUILD)/vscode/vesk-*.vsix

bench: setup
	@cmake -S . -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release -DVESK_TESTS=OFF -DVESK_BENCH=ON $(CMAKE_COMMON) >/dev/null
	@cmake --build $(BUILD)/bench -j $(JOBS)
	@bash scripts/run-benchmarks.sh $(BUILD)/bench

# Builds every libFuzzer target (clang 16) and runs each in turn for FUZZ_SECONDS.
fuzz:
	@FUZZ_BUILD=$(FUZZ_BUILD) FUZZ_JOBS=$(JOBS) bash fuzz/run-fuzzers.sh all $(FUZZ_SECONDS)

# Minimises each committed corpus (fuzz/corpus/) together with what the fuzz runs added.
fuzz-corpus:
	@FUZZ_BUILD=$(FUZZ_BUILD) bash fuzz/run-fuzzers.sh merge

# Regenerates the parser from tree-sitter-vesk/grammar.js.
grammar:
	@bash scripts/generate-grammar

# Whether the committed parser is exactly what grammar.js generates (also a test of `make test`).
check-grammar:
	@bash scripts/check-grammar

clean:
	rm -rf $(BUILD)
