// Every text of the page in Russian and English. The language is the
// reader's choice once made (kept in the browser), else the browser's own.
const texts = {
  ru: {
    title: 'Квирлан: холм',
    hills: 'Холмы',
    language: 'Язык',
    loading: 'Загрузка…',
    serverDown: 'Сервер не отвечает. Попробуйте ещё раз позже.',
    notFound: 'Не найдено.',
    errorPrefix: 'Ошибка',
    hill: 'Холм',
    field: 'Поле',
    large: '40 × 40',
    small: '20 × 20',
    size: 'Мест',
    rounds: 'Раундов в паре',
    seed: 'Зерно',
    king: 'Король',
    members: 'Участников',
    queue: 'Очередь',
    place: 'Место',
    name: 'Имя',
    author: 'Автор',
    score: 'Очки',
    wins: 'Побед',
    draws: 'Ничьих',
    losses: 'Поражений',
    rating: 'Рейтинг',
    age: 'Возраст',
    entered: 'Вошла',
    provisional: 'предварительно',
    ranking: 'Рейтинг программ',
    matrix: 'Матрица пар',
    matrixNote: 'Очки строки против столбца за раунд (3 за победу, 1 за ничью).',
    events: 'События',
    pairs: 'Пары',
    program: 'Программа',
    text: 'Текст',
    remarks: 'Замечания проверки',
    noRemarks: 'Замечаний нет.',
    results: 'Результаты',
    history: 'История',
    opponent: 'Соперник',
    pair: 'Пара',
    round: 'Раунд',
    winner: 'Победитель',
    cycles: 'Циклы',
    draw: 'ничья',
    replayLine: 'Повторить в терминале',
    replay: 'Повтор',
    play: 'Пуск',
    pause: 'Пауза',
    step: 'Шаг',
    toEnd: 'До конца',
    speed: 'Скорость',
    cyclesPerSecond: 'циклов в секунду',
    wholeGame: 'вся игра сразу',
    cycle: 'Цикл',
    process: 'Процесс',
    registers: 'Регистры',
    nextInstruction: 'Следующая инструкция',
    line: 'строка',
    freeCell: 'Клетка свободна.',
    submit: 'Отправить программу',
    programFile: 'Файл программы',
    programText: 'Текст программы',
    token: 'Токен автора',
    send: 'Отправить',
    tryIt: 'Сыграть в браузере',
    tryAgainst: 'Против',
    wholeHill: 'всего холма',
    wouldPlace: 'Место, которое она заняла бы',
    loadFailed: 'Программа не загружается',
    checkOk: 'Программа загружена: замечаний нет.',
    tokenRefused: 'Токен не принят.',
    rateLimited: 'Слишком много отправок; подождите.',
    duplicate: 'Эта программа уже есть на холме.',
    tooLarge: 'Программа слишком велика.',
    queued: 'Отправлено; ждёт своей очереди.',
    playing: 'Играет',
    refused: 'не вошла',
    enteredAt: 'вошла на место',
    noHills: 'Холмов пока нет.',
    sortBy: 'Сортировать по',
    live: 'Обновляется вживую',
    kindEntered: 'вошла',
    kindFell: 'выбыла',
    kindKing: 'новый король',
    empty: 'Пусто.',
  },
  en: {
    title: 'Kvirlan: the hill',
    hills: 'Hills',
    language: 'Language',
    loading: 'Loading…',
    serverDown: 'The server does not answer. Try again later.',
    notFound: 'Not found.',
    errorPrefix: 'Error',
    hill: 'Hill',
    field: 'Field',
    large: '40 × 40',
    small: '20 × 20',
    size: 'Places',
    rounds: 'Rounds a pair',
    seed: 'Seed',
    king: 'King',
    members: 'Members',
    queue: 'Queue',
    place: 'Place',
    name: 'Name',
    author: 'Author',
    score: 'Score',
    wins: 'Wins',
    draws: 'Draws',
    losses: 'Losses',
    rating: 'Rating',
    age: 'Age',
    entered: 'Entered',
    provisional: 'provisional',
    ranking: 'Ranking',
    matrix: 'Pair matrix',
    matrixNote: 'Points of the row against the column per round (3 a win, 1 a draw).',
    events: 'Events',
    pairs: 'Pairs',
    program: 'Program',
    text: 'Text',
    remarks: 'Check remarks',
    noRemarks: 'No remarks.',
    results: 'Results',
    history: 'History',
    opponent: 'Opponent',
    pair: 'Pair',
    round: 'Round',
    winner: 'Winner',
    cycles: 'Cycles',
    draw: 'draw',
    replayLine: 'Replay in a terminal',
    replay: 'Replay',
    play: 'Play',
    pause: 'Pause',
    step: 'Step',
    toEnd: 'To the end',
    speed: 'Speed',
    cyclesPerSecond: 'cycles a second',
    wholeGame: 'the whole game at once',
    cycle: 'Cycle',
    process: 'Process',
    registers: 'Registers',
    nextInstruction: 'Next instruction',
    line: 'line',
    freeCell: 'The cell is free.',
    submit: 'Submit a program',
    programFile: 'Program file',
    programText: 'Program text',
    token: 'Author token',
    send: 'Submit',
    tryIt: 'Play in the browser',
    tryAgainst: 'Against',
    wholeHill: 'the whole hill',
    wouldPlace: 'The place it would take',
    loadFailed: 'The program does not load',
    checkOk: 'The program loads: no remarks.',
    tokenRefused: 'The token was refused.',
    rateLimited: 'Too many submissions; wait a little.',
    duplicate: 'This program is already on the hill.',
    tooLarge: 'The program is too large.',
    queued: 'Submitted; waiting for its turn.',
    playing: 'Playing',
    refused: 'did not enter',
    enteredAt: 'entered at place',
    noHills: 'No hills yet.',
    sortBy: 'Sort by',
    live: 'Updated live',
    kindEntered: 'entered',
    kindFell: 'fell off',
    kindKing: 'new king',
    empty: 'Empty.',
  },
};

export const languages = Object.keys(texts);

export function chosenLanguage() {
  let kept = null;
  try {
    kept = localStorage.getItem('kvirlan-language');
  } catch {
    kept = null;
  }
  if (kept && texts[kept]) return kept;
  const browser = (navigator.languages && navigator.languages[0]) || navigator.language || 'en';
  return browser.toLowerCase().startsWith('ru') ? 'ru' : 'en';
}

export function keepLanguage(language) {
  try {
    localStorage.setItem('kvirlan-language', language);
  } catch {
    // A browser that keeps nothing still shows the page in the language chosen.
  }
}

let current = chosenLanguage();

export function setLanguage(language) {
  current = texts[language] ? language : 'en';
  document.documentElement.lang = current;
}

export function language() {
  return current;
}

export function t(key) {
  return texts[current][key] ?? texts.en[key] ?? key;
}
