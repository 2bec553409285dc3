// scripts/serve-web, as `make serve-web` runs it: each file's pre-compressed copy by the
// encodings the request accepts, a 304 for a copy the browser holds, and nothing but
// the folder's own files.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { serveWeb } from './serve_web.mjs';

const folder = mkdtempSync(join(tmpdir(), 'lamp-panel-serve-'));
const outside = mkdtempSync(join(tmpdir(), 'lamp-panel-outside-'));
let server = null;

before(async () => {
  writeFileSync(join(folder, 'zeltavin.wasm'), 'plain bytes');
  writeFileSync(join(folder, 'zeltavin.wasm.br'), 'brotli bytes');
  writeFileSync(join(folder, 'zeltavin.wasm.gz'), 'gzip bytes');
  writeFileSync(join(folder, 'index.html'), '<!DOCTYPE html>');
  writeFileSync(join(folder, '.hidden'), 'hidden');
  writeFileSync(join(outside, 'secret.txt'), 'secret');
  symlinkSync(join(outside, 'secret.txt'), join(folder, 'linked.txt'));
  server = await serveWeb({ folder });
});
after(async () => {
  await server?.close();
  rmSync(folder, { recursive: true, force: true });
  rmSync(outside, { recursive: true, force: true });
});

function get(path, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port: server.port, path, headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks).toString() }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('each file is sent in the encoding the request accepts, its copy named by Content-Encoding', async () => {
  for (const [accept, body, encoding] of [
    ['br, gzip, deflate', 'brotli bytes', 'br'],
    ['gzip', 'gzip bytes', 'gzip'],
    ['gzip;q=0.5, br;q=0', 'gzip bytes', 'gzip'],
    ['deflate', 'plain bytes', undefined],
    [undefined, 'plain bytes', undefined],
  ]) {
    const answer = await get('/zeltavin.wasm?program=zeltavin', accept ? { 'Accept-Encoding': accept } : {});
    assert.equal(answer.status, 200, accept);
    assert.equal(answer.body, body, accept);
    assert.equal(answer.headers['content-encoding'], encoding, accept);
    assert.equal(answer.headers['content-type'], 'application/wasm');
    assert.equal(answer.headers.vary, 'Accept-Encoding');
    assert.equal(answer.headers['cache-control'], 'no-cache');
  }
  assert.equal((await get('/')).body, '<!DOCTYPE html>');
});

test('a copy the browser holds is answered 304 without a body, and each encoding has its own tag', async () => {
  const brotli = await get('/zeltavin.wasm', { 'Accept-Encoding': 'br' });
  const plain = await get('/zeltavin.wasm');
  assert.notEqual(brotli.headers.etag, plain.headers.etag);
  const again = await get('/zeltavin.wasm', { 'Accept-Encoding': 'br', 'If-None-Match': brotli.headers.etag });
  assert.equal(again.status, 304);
  assert.equal(again.body, '');
  assert.equal((await get('/zeltavin.wasm', { 'If-None-Match': brotli.headers.etag })).status, 200);
});

test('only the folder\'s own files are served', async () => {
  for (const path of ['/../secret.txt', '/%2e%2e/secret.txt', '/%2e%2e%2fsecret.txt', '/.hidden', '/linked.txt',
    '/zeltavin.wasm.br', '/missing.js', `/${encodeURIComponent(join(outside, 'secret.txt'))}`]) {
    const answer = await get(path);
    assert.equal(answer.status, 404, path);
    assert.ok(!answer.body.includes('secret'), path);
  }
});
