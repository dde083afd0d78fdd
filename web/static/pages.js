// The pages of the hill: the list of hills, a hill's ranking with its pair
// matrix, queue and events, a program, a pair. Each reads the API and
// builds real tables; what comes from players (names, authors, texts) is
// only ever text.
import { getJson } from './api.js';
import { clear, element } from './dom.js';
import { isSmall, showError } from './errors.js';
import { t } from './i18n.js';
import { submitForm, tryForm } from './submit.js';
import { live } from './live.js';

const hillLink = (name) => `/hills/${encodeURIComponent(name)}`;
const programLink = (sha256) => `/programs/${sha256}`;
const pairLink = (hill, first, second) => `${hillLink(hill)}/pairs/${first}/${second}`;

function number(value, digits = 0) {
  return typeof value === 'number' ? value.toFixed(digits) : value ?? '';
}

function interval(low, high) {
  return low === undefined || high === undefined || low === high ? '' : ` (${low}–${high})`;
}

function date(value) {
  if (!value) return '';
  const when = new Date(typeof value === 'number' ? value * 1000 : value);
  return Number.isNaN(when.getTime()) ? String(value) : when.toLocaleString(document.documentElement.lang);
}

// How each table was last sorted, kept while the page lives, so that a
// table remade by a live update stays sorted as its reader chose.
const sortOrders = new Map();

// A table whose columns sort when their heading's button is pressed.
function sortableTable(id, caption, columns, rows) {
  const body = element('tbody');
  let order = sortOrders.get(id) || { column: -1, up: true };
  const fill = () => {
    clear(body);
    const sorted = [...rows];
    if (order.column >= 0) {
      const key = columns[order.column].sort;
      sorted.sort((a, b) => {
        const x = key(a);
        const y = key(b);
        const c = typeof x === 'number' && typeof y === 'number' ? x - y : String(x).localeCompare(String(y));
        return order.up ? c : -c;
      });
    }
    for (const row of sorted) body.append(row.node);
  };
  const headings = columns.map((column, index) => {
    const button = element('button', { type: 'button', class: 'sort', title: `${t('sortBy')}: ${column.title}` }, column.title);
    const sorted = order.column === index ? (order.up ? 'ascending' : 'descending') : 'none';
    const th = element('th', { scope: 'col', 'aria-sort': sorted }, button);
    button.addEventListener('click', () => {
      order = { column: index, up: order.column === index ? !order.up : true };
      sortOrders.set(id, order);
      for (const other of headings) other.setAttribute('aria-sort', 'none');
      th.setAttribute('aria-sort', order.up ? 'ascending' : 'descending');
      fill();
    });
    return th;
  });
  fill();
  return element('table', { id, class: 'data' }, element('caption', {}, caption), element('thead', {}, element('tr', {}, headings)), body);
}

export async function hillsPage(main) {
  clear(main);
  main.append(element('h1', {}, t('hills')));
  const { hills = [] } = await getJson('/hills');
  if (hills.length === 0) {
    main.append(element('p', {}, t('noHills')));
    return;
  }
  main.append(
    element('table', { id: 'hills', class: 'data' },
      element('caption', {}, t('hills')),
      element('thead', {}, element('tr', {}, ...[t('hill'), t('field'), t('size'), t('rounds'), t('seed'), t('king'), t('members'), t('queue')].map((h) => element('th', { scope: 'col' }, h)))),
      element('tbody', {}, ...hills.map((hill) => element('tr', {},
        element('th', { scope: 'row' }, element('a', { href: hillLink(hill.name) }, hill.name)),
        element('td', {}, isSmall(hill) ? t('small') : t('large')),
        element('td', {}, String(hill.size ?? '')),
        element('td', {}, String(hill.rounds ?? '')),
        element('td', {}, String(hill.seed ?? '')),
        element('td', {}, hill.king ? element('a', { href: programLink(hill.king.sha256) }, hill.king.name) : '—'),
        element('td', {}, String(hill.members ?? '')),
        element('td', {}, String(hill.queue ?? hill.queued ?? 0)),
      )))),
  );
}

