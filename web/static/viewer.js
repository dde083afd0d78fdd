// The replay viewer: a round played again from its recipe (the program
// texts, the field size, the seed, the slot order) by the engine in its
// worker, drawn as the window draws it. Going back replays from the start:
// the recipe is the whole record.
import { sharedEngine } from './engine.js';
import { cellAt, drawPicture, PictureHeight, PictureWidth, resultLines } from './field.js';
import { t } from './i18n.js';
import { element, clear } from './dom.js';

const Speeds = [1, 5, 25, 100, 500, 2500, 10000, Infinity];
const DefaultSpeed = 100;
const Directions = { 1: '←', 2: '↑', 3: '→', 4: '↓' };

export class Viewer {
  // recipe: {programs: [text or bytes, ...] in slot order, small, seed}.
  constructor(container, recipe, { playToEnd = false } = {}) {
    this.engine = sharedEngine();
    this.recipe = recipe;
    this.playing = false;
    this.speed = DefaultSpeed;
    this.frame = null;
    this.length = 0;
    this.programs = [];
    this.end = null;
    this.busy = Promise.resolve();
    this.started = 0;
    this.shownSeconds = 0;
    this.hovered = null;
    this.build(container);
    this.ready = this.restart().then(() => (playToEnd ? this.toEnd() : undefined));
  }

  build(container) {
    clear(container);
    this.canvas = element('canvas', {
      width: PictureWidth,
      height: PictureHeight,
      class: 'field',
      tabindex: '0',
      'aria-label': t('replay'),
    });
    this.playButton = element('button', { type: 'button', id: 'play' }, t('play'));
    this.stepButton = element('button', { type: 'button', id: 'step' }, t('step'));
    this.endButton = element('button', { type: 'button', id: 'to-end' }, t('toEnd'));
    this.speedChoice = element(
      'select',
      { id: 'speed' },
      ...Speeds.map((speed) =>
        element(
          'option',
          { value: String(speed), ...(speed === DefaultSpeed ? { selected: '' } : {}) },
          speed === Infinity ? t('wholeGame') : `${speed} ${t('cyclesPerSecond')}`,
        ),
      ),
    );
    this.slider = element('input', { type: 'range', id: 'cycle', min: '0', max: '50000', value: '0' });
    this.cycleShown = element('output', { id: 'cycle-shown', for: 'cycle' }, '0');
    this.result = element('output', { id: 'result', 'aria-live': 'polite' });
    this.inspector = element('section', { id: 'inspector', class: 'inspector', 'aria-live': 'polite' });
    this.errorBox = element('p', { class: 'error', role: 'alert', hidden: '' });
    const controls = element(
      'div',
      { class: 'controls' },
      this.playButton,
      this.stepButton,
      this.endButton,
      element('label', { for: 'speed' }, t('speed')),
      this.speedChoice,
      element('label', { for: 'cycle' }, t('cycle')),
      this.slider,
      this.cycleShown,
    );
    container.append(
      element('div', { class: 'viewer' }, element('div', { class: 'picture' }, this.canvas), this.inspector),
      controls,
      this.result,
      this.errorBox,
    );
    this.playButton.addEventListener('click', () => (this.playing ? this.pause() : this.play()));
    this.stepButton.addEventListener('click', () => {
      this.pause();
      this.queue(() => this.advance(1));
    });
    this.endButton.addEventListener('click', () => this.toEnd());
    this.speedChoice.addEventListener('change', () => {
      this.speed = Number(this.speedChoice.value);
    });
    this.slider.addEventListener('change', () => {
      this.pause();
      this.seek(Number(this.slider.value));
    });
    this.canvas.addEventListener('mousemove', (event) => {
      const box = this.canvas.getBoundingClientRect();
      const px = ((event.clientX - box.left) * PictureWidth) / box.width;
      const py = ((event.clientY - box.top) * PictureHeight) / box.height;
      const cell = this.frame && cellAt(this.frame.field_size, px, py);
      if (cell) this.inspect(cell.x, cell.y);
    });
    this.canvas.addEventListener('keydown', (event) => {
      if (!this.frame) return;
      const moves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
      const move = moves[event.key];
      if (!move) return;
      event.preventDefault();
      const at = this.hovered || { x: 1, y: 1 };
      const n = this.frame.field_size;
      this.inspect(Math.min(n, Math.max(1, at.x + move[0])), Math.min(n, Math.max(1, at.y + move[1])));
    });
  }

  // Engine calls one after another: a step never overtakes a restart.
  queue(work) {
    this.busy = this.busy.then(work).catch((error) => this.showError(error));
    return this.busy;
  }

  showError(error) {
    this.pause();
    this.errorBox.hidden = false;
    this.errorBox.textContent = `${t('errorPrefix')}: ${error.message || error}`;
  }

