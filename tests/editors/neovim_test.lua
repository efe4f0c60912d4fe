-- The Neovim plugin in a real Neovim, headless: filetype detection, the server's diagnostics,
-- hover, definition and completion, tree-sitter highlighting, on a small workspace, and the
-- workspace roots of files without a root marker.
--
-- Run as `nvim --headless -u NONE -i NONE -n -c "luafile neovim_test.lua"` with
--   VESK_NVIM_PLUGIN     the plugin directory (editors/neovim)
--   VESK_LSP_SERVER      the server binary
--   VESK_EDITOR_RUNTIME  the directory holding parser/vesk.so and queries/vesk/
--   VESK_TEST_WORKSPACE  the workspace to open
-- or, to test an installed tree without any configuration, as
-- `nvim --headless --clean -i NONE -n -c "luafile neovim_test.lua"` with XDG_DATA_DIRS=PREFIX/share,
--   VESK_TEST_PREFIX     the installation prefix
--   VESK_TEST_WORKSPACE  the workspace to open
-- Every wait is bounded; the process exits 0 when every check passed and 1 otherwise.

local timeout_ms = 20000
local failures = {}

local function env(name)
  local value = os.getenv(name)
  assert(value and value ~= '', name .. ' is not set')
  return value
end

local function check(condition, message)
  if condition then
    io.stdout:write('ok    ' .. message .. '\n')
  else
    io.stdout:write('FAIL  ' .. message .. '\n')
    table.insert(failures, message)
  end
  return condition
end

local function clients_of(bufnr)
  if vim.lsp.get_clients then
    return vim.lsp.get_clients({ bufnr = bufnr })
  end
  return vim.lsp.buf_get_clients(bufnr)
end

local function first_client(bufnr)
  for _, client in pairs(clients_of(bufnr)) do
    return client
  end
end

-- The result of one request to the server, waiting at most timeout_ms.
local function request(bufnr, method, line, character)
  local params = {
    textDocument = { uri = vim.uri_from_bufnr(bufnr) },
    position = { line = line, character = character },
  }
  local responses, err = vim.lsp.buf_request_sync(bufnr, method, params, timeout_ms)
  if not responses then
    return nil, err
  end
  for _, response in pairs(responses) do
    if response.err or response.error then
      return nil, vim.inspect(response.err or response.error)
    end
    return response.result
  end
  return nil, 'no response'
end

local function text_of_hover(result)
  if type(result) ~= 'table' then
    return ''
  end
  local contents = result.contents
  if type(contents) == 'string' then
    return contents
  end
  if contents.value then
    return contents.value
  end
  local parts = {}
  for _, part in ipairs(contents) do
    table.insert(parts, type(part) == 'string' and part or part.value)
  end
  return table.concat(parts, '\n')
end

local function edit(path)
  vim.cmd('edit ' .. vim.fn.fnameescape(path))
  return vim.api.nvim_get_current_buf()
end

local function write_file(path, text)
  local file = assert(io.open(path, 'w'))
  file:write(text)
  file:close()
end

