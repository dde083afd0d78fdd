// The hill's page: one document, whose address says what it shows. The
// server answers index.html for every page address; this module reads the
// address and builds the page from the API's answers.
import { ApiError, getJson, getProgramBytes } from './api.js';
import { stopLive } from './live.js';
import { clear, element } from './dom.js';
import { chosenLanguage, keepLanguage, language, languages, setLanguage, t } from './i18n.js';
import { hillPage, hillsPage, pairPage, programPage } from './pages.js';
import { Viewer } from './viewer.js';
import { isSmall, showError } from './errors.js';

const main = document.getElementById('main');
const routes = [
  [/^\/$/, () => hillsPage(main)],
  [/^\/hills\/([^/]+)\/pairs\/([0-9a-f]{64})\/([0-9a-f]{64})\/rounds\/(\d+)$/, (hill, first, second, round) =>
    roundPage(decodeURIComponent(hill), first, second, Number(round))],
  [/^\/hills\/([^/]+)\/pairs\/([0-9a-f]{64})\/([0-9a-f]{64})$/, (hill, first, second) =>
    pairPage(main, decodeURIComponent(hill), first, second)],
  [/^\/hills\/([^/]+)$/, (hill) => hillPage(main, decodeURIComponent(hill))],
  [/^\/programs\/([0-9a-f]{64})$/, (sha256) => programPage(main, sha256)],
];

// The replay of round K of a pair: the first program in slot 1, the
// pair's seed plus K the round's seed, as `tournament` seeds its rounds.
async function roundPage(hill, first, second, round) {
  clear(main);
  const heading = element('h1', {}, `${t('replay')}: ${t('round')} ${round}`);
  main.append(
    element('nav', { class: 'crumbs' }, element('a', { href: `/hills/${encodeURIComponent(hill)}` }, hill), ' › ',
      element('a', { href: `/hills/${encodeURIComponent(hill)}/pairs/${first}/${second}` }, t('pair'))),
    heading,
  );
  const place = element('div', { class: 'replay' }, element('p', {}, t('loading')));
  main.append(place);
  try {
    const [about, pair, firstText, secondText] = await Promise.all([
      getJson(`/hills/${encodeURIComponent(hill)}`),
      getJson(`/hills/${encodeURIComponent(hill)}/pairs/${first}/${second}`),
      getProgramBytes(first),
      getProgramBytes(second),
    ]);
    const seed = (Number(pair.seed) + round) >>> 0;
    const small = pair.small === true || isSmall(about);
    const names = [first, second].map((sha) => (about.ranking || []).find((r) => r.sha256 === sha));
    heading.textContent = `${t('replay')}: ${names.map((n, i) => (n ? n.name : [first, second][i].slice(0, 12))).join(' — ')}, ${t('round')} ${round}`;
    main.append(
      element('p', { class: 'recipe' }, `${t('seed')} ${seed}; `,
        element('code', {}, `kvirlan-arena tournament --seed ${seed}${small ? ' --small' : ''} --rounds 1 --json ${first}.prg ${second}.prg`)),
    );
    const viewer = new Viewer(place, { programs: [firstText, secondText], small, seed }, {
      playToEnd: new URLSearchParams(location.search).get('play') === 'end',
    });
    await viewer.ready;
  } catch (error) {
    clear(place);
    showError(place, error);
  }
}

function header() {
  const nav = document.getElementById('top');
  clear(nav);
  const choice = element('select', { id: 'language', 'aria-label': t('language') },
    ...languages.map((l) => element('option', { value: l, ...(l === language() ? { selected: '' } : {}) }, l === 'ru' ? 'Русский' : 'English')));
  choice.addEventListener('change', () => {
    keepLanguage(choice.value);
    setLanguage(choice.value);
    render();
  });
  nav.append(element('a', { href: '/', class: 'home' }, t('title')), element('label', { class: 'language' }, `${t('language')}: `, choice));
  document.title = t('title');
}

function render() {
  stopLive();
  header();
  const path = location.pathname.replace(/\/+$/, '') || '/';
  for (const [pattern, page] of routes) {
    const match = path.match(pattern);
    if (match) {
      Promise.resolve(page(...match.slice(1))).catch((error) => {
        clear(main);
        showError(main, error);
      });
      return;
    }
  }
  clear(main);
  showError(main, new ApiError(404, 'not found'));
}

setLanguage(chosenLanguage());
render();
