" VeskScript: comments and the characters of a name (indenting is indent/vesk.vim).
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

" Names are what the server takes for one: [A-Za-z_][A-Za-z0-9_]*.
setlocal iskeyword=a-z,A-Z,48-57,_
setlocal comments=s1:/*,mb:*,ex:*/,://
setlocal commentstring=//\ %s
setlocal formatoptions-=t formatoptions+=croql
setlocal suffixesadd=.vkm,.vks

let b:undo_ftplugin = 'setlocal iskeyword< comments< commentstring< formatoptions< suffixesadd<'
