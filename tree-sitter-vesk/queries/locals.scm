; Scopes, definitions and references for VeskScript, the way the server's analysis sees them:
; variables live in the innermost block, function, method or lambda; parameters in their
; function, method or lambda; loop and catch variables in their statement; fields in their class
; body, where methods see them by their bare names. Scopes inherit the names of enclosing scopes.

; Scopes
; ------

[
  (source_file)
  (block)
  (function_declaration)
  (function_expression)
  (method_declaration)
  (lambda_expression)
  (for_statement)
  (catch_clause)
  (class_body)
  (trait_body)
] @local.scope

; Definitions
; -----------

(parameter
  name: (binding_identifier
    (identifier) @local.definition))

(parameter
  name: (identifier) @local.definition)

(parameter
  variadic_name: (binding_identifier
    (identifier) @local.definition))

(lambda_parameter
  name: (identifier) @local.definition)

(variable_declaration
  name: (binding_identifier
    (identifier) @local.definition))

(let_expression
  name: (identifier) @local.definition)

(destructuring_entry
  name: (identifier) @local.definition)

(for_statement
  name: (identifier) @local.definition)

(catch_clause
  name: (identifier) @local.definition)

(field_declaration
  name: (identifier) @local.definition)

(class_declaration
  name: (binding_identifier
    (_) @local.definition))

(trait_declaration
  name: (binding_identifier
    (_) @local.definition))

(import_specifier
  name: (_) @local.definition
  !alias)

(import_specifier
  alias: (identifier) @local.definition)

; References
; ----------

(identifier) @local.reference

(type_identifier) @local.reference
