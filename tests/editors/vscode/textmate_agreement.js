// The VS Code extension's TextMate grammar against the tree-sitter highlight queries, over every
// grammar corpus case that parses cleanly: on each non-blank character both must name the same
// category (comment, string, number, keyword, the name in a function or type declaration), or
// both none of these.
// Usage: node textmate_agreement.js GRAMMAR_JSON CAPTURES_JSON
// (CAPTURES_JSON is what vesk_highlight_captures prints; vscode-textmate and vscode-oniguruma
// come from the extension's development dependencies, through NODE_PATH.)
'use strict';

const fs = require('fs');
const path = require('path');
const textmate = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

// Cases a line-by-line grammar cannot follow, each with the reason; a listed case that agrees
// again fails the test, so that the list stays true.
const knownDifferences = [
  {
    start: 'x := /* a /;',
    reason: 'an unterminated block comment is a regular expression when one fits; TextMate cannot look ahead for "*/"',
  },
  {
    start: '=pod\n=cut\n#!',
    reason: 'a shebang after leading documentation; TextMate takes "#!" as a shebang on the first line only',
  },
];

// The tree-sitter capture names of each category; any other capture is no category.
function captureCategory(name) {
  if (name === 'comment' || name === 'comment.documentation') return 'comment';
  if (name === 'string' || name === 'string.regexp') return 'string';
  if (name === 'number') return 'number';
  if (name === 'keyword.directive') return 'shebang';
  if (name === 'keyword' || name.startsWith('keyword.')) return 'keyword';
  if (name === 'function' || name === 'function.method') return 'declared function';
  if (name === 'type') return 'type';
  return null;
}

// The same for the innermost TextMate scope that has a category.
function scopeCategory(scopes) {
  for (let i = scopes.length - 1; i >= 0; i--) {
    const scope = scopes[i];
    if (scope.startsWith('comment.line.shebang')) return 'shebang';
    if (scope.startsWith('comment.')) return 'comment';
    if (scope.startsWith('constant.character.escape') || scope.startsWith('constant.other.character-class')) continue;
    if (scope.startsWith('string.')) return 'string';
    if (scope.startsWith('constant.numeric')) return 'number';
    if (scope.startsWith('keyword.operator.word') || scope.startsWith('keyword.operator.new')) return 'keyword';
    if (scope.startsWith('keyword.other.flags')) continue;
    if (scope.startsWith('keyword.operator')) return null;
    if (scope.startsWith('keyword.') || scope.startsWith('storage.')) return 'keyword';
    if (scope.startsWith('entity.name.function.call')) return null;
    if (scope.startsWith('entity.name.function')) return 'declared function';
    if (scope.startsWith('entity.name.type')) return 'type';
    if (scope.startsWith('punctuation.definition.template-expression') || scope.startsWith('meta.embedded')) return null;
    if (scope.startsWith('punctuation.definition.string') || scope.startsWith('punctuation.definition.comment')) continue;
    if (!scope.startsWith('meta.') && !scope.startsWith('source.')) return null;
  }
  return null;
}

async function main() {
  const [grammarPath, capturesPath] = process.argv.slice(2);
  const wasm = fs.readFileSync(path.join(path.dirname(require.resolve('vscode-oniguruma')), 'onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async () => textmate.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath),
  });
  const grammar = await registry.loadGrammar('source.vesk');
  const cases = JSON.parse(fs.readFileSync(capturesPath, 'utf8'));
  if (cases.length === 0) throw new Error('no corpus case to compare');

  let compared = 0;
  const failures = [];
  for (const { source, runs } of cases) {
    // The tree-sitter category of each UTF-16 unit, from the byte runs.
    const bytes = Buffer.from(source, 'utf8');
    const byteCategory = new Array(bytes.length).fill(null);
    for (const [start, end, name] of runs) byteCategory.fill(captureCategory(name), start, end);
    const expected = [];
    let byte = 0;
    for (const ch of source) {
      for (let unit = 0; unit < ch.length; unit++) expected.push(byteCategory[byte]);
      byte += Buffer.byteLength(ch, 'utf8');
    }

    const lines = source.split('\n');
    let state = textmate.INITIAL;
    let offset = 0;
    const mismatches = [];
    lines.forEach((line, row) => {
      const result = grammar.tokenizeLine(line, state);
      state = result.ruleStack;
      for (const token of result.tokens) {
        const category = scopeCategory(token.scopes);
        for (let column = token.startIndex; column < Math.min(token.endIndex, line.length); column++) {
          if (/\s/.test(line[column])) continue;
          compared++;
          const want = expected[offset + column];
          if (want !== category) {
            mismatches.push(`line ${row + 1} column ${column + 1} '${line[column]}': tree-sitter ${want || 'none'}, ` +
                            `TextMate ${category || 'none'} (${token.scopes.slice(1).join(' ')})`);
          }
        }
      }
      offset += line.length + 1;
    });
    const known = knownDifferences.find((difference) => source.startsWith(difference.start));
    if (known) {
      known.seen = mismatches.length > 0;
      continue;
    }
    if (mismatches.length > 0) {
      failures.push(`${source.trimEnd()}\n  ${mismatches.slice(0, 6).join('\n  ')}` +
                    (mismatches.length > 6 ? `\n  ... and ${mismatches.length - 6} more` : ''));
    }
  }
  for (const difference of knownDifferences) {
    if (!difference.seen) failures.push(`${difference.start}\n  listed as a known difference, but the grammars agree (or the case is gone)`);
  }
  for (const failure of failures) console.log(`--- corpus case:\n${failure}\n`);
  console.log(`${cases.length} corpus cases, ${compared} characters compared, ` +
              `${failures.length} case(s) where the grammars disagree, ${knownDifferences.length} known differences`);
  process.exit(failures.length === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(error.stack || error);
  process.exit(1);
});
