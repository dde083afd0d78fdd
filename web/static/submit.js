// Submitting a program, and playing it in the browser first. The loader's
// and the checker's words are the engine's own, computed here before
// anything is sent; the server checks again.
import { ApiError, getJson, getProgramBytes, postSubmission } from './api.js';
import { sharedEngine } from './engine.js';
import { clear, element } from './dom.js';
import { describeError, isSmall } from './errors.js';
import { t } from './i18n.js';

// A program file is at most 100 instruction lines and 8 KiB on a hill.
const MaxHillProgramBytes = 8 * 1024;
const MaxHillProgramLines = 100;

function programInput(prefix) {
  const file = element('input', { type: 'file', id: `${prefix}-file`, accept: '.prg,text/plain' });
  const text = element('textarea', { id: `${prefix}-text`, rows: '12', cols: '40', spellcheck: 'false' });
  const remarks = element('div', { id: `${prefix}-remarks`, class: 'remarks', 'aria-live': 'polite' });
  let bytes = null; // the file's bytes exactly, until the text is edited
  file.addEventListener('change', async () => {
    const chosen = file.files && file.files[0];
    if (!chosen) return;
    bytes = new Uint8Array(await chosen.arrayBuffer());
    // Shown as its author's editor wrote it: UTF-8, else code page 1251,
    // the game's own; what is sent is the file's bytes as they are.
    try {
      text.value = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch {
      text.value = new TextDecoder('windows-1251').decode(bytes);
    }
    check();
  });
  text.addEventListener('input', () => {
    bytes = null;
    check();
  });
  const current = () => bytes || new TextEncoder().encode(text.value);
  let checking = 0;
  async function check() {
    const mine = ++checking;
    const program = current();
    const problems = [];
    if (program.length > MaxHillProgramBytes) problems.push(`${t('tooLarge')} (${program.length} > ${MaxHillProgramBytes})`);
    let answer;
    try {
      answer = await sharedEngine().call('check', { program });
    } catch (error) {
      // The engine could not check it (a server gone before the engine was
      // loaded): said here and by the form that asked.
      if (mine !== checking) return { failed: describeError(error), problems, remarks: [] };
      clear(remarks);
      remarks.append(element('p', { class: 'error', role: 'alert' }, describeError(error)));
      return { failed: describeError(error), problems, remarks: [] };
    }
    if (mine !== checking) return answer;
    if (answer.lines > MaxHillProgramLines) problems.push(`${t('loadFailed')}: ${answer.lines} > ${MaxHillProgramLines}`);
    clear(remarks);
    if (problems.length) remarks.append(element('p', { class: 'error', role: 'alert' }, ...problems.map((p) => element('span', {}, p, ' '))));
    if (answer.remarks.length === 0 && problems.length === 0) remarks.append(element('p', { class: 'ok' }, t('checkOk')));
    else if (answer.remarks.length)
      remarks.append(element('ul', {}, ...answer.remarks.map((r) => element('li', { class: r.kind }, `${r.line}: ${r.kind}: ${r.text}`))));
    return { ...answer, problems };
  }
  const fields = [
    element('p', {}, element('label', { for: `${prefix}-file` }, t('programFile')), ' ', file),
    element('p', {}, element('label', { for: `${prefix}-text` }, t('programText')), element('br'), text),
    remarks,
  ];
  return { fields, current, check, hasProgram: () => current().length > 0 };
}

export function submitForm(hill, refresh) {
  const program = programInput('submit');
  const token = element('input', { type: 'password', id: 'submit-token', autocomplete: 'off', required: '' });
  const status = element('p', { id: 'submit-status', 'aria-live': 'polite' });
  const button = element('button', { type: 'submit' }, t('send'));
  const form = element('form', { id: 'submit', class: 'panel' },
    element('h2', {}, t('submit')),
    ...program.fields,
    element('p', {}, element('label', { for: 'submit-token' }, t('token')), ' ', token),
    button, status);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    status.className = '';
    const checked = await program.check();
    if (checked.failed) {
      status.className = 'error';
      status.setAttribute('role', 'alert');
      status.textContent = checked.failed;
      return;
    }
    if (checked.problems.length) {
      status.className = 'error';
      status.textContent = t('loadFailed');
      return;
    }
    button.disabled = true;
    try {
      const accepted = await postSubmission(hill, program.current(), token.value.trim());
      status.textContent = t('queued');
      follow(accepted, status, refresh);
    } catch (error) {
      status.className = 'error';
      status.setAttribute('role', 'alert');
      if (error instanceof ApiError && error.status === 401) status.textContent = t('tokenRefused');
      else if (error instanceof ApiError && error.status === 403) status.textContent = t('tokenRefused');
      else if (error instanceof ApiError && error.status === 429) status.textContent = t('rateLimited');
      else if (error instanceof ApiError && error.status === 409) status.textContent = t('duplicate');
      else if (error instanceof ApiError && error.status === 413) status.textContent = t('tooLarge');
      else if (error instanceof ApiError && error.status === 400)
        status.textContent = `${t('loadFailed')}: ${error.message}${error.detail ? ` — ${JSON.stringify(error.detail)}` : ''}`;
      else status.textContent = describeError(error);
    } finally {
      button.disabled = false;
    }
  });
  return form;
}

