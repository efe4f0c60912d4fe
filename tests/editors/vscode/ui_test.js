// The VS Code extension driven through VS Code's own UI, in Debian's headless Chromium: the
// workspace's script shows its one error once, hover, go to definition, a completion item from
// the server and a "vesk.*" command from the palette. Each step saves a screenshot.
// Usage: node ui_test.js URL WORKSPACE SCREENSHOT_DIR   (playwright-core through NODE_PATH)
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');

const [url, workspace, screenshots] = process.argv.slice(2);
const wait = 60000;

let page;
let step = 0;
const results = [];

async function screenshot(name) {
  step++;
  const file = path.join(screenshots, `${String(step).padStart(2, '0')}-${name}.png`);
  await page.screenshot({ path: file });
  return file;
}

// Runs one check; a failure is recorded with a screenshot, and the next checks still run.
async function check(name, body) {
  try {
    const detail = await body();
    const file = await screenshot(name);
    results.push({ name, ok: true, detail, file });
  } catch (error) {
    let file = '';
    try {
      file = await screenshot(`${name}-failed`);
    } catch (ignored) {
      // The page itself is gone; the error says why.
    }
    results.push({ name, ok: false, detail: String(error.message || error).split('\n')[0], file });
  }
}

// Text of the first element matching `selector` that satisfies `accept`, once there is one.
async function waitForText(selector, accept, what) {
  const deadline = Date.now() + wait;
  let last = [];
  while (Date.now() < deadline) {
    last = await page.locator(selector).allInnerTexts().catch(() => []);
    const found = last.find((text) => accept(text));
    if (found !== undefined) return found;
    await page.waitForTimeout(250);
  }
  throw new Error(`${what}: not shown within ${wait / 1000} s (saw ${JSON.stringify(last.slice(0, 3))})`);
}

async function runCommand(label) {
  await page.keyboard.press('F1');
  const input = page.locator('.quick-input-widget input');
  await input.waitFor({ state: 'visible', timeout: wait });
  await input.fill(`>${label}`);
  await page.locator('.quick-input-list .monaco-list-row', { hasText: label }).first().waitFor({ timeout: wait });
  await page.keyboard.press('Enter');
}

async function openFile(relative) {
  await page.keyboard.press('Control+P');
  const input = page.locator('.quick-input-widget input');
  await input.waitFor({ state: 'visible', timeout: wait });
  await input.fill(relative);
  await page.locator('.quick-input-list .monaco-list-row', { hasText: path.basename(relative) }).first()
    .waitFor({ timeout: wait });
  await page.keyboard.press('Enter');
  await page.locator('.tab.active', { hasText: path.basename(relative) }).waitFor({ timeout: wait });
  await page.locator('.monaco-editor .view-lines').first().waitFor({ timeout: wait });
}

// Moves the cursor to a one-based line and column through "Go to Line/Column".
async function goTo(line, column) {
  await page.keyboard.press('Control+G');
  const input = page.locator('.quick-input-widget input');
  await input.waitFor({ state: 'visible', timeout: wait });
  await input.fill(`:${line}:${column}`);
  await page.keyboard.press('Enter');
  await input.waitFor({ state: 'hidden', timeout: wait });
}

