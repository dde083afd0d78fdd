// A hill made as a player makes one: created with `kvirlan-hill admin`,
// filled through `kvirlan-hill submit` on a running server.
import path from 'node:path';
import { writeFileSync } from 'node:fs';
import { example, hill, scratch, startServer } from './support.mjs';

export async function exampleHill(names, { name = 'examples', rounds = 10, seed = 7, small = false } = {}) {
  const folder = scratch();
  const db = `sqlite:${path.join(folder, 'hill.db')}`;
  hill('admin', '--db', db, 'create-hill', name, '--rounds', String(rounds), '--seed', String(seed), ...(small ? ['--small'] : []));
  const tokenFile = path.join(folder, 'author.token');
  writeFileSync(tokenFile, hill('admin', '--db', db, 'token', 'author', 'tester').trim() + '\n', { mode: 0o600 });
  const server = await startServer({ folder });
  const files = {};
  for (const program of names.map(example)) {
    files[program.sha256] = program.file;
    hill('submit', '--server', server.url, '--token-file', tokenFile, '--hill', name, program.file);
  }
  const pairs = (await (await fetch(`${server.url}/api/v1/hills/${name}/pairs`)).json()).pairs;
  const about = await (await fetch(`${server.url}/api/v1/hills/${name}`)).json();
  return { server, hill: { name, small, files, pairs, about, tokenFile, db } };
}