local function run()
  local workspace = env('VESK_TEST_WORKSPACE')
  local prefix = os.getenv('VESK_TEST_PREFIX')
  if prefix then
    -- Installed: Neovim loads the plugin from its package path, which finds the rest.
    for _, path in ipairs({ '/bin/vesk-lsp', '/share/vesk-lsp/parser/vesk.so', '/share/man/man1/vesk-lsp.1.gz',
      '/share/nvim/site/pack/vesk/start/vesk-lsp/plugin/vesk.lua' }) do
      check(vim.loop.fs_stat(prefix .. path) ~= nil, 'installed ' .. path)
    end
    for _, query in ipairs({ 'highlights', 'locals', 'folds', 'injections' }) do
      check(vim.loop.fs_stat(prefix .. '/share/vesk-lsp/queries/vesk/' .. query .. '.scm') ~= nil,
        'installed /share/vesk-lsp/queries/vesk/' .. query .. '.scm')
    end
    check(vim.g.loaded_vesk_lsp == true, 'the installed plugin is loaded from the package path')
    check(require('vesk').runtime_directory() == prefix .. '/share/vesk-lsp',
      'the plugin finds the installed parser and queries: ' .. tostring(require('vesk').runtime_directory()))
    if vim.fn.executable('vesk-lsp') == 0 then
      check(require('vesk').server_command()[1] == prefix .. '/bin/vesk-lsp', 'the plugin finds the installed server')
    end
  else
    vim.opt.runtimepath:prepend(env('VESK_NVIM_PLUGIN'))
    vim.cmd('filetype on')
    vim.cmd('runtime! plugin/vesk.lua')
    require('vesk').setup({
      cmd = { env('VESK_LSP_SERVER'), '--stdio' },
      runtime = env('VESK_EDITOR_RUNTIME'),
    })
  end
  io.stdout:write('Neovim ' .. tostring(vim.version().major) .. '.' .. tostring(vim.version().minor) .. '.'
    .. tostring(vim.version().patch) .. '\n')

  -- Filetype detection.
  local module = edit(workspace .. '/modules/Greeting.vkm')
  check(vim.bo[module].filetype == 'vesk', '.vkm files are vesk')
  local shebang = edit(workspace .. '/scripts/hello')
  check(vim.bo[shebang].filetype == 'vesk', 'an extension-less file whose #! line names vesk is vesk')
  local other_dir = vim.fn.tempname()
  vim.fn.mkdir(other_dir, 'p')
  write_file(other_dir .. '/tool', '#!/bin/sh\necho vesk\n')
  local other = edit(other_dir .. '/tool')
  check(vim.bo[other].filetype ~= 'vesk', 'a shell script is not vesk (filetype ' .. vim.bo[other].filetype .. ')')

  local script = edit(workspace .. '/scripts/hello.vks')
  check(vim.bo[script].filetype == 'vesk', '.vks files are vesk')

  -- The server: attached, publishing diagnostics, answering requests.
  local attached = vim.wait(timeout_ms, function()
    local client = first_client(script)
    return client ~= nil and client.initialized ~= false
  end, 50)
  if not check(attached, 'the server is attached to the script') then
    return
  end
  check(first_client(script).name == 'vesk-lsp', 'the attached client is vesk-lsp')

  local undefined
  vim.wait(timeout_ms, function()
    for _, diagnostic in ipairs(vim.diagnostic.get(script)) do
      if diagnostic.message:find('missing_name', 1, true) then
        undefined = diagnostic
        return true
      end
    end
    return false
  end, 50)
  check(undefined ~= nil and undefined.lnum == 4, 'the undefined local on line 5 is diagnosed'
    .. (undefined and (' (' .. undefined.message .. ')') or ''))

  -- `  say greet("world");` is line 3 (zero-based).
  local hover, hover_error = request(script, 'textDocument/hover', 3, 3)
  local hover_text = text_of_hover(hover)
  check(hover_text:find('newline', 1, true) ~= nil, 'hover on `say` describes it: ' .. (hover_error or hover_text))

  local definition, definition_error = request(script, 'textDocument/definition', 3, 7)
  if definition and definition.uri then
    definition = { definition }
  end
  local target = definition and definition[1]
  local target_uri = target and (target.uri or target.targetUri) or ''
  local target_range = target and (target.range or target.targetSelectionRange)
  check(target_uri:find('modules/Greeting.vkm', 1, true) ~= nil and target_range ~= nil
    and target_range.start.line == 0,
    'definition of `greet` is in modules/Greeting.vkm, line 1: ' .. (definition_error or vim.inspect(target)))

  local completion, completion_error = request(script, 'textDocument/completion', 3, 8)
  local items = completion and (completion.items or completion) or {}
  local labels = {}
  for _, item in ipairs(items) do
    labels[item.label] = true
  end
  check(labels['greet'] ~= nil, 'completion offers `greet` (' .. tostring(#items) .. ' items'
    .. (completion_error and (', ' .. completion_error) or '') .. ')')

  -- Tree-sitter highlighting from the built parser and queries.
  check(vim.treesitter.highlighter.active[script] ~= nil, 'tree-sitter highlighting is active for the script')
  local get_query = vim.treesitter.query.get or vim.treesitter.query.get_query
  local query = get_query('vesk', 'highlights')
  local found = {}
  if check(query ~= nil, 'the highlights query is found on the runtime path') then
    local tree = vim.treesitter.get_parser(script, 'vesk'):parse()[1]
    for id in query:iter_captures(tree:root(), script, 0, -1) do
      found[query.captures[id]] = true
    end
  end
  for _, capture in ipairs({ 'keyword.import', 'module', 'keyword.function', 'function', 'function.builtin',
    'function.call', 'string', 'keyword.return' }) do
    check(found[capture], 'highlighting captures @' .. capture)
  end

  -- The closest directory holding vesk-distribution.json; without one, the folder above the
  -- closest modules, inc, scripts or tests folder; else the file's own directory.
  local loose = vim.fn.tempname()
  vim.fn.mkdir(loose .. '/modules/Lib', 'p')
  vim.fn.mkdir(loose .. '/dist/tests/modules', 'p')
  write_file(loose .. '/dist/vesk-distribution.json', '{}\n')
  for _, case in ipairs({ { '/modules/Lib/B.vkm', '' }, { '/dist/tests/modules/T.vkm', '/dist' }, { '/a.vks', '' } }) do
    write_file(loose .. case[1], 'say 1;\n')
    local bufnr = edit(loose .. case[1])
    vim.wait(timeout_ms, function()
      return first_client(bufnr) ~= nil
    end, 50)
    local client = first_client(bufnr)
    local root = client and client.config.root_dir
    check(root == loose .. case[2], 'the workspace root of ' .. case[1] .. ' is ' .. loose .. case[2] .. ': '
      .. tostring(root))
  end
end

local ok, err = xpcall(run, debug.traceback)
if not ok then
  table.insert(failures, 'error: ' .. tostring(err))
  io.stdout:write('FAIL  ' .. tostring(err) .. '\n')
end
for _, client in pairs(vim.lsp.get_clients and vim.lsp.get_clients() or vim.lsp.get_active_clients()) do
  vim.lsp.stop_client(client.id)
end
vim.wait(2000, function()
  return #(vim.lsp.get_clients and vim.lsp.get_clients() or vim.lsp.get_active_clients()) == 0
end, 50)
io.stdout:write(#failures == 0 and 'all checks passed\n' or (#failures .. ' check(s) failed\n'))
io.stdout:flush()
vim.cmd(#failures == 0 and 'qall!' or 'cquit! 1')
