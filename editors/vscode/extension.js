// The VeskScript extension: starts `vesk-lsp --stdio` through vscode-languageclient and puts the
// server's "vesk.*" commands in the command palette. The server is, in this order, the setting
// `vesk.server.path`, the one bundled in the platform package (server/vesk-lsp), or `vesk-lsp` on
// PATH; the output channel says which was started.
'use strict';

const fs = require('fs');
const path = require('path');
const vscode = require('vscode');
const { LanguageClient, RevealOutputChannelOn } = require('vscode-languageclient/node');

// The commands that act on a file; from the palette they are given the active editor's file.
const documentCommands = new Set(['vesk.formatDocument', 'vesk.testFile', 'vesk.renderDocs', 'vesk.packageReport']);

let client;
let outputChannel;
let extensionPath;

// The server's options as it reads them from "initializationOptions.vesk" and from
// "workspace/didChangeConfiguration" ("settings.vesk").
function serverSettings() {
  const configuration = vscode.workspace.getConfiguration('vesk');
  const settings = {
    moduleRoots: configuration.get('moduleRoots', []),
    runtimeParserDiagnostics: configuration.get('runtimeParserDiagnostics', true),
  };
  // Time limits are passed only when set, so the server's defaults apply otherwise.
  for (const key of ['runtimeParserTimeout', 'documentationTimeout', 'formatterTimeout', 'commandTimeout']) {
    const seconds = configuration.get(key);
    if (typeof seconds === 'number') settings[key] = seconds;
  }
  return settings;
}

function isExecutable(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch (error) {
    return false;
  }
}

// The server bundled in a platform package, made executable when unpacking lost the mode.
function bundledServer() {
  if (!extensionPath) return undefined;
  const file = path.join(extensionPath, 'server', process.platform === 'win32' ? 'vesk-lsp.exe' : 'vesk-lsp');
  if (!fs.existsSync(file)) return undefined;
  if (!isExecutable(file)) {
    try {
      fs.chmodSync(file, 0o755);
    } catch (error) {
      return undefined;
    }
  }
  return isExecutable(file) ? file : undefined;
}

function onPath(program) {
  for (const directory of (process.env.PATH || '').split(path.delimiter)) {
    if (directory && isExecutable(path.join(directory, program))) return path.join(directory, program);
  }
  return undefined;
}

// The server to start: { command, origin }, where origin says where it was found.
function serverCommand() {
  const configured = vscode.workspace.getConfiguration('vesk').get('server.path', '').trim();
  if (configured) return { command: configured, origin: 'the setting vesk.server.path' };
  const bundled = bundledServer();
  if (bundled) return { command: bundled, origin: 'bundled with the extension' };
  const found = onPath('vesk-lsp');
  if (found) return { command: found, origin: 'vesk-lsp on PATH' };
  return { command: 'vesk-lsp', origin: 'not found on PATH' };
}

function activeDocumentUri() {
  const editor = vscode.window.activeTextEditor;
  return editor && editor.document.languageId === 'vesk' ? editor.document.uri.toString() : undefined;
}

// A command run from the palette has no arguments: the file ones get the active editor's file.
// Results go to the output channel; a formatting edit is applied.
async function executeCommand(command, args, next) {
  if (args.length === 0 && documentCommands.has(command)) {
    const uri = activeDocumentUri();
    if (!uri) {
      vscode.window.showErrorMessage(`${command} needs an open VeskScript file`);
      return undefined;
    }
    args = [uri];
  }
  let result;
  try {
    result = await next(command, args);
  } catch (error) {
    outputChannel.appendLine(`${command} failed: ${error.message || error}`);
    vscode.window.showErrorMessage(`${command}: ${error.message || error}`);
    return undefined;
  }
  if (command === 'vesk.formatDocument' && result && result.changes) {
    const edit = await client.protocol2CodeConverter.asWorkspaceEdit(result);
    await vscode.workspace.applyEdit(edit);
    return result;
  }
  outputChannel.appendLine(`${command}:`);
  if (Array.isArray(result) && result.every((line) => typeof line === 'string')) {
    for (const line of result) outputChannel.appendLine(`  ${line}`);
  } else {
    outputChannel.appendLine(JSON.stringify(result, null, 2));
  }
  outputChannel.show(true);
  return result;
}

function createClient(command) {
  const serverOptions = {
    run: { command, args: ['--stdio'] },
    debug: { command, args: ['--stdio'] },
  };
  const clientOptions = {
    documentSelector: [
      { scheme: 'file', language: 'vesk' },
      { scheme: 'untitled', language: 'vesk' },
    ],
    initializationOptions: {
      vesk: serverSettings(),
      // Without trust the server runs no external tool.
      workspaceTrust: { trusted: vscode.workspace.isTrusted },
    },
    // File events: the server registers the watchers it needs.
    synchronize: { configurationSection: 'vesk' },
    outputChannel,
    revealOutputChannelOn: RevealOutputChannelOn.Never,
    middleware: { executeCommand },
  };
  return new LanguageClient('vesk', 'VeskScript Language Server', serverOptions, clientOptions);
}

async function restart() {
  if (client) {
    const stopping = client;
    client = undefined;
    try {
      await stopping.stop();
    } catch (error) {
      outputChannel.appendLine(`stopping the server: ${error.message || error}`);
    }
  }
  const server = serverCommand();
  outputChannel.appendLine(`Starting the language server ${server.command} --stdio (${server.origin})`);
  client = createClient(server.command);
  try {
    await client.start();
  } catch (error) {
    outputChannel.appendLine(`could not start ${server.command} --stdio: ${error.message || error}`);
    vscode.window.showErrorMessage(
      `VeskScript: could not start the language server "${server.command}". Install vesk-lsp or set vesk.server.path.`);
  }
}

async function activate(context) {
  extensionPath = context.extensionPath;
  outputChannel = vscode.window.createOutputChannel('VeskScript Language Server');
  context.subscriptions.push(
    outputChannel,
    vscode.commands.registerCommand('vesk.restartServer', restart),
    vscode.commands.registerCommand('vesk.showOutput', () => outputChannel.show()),
    // Trust is read by the server when it starts.
    vscode.workspace.onDidGrantWorkspaceTrust(restart),
    vscode.workspace.onDidChangeConfiguration((event) => {
      if (event.affectsConfiguration('vesk.server.path')) restart();
    }),
  );
  await restart();
}

async function deactivate() {
  if (client) await client.stop();
}

module.exports = { activate, deactivate };
