; Syntax highlighting for VeskScript.
;
; Capture names follow the hierarchy that Neovim, Helix and the tree-sitter CLI share: each editor
; falls back from a name it does not know to its prefix (`keyword.conditional` to `keyword`,
; `function.method.call` to `function`).
;
; Where several patterns capture the same node, the last one wins (in Neovim and in the
; tree-sitter CLI since 0.22), so general patterns come first and the patterns for particular
; contexts after them. Plain identifiers get no capture of their own.

; Types, modules and builtins
; ---------------------------

[
  (type_identifier)
  (private_type_identifier)
] @type

(module_path) @module

(builtin_statement
  name: _ @function.builtin)

[
  (self)
  (super)
  (placeholder)
] @variable.builtin

(magic_global) @constant.builtin

(null) @constant.builtin

(boolean) @boolean

; Literals
; --------

(number) @number

(string) @string

(template_fragment) @string

(template_string
  [
    "`"
    "```"
  ] @string)

(regexp) @string.regexp

(operator_name) @string.special.symbol

(set_literal
  "∅" @constant.builtin)

; Comments and documentation
; --------------------------

(comment) @comment

(pod_block) @comment.documentation

(shebang) @keyword.directive

; Keywords
; --------

[
  "from"
  "import"
  "as"
] @keyword.import

[
  "function"
  "method"
  "fn"
] @keyword.function

[
  "class"
  "trait"
] @keyword.type

[
  "let"
  "const"
  "extends"
  "with"
  "but"
  "do"
] @keyword

[
  "static"
  "weak"
  "get"
  "set"
  "clear"
  "has"
] @keyword.modifier

[
  "async"
  "await"
  "spawn"
] @keyword.coroutine

"return" @keyword.return

[
  "if"
  "unless"
  "else"
  "switch"
  "case"
] @keyword.conditional

(default_clause
  "default" @keyword.conditional)

[
  "while"
  "for"
  "next"
  "continue"
  "last"
] @keyword.repeat

(for_statement
  "in" @keyword.repeat)

[
  "try"
  "catch"
  "throw"
  "die"
] @keyword.exception

"new" @keyword.operator

; Operators, in their word and symbol forms
; -----------------------------------------

(binary_expression
  operator: [
    "or" "or?" "onlyif" "onlyif?" "xor" "xor?" "nor" "nor?" "xnor" "xnor?"
    "and" "and?" "nand" "nand?" "butnot" "butnot?" "default" "in" "divides"
    "eq" "ne" "gt" "ge" "lt" "le" "cmp" "eqi" "nei" "gti" "gei" "lti" "lei" "cmpi"
    "subsetof" "supersetof" "equivalentof" "instanceof" "does" "can"
    "union" "intersection" "mod"
  ] @keyword.operator)

(unary_expression
  operator: [
    "not" "abs" "sqrt" "floor" "ceil" "round" "int" "uc" "lc" "length" "typeof"
  ] @keyword.operator)

(binary_expression
  operator: [
    "⋁" "⋁?" "⊨" "⊨?" "⊻" "⊻?" "⊽" "⊽?" "↔" "↔?" "⋀" "⋀?" "⊼" "⊼?" "⊭" "⊭?"
    "==" "≡" "!=" "≢" "->" "→" "~" "=" "≠" "<" ">" "<=" "≤" ">=" "≥" "<=>" "≶" "≷"
    "∣" "∤" "∈" "∉" "⊂" "⊃" "⊂⊃" "@" "@?" "@@" "..." "|" "^" "&" "<<" "«" ">>" "»"
    "⋃" "⋂" "\\" "∖" "_" "+" "-" "*" "/" "×" "÷" "**"
  ] @operator)

(unary_expression
  operator: [
    "~" "\\" "+" "-" "!" "¬" "√" "#" "++" "--"
  ] @operator)

(postfix_expression
  operator: _ @operator)

(chain_expression
  operator: _ @operator)

(assignment_operator) @operator

[
  ":="
  "..."
  "->"
  "→"
] @operator

(floor_expression
  [
    "⌊"
    "⌋"
  ] @operator)

(ceil_expression
  [
    "⌈"
    "⌉"
  ] @operator)

; Punctuation
; -----------

[
  "("
  ")"
  "["
  "]"
  "{"
  "}"
  "{{"
  "}}"
  "<<<"
  ">>>"
  ".("
] @punctuation.bracket

(set_literal
  [
    "<<"
    "«"
    "»"
  ] @punctuation.bracket)

(set_close) @punctuation.bracket

[
  ";"
  ","
  "."
  "::"
  ":"
] @punctuation.delimiter

(parameter
  "?" @punctuation.special)

; Declarations
; ------------

(function_declaration
  name: (identifier) @function)

(function_predeclaration
  name: (identifier) @function)

(method_declaration
  name: (identifier) @function.method)

(method_predeclaration
  name: (identifier) @function.method)

(class_declaration
  name: (binding_identifier
    (identifier) @type))

(trait_declaration
  name: (binding_identifier
    (identifier) @type))

(field_declaration
  name: (identifier) @variable.member)

(parameter
  name: (binding_identifier
    (identifier) @variable.parameter))

(parameter
  name: (identifier) @variable.parameter)

(parameter
  variadic_name: (binding_identifier
    (identifier) @variable.parameter))

(parameter
  type: (identifier) @type)

(lambda_parameter
  name: (identifier) @variable.parameter)

; Names in member and call positions, keys, interpolations
; ---------------------------------------------------------

(member_expression
  property: (identifier) @variable.member)

(call_expression
  function: (identifier) @function.call)

(call_expression
  function: (member_expression
    property: (identifier) @function.method.call))

(bare_key
  (identifier) @property)

(pair_entry
  key: (identifier) @property)

(dict_access_expression
  key: (identifier) @property)

; Keys written as reserved words (`{typeof: 1}`, `x{new}`) are keys, not keywords.
(reserved_word_key
  _ @property)

; `${` sets the embedded expression apart (its `}` is a bracket).
(template_interpolation
  "${" @punctuation.special)

; The ternary's `:` is an operator, not a delimiter.
(ternary_expression
  [
    "?"
    ":"
    "?:"
  ] @operator)