async function main() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vesk-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1400, height: 900 },
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
           '--disable-sync', '--no-first-run'],
  });
  try {
    page = context.pages()[0] || (await context.newPage());
    await page.goto(`${url}/?folder=${encodeURIComponent(workspace)}`);
    await page.locator('.monaco-workbench').waitFor({ timeout: wait });
    await page.locator('.explorer-folders-view, .explorer-viewlet').first().waitFor({ timeout: wait });
    await openFile('scripts/hello.vks');

    await check('problems-counted-once', async () => {
      await page.keyboard.press('Control+Shift+M');
      const row = await waitForText('.markers-panel .monaco-list-row', (text) => text.includes('missing_name'),
                                    'the undefined name in the Problems panel');
      // A client that pulls diagnostics could also keep the pushed ones: wait until exactly one
      // problem shows, then hold that through a window in which a second copy would land.
      const counted = async () => {
        const status = await page.locator('[id="status.problems"]').first().innerText();
        const counts = (status.match(/\d+/g) || []).map(Number);
        const total = counts.reduce((sum, count) => sum + count, 0);
        const rows = (await page.locator('.markers-panel .monaco-list-row').allInnerTexts())
          .filter((text) => text.includes('missing_name'));
        return { status, total, rows: rows.length, one: total === 1 && rows.length === 1 };
      };
      const fail = (seen) => new Error(`one problem expected: the status bar says ${JSON.stringify(seen.status)}, ` +
                                       `the Problems panel has ${seen.rows} row(s) naming missing_name`);
      let seen = await counted();
      for (const until = Date.now() + wait; !seen.one && Date.now() < until; seen = await counted()) {
        await page.waitForTimeout(250);
      }
      if (!seen.one) throw fail(seen);
      for (let look = 0; look < 20; look++) {
        await page.waitForTimeout(250);
        seen = await counted();
        if (!seen.one) throw fail(seen);
      }
      const status = seen.status;
      return `Problems panel: ${row.replace(/\s+/g, ' ').trim()}; status bar: ${status.replace(/\s+/g, ' ').trim()}`;
    });

    await check('hover', async () => {
      await page.locator('.monaco-editor .view-lines').first().click();
      await goTo(4, 3);
      await page.keyboard.press('Control+K');
      await page.keyboard.press('Control+I');
      const text = await waitForText('.monaco-hover-content', (t) => t.includes('newline'), 'hover on `say`');
      return `hover on say: ${text.replace(/\s+/g, ' ').trim().slice(0, 120)}`;
    });

    await check('definition', async () => {
      await page.keyboard.press('Escape');
      await goTo(4, 7);
      await page.keyboard.press('F12');
      await page.locator('.tab.active', { hasText: 'Greeting.vkm' }).waitFor({ timeout: wait });
      const position = await waitForText('[id="status.editor.selection"]', (t) => /Ln 1,/.test(t),
                                         'the cursor on line 1 of Greeting.vkm');
      return `greet opens modules/Greeting.vkm at ${position.trim()}`;
    });

    await check('completion', async () => {
      await page.locator('.tab', { hasText: 'hello.vks' }).first().click();
      await page.locator('.tab.active', { hasText: 'hello.vks' }).waitFor({ timeout: wait });
      await goTo(5, 1);
      await page.keyboard.press('End');
      await page.keyboard.press('Enter');
      await page.keyboard.type('gre');
      await page.keyboard.press('Control+Space');
      const item = await waitForText('.suggest-widget .monaco-list-row', (t) => /^greet\b/.test(t.trim()),
                                     'the completion item `greet`');
      return `completion after "gre": ${item.replace(/\s+/g, ' ').trim()}`;
    });

    await check('command-palette', async () => {
      await page.keyboard.press('Escape');
      await runCommand('Vesk: Doctor');
      const text = await waitForText('.output-view .view-lines, .panel .output .view-lines',
                                     (t) => t.includes('vesk.doctor:') && t.includes('vesk-tidy.pl'),
                                     'the doctor report in the output channel');
      const lines = text.split('\n').filter((line) => line.trim());
      return `Vesk: Doctor wrote ${lines.length} lines to the output channel, from "${lines.find((l) => l.includes('vesk.doctor:')).trim()}"`;
    });
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }

  for (const result of results) {
    console.log(`${result.ok ? 'ok' : 'FAILED'}: ${result.name}: ${result.detail}${result.file ? ` [${result.file}]` : ''}`);
  }
  const failed = results.filter((result) => !result.ok).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  process.exit(failed === 0 && results.length === 5 ? 0 : 1);
}

main().catch((error) => {
  console.error(error.stack || error);
  process.exit(1);
});
