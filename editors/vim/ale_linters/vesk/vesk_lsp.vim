" The VeskScript language server for ALE: diagnostics, and ALE's hover, go to definition, find
" references, rename and completion.
"
"   g:ale_vesk_vesk_lsp_executable  the server (default: vesk-lsp on PATH, else the one installed
"                                   with this file)
"   g:ale_vesk_vesk_lsp_settings    the server's settings, sent under "vesk" ({} by default)
"   g:ale_vesk_vesk_lsp_trusted     0 tells the server the workspace is untrusted (default 1)
" each also as a b: variable. The project root is the closest directory above the file holding
" vesk-distribution.json, else .git, else the folder above the closest modules, inc, scripts or
" tests folder holding the file, else the file's directory.

" PREFIX/share/vim/vimfiles/ale_linters/vesk: the server installed with it is PREFIX/bin/vesk-lsp.
let s:installed = fnamemodify(expand('<sfile>:p:h'), ':h:h:h:h:h') . '/bin/vesk-lsp'

call ale#Set('vesk_vesk_lsp_executable', '')
call ale#Set('vesk_vesk_lsp_settings', {})
call ale#Set('vesk_vesk_lsp_trusted', 1)

function! ale_linters#vesk#vesk_lsp#GetExecutable(buffer) abort
  let l:executable = ale#Var(a:buffer, 'vesk_vesk_lsp_executable')
  if !empty(l:executable)
    return l:executable
  endif
  if !executable('vesk-lsp') && executable(s:installed)
    return s:installed
  endif
  return 'vesk-lsp'
endfunction

function! ale_linters#vesk#vesk_lsp#GetProjectRoot(buffer) abort
  let l:metadata = ale#path#FindNearestFile(a:buffer, 'vesk-distribution.json')
  if !empty(l:metadata)
    return fnamemodify(l:metadata, ':h')
  endif
  let l:git = ale#path#FindNearestDirectory(a:buffer, '.git')
  if !empty(l:git)
    return fnamemodify(l:git, ':h:h')
  endif
  let l:directory = expand('#' . a:buffer . ':p:h')
  let l:folder = l:directory
  while fnamemodify(l:folder, ':h') !=# l:folder
    if index(['modules', 'inc', 'scripts', 'tests'], fnamemodify(l:folder, ':t')) >= 0
      return fnamemodify(l:folder, ':h')
    endif
    let l:folder = fnamemodify(l:folder, ':h')
  endwhile
  return l:directory
endfunction

function! ale_linters#vesk#vesk_lsp#GetInitializationOptions(buffer) abort
  let l:settings = ale#Var(a:buffer, 'vesk_vesk_lsp_settings')
  return {
  \ 'vesk': empty(l:settings) ? {} : l:settings,
  \ 'workspaceTrust': {'trusted': ale#Var(a:buffer, 'vesk_vesk_lsp_trusted') ? v:true : v:false},
  \}
endfunction

call ale#linter#Define('vesk', {
\ 'name': 'vesk_lsp',
\ 'lsp': 'stdio',
\ 'executable': function('ale_linters#vesk#vesk_lsp#GetExecutable'),
\ 'command': '%e --stdio',
\ 'project_root': function('ale_linters#vesk#vesk_lsp#GetProjectRoot'),
\ 'initialization_options': function('ale_linters#vesk#vesk_lsp#GetInitializationOptions'),
\ 'language': 'vesk',
\})
