// The one stream of live events a page follows; a new page closes the
// last one's.
import { followEvents } from './api.js';

let close = null;

export function live(path, onEvent) {
  stopLive();
  close = followEvents(path, onEvent);
}

export function stopLive() {
  if (close) close();
  close = null;
}
