// The hill's pages against a real server: the ranking, sorting, the
// languages, a pair and its rounds, a program, submitting through the form
// and following it live, trying a program in the browser, each error case,
// and names that are markup or bytes shown as text.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { arena, example, hill as hillTool, launchBrowser, openPage, scratch, screenshot } from './support.mjs';
import { exampleHill } from './hill.mjs';

let server;
let browser;
let hill;
let token;

before(async () => {
  ({ server, hill } = await exampleHill(['hunter', 'spinner', 'wanderer', 'fortress']));
  token = hillTool('admin', '--db', hill.db, 'token', 'author', 'player').trim();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

const api = async (p) => (await fetch(`${server.url}/api/v1${p}`)).json();

// Once the challenges submitted so far have all been played.
async function settled() {
  for (;;) {
    const [about, queue] = await Promise.all([api(`/hills/${hill.name}`), api(`/hills/${hill.name}/queue`)]);
    if (!about.challenge && queue.queue.length === 0) return;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

test('the page is sent with its policy, the engine as application/wasm, gzipped where asked', async () => {
  const page = await fetch(`${server.url}/hills/${hill.name}`);
  assert.equal(page.status, 200);
  assert.match(page.headers.get('content-security-policy'), /default-src 'self'/);
  assert.match(await page.text(), /<script type="module" src="\/static\/app\.js"><\/script>/);
  const wasm = await fetch(`${server.url}/static/kvirlan-engine.wasm`, { headers: { 'Accept-Encoding': 'gzip' } });
  assert.equal(wasm.status, 200);
  assert.equal(wasm.headers.get('content-type'), 'application/wasm');
  assert.equal(wasm.headers.get('content-encoding'), 'gzip');
  const bytes = new Uint8Array(await wasm.arrayBuffer());
  assert.deepEqual([...bytes.slice(0, 4)], [0, 0x61, 0x73, 0x6d]); // fetch has unpacked it
  assert.ok(wasm.headers.get('cache-control'));
});

test('the hills list and the ranking show the API\'s figures, and the ranking sorts', async () => {
  const { page, problems } = await openPage(browser);
  await page.goto(`${server.url}/`);
  await page.locator('#hills').waitFor();
  assert.equal(await page.locator('#hills tbody tr').count(), 1);
  assert.match(await page.locator('#hills tbody tr').textContent(), new RegExp(hill.name));
  await page.click(`#hills a[href="/hills/${hill.name}"]`);
  await page.locator('#ranking tbody tr').first().waitFor();
  const about = await api(`/hills/${hill.name}`);
  const names = await page.locator('#ranking tbody tr th a').allTextContents();
  assert.deepEqual(names, about.ranking.map((r) => r.name));
  const scores = await page.locator('#ranking tbody tr td:nth-child(4)').allTextContents();
  assert.deepEqual(scores.map(Number), about.ranking.map((r) => r.score));
  // Sorting by name, then by name again the other way; a live update that
  // remakes the table keeps the order chosen.
  const shownNames = () => page.locator('#ranking tbody tr th a').allTextContents();
  const sorted = [...about.ranking.map((r) => r.name)].sort((a, b) => a.localeCompare(b));
  await page.locator('#ranking thead th').nth(1).locator('button').click();
  await page.waitForFunction((expected) => JSON.stringify([...document.querySelectorAll('#ranking tbody tr th a')].map((a) => a.textContent)) === expected, JSON.stringify(sorted));
  assert.equal(await page.locator('#ranking thead th').nth(1).getAttribute('aria-sort'), 'ascending');
  await page.locator('#ranking thead th').nth(1).locator('button').click();
  await page.waitForFunction((expected) => JSON.stringify([...document.querySelectorAll('#ranking tbody tr th a')].map((a) => a.textContent)) === expected, JSON.stringify([...sorted].reverse()));
  assert.equal(await page.locator('#ranking thead th').nth(1).getAttribute('aria-sort'), 'descending');
  // The events that arrive (the hill's whole history first) remake the table.
  await page.locator('#events li').first().waitFor();
  await page.waitForTimeout(500);
  assert.deepEqual(await shownNames(), [...sorted].reverse());
  // The matrix: one row and one column per member, cells linking pairs.
  assert.equal(await page.locator('#matrix tbody tr').count(), about.ranking.length);
  assert.equal(await page.locator('#matrix td.heat a').count(), about.ranking.length * (about.ranking.length - 1));
  await screenshot(page, 'hill');
  assert.deepEqual(problems, []);
});

test('the language follows the browser, and the switch changes it and is kept', async () => {
  const { page, problems } = await openPage(browser, { locale: 'ru-RU' });
  await page.goto(`${server.url}/hills/${hill.name}`);
  await page.locator('#ranking').waitFor();
  assert.equal(await page.locator('h1').textContent(), `Гора ${hill.name}`);
  assert.equal(await page.locator('html').getAttribute('lang'), 'ru');
  await page.selectOption('#language', 'en');
  await page.locator('h1', { hasText: `Hill ${hill.name}` }).waitFor();
  await page.reload();
  await page.locator('#ranking').waitFor();
  assert.equal(await page.locator('h1').textContent(), `Hill ${hill.name}`);
  assert.equal(await page.locator('#ranking caption').textContent(), 'Ranking');
  assert.deepEqual(problems, []);
});

test('a pair lists its rounds with their seeds, and a round opens its replay', async () => {
  const { page, problems } = await openPage(browser);
  const pair = hill.pairs[2];
  await page.goto(`${server.url}/hills/${hill.name}/pairs/${pair.first}/${pair.second}`);
  await page.locator('#rounds tbody tr').first().waitFor();
  assert.equal(await page.locator('#replay-line').textContent(), pair.replay);
  const games = JSON.parse(arena('tournament', '--seed', String(pair.seed), '--rounds', String(pair.rounds), '--json', hill.files[pair.first], hill.files[pair.second])).games;
  const rows = await page.locator('#rounds tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.children].map((c) => c.textContent)));
  assert.equal(rows.length, games.length);
  rows.forEach((row, k) => {
    assert.equal(Number(row[0]), k);
    assert.equal(Number(row[1]), games[k].seed);
    assert.equal(Number(row[3]), games[k].cycles);
    assert.equal(row[2] === 'draw', games[k].winner === 0);
  });
  await screenshot(page, 'pair');
  await page.click('#rounds tbody tr:nth-child(2) a');
  await page.locator('#to-end').click();
  await page.locator('output#result[data-winner]').waitFor({ timeout: 120000 });
  assert.equal(await page.locator('output#result').getAttribute('data-cycles'), String(games[1].cycles));
  assert.equal(await page.locator('output#result').getAttribute('data-winner'), String(games[1].winner));
  assert.deepEqual(problems, []);
});

test('a program shows its text, its results, the pairs it loses and its history', async () => {
  const { page, problems } = await openPage(browser);
  const hunter = example('hunter');
  await page.goto(`${server.url}/programs/${hunter.sha256}`);
  await page.locator('#program-text li').first().waitFor();
  // The text as the server publishes it, in UTF-8 (the file is code page 1251).
  const { text } = await api(`/programs/${hunter.sha256}`);
  const lines = text.replace(/\r/g, '').split('\n').filter((l, i, all) => i < all.length - 1 || l !== '');
  assert.equal(lines[0], 'Охотник');
  assert.deepEqual(await page.locator('#program-text li').allTextContents(), lines);
  await page.locator('table.results tbody tr').first().waitFor();
  assert.equal(await page.locator('table.results tbody tr').count(), hill.pairs.filter((p) => p.first === hunter.sha256 || p.second === hunter.sha256).length);
  await page.locator('canvas.history-chart[data-points]').waitFor();
  await screenshot(page, 'program');
  assert.deepEqual(problems, []);
});

test('a program submitted through the form is checked at once, enters, and the page follows it live', async () => {
  const { page, problems } = await openPage(browser);
  await page.goto(`${server.url}/hills/${hill.name}`);
  await page.locator('#submit').waitFor();
  const scout = example('scout');
  // The engine's checker speaks before anything is sent.
  await page.fill('#submit-text', 'Пробная\nmov\nfoo 1\n');
  await page.locator('#submit-remarks li').first().waitFor();
  assert.match(await page.locator('#submit-remarks').textContent(), /3: warning: .*foo/);
  await page.setInputFiles('#submit-file', scout.file);
  await page.locator('#submit-remarks', { hasText: /./ }).waitFor();
  await page.fill('#submit-token', token);
  await page.click('#submit button[type=submit]');
  await page.locator('#submit-status', { hasText: /entered at place|did not enter/ }).waitFor({ timeout: 120000 });
  const status = await page.locator('#submit-status').textContent();
  const about = await api(`/hills/${hill.name}`);
  const row = about.ranking.find((r) => r.sha256 === scout.sha256);
  if (row) {
    assert.equal(status, `entered at place ${row.place}`);
    await page.locator('#ranking tbody tr', { hasText: row.name }).waitFor();
  } else assert.equal(status, 'did not enter');
  // The live events have told the challenge and its end.
  await page.locator('#events li.challenge').first().waitFor();
  await page.locator('#events li.entered, #events li.refused').first().waitFor();
  await screenshot(page, 'submitted');
  assert.deepEqual(problems, []);
});

test('a challenge submitted elsewhere shows on an open page through the live events alone', async () => {
  const { page, problems } = await openPage(browser);
  await page.goto(`${server.url}/hills/${hill.name}`);
  await page.locator('#ranking tbody tr').first().waitFor();
  const before = await page.locator('#ranking tbody tr').count();
  // Sorted by name first: the table remade by the live update stays so.
  await page.locator('#ranking thead th').nth(1).locator('button').click();
  const tokenFile = path.join(scratch(), 'token');
  writeFileSync(tokenFile, `${token}\n`);
  const avalanche = example('avalanche');
  hillTool('submit', '--server', server.url, '--token-file', tokenFile, '--hill', hill.name, avalanche.file);
  // No reload: only the server's events can bring the new row.
  await page.locator('#ranking tbody tr').nth(before).waitFor({ timeout: 60000 });
  const shown = await page.locator('#ranking tbody tr th a').allTextContents();
  assert.deepEqual(shown, [...shown].sort((a, b) => a.localeCompare(b)));
  assert.equal(await page.locator('#ranking thead th').nth(1).getAttribute('aria-sort'), 'ascending');
  const { name } = await api(`/programs/${avalanche.sha256}`);
  await page.locator('#events li.entered', { hasText: name }).waitFor();
  await page.locator('#events li.challenge', { hasText: name }).waitFor();
  assert.deepEqual(problems, []);
});

test('each error is told where it happens, and the form keeps what was typed', async () => {
  const { page, problems } = await openPage(browser);
  await page.goto(`${server.url}/hills/${hill.name}`);
  await page.locator('#submit').waitFor();
  // A refused token.
  await page.setInputFiles('#submit-file', example('target').file);
  await page.fill('#submit-token', 'not-a-token');
  await page.click('#submit button[type=submit]');
  await page.locator('#submit-status', { hasText: 'The token was refused.' }).waitFor();
  // A program already on the hill.
  await page.setInputFiles('#submit-file', example('hunter').file);
  await page.fill('#submit-token', token);
  await page.click('#submit button[type=submit]');
  await page.locator('#submit-status', { hasText: 'This program is already on the hill.' }).waitFor();
  // A program the hill cannot take: refused in the browser, nothing sent.
  const long = `Длинная\n${'mov\n'.repeat(101)}`;
  await page.fill('#submit-text', long);
  await page.click('#submit button[type=submit]');
  await page.locator('#submit-status', { hasText: 'The program does not load' }).waitFor();
  assert.match(await page.locator('#submit-remarks').textContent(), /101 > 100/);
  assert.equal(await page.inputValue('#submit-text'), long);
  // Too many submissions at once: the author's bucket (or the cap on what
  // an author may have waiting) is emptied first, with programs that would
  // be stored, the only ones that cost.
  const flooder = hillTool('admin', '--db', hill.db, 'token', 'author', 'flooder').trim();
  let limited = 0;
  for (let i = 0; i < 12 && limited === 0; i += 1) {
    const answer = await fetch(`${server.url}/api/v1/hills/${hill.name}/submissions`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${flooder}`, 'Content-Type': 'text/plain' },
      body: `Flood ${i}\nmov\ntrn 1\njmp -2\n`,
    });
    limited += answer.status === 429;
  }
  assert.ok(limited > 0);
  await page.fill('#submit-text', 'Поток\nmov\njmp -1\n');
  await page.fill('#submit-token', flooder);
  await page.click('#submit button[type=submit]');
  await page.locator('#submit-status', { hasText: 'Too many submissions; wait a little.' }).waitFor();
  assert.equal(await page.inputValue('#submit-text'), 'Поток\nmov\njmp -1\n');
  // A page that does not exist, an unknown program.
  await page.goto(`${server.url}/programs/${'0'.repeat(64)}`);
  await page.locator('.error', { hasText: 'Not found.' }).waitFor();
  assert.ok(problems.every((p) => /status of 4[0-9][0-9] /.test(p)), problems.join('\n'));
  await settled();
});

test('names that are markup, control bytes or code page 1251 are shown as text and never run', async () => {
  const folder = scratch();
  const hostile = path.join(folder, 'hostile.prg');
  // A name of markup with a script, and one of code page 1251 bytes with
  // a control byte: the loader keeps their first ten characters.
  writeFileSync(hostile, Buffer.concat([Buffer.from('<img src=x onerror=alert(1)>\nmov\ntrn 1\njmp -2\n')]));
  const cyrillic = path.join(folder, 'cp1251.prg');
  writeFileSync(cyrillic, Buffer.concat([Buffer.from([0xc8, 0xec, 0xff, 0x1b, 0x5b, 0x33, 0x31, 0x6d]), Buffer.from('\nscn\nkll\njmp -2\n')]));
  const tokenFile = path.join(folder, 'token');
  writeFileSync(tokenFile, `${token}\n`);
  for (const file of [hostile, cyrillic]) {
    try {
      hillTool('submit', '--server', server.url, '--token-file', tokenFile, '--hill', hill.name, file);
    } catch {
      // did not enter: it is still a program with a page
    }
  }
  const { page, problems } = await openPage(browser);
  let dialogs = 0;
  page.on('dialog', (dialog) => {
    dialogs += 1;
    dialog.dismiss();
  });
  await page.goto(`${server.url}/hills/${hill.name}`);
  await page.locator('#ranking').waitFor();
  const about = await api(`/hills/${hill.name}`);
  // Shown as text, each control character as "?", as the arena tool shows
  // a name.
  const printable = (name) => name.replace(/[\u0000-\u001f\u007f-\u009f]/g, '?');
  assert.ok(about.ranking.some((r) => /\u001b/.test(r.name)), 'a name with its control byte');
  const shown = await page.locator('#ranking tbody tr th a').allTextContents();
  assert.deepEqual(shown, about.ranking.map((r) => printable(r.name)));
  assert.equal(await page.locator('main img').count(), 0);
  for (const row of about.ranking) {
    await page.goto(`${server.url}/programs/${row.sha256}`);
    await page.locator('h1').waitFor();
    assert.equal(await page.locator('h1').textContent(), `Program ${printable(row.name)}`);
    assert.equal(await page.locator('main img').count(), 0);
  }
  assert.equal(dialogs, 0);
  assert.deepEqual(problems, []);
});

test('a program tried in the browser plays the hill\'s members as the arena tool plays them', async () => {
  const { page, problems } = await openPage(browser);
  await page.goto(`${server.url}/hills/${hill.name}`);
  await page.locator('#try').waitFor();
  const mine = example('spiral');
  await page.setInputFiles('#try-file', mine.file);
  await page.fill('#try-rounds', '3');
  await page.click('#try button[type=submit]');
  await page.locator('#try-place').waitFor({ timeout: 120000 });
  const about = await api(`/hills/${hill.name}`);
  const rows = await page.locator('#try-result tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.children].map((c) => c.textContent)));
  assert.equal(rows.length, about.ranking.length);
  for (const [index, member] of about.ranking.entries()) {
    const theirs = path.join(scratch(), 'member.prg');
    writeFileSync(theirs, Buffer.from(await (await fetch(`${server.url}/api/v1/programs/${member.sha256}?raw=1`)).arrayBuffer()));
    const result = JSON.parse(arena('tournament', '--seed', String(about.seed), '--rounds', '3', '--json', mine.file, theirs));
    const wins = result.programs[0].wins;
    const losses = result.programs[1].wins;
    assert.deepEqual(rows[index].slice(1).map(Number), [wins, result.draws, losses], member.name);
  }
  await screenshot(page, 'try');
  assert.deepEqual(problems, []);
});

test('a server that has gone is told, and nothing typed is lost', async () => {
  const text = 'Последняя\nmov\njmp -1\n';
  // One page has checked its program with the engine before the server
  // goes; the other has not loaded the engine yet, and cannot any more.
  const { page: checked } = await openPage(browser);
  await checked.goto(`${server.url}/hills/${hill.name}`);
  await checked.locator('#submit').waitFor();
  await checked.fill('#submit-text', text);
  await checked.fill('#submit-token', token);
  await checked.locator('#submit-remarks p.ok, #submit-remarks ul').first().waitFor();
  const { page: unchecked } = await openPage(browser);
  await unchecked.goto(`${server.url}/hills/${hill.name}`);
  await unchecked.locator('#submit').waitFor();
  await server.stop();
  await unchecked.fill('#submit-text', text);
  await unchecked.fill('#submit-token', token);
  for (const page of [checked, unchecked]) {
    await page.click('#submit button[type=submit]');
    await page.locator('#submit-status', { hasText: 'The server does not answer' }).waitFor();
    assert.equal(await page.inputValue('#submit-text'), text);
    assert.equal(await page.inputValue('#submit-token'), token);
  }
});
