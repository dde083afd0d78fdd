// The hill's API as the page calls it. A failure becomes an ApiError with
// the server's one error shape ({"error", "detail"}) where it gave one, so
// that each page can say what went wrong where it went wrong.
export class ApiError extends Error {
  constructor(status, message, detail) {
    super(message);
    this.status = status;
    this.detail = detail;
  }
}

// Names and authors are any bytes a player chose; they are shown as the
// arena tool shows a name, with every control character as "?", so that
// none can move the text around it.
const Control = /[\u0000-\u001f\u007f-\u009f]/g;
export function printable(text) {
  return String(text).replace(Control, '?');
}

function printableNames(value) {
  if (Array.isArray(value)) return value.map(printableNames);
  if (value && typeof value === 'object') {
    const out = {};
    for (const [key, item] of Object.entries(value))
      out[key] = (key === 'name' || key === 'author') && typeof item === 'string' ? printable(item) : printableNames(item);
    return out;
  }
  return value;
}

// Whether the server answers at all.
export async function serverAnswers() {
  try {
    await fetch('/healthz', { cache: 'no-store' });
    return true;
  } catch {
    return false;
  }
}

async function request(path, options = {}) {
  let response;
  try {
    response = await fetch(`/api/v1${path}`, options);
  } catch {
    throw new ApiError(0, 'server down');
  }
  if (!response.ok) {
    let body = null;
    try {
      body = await response.json();
    } catch {
      body = null;
    }
    throw new ApiError(response.status, (body && body.error) || response.statusText, body && body.detail);
  }
  return response;
}

export async function getJson(path) {
  return printableNames(await (await request(path, { headers: { Accept: 'application/json' } })).json());
}

// A program's bytes exactly as submitted: the engine reads them as the
// arena tool reads the file.
export async function getProgramBytes(sha256) {
  const response = await request(`/programs/${encodeURIComponent(sha256)}?raw=1`);
  return new Uint8Array(await response.arrayBuffer());
}

export async function postSubmission(hill, bytes, token) {
  const response = await request(`/hills/${encodeURIComponent(hill)}/submissions`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'text/plain; charset=utf-8' },
    body: bytes,
  });
  return printableNames(await response.json());
}

// Live events of the server; onEvent hears each as {type, data}. Returns
// what closes the stream.
export function followEvents(path, onEvent) {
  const source = new EventSource(`/api/v1${path}`);
  const hear = (event) => {
    let data = null;
    try {
      data = JSON.parse(event.data);
    } catch {
      data = event.data;
    }
    onEvent({ type: event.type, data: printableNames(data) });
  };
  source.onmessage = hear;
  for (const type of ['submitted', 'challenge', 'entered', 'refused', 'fell_off', 'king', 'update'])
    source.addEventListener(type, hear);
  return () => source.close();
}