  async restart() {
    return this.queue(async () => {
      // How far the round goes, computed at once as the tournament computes
      // it, so that the slider spans the whole round from the start: a win
      // found in cycle k ends the game there, a draw at the limit.
      if (!this.length) {
        const { games } = await this.engine.call('rounds', { ...this.recipe, rounds: 1 });
        this.length = games[0].winner === 0 ? games[0].cycles : games[0].cycles + 1;
        this.slider.max = String(this.length);
      }
      const answer = await this.engine.call('round', this.recipe);
      this.programs = answer.programs;
      this.end = null;
      this.started = performance.now();
      await this.show(answer.frame);
    });
  }

  async show(frame) {
    this.frame = frame;
    if (frame.ended && !this.end) {
      this.end = { winner: frame.winner, cycles: frame.cycles, max_generation: frame.max_generation };
      this.slider.max = String(frame.cycle);
      this.pause();
    }
    this.slider.value = String(frame.cycle);
    this.cycleShown.textContent = String(frame.cycle);
    const seconds = this.end ? this.shownSeconds : Math.floor((performance.now() - this.started) / 1000);
    this.shownSeconds = seconds;
    const panel = frame.ended ? resultLines(this.programs, this.end, seconds) : null;
    if (frame.ended) {
      this.result.dataset.winner = String(this.end.winner);
      this.result.dataset.cycles = String(this.end.cycles);
      this.result.textContent = panel.lines[0];
    } else {
      delete this.result.dataset.winner;
      delete this.result.dataset.cycles;
      this.result.textContent = '';
    }
    await drawPicture(this.canvas, this.programs, frame, seconds, panel);
    this.canvas.dataset.cycle = String(frame.cycle);
    if (this.hovered) await this.describe(this.hovered.x, this.hovered.y);
  }

  async advance(cycles) {
    if (this.frame && this.frame.ended) return;
    await this.show(await this.engine.call('step', { cycles }));
  }

  async seek(cycle) {
    return this.queue(async () => {
      if (!this.frame || cycle < this.frame.cycle) {
        const answer = await this.engine.call('round', this.recipe);
        this.programs = answer.programs;
        this.frame = answer.frame;
      }
      const cycles = cycle - this.frame.cycle;
      if (cycles > 0) await this.advance(cycles);
      else await this.show(this.frame);
    });
  }

  toEnd() {
    this.pause();
    return this.queue(async () => {
      if (!this.frame || !this.frame.ended) await this.show(await this.engine.call('finish'));
    });
  }

  play() {
    if (this.frame && this.frame.ended) return;
    this.playing = true;
    this.playButton.textContent = t('pause');
    if (this.speed === Infinity) {
      this.toEnd();
      return;
    }
    let last = performance.now();
    let owed = 0;
    let waiting = false;
    const tick = (now) => {
      if (!this.playing) return;
      if (this.speed === Infinity) {
        this.toEnd();
        return;
      }
      owed += ((now - last) / 1000) * this.speed;
      last = now;
      const due = Math.floor(owed);
      if (due > 0 && !waiting) {
        owed -= due;
        waiting = true;
        this.queue(() => this.advance(due)).then(() => {
          waiting = false;
        });
      }
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }

  pause() {
    this.playing = false;
    this.playButton.textContent = t('play');
  }

  inspect(x, y) {
    this.hovered = { x, y };
    return this.queue(() => this.describe(x, y));
  }

  // The process under the pointer, as `show` tells a cell and `trace` a
  // line: its program, its registers and the instruction it executes next.
  async describe(x, y) {
    const cell = await this.engine.call('cell', { x, y });
    clear(this.inspector);
    this.inspector.append(element('h3', {}, `(${x}, ${y})`));
    if (cell.free) {
      this.inspector.append(element('p', { id: 'cell-free' }, t('freeCell')));
      return;
    }
    const registers = element(
      'table',
      { class: 'registers', id: 'cell-registers' },
      element('caption', {}, t('registers')),
      element('tr', {}, ...cell.regs.map((_, i) => element('th', { scope: 'col' }, `r${i + 1}`))),
      element('tr', {}, ...cell.regs.map((value) => element('td', {}, String(value)))),
    );
    const code = element(
      'ol',
      { class: 'code', start: '2' },
      ...cell.code.map((words, i) =>
        element('li', i + 1 === cell.ip ? { class: 'next', 'aria-current': 'step' } : {}, words),
      ),
    );
    this.inspector.append(
      element(
        'p',
        { id: 'cell-program' },
        `${t('process')}: ${cell.owner}: ${cell.name} ${Directions[cell.dir] || ''}`,
      ),
      registers,
      element(
        'p',
        { id: 'cell-next' },
        `${t('nextInstruction')}: ${t('line')} ${cell.line}: `,
        element('code', {}, cell.next),
      ),
      code,
    );
  }
}
