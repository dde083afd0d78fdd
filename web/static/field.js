// The window's picture of a game, drawn on a canvas: the background, the
// board, every process as a disc in its program's colour with its direction
// mark, the side panel's table of programs, the counters and the result
// panel, at the places and in the colours the window uses.

export const PictureWidth = 718;
export const PictureHeight = 534;
const BoardLeft = 10;
const BoardTop = 10;
const White = '#ffffff';
const GridGrey = '#b4b4b4';
const BoardNavy = '#17344f';
const NoWinnerGrey = '#808080';
const Font = '10px "Liberation Sans", Arial, sans-serif';

function loadImage(url) {
  const image = new Image();
  image.src = url;
  return image.decode().then(() => image, () => null);
}

const pictures = Promise.all([
  loadImage(new URL('./pictures/background.png', import.meta.url)),
  loadImage(new URL('./pictures/eliminated.png', import.meta.url)),
]).then(([background, eliminated]) => ({ background, eliminated }));

// A rectangle as the window draws one: its right and bottom edges are
// exclusive, the outline one pixel inside.
function rectangle(c, left, top, right, bottom, fill, outline) {
  if (fill) {
    c.fillStyle = fill;
    c.fillRect(left, top, right - left, bottom - top);
  }
  if (outline) {
    c.strokeStyle = outline;
    c.lineWidth = 1;
    c.strokeRect(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
  }
}

function disc(c, left, top, right, bottom, fill, outline) {
  c.beginPath();
  c.ellipse((left + right) / 2, (top + bottom) / 2, (right - left) / 2 - 0.5, (bottom - top) / 2 - 0.5, 0, 0, Math.PI * 2);
  c.fillStyle = fill;
  c.fill();
  c.strokeStyle = outline;
  c.lineWidth = 1;
  c.stroke();
}

function line(c, x1, y1, x2, y2) {
  c.beginPath();
  c.moveTo(x1 + 0.5, y1 + 0.5);
  c.lineTo(x2 + 0.5, y2 + 0.5);
  c.stroke();
}

function text(c, x, y, words) {
  c.fillText(words, x, y + 1);
}

// The direction mark: one white pixel at the disc's edge in the large
// field, a white chevron in the small one.
function directionMark(c, left, top, size, large, dir) {
  c.fillStyle = White;
  c.strokeStyle = White;
  if (large) {
    const h = size / 2 - 1;
    const pixel = { 1: [2, h], 2: [h, 2], 3: [7, h], 4: [h, 7] }[dir];
    if (pixel) c.fillRect(left + pixel[0], top + pixel[1], 1, 1);
    return;
  }
  const S = size;
  const strokes = {
    1: [[7, 13, 3, 9], [4, 9, 8, 5]],
    2: [[13, 7, 9, 3], [9, 4, 5, 8]],
    3: [[S - 8, 13, S - 4, 9], [S - 5, 9, S - 9, 5]],
    4: [[13, S - 8, 9, S - 4], [9, S - 5, 5, S - 9]],
  }[dir] || [];
  for (const [x1, y1, x2, y2] of strokes) line(c, left + x1, top + y1, left + x2, top + y2);
}

export function cellSize(fieldSize) {
  return fieldSize === 20 ? 20 : 10;
}

// The cell under a point of the picture, or null.
export function cellAt(fieldSize, px, py) {
  const size = cellSize(fieldSize);
  const x = Math.floor((px - BoardLeft) / size) + 1;
  const y = Math.floor((py - BoardTop) / size) + 1;
  if (px < BoardLeft || py < BoardTop || x < 1 || y < 1 || x > fieldSize || y > fieldSize) return null;
  return { x, y };
}

// Draws the whole picture. Programs: [{name, color}] in slot order; frame:
// the engine's frame; seconds: the counter shown; result: the result
// panel's texts, or null while the game goes on.
export async function drawPicture(canvas, programs, frame, seconds, result) {
  const { background, eliminated } = await pictures;
  const c = canvas.getContext('2d');
  c.imageSmoothingEnabled = false;
  if (background) c.drawImage(background, 0, 0, PictureWidth, PictureHeight);
  else rectangle(c, 0, 0, PictureWidth, PictureHeight, '#10243a');
  c.font = Font;
  c.textBaseline = 'top';

  const size = cellSize(frame.field_size);
  const large = frame.field_size !== 20;
  const board = frame.field_size * size;
  if (large) {
    rectangle(c, BoardLeft, BoardTop, board + BoardLeft, board + BoardTop, BoardNavy, GridGrey);
  } else {
    c.strokeStyle = GridGrey;
    line(c, 10, 10, 10, board + 10);
    line(c, 10, 10, board + 10, 10);
    for (let i = 1; i <= frame.field_size; i += 1) {
      line(c, i * size + 10, 10, i * size + 10, board + 10);
      line(c, 10, i * size + 10, board + 10, i * size + 10);
    }
  }
  const cells = frame.cells;
  for (let y = 1; y <= frame.field_size; y += 1) {
    for (let x = 1; x <= frame.field_size; x += 1) {
      const at = ((y - 1) * frame.field_size + (x - 1)) * 2;
      const owner = cells.charCodeAt(at) - 64;
      if (owner < 1) continue;
      const program = programs[owner - 1];
      const left = (x - 1) * size + BoardLeft;
      const top = (y - 1) * size + BoardTop;
      disc(c, left + 1, top + 1, left + size - 1, top + size - 1, program.color, large ? program.color : White);
      directionMark(c, left, top, size, large, cells.charCodeAt(at + 1) - 48);
    }
  }

  // The table of programs, ranked while the game runs.
  c.fillStyle = White;
  text(c, 424, 8, 'Место      Имя программы      Процессы   Поколение');
  frame.order.forEach((slot, index) => {
    const row = index + 1;
    const y = 15 * row + 15;
    const [processes, generation] = frame.processes[slot - 1];
    if (frame.running && processes === 0) {
      if (eliminated) c.drawImage(eliminated, 426, y, 274, 14);
      rectangle(c, 426, y, 700, y + 14, null, White);
    }
    c.fillStyle = White;
    text(c, 437, y, String(row));
    text(c, 490, y, `${slot}:`);
    text(c, 510, y, programs[slot - 1].name);
    text(c, 600, y, String(processes));
    text(c, 662, y, String(generation));
    rectangle(c, 478, y + 2, 488, y + 12, programs[slot - 1].color, White);
  });

  c.fillStyle = White;
  text(c, 3, PictureHeight - 47, 'Квирлан — игра программистов');
  text(c, PictureWidth - 120, PictureHeight - 47, `Программ: ${programs.length} из 15`);
  text(c, 310, 433, `Время: ${seconds} секунд`);
  text(c, 310, 448, `Циклы: ${frame.cycle}`);

  if (result) {
    const cx = PictureWidth / 2;
    const cy = PictureHeight / 2;
    if (background) c.drawImage(background, cx - 200, cy - 100, 400, 200);
    rectangle(c, cx - 200, cy - 100, cx + 200, cy + 100, null, White);
    rectangle(c, cx - 190, cy - 88, cx - 180, cy - 78, result.color || NoWinnerGrey, White);
    c.fillStyle = White;
    result.lines.forEach((words, index) => text(c, cx - 175, cy - 90 + 15 * index, words));
  }
}

// The result panel's lines, as the window words them.
export function resultLines(programs, end, seconds) {
  const lines = [];
  if (end.winner === 0) lines.push('Ничья!');
  else lines.push(`${end.winner}: ${programs[end.winner - 1].name} победил.`);
  lines.push(`Общее количество времени эмуляции: ${seconds} секунд.`);
  lines.push(`Общее количество циклов эмуляции: ${end.cycles}.`);
  if (end.winner !== 0) lines.push(`Количество поколений процессов: ${end.max_generation}.`);
  return { lines, color: end.winner === 0 ? NoWinnerGrey : programs[end.winner - 1].color };
}
