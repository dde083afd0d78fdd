-- Verification. A job chosen for it (verify = 1) is kept done only when two
-- workers elsewhere played the same games, or the server's own thread did;
-- until then each worker's games wait in checks, one row per worker. A
-- worker found to disagree with the others is blocked: its tokens are
-- refused from then on, and the results it had given are moved out of the
-- results (into discarded) to be played again.
ALTER TABLE jobs ADD COLUMN verify BIGINT NOT NULL DEFAULT 0;
CREATE TABLE checks (
  job BIGINT NOT NULL REFERENCES jobs (id),
  worker TEXT NOT NULL,
  games TEXT NOT NULL,
  played BIGINT NOT NULL,
  PRIMARY KEY (job, worker)
);
CREATE TABLE blocked_workers (
  worker TEXT PRIMARY KEY,
  job BIGINT NOT NULL,
  at BIGINT NOT NULL
);
CREATE TABLE discarded (
  engine TEXT NOT NULL,
  small BIGINT NOT NULL,
  first TEXT NOT NULL,
  second TEXT NOT NULL,
  seed BIGINT NOT NULL,
  first_round BIGINT NOT NULL,
  rounds BIGINT NOT NULL,
  games TEXT NOT NULL,
  worker TEXT NOT NULL,
  played BIGINT NOT NULL,
  discarded BIGINT NOT NULL
);
