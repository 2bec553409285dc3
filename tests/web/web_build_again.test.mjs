// `make serve-web` runs `make web` first, which configures the browser build again: with
// nothing changed, that must link neither program again. Uses the build tree of
// `make web` (build/emscripten, or LAMPPANEL_WEB_BUILD); skipped without one.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { SKIPPED, sourceDir } from './support.mjs';

const buildDir = process.env.LAMPPANEL_WEB_BUILD || join(sourceDir, 'build', 'emscripten');
if (!existsSync(join(buildDir, 'build.ninja'))) {
  console.log(`skipped: no browser build in ${buildDir} (make web)`);
  process.exit(SKIPPED);
}
// Emscripten's JS optimiser needs Debian's node-acorn on Node's module path (as the Makefile sets it).
const env = { ...process.env, NODE_PATH: ['/usr/share/nodejs', process.env.NODE_PATH].filter(Boolean).join(':') };
const run = (command, args) => execFileSync(command, args, { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

test('configuring the browser build again leaves both programs linked', () => {
  const programs = ['zeltavin', 'morvisk'];
  run('cmake', ['--build', buildDir, '--target', ...programs]);
  run('cmake', ['-S', sourceDir, '-B', buildDir]);
  // A dry run stops at the glob check that comes first: the build itself is the test.
  const built = run('cmake', ['--build', buildDir, '--target', ...programs]);
  assert.doesNotMatch(built, /Linking/, `a second configure links again:\n${built}`);
});
