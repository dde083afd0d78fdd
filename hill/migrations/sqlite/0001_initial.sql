-- The hill's first schema. Programs are kept once, by the SHA-256 of their
-- bytes; nothing a hill has seen is ever deleted: a member that fell off
-- keeps its row (active = 0), every challenge keeps its submission, every
-- block of rounds played keeps its result.
CREATE TABLE hills (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  small INTEGER NOT NULL,
  size INTEGER NOT NULL,
  rounds INTEGER NOT NULL,
  max_rounds INTEGER NOT NULL,
  seed INTEGER NOT NULL,
  publish_texts INTEGER NOT NULL,
  created INTEGER NOT NULL
);
CREATE TABLE programs (
  sha256 TEXT PRIMARY KEY,
  bytes TEXT NOT NULL,
  name TEXT NOT NULL,
  remarks TEXT NOT NULL
);
CREATE TABLE tokens (
  hash TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  name TEXT NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0,
  created INTEGER NOT NULL
);
CREATE TABLE submissions (
  id INTEGER PRIMARY KEY,
  hill INTEGER NOT NULL REFERENCES hills (id),
  sha256 TEXT NOT NULL REFERENCES programs (sha256),
  author TEXT NOT NULL,
  state TEXT NOT NULL,
  place INTEGER,
  submitted INTEGER NOT NULL,
  decided INTEGER,
  UNIQUE (hill, sha256)
);
CREATE TABLE members (
  hill INTEGER NOT NULL REFERENCES hills (id),
  sha256 TEXT NOT NULL REFERENCES programs (sha256),
  submission INTEGER NOT NULL REFERENCES submissions (id),
  age INTEGER NOT NULL DEFAULT 0,
  active INTEGER NOT NULL DEFAULT 1,
  entered INTEGER NOT NULL,
  left_at INTEGER,
  PRIMARY KEY (hill, sha256)
);
CREATE TABLE results (
  engine TEXT NOT NULL,
  small INTEGER NOT NULL,
  first TEXT NOT NULL,
  second TEXT NOT NULL,
  seed INTEGER NOT NULL,
  first_round INTEGER NOT NULL,
  rounds INTEGER NOT NULL,
  first_wins INTEGER NOT NULL,
  draws INTEGER NOT NULL,
  second_wins INTEGER NOT NULL,
  cycles INTEGER NOT NULL,
  games TEXT NOT NULL,
  worker TEXT NOT NULL,
  played INTEGER NOT NULL,
  PRIMARY KEY (engine, small, first, second, seed, first_round, rounds)
);
CREATE TABLE jobs (
  id INTEGER PRIMARY KEY,
  engine TEXT NOT NULL,
  small INTEGER NOT NULL,
  first TEXT NOT NULL,
  second TEXT NOT NULL,
  seed INTEGER NOT NULL,
  first_round INTEGER NOT NULL,
  rounds INTEGER NOT NULL,
  priority INTEGER NOT NULL,
  state TEXT NOT NULL,
  lease TEXT,
  worker TEXT,
  deadline INTEGER,
  UNIQUE (engine, small, first, second, seed, first_round, rounds)
);
CREATE INDEX jobs_queue ON jobs (state, priority, id);
CREATE TABLE history (
  id INTEGER PRIMARY KEY,
  hill INTEGER NOT NULL REFERENCES hills (id),
  submission INTEGER NOT NULL REFERENCES submissions (id),
  standings TEXT NOT NULL,
  at INTEGER NOT NULL
);
CREATE TABLE events (
  id INTEGER PRIMARY KEY,
  hill INTEGER NOT NULL REFERENCES hills (id),
  kind TEXT NOT NULL,
  data TEXT NOT NULL,
  at INTEGER NOT NULL
);
