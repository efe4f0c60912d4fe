/**
 * @file VeskScript grammar for tree-sitter
 * @license MIT
 */

/// <reference types="tree-sitter-cli/dsl" />
// @ts-check

// Operator precedence, from the loosest to the tightest binding. Every level
// binds tighter than all levels before it; the number of a level is its
// position in this table (1-based).
const LEVELS = [
  ['assignment', 'right'], //  1  := ~= += -= *= ×= /= ÷= **= _= ?:=
  ['chain_back', 'right'], //  2  ◁ <|
  ['chain_forward', 'left'], //  3  ▷ |>
  ['ternary', 'right'], //  4  ?: and ? … :
  ['or', 'left'], //  5  or ⋁ (and their ? forms)
  ['onlyif', 'left'], //  6  onlyif ⊨
  ['xor', 'left'], //  7  xor ⊻ nor ⊽ xnor ↔
  ['and', 'left'], //  8  and ⋀ nand ⊼ butnot ⊭
  ['equality', 'left'], //  9  default == ≡ != ≢
  ['relational', 'left'], // 10  comparisons, membership, -> and the operator-name set
  ['range', 'left'], // 11  ...
  ['bit_or', 'left'], // 12  |
  ['bit_xor', 'left'], // 13  ^
  ['bit_and', 'left'], // 14  &
  ['shift', 'left'], // 15  << « >> »
  ['set', 'left'], // 16  union ⋃ intersection ⋂ \ ∖
  ['concat', 'left'], // 17  _
  ['additive', 'left'], // 18  + -
  ['multiplicative', 'left'], // 19  * / × ÷ mod
  ['power', 'right'], // 20  **
  ['prefix', 'prefix'], // 21  unary operators, await and lambda with an expression operand
  ['new', 'prefix'], // 22  new
  ['postfix', 'left'], // 23  ++ -- calls, members, indexing, slices, dictionary access
];

const PREC = Object.fromEntries(LEVELS.map(([name], i) => [name, i + 1]));

// Below every operator: the trailing expression of spawn, let, spread
// arguments and pair entries absorbs operators of every level.
const TRAILING = -1;

/**
 * Wraps a rule in the precedence and associativity of a named level.
 * Prefix levels prefer to shift, so `new C(...)` keeps its argument list.
 * @param {string} level
 * @param {RuleOrLiteral} rule
 */
function level(level, rule) {
  const index = LEVELS.findIndex(([name]) => name === level);
  if (index < 0) throw new Error(`unknown precedence level ${level}`);
  const assoc = LEVELS[index][1];
  if (assoc === 'left') return prec.left(index + 1, rule);
  return prec.right(index + 1, rule);
}

// The "~" operator token yields to an operator name where both are admitted
// (the first value of a case clause).
const TILDE = token(prec(-1, '~'));

// Binary operators of levels 5 to 20, in table order.
const BINARY_OPERATORS = [
  ['or', ['or', '⋁', 'or?', '⋁?']],
  ['onlyif', ['onlyif', '⊨', 'onlyif?', '⊨?']],
  ['xor', ['xor', '⊻', 'xor?', '⊻?', 'nor', '⊽', 'nor?', '⊽?', 'xnor', '↔', 'xnor?', '↔?']],
  ['and', ['and', '⋀', 'and?', '⋀?', 'nand', '⊼', 'nand?', '⊼?', 'butnot', '⊭', 'butnot?', '⊭?']],
  ['equality', ['default', '==', '≡', '!=', '≢']],
  ['relational', [
    '->', '→', 'in', TILDE, '=', '≠', '<', '>', '<=', '≤', '>=', '≥', '<=>', '≶', '≷',
    '∣', 'divides', '∤', 'eq', 'ne', 'gt', 'ge', 'lt', 'le', 'cmp',
    'eqi', 'nei', 'gti', 'gei', 'lti', 'lei', 'cmpi',
    '∈', '∉', 'subsetof', '⊂', 'supersetof', '⊃', 'equivalentof', '⊂⊃',
    'instanceof', 'does', 'can', '@', '@?', '@@',
  ]],
  ['range', ['...']],
  ['bit_or', ['|']],
  ['bit_xor', ['^']],
  ['bit_and', ['&']],
  ['shift', ['<<', '«', '>>', '»']],
  ['set', ['union', '⋃', 'intersection', '⋂', '\\', '∖']],
  ['concat', ['_']],
  ['additive', ['+', '-']],
  ['multiplicative', ['*', '/', '×', '÷', 'mod']],
  ['power', ['**']],
];