// Follows a submission's status to its end: the rounds counting up, then
// the place it took or that it did not enter.
async function follow(accepted, status, refresh) {
  const url = accepted.status_url || accepted.status || (accepted.id !== undefined ? `/api/v1/submissions/${accepted.id}` : null);
  if (!url || typeof url !== 'string') return;
  const path = url.replace(/^.*\/api\/v1/, '');
  for (;;) {
    let now;
    try {
      now = await getJson(path);
    } catch (error) {
      status.textContent = describeError(error);
      return;
    }
    const state = now.state || now.status;
    if (now.place !== undefined && now.place !== null && (state === 'done' || state === 'entered')) {
      status.textContent = `${t('enteredAt')} ${now.place}`;
      refresh();
      return;
    }
    if (state === 'refused' || state === 'done') {
      status.textContent = now.place ? `${t('enteredAt')} ${now.place}` : t('refused');
      refresh();
      return;
    }
    status.textContent = `${t('playing')}: ${now.rounds_played ?? ''}${now.rounds_total ? ` / ${now.rounds_total}` : ''}`;
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
}

// Plays a program that is not submitted against one member or the whole
// hill, a few rounds a pair, in the browser, and says where it would
// place by the hill's score (3 a win, 1 a draw).
export function tryForm(hill, about) {
  const program = programInput('try');
  const opponent = element('select', { id: 'try-opponent' });
  const rounds = element('input', { type: 'number', id: 'try-rounds', min: '1', max: '100', value: '4' });
  const output = element('div', { id: 'try-result', 'aria-live': 'polite' });
  const fillOpponents = () => {
    clear(opponent);
    opponent.append(element('option', { value: '' }, t('wholeHill')));
    for (const r of (about() && about().ranking) || []) opponent.append(element('option', { value: r.sha256 }, `${r.place}. ${r.name}`));
  };
  fillOpponents();
  const form = element('form', { id: 'try', class: 'panel' },
    element('h2', {}, t('tryIt')),
    ...program.fields,
    element('p', {}, element('label', { for: 'try-opponent' }, t('tryAgainst')), ' ', opponent, ' ',
      element('label', { for: 'try-rounds' }, t('rounds')), ' ', rounds),
    element('button', { type: 'submit' }, t('tryIt')), output);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    clear(output);
    fillOpponents();
    const hillNow = about();
    const members = (hillNow.ranking || []).filter((r) => !opponent.value || r.sha256 === opponent.value);
    const mine = program.current();
    const count = Math.max(1, Math.min(100, Number(rounds.value) || 1));
    const table = element('tbody');
    output.append(element('table', { class: 'data' }, element('caption', {}, t('results')),
      element('thead', {}, element('tr', {}, ...[t('opponent'), t('wins'), t('draws'), t('losses')].map((h) => element('th', { scope: 'col' }, h)))), table));
    // The hill's score: 3 a win and 1 a draw over the hill's rounds a pair;
    // the few rounds played here stand for them, for the new program and
    // for each member it met.
    const hillRounds = Number(hillNow.rounds) || count;
    let score = 0;
    const gains = new Map();
    try {
      for (const member of members) {
        const theirs = await getProgramBytes(member.sha256);
        const { games } = await sharedEngine().call('rounds', { small: isSmall(hillNow), programs: [mine, theirs], seed: Number(hillNow.seed) || 0, rounds: count });
        const wins = games.filter((g) => g.winner === 1).length;
        const losses = games.filter((g) => g.winner === 2).length;
        const draws = games.length - wins - losses;
        score += ((3 * wins + draws) / games.length) * hillRounds;
        gains.set(member.sha256, ((3 * losses + draws) / games.length) * hillRounds);
        table.append(element('tr', {}, element('th', { scope: 'row' }, member.name), element('td', {}, String(wins)), element('td', {}, String(draws)), element('td', {}, String(losses))));
      }
      if (!opponent.value) {
        const above = (hillNow.ranking || []).filter((r) => r.score + (gains.get(r.sha256) || 0) > score).length;
        output.append(element('p', { id: 'try-place' }, `${t('wouldPlace')}: ${above + 1} (${t('score')} ${score.toFixed(1)})`));
      }
    } catch (error) {
      output.append(element('p', { class: 'error', role: 'alert' }, describeError(error)));
    }
  });
  return form;
}
