-- The engine whose results a hill's standings show. When the engine
-- changes, the members' pairs are played again under the new one, and the
-- standings switch to it once they all are.
ALTER TABLE hills ADD COLUMN engine TEXT NOT NULL DEFAULT '';
