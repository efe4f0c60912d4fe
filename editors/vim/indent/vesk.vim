" VeskScript indenting: C-style by the brackets, except that lines inside a multi-line string,
" template, block comment or POD block keep their indent (re-indenting them would change them).
if exists('b:did_indent')
  finish
endif
let b:did_indent = 1

setlocal indentexpr=VeskIndent()
setlocal indentkeys=0{,0},0),0],!^F,o,O,e
setlocal cinoptions=j1,J1,(s

let b:undo_indent = 'setlocal indentexpr< indentkeys< cinoptions<'

if exists('*VeskIndent')
  finish
endif

function! VeskIndent() abort
  if exists('g:syntax_on')
    let l:group = synIDattr(synID(v:lnum, 1, 0), 'name')
    if l:group =~# '^vesk\%(String\|Template\|Comment\|Pod\)$'
      return -1
    endif
  endif
  return cindent(v:lnum)
endfunction