function rankingTable(hill, ranking, id = 'ranking', caption = t('ranking')) {
  const columns = [
    { title: t('place'), sort: (r) => r.place },
    { title: t('name'), sort: (r) => r.name },
    { title: t('author'), sort: (r) => r.author || '' },
    { title: t('score'), sort: (r) => r.score },
    { title: t('wins'), sort: (r) => r.wins },
    { title: t('draws'), sort: (r) => r.draws },
    { title: t('losses'), sort: (r) => r.losses },
    { title: t('rating'), sort: (r) => r.rating ?? 0, rating: true },
    { title: t('age'), sort: (r) => r.age },
    { title: t('entered'), sort: (r) => r.entered || '' },
  ];
  // The rating, with its interval, where the server has computed one.
  const rated = ranking.some((r) => r.rating !== undefined);
  const shown = columns.filter((c) => rated || !c.rating);
  const rows = ranking.map((r) => ({
    ...r,
    node: element('tr', { class: r.provisional ? 'provisional' : '', 'data-sha256': r.sha256 },
      element('td', typeof r.better_than_next === 'number' ? { title: `P(> ${r.place + 1}) = ${r.better_than_next.toFixed(2)}` } : {}, `${r.place}${interval(r.place_low, r.place_high)}`),
      element('th', { scope: 'row' }, element('a', { href: programLink(r.sha256) }, r.name),
        r.provisional ? element('span', { class: 'badge' }, ` ${t('provisional')}`) : null),
      element('td', {}, r.author ?? ''),
      element('td', {}, number(r.score, Number.isInteger(r.score) ? 0 : 2)),
      element('td', {}, String(r.wins)),
      element('td', {}, String(r.draws)),
      element('td', {}, String(r.losses)),
      rated ? element('td', {}, r.rating === undefined ? '' : `${number(r.rating, 0)}${r.rating_interval !== undefined ? ` ± ${number(r.rating_interval, 0)}` : ''}`) : null,
      element('td', {}, String(r.age ?? '')),
      element('td', {}, date(r.entered)),
    ),
  }));
  return sortableTable(id, caption, shown, rows);
}

// Score of the row against the column per round: 3 a win, 1 a draw.
function matrix(hill, ranking, pairs) {
  const bySha = new Map(ranking.map((r) => [r.sha256, r]));
  const score = new Map();
  for (const p of pairs) {
    const rounds = p.first_wins + p.draws + p.second_wins || 1;
    score.set(`${p.first}/${p.second}`, { value: (3 * p.first_wins + p.draws) / rounds, pair: p });
    score.set(`${p.second}/${p.first}`, { value: (3 * p.second_wins + p.draws) / rounds, pair: p });
  }
  const members = ranking.filter((r) => bySha.has(r.sha256));
  const head = element('tr', {}, element('td'), ...members.map((m) => element('th', { scope: 'col', title: m.name }, String(m.place))));
  const body = members.map((row) => element('tr', {},
    element('th', { scope: 'row' }, `${row.place}. ${row.name}`),
    ...members.map((column) => {
      const cell = score.get(`${row.sha256}/${column.sha256}`);
      if (!cell) return element('td', { class: 'none' }, '');
      const shade = Math.round((cell.value / 3) * 100);
      return element('td', { class: `heat heat-${Math.min(10, Math.round(cell.value * 10 / 3))}`, title: `${row.name} — ${column.name}: ${cell.value.toFixed(2)} (${shade} %)` },
        element('a', { href: pairLink(hill, cell.pair.first, cell.pair.second) }, cell.value.toFixed(1)));
    })));
  return element('table', { id: 'matrix', class: 'matrix' }, element('caption', {}, t('matrix')), element('thead', {}, head), element('tbody', {}, body));
}

function eventLine(event, nameOf) {
  const words = { submitted: t('kindSubmitted'), entered: t('kindEntered'), fell_off: t('kindFell'), king: t('kindKing'), refused: t('kindRefused'), challenge: t('kindChallenge') };
  const data = event.data || {};
  return element('li', { class: `event ${event.type}` }, `${date(data.at)} `,
    data.sha256 ? element('a', { href: programLink(data.sha256) }, data.name || nameOf(data.sha256)) : data.name || '',
    ' ', words[event.type] || event.type, data.place ? ` (${t('place')} ${data.place})` : '');
}

