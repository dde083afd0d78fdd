// What the page's tests share: the arena tool, the hill server started on
// a free port with a throwaway SQLite database, and a headless Chromium
// from the system.
import { spawn, execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, writeFileSync, mkdirSync, existsSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';

const require = createRequire(path.join(process.env.KVIRLAN_WEB_MODULES || '.', 'x.js'));
const { chromium } = require('playwright-core');

export const bin = process.env.KVIRLAN_BIN;
export const examples = process.env.KVIRLAN_EXAMPLES;
export const webRoot = process.env.KVIRLAN_WEB_ROOT;
export const screenshots = process.env.KVIRLAN_SCREENSHOTS;

export function arena(...args) {
  return execFileSync(path.join(bin, 'kvirlan-arena'), args, { encoding: 'utf8', maxBuffer: 1 << 28 });
}

export function sha256(bytes) {
  return createHash('sha256').update(bytes).digest('hex');
}

export function example(name) {
  const file = path.join(examples, `${name}.prg`);
  return { file, bytes: readFileSync(file), sha256: sha256(readFileSync(file)) };
}

// Folders of a test's own, gone when its process ends.
const scratches = [];
process.on('exit', () => {
  for (const folder of scratches) rmSync(folder, { recursive: true, force: true });
});

export function scratch() {
  const folder = mkdtempSync(path.join(tmpdir(), 'kvirlan-web-'));
  scratches.push(folder);
  return folder;
}

export function hill(...args) {
  return execFileSync(path.join(bin, 'kvirlan-hill'), args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// A running `kvirlan-hill serve` on 127.0.0.1:0: its URL once it says it
// listens, and what stops it.
export async function startServer({ folder = scratch(), workers = 2 } = {}) {
  const db = `sqlite:${path.join(folder, 'hill.db')}`;
  const server = spawn(path.join(bin, 'kvirlan-hill'),
    ['serve', '--db', db, '--listen', '127.0.0.1:0', '--workers', String(workers), '--web', webRoot],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  const url = await new Promise((resolve, reject) => {
    server.stderr.setEncoding('utf8');
    server.stderr.on('data', (chunk) => {
      log += chunk;
      const found = log.match(/listening on (http:\/\/[0-9.:]+)/);
      if (found) resolve(found[1]);
    });
    server.on('exit', (code) => reject(new Error(`kvirlan-hill serve ended (${code}): ${log}`)));
  });
  return {
    url,
    db,
    folder,
    log: () => log,
    async stop() {
      if (server.exitCode === null) {
        const ended = new Promise((resolve) => server.on('exit', resolve));
        server.kill('SIGTERM');
        await ended;
      }
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

export async function launchBrowser() {
  const args = ['--headless=new', '--disable-gpu', '--disable-dev-shm-usage'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: process.env.KVIRLAN_CHROMIUM, args, headless: true });
}

// A page whose console errors and failed requests fail the test that
// looks at them.
export async function openPage(browser, { locale = 'en-US', width = 1200, height = 900 } = {}) {
  const context = await browser.newContext({ locale, viewport: { width, height } });
  // A loaded machine (the whole test suite at once) may take its time;
  // what is waited for either comes or the test fails.
  context.setDefaultTimeout(120000);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  return { page, context, problems };
}

export async function screenshot(page, name) {
  if (!screenshots) return null;
  mkdirSync(screenshots, { recursive: true });
  const file = path.join(screenshots, `${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  return file;
}

export { existsSync, rmSync, writeFileSync, readFileSync, path };
