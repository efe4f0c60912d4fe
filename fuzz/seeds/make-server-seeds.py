#!/usr/bin/env python3
"""Writes the framed JSON-RPC transcripts that seed the server fuzzer (fuzz/seeds/server/)."""
import json, os, pathlib

here = pathlib.Path(__file__).resolve().parent
root = here.parent.parent
out = here / "server"
out.mkdir(exist_ok=True)

script = (root / "examples/scripts/report.vks").read_text()
module = (root / "examples/modules/Shapes/Geometry.vkm").read_text()
metadata = (root / "examples/vesk-distribution.json").read_text()
ws = "file:///ws"
doc = ws + "/scripts/report.vks"
mod = ws + "/modules/Shapes/Geometry.vkm"
meta = ws + "/vesk-distribution.json"


def frame(message):
    body = json.dumps(message, ensure_ascii=False).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


class Transcript:
    def __init__(self):
        self.next_id = 1
        self.parts = []

    def request(self, method, params=None):
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        if params is not None:
            message["params"] = params
        self.next_id += 1
        self.parts.append(frame(message))

    def notify(self, method, params=None):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        self.parts.append(frame(message))

    def start(self, **extra):
        params = {"processId": None, "rootUri": ws, "capabilities": {
            "textDocument": {"hover": {"contentFormat": ["markdown"]}},
            "workspace": {"configuration": True, "workspaceFolders": True}}}
        params.update(extra)
        self.request("initialize", params)
        self.notify("initialized", {})

    def open(self, uri, text, language="vesk"):
        self.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": language, "version": 1, "text": text}})

    def end(self):
        self.request("shutdown")
        self.notify("exit")

    def write(self, name):
        (out / name).write_bytes(b"".join(self.parts))


def at(uri, line, character):
    return {"textDocument": {"uri": uri}, "position": {"line": line, "character": character}}


def every_query(t, uri, line, character):
    p = at(uri, line, character)
    whole = {"start": {"line": 0, "character": 0}, "end": {"line": 40, "character": 0}}
    t.request("textDocument/definition", p)
    t.request("textDocument/references", dict(p, context={"includeDeclaration": True}))
    t.request("textDocument/prepareRename", p)
    t.request("textDocument/rename", dict(p, newName="renamed"))
    t.request("textDocument/completion", p)
    t.request("textDocument/hover", p)
    t.request("textDocument/signatureHelp", p)
    t.request("textDocument/documentHighlight", p)
    t.request("textDocument/selectionRange", {"textDocument": {"uri": uri}, "positions": [p["position"]]})
    t.request("textDocument/foldingRange", {"textDocument": {"uri": uri}})
    t.request("textDocument/documentSymbol", {"textDocument": {"uri": uri}})
    t.request("textDocument/semanticTokens/full", {"textDocument": {"uri": uri}})
    t.request("textDocument/inlayHint", {"textDocument": {"uri": uri}, "range": whole})
    t.request("textDocument/documentLink", {"textDocument": {"uri": uri}})
    t.request("textDocument/codeAction", {"textDocument": {"uri": uri}, "range": whole, "context": {"diagnostics": []}})
    t.request("textDocument/diagnostic", {"textDocument": {"uri": uri}})
    t.request("textDocument/prepareCallHierarchy", p)
    t.request("textDocument/prepareTypeHierarchy", p)
    t.request("workspace/symbol", {"query": "a"})


# Every query on an open script, then on an open module.
t = Transcript(); t.start(); t.open(doc, script)
for line, character in [(0, 0), (3, 5), (10, 8), (20, 2)]:
    every_query(t, doc, line, character)
t.end(); t.write("queries-script.jsonrpc")

t = Transcript(); t.start(); t.open(mod, module)
for line, character in [(0, 8), (5, 10), (12, 4)]:
    every_query(t, mod, line, character)
t.end(); t.write("queries-module.jsonrpc")

# Ranged and whole edits, multi-byte text, then queries on the edited text.
t = Transcript(); t.start(); t.open(doc, script)
edits = [
    {"range": {"start": {"line": 1, "character": 0}, "end": {"line": 1, "character": 0}}, "text": "my $é = \"😀\";\r\n"},
    {"range": {"start": {"line": 0, "character": 2}, "end": {"line": 3, "character": 1}}, "text": ""},
    {"range": {"start": {"line": 2, "character": 0}, "end": {"line": 2, "character": 4}}, "text": "sub { ( ["},
]
for version, edit in enumerate(edits, start=2):
    t.notify("textDocument/didChange", {"textDocument": {"uri": doc, "version": version}, "contentChanges": [edit]})
    every_query(t, doc, 1, 3)
t.notify("textDocument/didChange", {"textDocument": {"uri": doc, "version": 9}, "contentChanges": [{"text": module}]})
t.request("textDocument/formatting", {"textDocument": {"uri": doc}, "options": {"tabSize": 4, "insertSpaces": True}})
t.notify("textDocument/didSave", {"textDocument": {"uri": doc}})
t.notify("textDocument/didClose", {"textDocument": {"uri": doc}})
t.end(); t.write("edits.jsonrpc")

# Workspace traffic: metadata, folders, configuration, watched files, commands, cancellation.
t = Transcript(); t.start(workspaceFolders=[{"uri": ws, "name": "ws"}])
t.open(meta, metadata, "json")
t.request("textDocument/documentLink", {"textDocument": {"uri": meta}})
t.notify("workspace/didChangeConfiguration", {"settings": {"vesk": {"diagnostics": {"enable": True}}}})
t.notify("workspace/didChangeWorkspaceFolders", {"event": {"added": [{"uri": ws + "/other", "name": "o"}], "removed": []}})
t.notify("workspace/didChangeWatchedFiles", {"changes": [{"uri": mod, "type": 2}]})
t.request("workspace/diagnostic", {"previousResultIds": []})
t.notify("$/cancelRequest", {"id": 5})
t.request("workspace/executeCommand", {"command": "vesk.dependencyGraph", "arguments": []})
t.request("workspace/symbol", {"query": ""})
t.parts.append(frame({"jsonrpc": "2.0", "id": 99, "result": None}))
t.end(); t.write("workspace.jsonrpc")

# Before initialize, twice initialize, unknown methods, broken framing at the end.
t = Transcript()
t.request("textDocument/hover", at(doc, 0, 0))
t.start(); t.start()
t.request("unknown/method", {"x": [1, 2]})
t.notify("textDocument/didOpen", {"textDocument": {"uri": 7}})
t.parts.append(b"Content-Length: 5\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{\"a\":")
t.write("protocol-errors.jsonrpc")


def nested(depth, leaf=0):
    value = leaf
    for _ in range(depth):
        value = [value]
    return value


# Nesting everywhere the server walks JSON it was sent: at the deepest a message may be (the
# message object and 511 more levels), then once past it, which ends the run.
t = Transcript()
t.start()
t.request("completionItem/resolve", {"label": "x", "data": nested(508)})
t.notify("workspace/didChangeConfiguration", {"settings": {"vesk": {"moduleRoots": nested(506)}}})
t.request("workspace/executeCommand", {"command": "vesk.dependencyGraph", "arguments": nested(508)})
t.request("completionItem/resolve", {"label": "x", "data": nested(600)})
t.end(); t.write("deep-nesting.jsonrpc")

