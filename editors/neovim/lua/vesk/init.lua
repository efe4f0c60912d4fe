-- The VeskScript language server and tree-sitter highlighting for Neovim 0.7 and later.
--
-- The installed layout (PREFIX/share/nvim/site/pack/vesk/start/vesk-lsp for this plugin,
-- PREFIX/share/vesk-lsp/{parser,queries} for the parser and queries, PREFIX/bin/vesk-lsp for the
-- server) is found without settings; setup() overrides any of it.
local M = {}

local plugin_root = vim.fn.fnamemodify(debug.getinfo(1, 'S').source:sub(2), ':p:h:h:h')

M.config = {
  -- The server command; by default `vesk-lsp` on PATH, else the one installed next to the plugin.
  cmd = nil,
  -- Sent as initialization options under `vesk` (moduleRoots, runtimeParserDiagnostics, and the
  -- time limits runtimeParserTimeout, documentationTimeout, formatterTimeout, commandTimeout).
  settings = nil,
  -- false tells the server that the workspace is untrusted, so that it runs no tools.
  trusted = true,
  -- The workspace root is the closest directory above the file holding one of these; without one,
  -- the folder above the closest modules, inc, scripts or tests folder holding the file.
  root_markers = { 'vesk-distribution.json', '.git' },
  -- A directory holding parser/vesk.so and queries/vesk/*.scm; by default the installed one.
  runtime = nil,
  -- Whether to start tree-sitter highlighting.
  highlight = true,
}

function M.setup(options)
  M.config = vim.tbl_extend('force', M.config, options or {})
end

local function is_directory(path)
  local stat = vim.loop.fs_stat(path)
  return stat ~= nil and stat.type == 'directory'
end

-- PREFIX/share, when the plugin sits in PREFIX/share/nvim/site/pack/vesk/start/vesk-lsp.
local function installed_share()
  return vim.fn.simplify(plugin_root .. '/../../../../../..')
end

function M.runtime_directory()
  if M.config.runtime then
    return M.config.runtime
  end
  for _, candidate in ipairs({ installed_share() .. '/vesk-lsp', '/usr/local/share/vesk-lsp', '/usr/share/vesk-lsp' }) do
    if vim.loop.fs_stat(candidate .. '/parser/vesk.so') then
      return candidate
    end
  end
  return nil
end

function M.server_command()
  if M.config.cmd then
    return M.config.cmd
  end
  local installed = vim.fn.simplify(installed_share() .. '/../bin/vesk-lsp')
  if vim.fn.executable('vesk-lsp') == 0 and vim.fn.executable(installed) == 1 then
    return { installed, '--stdio' }
  end
  return { 'vesk-lsp', '--stdio' }
end

-- The folders of a distribution that hold its sources.
local source_folders = { modules = true, inc = true, scripts = true, tests = true }

local function root_directory(bufnr)
  local name = vim.api.nvim_buf_get_name(bufnr)
  local start = name ~= '' and vim.fn.fnamemodify(name, ':p:h') or vim.loop.cwd()
  local directory = start
  while directory do
    for _, marker in ipairs(M.config.root_markers) do
      if vim.loop.fs_stat(directory .. '/' .. marker) then
        return directory
      end
    end
    local parent = vim.fn.fnamemodify(directory, ':h')
    directory = parent ~= directory and parent or nil
  end
  -- Without a marker, a file inside a modules, inc, scripts or tests folder belongs to the folder
  -- above the closest one.
  directory = start
  while true do
    local parent = vim.fn.fnamemodify(directory, ':h')
    if parent == directory then
      return start
    end
    if source_folders[vim.fn.fnamemodify(directory, ':t')] then
      return parent
    end
    directory = parent
  end
end

local function start_server(bufnr)
  local root = root_directory(bufnr)
  local config = {
    name = 'vesk-lsp',
    cmd = M.server_command(),
    root_dir = root,
    workspace_folders = { { uri = vim.uri_from_fname(root), name = root } },
    init_options = {
      vesk = M.config.settings or vim.empty_dict(),
      workspaceTrust = { trusted = M.config.trusted ~= false },
    },
  }
  if vim.lsp.start then
    return vim.lsp.start(config, { bufnr = bufnr })
  end
  -- Neovim 0.7: one client per workspace root, attached to each of its buffers.
  for _, client in pairs(vim.lsp.get_active_clients()) do
    if client.name == config.name and client.config.root_dir == root and not client.is_stopped() then
      vim.lsp.buf_attach_client(bufnr, client.id)
      return client.id
    end
  end
  local id = vim.lsp.start_client(config)
  if id then
    vim.lsp.buf_attach_client(bufnr, id)
  end
  return id
end

-- Neovim 0.7 maps captures to highlight groups through a table; it lacks some current names.
local function add_legacy_highlight_names()
  local map = vim.treesitter.highlighter.hl_map
  if not map then
    return
  end
  for capture, group in pairs({
    ['variable.member'] = 'Identifier',
    ['variable.parameter'] = 'Identifier',
    ['variable.builtin'] = 'Special',
    ['module'] = 'Include',
    ['string.special.symbol'] = 'Special',
    ['comment.documentation'] = 'Comment',
    ['keyword.directive'] = 'PreProc',
  }) do
    if rawget(map, capture) == nil then
      rawset(map, capture, group)
    end
  end
end

local warned = false

-- Loads the parser once; false (with a warning, once) when it cannot be loaded.
local function load_parser()
  local runtime = M.runtime_directory()
  if runtime and not vim.tbl_contains(vim.api.nvim_list_runtime_paths(), runtime) then
    vim.opt.runtimepath:append(runtime)
  end
  local language = vim.treesitter.language
  local ok, loaded, message
  if language.add then
    -- Neovim 0.9 and 0.10 raise an error; later versions return false or nil and a message.
    ok, loaded, message = pcall(language.add, 'vesk')
    ok = ok and loaded ~= false and not (loaded == nil and message ~= nil)
  else
    ok, message = pcall(language.require_language, 'vesk')
  end
  if not ok then
    message = message or loaded
    if not warned then
      warned = true
      vim.notify('vesk-lsp: no tree-sitter highlighting: ' .. tostring(message), vim.log.levels.WARN)
    end
    return false
  end
  return true
end

local function start_highlighting(bufnr)
  if not load_parser() then
    return false
  end
  if vim.treesitter.start then
    vim.treesitter.start(bufnr, 'vesk')
  else
    add_legacy_highlight_names()
    vim.treesitter.highlighter.new(vim.treesitter.get_parser(bufnr, 'vesk'))
  end
  return true
end

function M.attach(bufnr)
  bufnr = (bufnr == nil or bufnr == 0) and vim.api.nvim_get_current_buf() or bufnr
  if M.config.highlight then
    start_highlighting(bufnr)
  end
  return start_server(bufnr)
end

return M