// Comparison operators that may stand as a value (switch mode, case operator).
const OPERATOR_NAMES = [
  'in', '==', '≡', '!=', '≢', '=', '≠', '<', '>', '<=', '≤', '>=', '≥', '<=>', '≶', '≷',
  '∣', 'divides', '∤', 'eq', 'ne', 'gt', 'ge', 'lt', 'le', 'cmp',
  'eqi', 'nei', 'gti', 'gei', 'lti', 'lei', 'cmpi',
  '∈', '∉', 'subsetof', '⊂', 'supersetof', '⊃', 'equivalentof', '⊂⊃',
  'instanceof', 'does', 'can', '@', '@?', '@@',
];

const UNARY_OPERATORS = [
  TILDE, '\\', '+', '-', '!', '¬', '√', '#', 'not', 'abs', 'sqrt', 'floor', 'ceil',
  'round', 'int', 'uc', 'lc', 'length', 'typeof', '++', '--',
];

const ASSIGNMENT_OPERATORS = [':=', '~=', '+=', '-=', '*=', '×=', '/=', '÷=', '**=', '_=', '?:='];

const RESERVED_WORD_KEYS = [
  'try', 'async', 'function', 'not', 'abs', 'sqrt', 'floor', 'ceil', 'round', 'int',
  'uc', 'lc', 'length', 'typeof', 'fn', 'do', 'await', 'spawn', 'new', 'true', 'false',
  'null', 'self', 'super',
];

// One or more items separated by single commas.
const commaSep1 = (rule) => seq(rule, repeat(seq(',', rule)));

// Items separated by single commas, with one optional trailing comma.
const commaSepTrailing1 = (rule) => seq(commaSep1(rule), optional(','));

// Items and commas in any order and number: commas are free-standing.
const freeCommas = (...items) => repeat(choice(...items, ','));

// A trailing statement modifier: a keyword and a condition or iterable.
const modifier = ($, ...keywords) => seq(choice(...keywords), $._expression);

// Digits and the shapes of the lexical tokens.
const STRING_ESCAPE = /\\[^\n]/;

// Identifier characters: the letters and numbers of identifier-characters.js (written from ICU by
// scripts/generate-identifier-characters, so that the server's notion of a word is exactly the
// lexer's) and '_'. The generator's own \p{L} and \p{N} tables keep only the first and last code
// point of every block the Unicode data lists as a range (CJK ideographs, Hangul syllables, ...).
const IDENTIFIER_CHARACTERS = require('./identifier-characters.js');

/**
 * A character class of the union of sorted inclusive code point ranges, adjacent ones merged.
 * @param {...number[][]} lists
 */
function characterClass(...lists) {
  const ranges = lists.flat().map(([first, last]) => [first, last]).sort((a, b) => a[0] - b[0]);
  const merged = [];
  for (const [first, last] of ranges) {
    const previous = merged[merged.length - 1];
    if (previous && first <= previous[1] + 1) {
      previous[1] = Math.max(previous[1], last);
    } else {
      merged.push([first, last]);
    }
  }
  const escape = (c) => `\\u{${c.toString(16).toUpperCase()}}`;
  const items = merged.map(([first, last]) => first === last ? escape(first) : `${escape(first)}-${escape(last)}`);
  return `[${items.join('')}]`;
}

const UNDERSCORE = [['_'.codePointAt(0), '_'.codePointAt(0)]];
const IDENTIFIER_START = characterClass(IDENTIFIER_CHARACTERS.letters, UNDERSCORE);
const IDENTIFIER_CONTINUE = characterClass(
  IDENTIFIER_CHARACTERS.letters, IDENTIFIER_CHARACTERS.numbers, UNDERSCORE);

