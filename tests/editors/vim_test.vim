" The installed Vim files and ALE in a real Vim, in Ex mode: filetype detection, the ftplugin and
" syntax, the project root, then through ALE the server's diagnostics, hover, definition and
" completion, on a copy of the editor test workspace without its distribution metadata.
"
"   vim -es -N -u NONE -i NONE -S tests/editors/vim_test.vim
" with
"   VESK_TEST_PREFIX     the installation prefix (PREFIX/share/vim/vimfiles, PREFIX/bin/vesk-lsp)
"   VESK_TEST_WORKSPACE  the workspace to copy and open
" Results go to standard error. Every wait is bounded; Vim exits 0 when every check passed.

let s:failures = 0
let s:timeout_ms = 20000

function! s:Say(text) abort
  call writefile(split(a:text, "\n", 1), '/dev/stderr', 'a')
endfunction

function! s:Check(condition, message) abort
  call s:Say((a:condition ? 'ok    ' : 'FAIL  ') . a:message)
  if !a:condition
    let s:failures += 1
  endif
  return a:condition
endfunction

function! s:Env(name) abort
  let l:value = getenv(a:name)
  if l:value is v:null || empty(l:value)
    throw a:name . ' is not set'
  endif
  return l:value
endfunction

" Waits until the expression is true, at most the timeout; its last value.
function! s:Wait(expression) abort
  let l:waited = 0
  while !eval(a:expression) && l:waited < s:timeout_ms
    sleep 20m
    let l:waited += 20
  endwhile
  return eval(a:expression)
endfunction

function! s:SyntaxAt(pattern) abort
  let l:position = searchpos(a:pattern, 'cw')
  if l:position == [0, 0]
    return 'not found'
  endif
  return synIDattr(synID(l:position[0], l:position[1], 1), 'name')
endfunction

