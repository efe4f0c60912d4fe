-- VeskScript files: `.vks` scripts, `.vkm` modules, and files without an extension whose first
-- line is a `#!` line naming vesk.

local function names_vesk(first_line)
  return first_line ~= nil and first_line:sub(1, 2) == '#!' and first_line:find('vesk', 1, true) ~= nil
end

if vim.fn.has('nvim-0.8') == 1 then
  vim.filetype.add({
    extension = { vks = 'vesk', vkm = 'vesk' },
    pattern = {
      ['.*'] = {
        function(path, bufnr)
          if bufnr and vim.fn.fnamemodify(path, ':t'):find('.', 2, true) == nil
              and names_vesk(vim.api.nvim_buf_get_lines(bufnr, 0, 1, false)[1]) then
            return 'vesk'
          end
        end,
        { priority = math.huge },
      },
    },
  })
else
  -- Neovim 0.7 detects filetypes with filetype.vim, which runs these in its augroup.
  vim.api.nvim_create_autocmd({ 'BufNewFile', 'BufRead' }, {
    pattern = { '*.vks', '*.vkm' },
    command = 'setfiletype vesk',
  })
  vim.api.nvim_create_autocmd({ 'BufNewFile', 'BufRead' }, {
    pattern = '*',
    callback = function(args)
      if vim.fn.fnamemodify(args.file, ':t'):find('.', 2, true) == nil
          and names_vesk(vim.api.nvim_buf_get_lines(args.buf, 0, 1, false)[1]) then
        vim.cmd('setfiletype vesk')
      end
    end,
  })
end
