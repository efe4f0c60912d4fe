-- Starts the VeskScript language server and tree-sitter highlighting for `vesk` buffers.
-- Options: require('vesk').setup({ ... }), see doc/vesk-lsp.txt.
if vim.g.loaded_vesk_lsp then
  return
end
vim.g.loaded_vesk_lsp = true

vim.api.nvim_create_autocmd('FileType', {
  group = vim.api.nvim_create_augroup('vesk_lsp', { clear = true }),
  pattern = 'vesk',
  callback = function(args)
    require('vesk').attach(args.buf)
  end,
})
