// The page's side of the engine worker: one call, one promise.
export class Engine {
  constructor() {
    this.worker = new Worker(new URL('./engine-worker.js', import.meta.url), { type: 'module' });
    this.pending = new Map();
    this.next = 1;
    this.worker.onmessage = (event) => {
      const { id, answer, error } = event.data;
      const waiting = this.pending.get(id);
      if (!waiting) return;
      this.pending.delete(id);
      if (error !== undefined) waiting.reject(new Error(error));
      else waiting.resolve(answer);
    };
    this.worker.onerror = (event) => {
      for (const waiting of this.pending.values()) waiting.reject(new Error(event.message || 'engine failed'));
      this.pending.clear();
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
  if (!shared) shared = new Engine();
  return shared;
}