export async function hillPage(main, name) {
  clear(main);
  main.append(element('nav', { class: 'crumbs' }, element('a', { href: '/' }, t('hills'))), element('h1', {}, `${t('hill')} ${name}`));
  const status = element('p', { class: 'live', 'aria-live': 'polite' });
  const rankingPlace = element('section', { id: 'ranking-section' });
  const matrixPlace = element('section', { id: 'matrix-section' });
  const queuePlace = element('section', { id: 'queue-section' }, element('h2', {}, t('queue')));
  const eventsPlace = element('section', { id: 'events-section' }, element('h2', {}, t('events')), element('ol', { id: 'events', reversed: '' }));
  const formsPlace = element('section', { id: 'forms' });
  main.append(status, rankingPlace, matrixPlace, queuePlace, eventsPlace, formsPlace);

  let about = null;
  const refresh = async () => {
    about = await getJson(`/hills/${encodeURIComponent(name)}`);
    clear(rankingPlace);
    rankingPlace.append(
      element('p', { class: 'settings' }, `${t('field')}: ${isSmall(about) ? t('small') : t('large')}; ${t('size')}: ${about.size}; ${t('rounds')}: ${about.rounds}; ${t('seed')}: ${about.seed}`),
      rankingTable(name, about.ranking || []),
    );
    if (about.challenge) {
      const c = about.challenge;
      rankingPlace.append(element('section', { id: 'challenge' },
        element('h2', {}, `${t('challenge')}: `, element('a', { href: programLink(c.sha256) }, c.name)),
        element('p', { id: 'challenge-rounds' }, `${t('roundsPlayed')}: ${c.rounds_done} / ${c.rounds_planned}`),
        c.provisional ? rankingTable(name, c.provisional, 'provisional-ranking', `${t('ranking')} (${t('provisional')})`) : null));
    }
    const { pairs = [] } = await getJson(`/hills/${encodeURIComponent(name)}/pairs`);
    clear(matrixPlace);
    matrixPlace.append(element('p', {}, t('matrixNote')), matrix(name, about.ranking || [], pairs));
    try {
      const queue = await getJson(`/hills/${encodeURIComponent(name)}/queue`);
      const items = queue.queue || queue.submissions || [];
      clear(queuePlace);
      queuePlace.append(element('h2', {}, t('queue')),
        items.length === 0 ? element('p', {}, t('empty')) : element('ol', { id: 'queue' }, ...items.map((q) => element('li', {}, q.name || q.sha256 || '', q.status ? ` — ${q.status}` : ''))));
    } catch (error) {
      showError(queuePlace, error);
    }
  };
  await refresh();
  clear(formsPlace);
  formsPlace.append(submitForm(name, refresh), tryForm(name, () => about));

  let pending = null;
  const events = document.getElementById('events');
  const names = new Map();
  live(`/hills/${encodeURIComponent(name)}/events?after=0`, (event) => {
    // Names come with most events, and with the ranking.
    if (event.data && event.data.sha256 && event.data.name) names.set(event.data.sha256, event.data.name);
    const nameOf = (sha) => names.get(sha) || ((about && about.ranking) || []).find((r) => r.sha256 === sha)?.name || sha.slice(0, 12);
    if (event.type !== 'update' && event.type !== 'message') events.prepend(eventLine(event, nameOf));
    status.textContent = t('live');
    if (!pending)
      pending = setTimeout(() => {
        pending = null;
        refresh().catch((error) => showError(status, error));
      }, 200);
  });
}