module.exports = grammar({
  name: 'vesk',

  externals: ($) => [$.pod_block],

  extras: ($) => [/[\x09-\x0D\x20]/, $.comment, $.pod_block],

  word: ($) => $.identifier,

  supertypes: ($) => [$._declaration, $._statement, $._expression, $._literal],

  conflicts: ($) => [
    [$.block, $.dict_literal],
    [$._primary_expression, $.bare_key],
    [$.boolean, $.reserved_word_key],
    [$.null, $.reserved_word_key],
    [$.self, $.reserved_word_key],
    [$.super, $.reserved_word_key],
    [$._constructor_traits],
    [$.type_expression],
  ],

  rules: {
    // ---------------------------------------------------------------- file

    source_file: ($) => seq(optional($.shebang), repeat($._item)),

    _item: ($) => choice($._declaration, $._statement),

    _declaration: ($) => choice(
      $.import_statement,
      $.variable_declaration,
      $.function_declaration,
      $.function_predeclaration,
      $.class_declaration,
      $.trait_declaration,
    ),

    _statement: ($) => choice(
      $.empty_statement,
      $.block,
      $.if_statement,
      $.while_statement,
      $.for_statement,
      $.switch_statement,
      $.try_statement,
      $.return_statement,
      $.throw_statement,
      $.loop_control_statement,
      $.builtin_statement,
      $.assignment_statement,
      $.expression_statement,
    ),

    empty_statement: (_) => ';',

    block: ($) => seq('{', repeat($._item), '}'),

    // ------------------------------------------------------------- imports

    import_statement: ($) => seq(
      'from',
      field('module', $.module_path),
      optional('try'),
      'import',
      field('imports', choice('*', $.import_list)),
      optional(seq(choice('if', 'unless'), field('condition', $._expression))),
      ';',
    ),

    import_list: ($) => commaSepTrailing1($.import_specifier),

    import_specifier: ($) => seq(
      field('name', choice($.identifier, $.type_identifier)),
      optional(seq('as', field('alias', $.identifier))),
    ),

    // ------------------------------------------- variables and destructuring

    variable_declaration: ($) => seq(
      field('kind', choice('let', 'const')),
      choice(
        field('pattern', $.destructuring_pattern),
        seq(optional(field('type', $.type_expression)), field('name', $.binding_identifier)),
      ),
      optional($.weak_modifier),
      optional(seq(':=', field('value', $._expression))),
      optional($.weak_modifier),
      ';',
    ),

    destructuring_pattern: ($) => seq(
      '{',
      optional(commaSepTrailing1($.destructuring_entry)),
      '}',
    ),

    destructuring_entry: ($) => seq(
      optional(choice(
        seq(
          field('key', choice($.identifier, $.string, $.template_string, $.parenthesized_expression)),
          optional(':'),
        ),
        ':',
      )),
      optional(field('type', $.type_expression)),
      field('name', $.identifier),
      optional(seq(':=', field('default', $._expression))),
      optional($.weak_modifier),
    ),

    weak_modifier: (_) => seq('but', 'weak'),

    // ------------------------------------------- functions, classes, traits

    function_declaration: ($) => seq(
      optional('async'),
      'function',
      field('name', $.identifier),
      field('parameters', $.parameter_list),
      optional(field('return_type', $.return_type)),
      field('body', $.block),
    ),

    function_predeclaration: ($) => seq(
      optional('async'),
      'function',
      field('name', $.identifier),
      ';',
    ),

    class_declaration: ($) => seq(
      'class',
      field('name', $.binding_identifier),
      optional(seq('extends', field('superclass', $.type_expression))),
      optional($.trait_composition),
      choice(field('body', $.class_body), ';'),
    ),

    trait_declaration: ($) => seq(
      'trait',
      field('name', $.binding_identifier),
      optional($.trait_composition),
      field('body', $.trait_body),
    ),

    trait_composition: ($) => seq(
      choice('but', 'with'),
      commaSep1($.type_expression),
    ),

    class_body: ($) => seq(
      '{',
      repeat(choice(
        ';',
        $.class_declaration,
        $.trait_declaration,
        $.field_declaration,
        $.method_declaration,
        $.method_predeclaration,
      )),
      '}',
    ),

    trait_body: ($) => seq(
      '{',
      repeat(choice(
        ';',
        $.class_declaration,
        $.trait_declaration,
        $.method_declaration,
        $.method_predeclaration,
      )),
      '}',
    ),

    field_declaration: ($) => seq(
      field('kind', choice('let', 'const')),
      optional(field('type', $.type_expression)),
      field('name', $.identifier),
      optional(seq('with', $.field_accessor_list)),
      optional($.weak_modifier),
      optional(seq(':=', field('value', $._expression))),
      optional($.weak_modifier),
      ';',
    ),

    field_accessor_list: (_) => commaSepTrailing1(choice('get', 'set', 'clear', 'has')),

    method_declaration: ($) => seq(
      repeat(choice('async', 'static')),
      'method',
      field('name', $.identifier),
      field('parameters', $.parameter_list),
      optional(field('return_type', $.return_type)),
      field('body', $.block),
    ),

    method_predeclaration: ($) => seq(
      repeat(choice('async', 'static')),
      'method',
      field('name', $.identifier),
      ';',
    ),

    // ---------------------------------------------------- parameters, types

    parameter_list: ($) => seq(
      '(',
      optional(commaSepTrailing1($.parameter)),
      ')',
    ),

    parameter: ($) => choice(
      seq(
        optional(field('type', choice($.identifier, $.type_expression))),
        field('name', $.binding_identifier),
        optional('?'),
        optional(choice(
          seq(':=', field('default', $._expression)),
          seq(
            '...',
            optional(field('variadic_type', $.type_expression)),
            field('variadic_name', $.binding_identifier),
          ),
        )),
      ),
      seq(
        '...',
        optional(field('type', $.type_expression)),
        field('name', $.identifier),
      ),
    ),

    return_type: ($) => seq(choice('->', '→'), $.type_expression),

    // A type keeps a following "[" for itself (Foo[Bar]), except after "new"
    // (see new_expression). A "{" after self is ambiguous where a body may
    // follow the type (`-> self { ... }`, `extends self { ... }`): both
    // readings are explored, and self{Foo} survives only when the brace holds
    // exactly one type identifier and closes.
    type_expression: ($) => choice(
      prec.right(choice(
        seq($.type_identifier, repeat(seq('::', $.type_identifier))),
        seq($.type_identifier, '[', $.type_expression, ']'),
        $.private_type_identifier,
      )),
      $.self,
      seq($.self, '{', $.type_identifier, '}'),
    ),

    // ------------------------------------------------- control statements

    if_statement: ($) => seq(
      'if',
      field('condition', $.parenthesized_expression),
      field('consequence', $.block),
      optional(seq('else', field('alternative', choice($.block, $.if_statement)))),
    ),

    while_statement: ($) => seq(
      'while',
      field('condition', $.parenthesized_expression),
      field('body', $.block),
    ),

    // An identifier followed by "in" is the loop variable, never the left
    // operand of the "in" operator.
    for_statement: ($) => prec(PREC.postfix + 1, seq(
      'for',
      '(',
      optional(seq(
        optional(choice('let', 'const')),
        field('name', $.identifier),
        'in',
      )),
      field('iterable', $._expression),
      ')',
      field('body', $.block),
      optional(seq('else', field('alternative', $.block))),
    )),

    switch_statement: ($) => seq(
      'switch',
      field('value', $.switch_header),
      '{',
      repeat(choice($.case_clause, $.default_clause)),
      '}',
    ),

    switch_header: ($) => seq(
      '(',
      field('value', $._expression),
      optional(seq(':', field('mode', choice($.identifier, $.operator_name, $.regexp)))),
      ')',
    ),

    case_clause: ($) => seq(
      'case',
      commaSepTrailing1(choice($.case_value, $.case_match_value, $.case_operator_value)),
      ':',
      repeat($._item),
    ),

    case_value: ($) => $._expression,

    case_match_value: ($) => seq(TILDE, $._expression),

    case_operator_value: ($) => seq($.operator_name, $._expression),

    default_clause: ($) => seq('default', ':', repeat($._item)),

    // Preferred over a try expression when catch clauses follow.
    try_statement: ($) => prec(1, seq(
      'try',
      field('body', $.block),
      repeat1($.catch_clause),
    )),

    catch_clause: ($) => seq(
      'catch',
      optional(seq(
        '(',
        optional(choice(
          field('name', $.identifier),
          seq(field('type', $.type_expression), optional(field('name', $.identifier))),
        )),
        ')',
      )),
      field('body', $.block),
    ),

    // -------------------------------------------------- simple statements

    // A returned function expression ends the statement after its body.
    return_statement: ($) => choice(
      prec(1, seq('return', field('value', $.function_expression))),
      seq(
        'return',
        optional(field('value', $._expression)),
        optional(modifier($, 'if', 'unless')),
        ';',
      ),
    ),

    throw_statement: ($) => seq(
      choice('throw', 'die'),
      field('value', $._expression),
      optional(modifier($, 'if', 'unless')),
      ';',
    ),

    loop_control_statement: ($) => seq(
      choice('next', 'continue', 'last'),
      optional(modifier($, 'if', 'unless')),
      ';',
    ),

    builtin_statement: ($) => seq(
      field('name', choice('say', 'print', 'warn', 'assert', 'debug')),
      optional(commaSepTrailing1($._expression)),
      optional(modifier($, 'if', 'unless')),
      ';',
    ),

    // The semicolon is optional: a token that cannot continue the assignment
    // or start a modifier ends the statement.
    assignment_statement: ($) => prec.right(1, seq(
      $.assignment_expression,
      optional(modifier($, 'if', 'unless', 'for')),
      optional(';'),
    )),

    expression_statement: ($) => seq(
      $._non_assignment_expression,
      optional(modifier($, 'if', 'unless', 'for')),
      ';',
    ),

    // --------------------------------------------------------- expressions

    _expression: ($) => choice($.assignment_expression, $._non_assignment_expression),

    _non_assignment_expression: ($) => choice(
      $.ternary_expression,
      $.chain_expression,
      $.binary_expression,
      $.unary_expression,
      $.postfix_expression,
      $.call_expression,
      $.member_expression,
      $.dynamic_member_expression,
      $.index_expression,
      $.slice_expression,
      $.dict_access_expression,
      $.lambda_expression,
      $.function_expression,
      $.let_expression,
      $.try_expression,
      $.do_expression,
      $.await_expression,
      $.spawn_expression,
      $.new_expression,
      $._primary_expression,
    ),

    assignment_expression: ($) => level('assignment', seq(
      field('left', $._expression),
      field('operator', $.assignment_operator),
      field('right', $._expression),
      optional($.weak_modifier),
    )),

    assignment_operator: (_) => choice(...ASSIGNMENT_OPERATORS),

    ternary_expression: ($) => level('ternary', choice(
      seq(field('condition', $._expression), '?:', field('alternative', $._expression)),
      seq(
        field('condition', $._expression),
        '?',
        field('consequence', $._expression),
        ':',
        field('alternative', $._expression),
      ),
    )),

    chain_expression: ($) => choice(
      ...[
        ['chain_back', choice('◁', '<|')],
        ['chain_forward', choice('▷', '|>')],
      ].map(([name, operator]) => level(name, seq(
        field('left', $._expression),
        field('operator', operator),
        field('right', $._expression),
      ))),
    ),

    binary_expression: ($) => choice(
      ...BINARY_OPERATORS.map(([name, operators]) => level(name, seq(
        field('left', $._expression),
        field('operator', choice(...operators)),
        field('right', $._expression),
      ))),
    ),

    unary_expression: ($) => level('prefix', seq(
      field('operator', choice(...UNARY_OPERATORS)),
      field('argument', $._expression),
    )),

    postfix_expression: ($) => level('postfix', seq(
      field('argument', $._expression),
      field('operator', choice('++', '--')),
    )),

    call_expression: ($) => level('postfix', seq(
      field('function', $._expression),
      field('arguments', $.argument_list),
    )),

    argument_list: ($) => seq(
      '(',
      freeCommas($._expression, $.spread_argument, $.pair_entry),
      ')',
    ),

    spread_argument: ($) => prec.right(TRAILING, seq('...', field('value', $._expression))),

    member_expression: ($) => level('postfix', seq(
      field('object', $._expression),
      '.',
      field('property', $.identifier),
    )),

    dynamic_member_expression: ($) => level('postfix', seq(
      field('object', $._expression),
      '.(',
      field('property', $._expression),
      ')',
    )),

    index_expression: ($) => level('postfix', seq(
      field('object', $._expression),
      '[',
      field('index', $._expression),
      ']',
    )),

    slice_expression: ($) => level('postfix', seq(
      field('object', $._expression),
      '[',
      optional(field('start', $._expression)),
      ':',
      optional(field('length', $._expression)),
      ']',
    )),

    dict_access_expression: ($) => level('postfix', seq(
      field('object', $._expression),
      '{',
      field('key', choice($._expression, $.bare_key)),
      '}',
    )),

    // An expression body binds like a prefix operator: `-> x + 1` adds to
    // the lambda. A block body avoids that.
    lambda_expression: ($) => level('prefix', seq(
      optional(seq(
        optional('async'),
        'fn',
        optional(field('parameters', choice($.parameter_list, $.lambda_parameter))),
      )),
      choice('->', '→'),
      field('body', choice($.block, $._expression)),
    )),

    lambda_parameter: ($) => seq(
      optional(field('type', $.type_expression)),
      field('name', $.identifier),
    ),

    function_expression: ($) => seq(
      optional('async'),
      'function',
      field('parameters', $.parameter_list),
      optional(field('return_type', $.return_type)),
      field('body', $.block),
    ),

    // Loosest of all: at the start of a statement "let" and "const" begin a
    // declaration instead.
    let_expression: ($) => prec.right(TRAILING, seq(
      field('kind', choice('let', 'const')),
      choice(
        seq(optional(field('type', $.type_expression)), field('name', $.identifier)),
        field('pattern', $.destructuring_pattern),
      ),
      ':=',
      field('value', $._expression),
    )),

    try_expression: ($) => seq(
      'try',
      field('body', $.block),
      repeat($.catch_clause),
    ),

    do_expression: ($) => seq('do', field('body', $.block)),

    await_expression: ($) => level('prefix', seq(
      'await',
      field('argument', choice($.block, $._expression)),
    )),

    spawn_expression: ($) => prec.right(TRAILING, seq(
      'spawn',
      field('body', choice($.block, $._expression)),
    )),

    // The target and the composed traits are types without "[...]" or
    // "{...}": a "[" or "{" after them indexes or accesses the finished
    // new_expression (`new C[0]`, `new self{k}`, `new C with T[0]`), like any
    // other postfix form after it.
    new_expression: ($) => level('new', seq(
      'new',
      field('class', $.constructor_target),
      optional(alias($._constructor_traits, $.trait_composition)),
      optional(field('arguments', $.argument_list)),
    )),

    constructor_target: ($) => choice($.identifier, alias($._constructor_type, $.type_expression)),

    // A type_expression without a type argument and without "{...}" after self.
    _constructor_type: ($) => prec.right(choice(
      seq($.type_identifier, repeat(seq('::', $.type_identifier))),
      $.private_type_identifier,
      $.self,
    )),

    _constructor_traits: ($) => seq(
      choice('but', 'with'),
      commaSep1(alias($._constructor_type, $.type_expression)),
    ),

    _primary_expression: ($) => choice(
      $.identifier,
      $.type_identifier,
      $.placeholder,
      $.parenthesized_expression,
      $.floor_expression,
      $.ceil_expression,
      $.list_literal,
      $.dict_literal,
      $.bag_literal,
      $.pair_list_literal,
      $.set_literal,
      $._literal,
      $.magic_global,
      $.self,
      $.super,
    ),

    parenthesized_expression: ($) => seq('(', $._expression, ')'),

    floor_expression: ($) => seq('⌊', $._expression, '⌋'),

    ceil_expression: ($) => seq('⌈', $._expression, '⌉'),

    // ---------------------------------------------------------- collections

    list_literal: ($) => seq('[', freeCommas($._expression, $.spread_argument), ']'),

    dict_literal: ($) => seq('{', optional(commaSepTrailing1($.pair_entry)), '}'),

    bag_literal: ($) => seq('<<<', freeCommas($._expression), '>>>'),

    pair_list_literal: ($) => seq('{{', freeCommas($.pair_entry), '}}'),

    set_literal: ($) => choice(
      '∅',
      seq('<<', optional(commaSepTrailing1($._expression)), $.set_close),
      seq('«', optional(commaSepTrailing1($._expression)), '»'),
    ),

    pair_entry: ($) => prec.right(TRAILING, seq(
      field('key', choice($._expression, $.bare_key)),
      ':',
      field('value', $._expression),
    )),

    // ------------------------------------------------------------- literals

    _literal: ($) => choice(
      $.number,
      $.regexp,
      $.boolean,
      $.null,
      $.string,
      $.template_string,
    ),

    boolean: (_) => choice('true', 'false', '⊤', '⊥'),

    null: (_) => 'null',

    magic_global: (_) => choice('__argc__', '__file__', '__global__', '__system__'),

    self: (_) => 'self',

    super: (_) => 'super',

    string: ($) => choice(
      $.double_quoted_string,
      $.single_quoted_string,
      $.triple_double_quoted_string,
      $.triple_single_quoted_string,
    ),

    template_string: ($) => choice(
      seq('`', repeat(choice($.template_fragment, $.template_interpolation)), '`'),
      seq('```', repeat(choice($.template_fragment, $.template_interpolation)), '```'),
    ),

    template_interpolation: ($) => seq('${', field('value', $._expression), '}'),

    bare_key: ($) => choice($.identifier, $.reserved_word_key),

    reserved_word_key: (_) => choice(...RESERVED_WORD_KEYS),

    binding_identifier: ($) => choice($.identifier, $.type_identifier),

    // --------------------------------------------------------------- tokens
    // Between tokens of equal length the earlier rule wins: a capitalised
    // word is a type_identifier where both are admitted, while a private
    // type name (_Foo) is an identifier where both are admitted.

    // Where an operator name is admitted, its words and symbols are the
    // operator name (see TILDE for "~").
    operator_name: (_) => token(choice('~', ...OPERATOR_NAMES)),

    type_identifier: (_) => /[A-Z][A-Za-z0-9_]*/,

    // A letter or '_', then letters, numbers and '_' (see IDENTIFIER_CHARACTERS).
    identifier: (_) => new RegExp(`${IDENTIFIER_START}${IDENTIFIER_CONTINUE}*`, 'u'),

    private_type_identifier: (_) => /_[A-Z][A-Za-z0-9_]*/,

    module_path: (_) => token(seq(
      /[A-Za-z_][A-Za-z0-9_]*/,
      repeat(seq('/', /[A-Za-z_][A-Za-z0-9_]*/)),
    )),

    number: (_) => token(choice(
      /0x[0-9a-fA-F]+/,
      /0b[01]+/,
      /0o[0-7]+/,
      /[0-9]+(\.[0-9]+)?([eE][+-]?[0-9]+)?/,
    )),

    double_quoted_string: (_) => token(seq(
      '"',
      repeat(choice(/[^"\\\n]/, STRING_ESCAPE)),
      '"',
    )),

    single_quoted_string: (_) => token(seq(
      '\'',
      repeat(choice(/[^'\\\n]/, STRING_ESCAPE)),
      '\'',
    )),

    // A triple-quoted string ends at its first closing delimiter, so two
    // such strings in one file stay two tokens.
    triple_double_quoted_string: (_) => token(seq(
      '"""',
      repeat(choice(/[^"\\]/, STRING_ESCAPE, /""?([^"\\]|\\[^\n])/)),
      '"""',
    )),

    triple_single_quoted_string: (_) => token(seq(
      '\'\'\'',
      repeat(choice(/[^'\\]/, STRING_ESCAPE, /''?([^'\\]|\\[^\n])/)),
      '\'\'\'',
    )),

    // Preferred over skipping white space before "${", so that leading blanks
    // stay template text.
    template_fragment: (_) => token(prec(1, repeat1(choice(
      /[^`$\\]/,
      STRING_ESCAPE,
      /\$[^{`\\]/,
    )))),

    // Where the division operator is also admitted, "/" wins.
    regexp: (_) => token(prec(-1, seq(
      '/',
      repeat1(choice(
        seq('[', repeat(choice(/[^\]\\\n]/, STRING_ESCAPE)), ']'),
        STRING_ESCAPE,
        /[^/\\\n]/,
      )),
      '/',
      /[A-Za-z]*/,
    ))),

    // Only where a set literal opened with "<<" can close; there it is
    // preferred over the shift operator.
    set_close: (_) => token(prec(1, '>>')),

    placeholder: (_) => '^^',

    // A comment wins over text that starts where it starts, also at the start
    // of a template fragment.
    comment: (_) => token(prec(2, choice(
      seq('//', /[^\n]*/),
      seq('/*', /[^*]*\*+([^/*][^*]*\*+)*/, '/'),
    ))),

    shebang: (_) => token(seq('#!', /[^\n]*/)),
  },
});
