" VeskScript syntax: comments, POD, strings and templates, numbers, keywords, builtins and the
" names in declarations.
if exists('b:current_syntax')
  finish
endif

syntax iskeyword a-z,A-Z,48-57,_,?

syntax keyword veskKeyword from import as let const extends with but do static weak get set clear has
syntax keyword veskKeyword new
syntax keyword veskFunctionKeyword function method fn nextgroup=veskFunctionName skipwhite
syntax keyword veskTypeKeyword class trait nextgroup=veskTypeName skipwhite
syntax keyword veskCoroutine async await spawn
syntax keyword veskReturn return
syntax keyword veskConditional if unless else switch case default
syntax keyword veskRepeat while for in next continue last
syntax keyword veskException try catch throw die
syntax keyword veskOperatorWord or or? onlyif onlyif? xor xor? nor nor? xnor xnor? and and? nand nand?
syntax keyword veskOperatorWord butnot butnot? divides eq ne gt ge lt le cmp eqi nei gti gei lti lei cmpi
syntax keyword veskOperatorWord subsetof supersetof equivalentof instanceof does can union intersection mod
syntax keyword veskOperatorWord not abs sqrt floor ceil round int uc lc length typeof
syntax keyword veskBuiltin say print warn assert debug
syntax keyword veskBoolean true false
syntax keyword veskConstant null __argc__ __file__ __global__ __system__
syntax keyword veskSelf self super

syntax match veskFunctionName /\h\w*/ contained
syntax match veskTypeName /\h\w*/ contained
syntax match veskType /\<_\=\u\w*\>/
syntax match veskModulePath /\%(\<from\s\+\)\@<=\h\w*\%(\/\h\w*\)*/

syntax match veskNumber /\<\%(0x\x\+\|0b[01]\+\|0o\o\+\|\d\+\%(\.\d\+\)\=\%([eE][+-]\=\d\+\)\=\)\>/

syntax match veskEscape /\\./ contained
syntax region veskString start=/"/ skip=/\\./ end=/"/ oneline contains=veskEscape
syntax region veskString start=/'/ skip=/\\./ end=/'/ oneline contains=veskEscape
syntax region veskString start=/"""/ skip=/\\./ end=/"""/ contains=veskEscape
syntax region veskString start=/'''/ skip=/\\./ end=/'''/ contains=veskEscape
syntax region veskInterpolation matchgroup=veskInterpolationDelimiter start=/\${/ end=/}/ contained contains=TOP
syntax region veskTemplate start=/```/ skip=/\\./ end=/```/ contains=veskEscape,veskInterpolation
syntax region veskTemplate start=/`\%(``\)\@!/ skip=/\\./ end=/`/ contains=veskEscape,veskInterpolation

syntax keyword veskTodo TODO FIXME XXX NOTE contained
syntax match veskComment +//.*$+ contains=veskTodo,@Spell
syntax region veskComment start=+/\*+ end=+\*/+ contains=veskTodo,@Spell
syntax region veskPod start=/^=\a/ end=/^=cut\>.*$/ contains=@Spell
syntax match veskShebang /\%^#!.*$/

syntax sync fromstart

highlight default link veskKeyword Keyword
highlight default link veskFunctionKeyword Keyword
highlight default link veskTypeKeyword Structure
highlight default link veskCoroutine Keyword
highlight default link veskReturn Statement
highlight default link veskConditional Conditional
highlight default link veskRepeat Repeat
highlight default link veskException Exception
highlight default link veskOperatorWord Operator
highlight default link veskBuiltin Function
highlight default link veskBoolean Boolean
highlight default link veskConstant Constant
highlight default link veskSelf Special
highlight default link veskFunctionName Function
highlight default link veskTypeName Type
highlight default link veskType Type
highlight default link veskModulePath Include
highlight default link veskNumber Number
highlight default link veskString String
highlight default link veskTemplate String
highlight default link veskEscape SpecialChar
highlight default link veskInterpolationDelimiter Delimiter
highlight default link veskTodo Todo
highlight default link veskComment Comment
highlight default link veskPod Comment
highlight default link veskShebang PreProc

let b:current_syntax = 'vesk'
