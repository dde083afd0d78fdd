// The replay viewer plays exactly the arena tool's games: for many rounds
// of a hill's pairs, the winner and cycle count shown equal `kvirlan-arena
// tournament --json` for the same recipe, and the field after chosen
// cycles equals `kvirlan-arena run --seed S --cycles C --json`.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { arena, launchBrowser, openPage, screenshot } from './support.mjs';
import { exampleHill } from './hill.mjs';

let server;
let browser;
let hill;

before(async () => {
  ({ server, hill } = await exampleHill(['hunter', 'spinner', 'wanderer', 'fortress', 'breeder'], { rounds: 20 }));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

function tournament(pair, rounds = pair.rounds) {
  const args = ['tournament', '--seed', String(pair.seed), '--rounds', String(rounds), '--jobs', '2', '--json'];
  if (hill.small) args.push('--small');
  return JSON.parse(arena(...args, hill.files[pair.first], hill.files[pair.second])).games;
}

function run(pair, seed, cycles) {
  const args = ['run', '--seed', String(seed), '--cycles', String(cycles)];
  if (hill.small) args.push('--small');
  return JSON.parse(arena(...args, hill.files[pair.first], hill.files[pair.second]));
}

const roundPath = (pair, k) => `/hills/${hill.name}/pairs/${pair.first}/${pair.second}/rounds/${k}`;

test('a round replayed with ?play=end shows the winner and cycles of the arena tool', async () => {
  const { page, problems } = await openPage(browser);
  for (const pair of hill.pairs.slice(0, 4)) {
    const games = tournament(pair);
    for (const k of [0, 1, games.length - 1]) {
      await page.goto(`${server.url}${roundPath(pair, k)}?play=end`);
      const result = page.locator('output#result[data-winner]');
      await result.waitFor({ timeout: 120000 });
      const shown = await result.evaluate((e) => ({ winner: Number(e.dataset.winner), cycles: Number(e.dataset.cycles), text: e.textContent }));
      assert.deepEqual({ winner: shown.winner, cycles: shown.cycles }, { winner: games[k].winner, cycles: games[k].cycles }, `${roundPath(pair, k)}`);
      if (games[k].winner === 0) assert.equal(shown.text, 'Ничья!');
      else assert.match(shown.text, new RegExp(`^${games[k].winner}: .+ победил\\.$`));
    }
  }
  await screenshot(page, 'replay-end');
  assert.deepEqual(problems, []);
});

test('every round of every pair, played in the page\'s engine, ends as the arena tool ends it', async () => {
  const { page, problems } = await openPage(browser);
  await page.goto(`${server.url}/`);
  let compared = 0;
  for (const pair of hill.pairs) {
    const bytes = await Promise.all([pair.first, pair.second].map((sha) =>
      page.evaluate(async (sha) => Array.from(new Uint8Array(await (await fetch(`/api/v1/programs/${sha}?raw=1`)).arrayBuffer())), sha)));
    const played = await page.evaluate(async ({ bytes, small, seed, rounds }) => {
      const { sharedEngine } = await import('/static/engine.js');
      return sharedEngine().call('rounds', { programs: bytes.map((b) => new Uint8Array(b)), small, seed, rounds });
    }, { bytes, small: hill.small, seed: Number(pair.seed), rounds: Number(pair.rounds) });
    // And cycle by cycle, as the viewer plays a round.
    const stepped = await page.evaluate(async ({ bytes, small, seed, rounds }) => {
      const { sharedEngine } = await import('/static/engine.js');
      const games = [];
      for (let r = 0; r < rounds; r += 1) {
        const roundSeed = (seed + r) >>> 0;
        await sharedEngine().call('round', { programs: bytes.map((b) => new Uint8Array(b)), small, seed: roundSeed });
        const end = await sharedEngine().call('finish');
        games.push({ round: r, seed: roundSeed, winner: end.winner, cycles: end.cycles });
      }
      return { games };
    }, { bytes, small: hill.small, seed: Number(pair.seed), rounds: Number(pair.rounds) });
    const games = tournament(pair);
    assert.deepEqual(played.games, games, `pair ${pair.first} ${pair.second}`);
    assert.deepEqual(stepped.games, games, `pair ${pair.first} ${pair.second}, cycle by cycle`);
    // The server's own totals are those of the same rounds.
    assert.equal(games.filter((g) => g.winner === 1).length, pair.first_wins);
    assert.equal(games.filter((g) => g.winner === 0).length, pair.draws);
    assert.equal(games.filter((g) => g.winner === 2).length, pair.second_wins);
    compared += games.length;
  }
  assert.ok(compared >= 100, `${compared} rounds compared`);
  assert.deepEqual(problems, []);
});

test('the field after chosen cycles is the arena tool\'s, going forward and back', async () => {
  const { page, problems } = await openPage(browser);
  const pair = hill.pairs[1];
  const k = 2;
  const seed = (Number(pair.seed) + k) >>> 0;
  const games = tournament(pair, k + 1);
  await page.goto(`${server.url}${roundPath(pair, k)}`);
  await page.locator('#cycle-shown').waitFor();
  const end = games[k].winner === 0 ? 50000 : games[k].cycles + 1;
  // The slider spans the whole round from the start.
  await page.waitForFunction(() => document.querySelector('canvas.field').dataset.cycle === '0');
  assert.equal(await page.locator('#cycle').getAttribute('max'), String(end));
  const state = () => page.evaluate(async () => {
    const { sharedEngine } = await import('/static/engine.js');
    return sharedEngine().call('state');
  });
  // Forward with the slider, then back to earlier cycles, which replays
  // from the start.
  for (const cycles of [0, 1, 7, 250, Math.min(end, 2000), 3, end]) {
    await page.locator('#cycle').evaluate((slider, value) => {
      slider.max = String(Math.max(Number(slider.max), value));
      slider.value = String(value);
      slider.dispatchEvent(new Event('change'));
    }, cycles);
    await page.waitForFunction((value) => document.querySelector('#cycle-shown').textContent === String(value), cycles, { timeout: 60000 });
    assert.deepEqual(await state(), run(pair, seed, cycles), `cycle ${cycles}`);
  }
  assert.deepEqual(problems, []);
});

test('stepping the viewer and pointing at a cell shows its process as the engine holds it', async () => {
  const { page, problems } = await openPage(browser);
  const pair = hill.pairs[0];
  const seed = Number(pair.seed) >>> 0;
  await page.goto(`${server.url}${roundPath(pair, 0)}`);
  await page.locator('#step').waitFor();
  for (let i = 1; i <= 6; i += 1) {
    await page.click('#step');
    await page.waitForFunction((value) => document.querySelector('#cycle-shown').textContent === String(value), i);
  }
  const expected = run(pair, seed, 6);
  const cell = expected.cells[0];
  const size = expected.field_size === 20 ? 20 : 10;
  const box = await page.locator('canvas.field').boundingBox();
  const scale = box.width / 718;
  await page.mouse.move(box.x + (10 + (cell.x - 1) * size + size / 2) * scale, box.y + (10 + (cell.y - 1) * size + size / 2) * scale);
  await page.locator('#cell-registers').waitFor();
  const registers = await page.locator('#cell-registers td').allTextContents();
  assert.deepEqual(registers.map(Number), cell.regs);
  const program = await page.locator('#cell-program').textContent();
  assert.ok(program.includes(expected.programs[cell.owner - 1].name), program);
  assert.match(await page.locator('#cell-next').textContent(), new RegExp(`line ${cell.ip + 1}: `));
  await screenshot(page, 'replay-cell');
  // Playing on from there at the fastest speed ends the round.
  await page.selectOption('#speed', 'Infinity');
  await page.click('#play');
  await page.locator('output#result[data-winner]').waitFor({ timeout: 120000 });
  const games = tournament(pair, 1);
  assert.equal(await page.locator('output#result').getAttribute('data-cycles'), String(games[0].cycles));
  assert.deepEqual(problems, []);
});

test('the field is drawn as the window draws it: the board, each process in its colour with its mark', async () => {
  const { page, problems } = await openPage(browser);
  const pair = hill.pairs[0];
  const seed = Number(pair.seed) >>> 0;
  await page.goto(`${server.url}${roundPath(pair, 0)}`);
  await page.locator('#cycle-shown').waitFor();
  await page.waitForFunction(() => document.querySelector('canvas.field').dataset.cycle === '0');
  const start = run(pair, seed, 0);
  const pixel = (x, y) => page.locator('canvas.field').evaluate((canvas, [x, y]) =>
    Array.from(canvas.getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3)), [x, y]);
  const hex = (rgb) => `#${rgb.map((v) => v.toString(16).padStart(2, '0')).join('')}`;
  const size = start.field_size === 20 ? 20 : 10;
  for (const cell of start.cells) {
    const left = 10 + (cell.x - 1) * size;
    const top = 10 + (cell.y - 1) * size;
    // The disc's middle is its program's colour, the direction mark a
    // white pixel at its edge on the side it faces.
    assert.equal(hex(await pixel(left + 5, top + 6)), start.programs[cell.owner - 1].color);
    const mark = { 1: [2, 4], 2: [4, 2], 3: [7, 4], 4: [4, 7] }[cell.dir];
    assert.equal(hex(await pixel(left + mark[0], top + mark[1])), '#ffffff');
  }
  // A free cell shows the navy board.
  const occupied = new Set(start.cells.map((c) => `${c.x},${c.y}`));
  const free = [[1, 1], [2, 1], [1, 2], [20, 20]].find(([x, y]) => !occupied.has(`${x},${y}`));
  assert.equal(hex(await pixel(10 + (free[0] - 1) * size + 5, 10 + (free[1] - 1) * size + 5)), '#17344f');
  assert.deepEqual(problems, []);
});
