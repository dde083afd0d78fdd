// The page's engine against the native arena tool: every pair of the
// example programs plays R rounds (BENCH_ROUNDS, default 4) as `kvirlan-arena
// hill --jobs 1` seeds them, once natively on one thread and once in the
// page's WebAssembly engine in headless Chromium, each round computed at
// once to its end. Prints both times and their ratio, and checks that the
// results are the same; it never fails a build.
//
//   node bench/web_rounds.mjs   (with the variables ctest gives the web tests,
//                                or `cmake --build build --target bench_web_rounds`)
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { examples, launchBrowser, openPage, readFileSync, startServer } from '../web/tests/support.mjs';

const rounds = Number(process.env.BENCH_ROUNDS || 4);
const seed = 1;
const files = readdirSync(examples).filter((f) => f.endsWith('.prg')).sort().map((f) => path.join(examples, f));

const nativeStart = performance.now();
const hill = JSON.parse(execFileSync(path.join(process.env.KVIRLAN_BIN, 'kvirlan-arena'),
  ['hill', '--jobs', '1', '--seed', String(seed), '--rounds', String(rounds), '--json', ...files], { encoding: 'utf8', maxBuffer: 1 << 28 }));
const nativeSeconds = (performance.now() - nativeStart) / 1000;

const server = await startServer();
const browser = await launchBrowser();
try {
  const { page } = await openPage(browser);
  await page.goto(`${server.url}/`);
  const programs = files.map((f) => Array.from(readFileSync(f)));
  const result = await page.evaluate(async ({ programs, rounds, seed }) => {
    const { sharedEngine } = await import('/static/engine.js');
    const engine = sharedEngine();
    await engine.call('check', { program: new Uint8Array(programs[0]) }); // the engine loaded
    const wins = [];
    const start = performance.now();
    let p = 0;
    for (let i = 0; i < programs.length; i += 1)
      for (let j = i + 1; j < programs.length; j += 1, p += 1) {
        const { games } = await engine.call('rounds', {
          programs: [new Uint8Array(programs[i]), new Uint8Array(programs[j])],
          small: false,
          seed: (seed + p * rounds) >>> 0,
          rounds,
        });
        wins.push([games.filter((g) => g.winner === 1).length, games.filter((g) => g.winner === 0).length, games.filter((g) => g.winner === 2).length]);
      }
    return { seconds: (performance.now() - start) / 1000, wins };
  }, { programs, rounds, seed });
  const pairs = result.wins.length;
  const same = hill.pairs.every((pair, k) =>
    pair.first_wins === result.wins[k][0] && pair.draws === result.wins[k][1] && pair.second_wins === result.wins[k][2]);
  console.log(`${pairs} pairs x ${rounds} rounds of the example programs, large field`);
  console.log(`native kvirlan-arena hill --jobs 1: ${nativeSeconds.toFixed(2)} s`);
  console.log(`page's engine in headless Chromium: ${result.seconds.toFixed(2)} s`);
  console.log(`ratio: ${(result.seconds / nativeSeconds).toFixed(2)}; results ${same ? 'the same' : 'DIFFER'}`);
} finally {
  await browser.close();
  await server.stop();
}