export async function programPage(main, sha256) {
  clear(main);
  const program = await getJson(`/programs/${sha256}`);
  main.append(element('h1', {}, `${t('program')} ${program.name}`), element('p', {}, element('code', { class: 'sha' }, sha256)));
  if (typeof program.text === 'string') {
    const lines = program.text.replace(/\r/g, '').split('\n');
    if (lines.length && lines[lines.length - 1] === '') lines.pop();
    main.append(element('h2', {}, t('text')), element('ol', { class: 'code listing', id: 'program-text' }, ...lines.map((l) => element('li', {}, l))));
  }
  const remarks = program.remarks || [];
  main.append(element('h2', {}, t('remarks')),
    remarks.length === 0 ? element('p', {}, t('noRemarks')) : element('ul', { id: 'remarks' }, ...remarks.map((r) => element('li', {}, typeof r === 'string' ? r : `${r.line}: ${r.text}`))));
  for (const entry of program.hills || []) {
    const hill = entry.hill;
    const section = element('section', { class: 'program-hill' }, element('h2', {}, `${t('onHill')} `, element('a', { href: hillLink(hill) }, hill)));
    main.append(section);
    const [pairs, history] = await Promise.all([getJson(`/hills/${encodeURIComponent(hill)}/pairs`), getJson(`/hills/${encodeURIComponent(hill)}/history`)]);
    const order = new Map((pairs.pairs || []).map((p) => [[p.first, p.second].sort().join('/'), p]));
    const link = (opponent) => {
      const p = order.get([sha256, opponent].sort().join('/'));
      return p ? pairLink(hill, p.first, p.second) : programLink(opponent);
    };
    const results = entry.results || [];
    const row = (r) => element('tr', {},
      element('th', { scope: 'row' }, element('a', { href: link(r.opponent) }, r.name)),
      element('td', {}, String(r.wins)), element('td', {}, String(r.draws)), element('td', {}, String(r.losses)));
    const heads = () => element('thead', {}, element('tr', {}, ...[t('opponent'), t('wins'), t('draws'), t('losses')].map((h) => element('th', { scope: 'col' }, h))));
    section.append(element('table', { class: 'data results' }, element('caption', {}, t('results')), heads(), element('tbody', {}, ...results.map(row))));
    const losing = [...results].filter((r) => r.losses > 0).sort((a, b) => b.losses / b.rounds - a.losses / a.rounds).slice(0, 3);
    if (losing.length)
      section.append(element('table', { class: 'data loses' }, element('caption', {}, t('losesMost')), heads(), element('tbody', {}, ...losing.map(row))));
    // Its place and score after each challenge of the hill while it was there.
    const points = (history.history || []).map((h) => ({ at: h.at, row: (h.ranking || []).find((r) => r.sha256 === sha256) })).filter((p) => p.row);
    if (points.length) {
      const canvas = element('canvas', { class: 'history-chart', width: 640, height: 240, role: 'img', 'aria-label': `${t('history')}: ${points.map((p) => `${t('place')} ${p.row.place}`).join(', ')}` });
      section.append(element('h3', {}, t('history')), element('div', { class: 'chart' }, canvas));
      const { Chart, registerables } = await import('./chart/chart.mjs');
      Chart.register(...registerables);
      new Chart(canvas, {
        type: 'line',
        data: {
          labels: points.map((p, i) => i + 1),
          datasets: [
            { label: t('place'), data: points.map((p) => p.row.place), yAxisID: 'place', borderColor: '#c28573', backgroundColor: '#c28573' },
            { label: t('score'), data: points.map((p) => p.row.score), yAxisID: 'score', borderColor: '#2f6fb0', backgroundColor: '#2f6fb0' },
          ],
        },
        options: { animation: false, scales: { place: { reverse: true, min: 1, position: 'left', ticks: { precision: 0 } }, score: { position: 'right' } } },
      });
      canvas.dataset.points = String(points.length);
    }
  }
}

export async function pairPage(main, hill, first, second) {
  clear(main);
  main.append(element('nav', { class: 'crumbs' }, element('a', { href: hillLink(hill) }, hill)));
  const [about, pair] = await Promise.all([getJson(`/hills/${encodeURIComponent(hill)}`), getJson(`/hills/${encodeURIComponent(hill)}/pairs/${first}/${second}`)]);
  const nameOf = (sha) => ((about.ranking || []).find((r) => r.sha256 === sha) || { name: sha.slice(0, 12) }).name;
  main.append(element('h1', {}, `${t('pair')}: `, element('a', { href: programLink(first) }, nameOf(first)), ' — ', element('a', { href: programLink(second) }, nameOf(second))),
    element('p', { id: 'pair-totals' }, `${t('wins')} 1: ${nameOf(first)} ${pair.first_wins}; ${t('draws')}: ${pair.draws}; ${t('wins')} 2: ${nameOf(second)} ${pair.second_wins}; ${t('seed')}: ${pair.seed}`),
    element('p', {}, `${t('replayLine')}: `, element('code', { id: 'replay-line' }, pair.replay)));
  main.append(element('table', { class: 'data', id: 'rounds' }, element('caption', {}, t('roundsList')),
    element('thead', {}, element('tr', {}, ...[t('round'), t('seed'), t('winner'), t('cycles')].map((h) => element('th', { scope: 'col' }, h)))),
    element('tbody', {}, ...(pair.games || []).map((g) => element('tr', {},
      element('th', { scope: 'row' }, element('a', { href: `${pairLink(hill, first, second)}/rounds/${g.round}` }, String(g.round))),
      element('td', {}, String(g.seed)),
      element('td', {}, g.winner === 0 ? t('draw') : `${g.winner}: ${nameOf(g.winner === 1 ? first : second)}`),
      element('td', {}, String(g.cycles)))))));
}
