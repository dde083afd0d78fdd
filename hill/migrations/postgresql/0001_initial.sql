-- The hill's first schema. Programs are kept once, by the SHA-256 of their
-- bytes; nothing a hill has seen is ever deleted: a member that fell off
-- keeps its row (active = 0), every challenge keeps its submission, every
-- block of rounds played keeps its result.
CREATE TABLE hills (
  id BIGSERIAL PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  small BIGINT NOT NULL,
  size BIGINT NOT NULL,
  rounds BIGINT NOT NULL,
  max_rounds BIGINT NOT NULL,
  seed BIGINT NOT NULL,
  publish_texts BIGINT NOT NULL,
  created BIGINT NOT NULL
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
  revoked BIGINT NOT NULL DEFAULT 0,
  created BIGINT NOT NULL
);
CREATE TABLE submissions (
  id BIGSERIAL PRIMARY KEY,
  hill BIGINT NOT NULL REFERENCES hills (id),
  sha256 TEXT NOT NULL REFERENCES programs (sha256),
  author TEXT NOT NULL,
  state TEXT NOT NULL,
  place BIGINT,
  submitted BIGINT NOT NULL,
  decided BIGINT,
  UNIQUE (hill, sha256)
);
CREATE TABLE members (
  hill BIGINT NOT NULL REFERENCES hills (id),
  sha256 TEXT NOT NULL REFERENCES programs (sha256),
  submission BIGINT NOT NULL REFERENCES submissions (id),
  age BIGINT NOT NULL DEFAULT 0,
  active BIGINT NOT NULL DEFAULT 1,
  entered BIGINT NOT NULL,
  left_at BIGINT,
  PRIMARY KEY (hill, sha256)
);
CREATE TABLE results (
  engine TEXT NOT NULL,
  small BIGINT NOT NULL,
  first TEXT NOT NULL,
  second TEXT NOT NULL,
  seed BIGINT NOT NULL,
  first_round BIGINT NOT NULL,
  rounds BIGINT NOT NULL,
  first_wins BIGINT NOT NULL,
  draws BIGINT NOT NULL,
  second_wins BIGINT NOT NULL,
  cycles BIGINT NOT NULL,
  games TEXT NOT NULL,
  worker TEXT NOT NULL,
  played BIGINT NOT NULL,
  PRIMARY KEY (engine, small, first, second, seed, first_round, rounds)
);
CREATE TABLE jobs (
  id BIGSERIAL PRIMARY KEY,
  engine TEXT NOT NULL,
  small BIGINT NOT NULL,
  first TEXT NOT NULL,
  second TEXT NOT NULL,
  seed BIGINT NOT NULL,
  first_round BIGINT NOT NULL,
  rounds BIGINT NOT NULL,
  priority BIGINT NOT NULL,
  state TEXT NOT NULL,
  lease TEXT,
  worker TEXT,
  deadline BIGINT,
  UNIQUE (engine, small, first, second, seed, first_round, rounds)
);
CREATE INDEX jobs_queue ON jobs (state, priority, id);
CREATE TABLE history (
  id BIGSERIAL PRIMARY KEY,
  hill BIGINT NOT NULL REFERENCES hills (id),
  submission BIGINT NOT NULL REFERENCES submissions (id),
  standings TEXT NOT NULL,
  at BIGINT NOT NULL
);
CREATE TABLE events (
  id BIGSERIAL PRIMARY KEY,
  hill BIGINT NOT NULL REFERENCES hills (id),
  kind TEXT NOT NULL,
  data TEXT NOT NULL,
  at BIGINT NOT NULL
);