function! s:SyntaxChecks() abort
  enew
  setfiletype vesk
  call setline(1, ['#!/usr/bin/env vesk', '// a line comment', '=pod', 'Some function words.', '=cut',
        \ 'class Point extends Base {', 'method norm(p) {', 'let s = """one "quoted" line', 'and another""";',
        \ 'if (p eq 0x1F) { return `x ${s}`; }', 'say s;', '}', '}'])
  call s:Check(&l:iskeyword ==# 'a-z,A-Z,48-57,_', 'iskeyword is the server''s identifier characters: ' . &l:iskeyword)
  call s:Check(&l:commentstring ==# '// %s', 'commentstring is // %s')
  call s:Check(&l:comments =~# '://', 'comments know //: ' . &l:comments)
  for [l:pattern, l:group] in [['#!/usr', 'veskShebang'], ['a line comment', 'veskComment'],
        \ ['function words', 'veskPod'], ['\<class\>', 'veskTypeKeyword'], ['Point', 'veskTypeName'],
        \ ['Base', 'veskType'], ['\<norm\>', 'veskFunctionName'], ['quoted', 'veskString'], ['and another', 'veskString'],
        \ ['\<eq\>', 'veskOperatorWord'], ['0x1F', 'veskNumber'], ['x \$', 'veskTemplate'], ['\<return\>', 'veskReturn'],
        \ ['\<say\>', 'veskBuiltin']]
    call cursor(1, 1)
    let l:found = s:SyntaxAt(l:pattern)
    call s:Check(l:found ==# l:group, printf('`%s` is %s (got %s)', l:pattern, l:group, l:found))
  endfor
  setlocal shiftwidth=2 expandtab
  normal! gg=G
  call s:Check(getline(7) ==# '  method norm(p) {' && getline(9) ==# 'and another""";' && getline(11) ==# '    say s;'
        \ && getline(13) ==# '}', 'indenting follows the braces and leaves strings alone: ' . string(getline(6, 13)))
  bwipeout!
endfunction

function! s:ServerChecks() abort
  let l:prefix = s:Env('VESK_TEST_PREFIX')
  let l:workspace = tempname()
  call system('cp -R ' . shellescape(s:Env('VESK_TEST_WORKSPACE')) . ' ' . shellescape(l:workspace))
  " Neither vesk-distribution.json nor .git marks the root: the folders of the sources do.
  call delete(l:workspace . '/vesk-distribution.json')
  call writefile(readfile(l:workspace . '/scripts/hello.vks')
        \ + ['function twice(x) { return x; }', 'function again() {', '  return twice(1);', '}'],
        \ l:workspace . '/scripts/hello.vks')

  for [l:file, l:vesk] in [['modules/Greeting.vkm', 1], ['scripts/hello', 1], ['scripts/hello.vks', 1]]
    execute 'edit ' . fnameescape(l:workspace . '/' . l:file)
    call s:Check(&filetype ==# 'vesk', l:file . ' is vesk (' . &filetype . ')')
  endfor
  let l:other = tempname()
  call writefile(['#!/bin/sh', 'echo vesk'], l:other)
  execute 'edit ' . fnameescape(l:other)
  call s:Check(&filetype !=# 'vesk', 'a shell script is not vesk (' . &filetype . ')')

  " The metadata file's directory, else the folder above the closest modules, inc, scripts or tests
  " folder, else the file's own directory.
  let l:distribution = tempname()
  call mkdir(l:distribution . '/tests/modules', 'p')
  call writefile(['{}'], l:distribution . '/vesk-distribution.json')
  let l:loose = tempname()
  call mkdir(l:loose, 'p')
  for [l:file, l:root] in [[l:workspace . '/scripts/hello.vks', l:workspace],
        \ [l:workspace . '/modules/Greeting.vkm', l:workspace],
        \ [l:distribution . '/tests/modules/T.vkm', l:distribution], [l:loose . '/a.vks', l:loose]]
    execute 'edit ' . fnameescape(l:file)
    let l:found = ale_linters#vesk#vesk_lsp#GetProjectRoot(bufnr(''))
    call s:Check(l:found ==# l:root, 'the project root of ' . l:file . ' is ' . l:root . ': ' . l:found)
  endfor

  execute 'edit ' . fnameescape(l:workspace . '/scripts/hello.vks')
  let l:buffer = bufnr('')
  call s:Check(ale_linters#vesk#vesk_lsp#GetExecutable(l:buffer) ==# l:prefix . '/bin/vesk-lsp',
        \ 'the linter finds the installed server: ' . ale_linters#vesk#vesk_lsp#GetExecutable(l:buffer))
  ALELint
  let s:buffer = l:buffer
  call s:Wait('!empty(filter(copy(get(get(g:ale_buffer_info, s:buffer, {}), "loclist", [])), "v:val.text =~# ''missing_name''"))')
  let l:found = filter(copy(get(get(g:ale_buffer_info, l:buffer, {}), 'loclist', [])), 'v:val.text =~# ''missing_name''')
  call s:Check(!empty(l:found) && l:found[0].lnum == 5 && l:found[0].linter_name ==# 'vesk_lsp',
        \ 'the undefined local on line 5 is diagnosed: ' . string(l:found))

  " `  say greet("world");` is line 4.
  let g:ale_hover_to_preview = 1
  call cursor(4, 3)
  ALEHover
  call s:Wait('bufexists("ALEPreviewWindow") && !empty(getbufline("ALEPreviewWindow", 1, "$"))')
  let l:hover = bufexists('ALEPreviewWindow') ? join(getbufline('ALEPreviewWindow', 1, '$'), "\n") : ''
  call s:Check(l:hover =~# 'newline', 'hover on `say` describes it: ' . l:hover)
  pclose
  execute 'buffer ' . l:buffer

  " Completion and definition as requests over ALE's connection to the server: ALE completes only
  " in Insert mode, and its jump needs the command loop, which Ex mode has not.
  let g:vesk_answers = {}
  for l:method in ['completion', 'definition', 'imported definition']
    " `say greet("world");` is line 4; `return twice(1);` (of the function on line 7) is line 9.
    let l:message = l:method is# 'completion' ? ale#lsp#message#Completion(l:buffer, 4, 9, '')
          \ : l:method is# 'definition' ? ale#lsp#message#Definition(l:buffer, 9, 11)
          \ : ale#lsp#message#Definition(l:buffer, 4, 8)
    call ale#lsp_linter#SendRequest(l:buffer, 'vesk_lsp', l:message,
          \ {answer -> extend(g:vesk_answers, {l:method: type(answer) is v:t_dict && has_key(answer, 'result') ? answer.result : answer})})
    call s:Wait('has_key(g:vesk_answers, "' . l:method . '")')
  endfor
  let l:items = get(g:vesk_answers, 'completion', [])
  let l:items = type(l:items) is v:t_dict ? get(l:items, 'items', []) : l:items
  let l:labels = map(copy(type(l:items) is v:t_list ? l:items : []), 'v:val.label')
  call s:Check(index(l:labels, 'greet') >= 0, 'completion offers `greet` (' . len(l:labels) . ' items)')
  let l:target = get(g:vesk_answers, 'definition', v:null)
  let l:target = type(l:target) is v:t_list && !empty(l:target) ? l:target[0] : l:target
  call s:Check(type(l:target) is v:t_dict && get(l:target, 'uri', '') =~# 'scripts/hello.vks$'
        \ && l:target.range.start.line == 6,
        \ 'definition of `twice` is on line 7: ' . string(l:target))
  " `greet` is imported: its definition is the module's, found under the root's modules/.
  let l:target = get(g:vesk_answers, 'imported definition', v:null)
  let l:target = type(l:target) is v:t_list && !empty(l:target) ? l:target[0] : l:target
  call s:Check(type(l:target) is v:t_dict && get(l:target, 'uri', '') =~# 'modules/Greeting.vkm$'
        \ && l:target.range.start.line == 0,
        \ 'definition of `greet` is in modules/Greeting.vkm, line 1: ' . string(l:target))
  ALEStopAllLSPs
endfunction

try
  call s:Say(split(execute('version'), "\n")[0])
  let s:prefix = s:Env('VESK_TEST_PREFIX')
  let &runtimepath = s:prefix . '/share/vim/vimfiles,' . &runtimepath . ',' . s:prefix . '/share/vim/vimfiles/after'
  let g:ale_lint_on_text_changed = 'never'
  let g:ale_lint_on_insert_leave = 0
  " A buffer left for another stays loaded: ALE opens it in the server with its text, not empty.
  set hidden
  let g:ale_linters = {'vesk': ['vesk_lsp']}
  " Only the installed server, not one on PATH.
  let $PATH = '/usr/bin:/bin'
  packadd ale
  filetype plugin indent on
  syntax on
  call s:SyntaxChecks()
  call s:ServerChecks()
catch
  call s:Check(0, 'error: ' . v:exception . ' at ' . v:throwpoint)
endtry
call s:Say(s:failures == 0 ? 'all checks passed' : s:failures . ' check(s) failed')
execute s:failures == 0 ? 'qall!' : 'cquit! 1'
