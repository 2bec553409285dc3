// The page served as `make serve-web` serves it (scripts/serve-web: pre-compressed copies,
// ETag and no-cache), with every answer noted: { status, name, encoding, bytes } in
// `requests`, so that a test or a bench can say what crossed the wire.
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

import { pageDir, sourceDir } from './support.mjs';

export async function serveWeb({ folder = pageDir } = {}) {
  const child = spawn('python3', [join(sourceDir, 'scripts', 'serve-web'), folder, '--port', '0', '--log'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const requests = [];
  const lines = createInterface({ input: child.stdout });
  const port = await new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`serve-web ended (status ${code}) before serving`)));
    lines.once('line', (line) => {
      const found = /^serving http:\/\/127\.0\.0\.1:(\d+)\/$/.exec(line);
      if (found) resolve(Number(found[1]));
      else reject(new Error(`serve-web said: ${line}`));
    });
  });
  lines.on('line', (line) => {
    const noted = /^(\d{3}) (\S+) (\S+) (\d+)$/.exec(line);
    if (noted) requests.push({ status: Number(noted[1]), name: noted[2], encoding: noted[3], bytes: Number(noted[4]) });
  });
  return {
    port,
    requests,
    url: (query, file = 'index.html') => `http://127.0.0.1:${port}/${file}?${new URLSearchParams(query)}`,
    close: () => new Promise((resolve) => {
      if (child.exitCode !== null || child.signalCode !== null) return resolve();
      child.once('exit', () => resolve());
      child.kill('SIGTERM');
    }),
  };
}
