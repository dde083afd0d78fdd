// The page's side of the engine worker: one call, one promise.
import { ApiError, serverAnswers } from './api.js';

export class Engine {
  constructor() {
    this.worker = new Worker(new URL('./engine-worker.js', import.meta.url), { type: 'module' });
    this.pending = new Map();
    this.next = 1;
    // A worker whose engine could not be loaded stays without it; the next
    // call makes a new one, which loads it again.
    this.failed = false;
    this.worker.onmessage = (event) => {
      const { id, answer, error, unloaded, serverDown } = event.data;
      const waiting = this.pending.get(id);
      if (!waiting) return;
      this.pending.delete(id);
      if (unloaded) this.failed = true;
      if (serverDown) waiting.reject(new ApiError(0, 'server down'));
      else if (error !== undefined) waiting.reject(new Error(error));
      else waiting.resolve(answer);
    };
    // The worker's own script could not be loaded or failed.
    this.worker.onerror = async (event) => {
      this.failed = true;
      const waiting = [...this.pending.values()];
      this.pending.clear();
      const failure = (await serverAnswers()) ? new Error(event.message || 'engine failed') : new ApiError(0, 'server down');
      for (const w of waiting) w.reject(failure);
    };
  }

  call(op, fields = {}) {
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.worker.postMessage({ id, op, ...fields });
    });
  }

  terminate() {
    this.worker.terminate();
  }
}

let shared = null;
// One worker for the page: the engine is loaded once.
export function sharedEngine() {
  if (shared && shared.failed) {
    shared.terminate();
    shared = null;
  }
  if (!shared) shared = new Engine();
  return shared;
}
