// The engine in a worker: the page's thread asks, the engine (compiled from
// the project's engine/ to WebAssembly) answers, so that a long round never
// stops the page from answering its reader.
//
// A message is {id, op, ...}; the answer {id, answer} or {id, error}. Every
// answer is the engine's JSON text, parsed here.
import { serverAnswers } from './api.js';

// Loaded on the first call, so that a page that cannot load it hears why;
// an engine that could not be loaded because the server has gone is told
// as a server that does not answer.
const ready = import('./kvirlan-engine.mjs').then((module) => module.default());
const encoder = new TextEncoder();

function withBytes(engine, bytes, call) {
  const pointer = engine._malloc(bytes.length || 1);
  engine.HEAPU8.set(bytes, pointer);
  try {
    return call(pointer, bytes.length);
  } finally {
    engine._free(pointer);
  }
}

function answer(engine) {
  const length = engine._kv_answer_length();
  if (length === 0) return null;
  const pointer = engine._kv_answer();
  const text = new TextDecoder().decode(engine.HEAPU8.subarray(pointer, pointer + length));
  return JSON.parse(text);
}

// Program texts come as bytes (a file's own, code page 1251 or UTF-8), or
// as a string typed into the page, which is sent as UTF-8, as an editor
// saves it.
function bytesOf(text) {
  return typeof text === 'string' ? encoder.encode(text) : new Uint8Array(text);
}

const operations = {
  // A whole round set up at once: the field size, the programs in slot
  // order, the seed.
  round(engine, { small, programs, seed }) {
    engine._kv_reset(small ? 1 : 0);
    for (const program of programs) {
      if (withBytes(engine, bytesOf(program), (p, n) => engine._kv_load(p, n)) === 0)
        throw new Error('too many programs');
    }
    engine._kv_start(seed >>> 0);
    engine._kv_state();
    const loaded = answer(engine).programs.map(({ name, color }) => ({ name, color }));
    engine._kv_step(0);
    return { programs: loaded, frame: answer(engine) };
  },
  step(engine, { cycles }) {
    engine._kv_step(cycles);
    return answer(engine);
  },
  finish(engine) {
    engine._kv_finish();
    return answer(engine);
  },
  state(engine) {
    engine._kv_state();
    return answer(engine);
  },
  cell(engine, { x, y }) {
    engine._kv_cell(x, y);
    return answer(engine);
  },
  check(engine, { program }) {
    withBytes(engine, bytesOf(program), (p, n) => engine._kv_check(p, n));
    return answer(engine);
  },
  // Several rounds of the same programs, each computed at once as the
  // arena tool's tournament computes it: the games as it lists them.
  rounds(engine, { small, programs, seed, rounds }) {
    engine._kv_reset(small ? 1 : 0);
    for (const program of programs) {
      if (withBytes(engine, bytesOf(program), (p, n) => engine._kv_load(p, n)) === 0)
        throw new Error('too many programs');
    }
    const games = [];
    for (let r = 0; r < rounds; r += 1) {
      const roundSeed = (seed + r) >>> 0;
      engine._kv_tournament(roundSeed);
      const end = answer(engine);
      games.push({ round: r, seed: roundSeed, winner: end.winner, cycles: end.cycles });
    }
    return { games };
  },
};

self.onmessage = async (event) => {
  const { id, op } = event.data;
  let engine;
  try {
    engine = await ready;
  } catch (error) {
    const reason = String(error && error.message ? error.message : error);
    self.postMessage({ id, error: reason, unloaded: true, serverDown: !(await serverAnswers()) });
    return;
  }
  try {
    const operation = operations[op];
    if (!operation) throw new Error(`unknown operation ${op}`);
    self.postMessage({ id, answer: operation(engine, event.data) });
  } catch (error) {
    self.postMessage({ id, error: String(error && error.message ? error.message : error) });
  }
};
