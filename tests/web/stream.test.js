// SPDX-License-Identifier: MIT
// panelhost serve's WebSocket through raw clients: the picture stream, and clients that misbehave.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { inflateSync } from 'node:zlib';
import WebSocket from 'ws';
import { mkdtempSync, writeFileSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { startServe, state, waitForState, examplePanel, shareDir, saveFile } from './support.js';
import { join } from 'node:path';

// A client of window `name`: its messages as they come.
function watch(server, name, { origin, token = server.token } = {}) {
  const headers = origin === undefined ? {} : { Origin: origin };
  const socket = new WebSocket(`ws://${server.host}/ws/${name}?token=${token}`, { headers });
  const pictures = [];
  const texts = [];
  const waiters = [];
  socket.binaryType = 'nodebuffer';
  socket.on('message', (data, binary) => {
    if (binary && data[0] === 1) pictures.push(decodePicture(data));
    else if (!binary) texts.push(JSON.parse(data.toString()));
    for (const waiter of waiters.splice(0)) waiter();
  });
  const closed = new Promise((resolve) => socket.on('close', (code) => resolve(code)));
  const opened = new Promise((resolve, reject) => {
    socket.on('open', resolve);
    socket.on('error', reject);
  });
  return {
    socket, pictures, texts, opened, closed,
    // Resolves once `holds()` is true, checked at every message.
    async until(holds, what) {
      const guard = Date.now() + 60000;
      while (!holds()) {
        if (Date.now() > guard) throw new Error(`never ${what}`);
        await Promise.race([new Promise((resolve) => waiters.push(resolve)), closed,
          new Promise((resolve) => setTimeout(resolve, 1000))]);
      }
    },
  };
}

function decodePicture(buffer) {
  const width = buffer.readUInt16LE(1);
  const height = buffer.readUInt16LE(3);
  const count = buffer.readUInt16LE(5);
  const rects = [];
  let at = 7;
  for (let i = 0; i < count; ++i) {
    const [x, y, w, h] = [0, 2, 4, 6].map((o) => buffer.readUInt16LE(at + o));
    const length = buffer.readUInt32LE(at + 8);
    at += 12;
    const pixels = inflateSync(buffer.subarray(at, at + length));
    at += length;
    assert.equal(pixels.length, w * h * 4, 'a rectangle holds its pixels');
    rects.push({ x, y, w, h });
  }
  assert.equal(at, buffer.length, 'nothing after the last rectangle');
  return { width, height, rects };
}

test('a client gets the whole window once, then only what changed', async () => {
  const server = await startServe([examplePanel, '--listen', '127.0.0.1:0']);
  try {
    const client = watch(server, 'MAIN_PANEL');
    await client.opened;
    await client.until(() => client.pictures.length > 0, 'a first picture');
    assert.deepEqual(client.pictures[0], {
      width: 900, height: 540, rects: [{ x: 0, y: 0, w: 900, h: 540 }],
    });
    // The flight director's switch, pressed and released by this client.
    client.socket.send('down 7 59 279');
    client.socket.send('up 7');
    await waitForState(server, (s) => s.block.fdOn === 1, 'fdOn 1');
    await client.until(() => client.pictures.length > 1, 'a changed picture');
    const changed = client.pictures.at(-1);
    const area = changed.rects.reduce((sum, r) => sum + r.w * r.h, 0);
    assert.ok(area > 0 && area < 900 * 540 / 2, `the change is small: ${JSON.stringify(changed.rects)}`);
    client.socket.close();
  } finally {
    await server.stop();
  }
});

test('an upgrade is refused without the token, with a wrong one, from another origin', async () => {
  const server = await startServe([examplePanel, '--listen', '127.0.0.1:0']);
  try {
    const cases = [
      { what: 'no token', options: { token: '' } },
      { what: 'a wrong token', options: { token: 'f'.repeat(32) } },
      { what: 'another origin', options: { origin: 'http://attacker.example' } },
      { what: 'a look-alike origin', options: { origin: `http://${server.host}.attacker.example` } },
      { what: 'an unknown window', name: 'NO_SUCH_WINDOW', options: {} },
    ];
    for (const { what, name = 'MAIN_PANEL', options } of cases) {
      const client = watch(server, name, options);
      await assert.rejects(client.opened, undefined, what);
    }
    const own = watch(server, 'MAIN_PANEL', { origin: `http://${server.host}` });
    await own.opened;
    own.socket.close();
    assert.match(server.stderr(), /refused a WebSocket .*another origin/);
  } finally {
    await server.stop();
  }
});

test('garbage, huge messages and floods close or slow their own client only', async () => {
  const server = await startServe([examplePanel, '--listen', '127.0.0.1:0']);
  try {
    const bystander = watch(server, 'MAIN_PANEL');
    await bystander.opened;
    await bystander.until(() => bystander.pictures.length > 0, 'a first picture');
    const closing = [
      { what: 'an unknown word', send: (s) => s.send('jump 1 2 3') },
      { what: 'no numbers', send: (s) => s.send('down x y z') },
      { what: 'numbers out of range', send: (s) => s.send('down 1 99999999 2') },
      { what: 'a binary message', send: (s) => s.send(Buffer.from([1, 2, 3, 0, 255])) },
      { what: 'a huge message', send: (s) => s.send('down 1 2 3 '.repeat(200000)) },
      { what: 'bytes that are not UTF-8', send: (s) => s.send(Buffer.from([0xff, 0xfe, 0x20]), { binary: false }) },
    ];
    for (const { what, send } of closing) {
      const rogue = watch(server, 'MAIN_PANEL');
      await rogue.opened;
      send(rogue.socket);
      await rogue.closed
      assert.ok(server.alive(), what);
    }
    assert.match(server.stderr(), /closed client \d+ \(127\.0\.0\.1\): it sent an unknown message/);
    // A flood of moves: the server drops what is too fast and goes on.
    const flooder = watch(server, 'MAIN_PANEL');
    await flooder.opened;
    for (let i = 0; i < 20000; ++i) flooder.socket.send(`hover ${i % 900} ${i % 540}`);
    await new Promise((resolve) => flooder.socket.send('hover 1 1', resolve));
    // Raw TCP that is not HTTP at all.
    const raw = net.connect(server.port, '127.0.0.1');
    await new Promise((resolve) => raw.on('connect', resolve));
    await new Promise((resolve) => raw.write('\x00\x01garbage\r\n\r\n', resolve));
    raw.destroy();
    // A frame whose header promises a gigabyte, and then a client that goes away.
    const liar = watch(server, 'MAIN_PANEL');
    await liar.opened;
    const mask = [1, 2, 3, 4];
    await new Promise((resolve) =>
      liar.socket._socket.write(Buffer.from([0x81, 0xff, 0, 0, 0, 0, 0x40, 0, 0, 0, ...mask]), resolve));
    await new Promise((resolve) => liar.socket._socket.write(Buffer.alloc(65536, 0x41), resolve));
    liar.socket._socket.destroy();
    // The panel still answers, the bystander still sees changes, a new client still gets in.
    const seen = bystander.pictures.length;
    bystander.socket.send('down 3 59 279');
    bystander.socket.send('up 3');
    await waitForState(server, (s) => s.block.fdOn === 1, 'fdOn 1');
    await bystander.until(() => bystander.pictures.length > seen, 'a picture after the flood');
    const late = watch(server, 'THROTTLE_PANEL');
    await late.opened;
    await late.until(() => late.pictures.length > 0, 'a picture for a new client');
    assert.equal(bystander.socket.readyState, WebSocket.OPEN);
    assert.match(server.stderr(), /sends too fast: its input is dropped/);
    for (const client of [bystander, flooder, late]) client.socket.close();
    assert.equal((await state(server)).block.fdOn, 1);
  } finally {
    await server.stop();
  }
});

test('bad addresses and token files are refused with what was wrong', async () => {
  const { mkdtempSync, writeFileSync } = await import('node:fs');
  const { tmpdir } = await import('node:os');
  const { join } = await import('node:path');
  const { spawnSync } = await import('node:child_process');
  const folder = mkdtempSync(join(tmpdir(), 'panel-serve-args-'));
  writeFileSync(join(folder, 'short'), 'abc\n');
  writeFileSync(join(folder, 'spaces'), 'a token with spaces in it, long enough\n');
  const cases = [
    { args: ['--listen', '8057'], message: /--listen must be ADDR:PORT/ },
    { args: ['--listen', 'localhost:8057'], message: /--listen must be an IPv4 ADDR:PORT/ },
    { args: ['--listen', '127.0.0.1:70000'], message: /--listen must be an IPv4 ADDR:PORT/ },
    { args: ['--token-file', join(folder, 'missing')], message: /missing: cannot read the token file/ },
    { args: ['--token-file', join(folder, 'short')], message: /short:1: a token must have 22 to 256 characters/ },
    { args: ['--token-file', join(folder, 'spaces')], message: /spaces:1: a token holds only letters, digits/ },
  ];
  for (const { args, message } of cases) {
    const result = spawnSync(process.env.PANEL_TEST_PANELHOST, ['serve', examplePanel, ...args], {
      env: { ...process.env, PANEL_SHARED_MEMORY_SCOPE: `web-args-${process.pid}` },
      encoding: 'utf8',
      timeout: 60000,
    });
    assert.equal(result.status, 2, args.join(' '));
    assert.equal(result.stdout, '', args.join(' '));
    assert.match(result.stderr, message, args.join(' '));
  }
});

test('on every network it says who can operate the panel, and prints an address to reach', async () => {
  const server = await startServe([examplePanel, '--listen', '0.0.0.0:0']);
  try {
    assert.notEqual(new URL(server.url).hostname, '0.0.0.0');
    assert.match(server.token, /^[0-9a-f]{32}$/);
    await waitForState({ ...server, base: `http://127.0.0.1:${server.port}` }, () => true, 'an answer');
    assert.match(server.stderr(), /anyone who has the address and the token can operate the panel/);
  } finally {
    await server.stop();
  }
  // On loopback it says nothing of the kind.
  const local = await startServe([examplePanel, '--listen', '127.0.0.1:0']);
  try {
    await state(local);
    assert.doesNotMatch(local.stderr(), /anyone/);
  } finally {
    await local.stop();
  }
});

test('nothing is served but the pages, their own assets and the state', async () => {
  const server = await startServe([examplePanel, '--listen', '127.0.0.1:0']);
  try {
    const t = `token=${server.token}`;
    const cases = [
      { path: '/assets/window.js', status: 200, type: /^text\/javascript/ },
      { path: '/assets/panel.css', status: 200, type: /^text\/css/ },
      { path: `/window/THROTTLE_PANEL?${t}`, status: 200, type: /^text\/html/ },
      { path: `/window/1?${t}`, status: 200, type: /^text\/html/ },
      { path: `/state?${t}`, status: 200, type: /^application\/json/ },
      { path: `/assets/../../../etc/passwd?${t}`, status: 404 },
      { path: `/assets/%2e%2e/%2e%2e/etc/passwd?${t}`, status: 404 },
      // Decoded and cleaned to /etc/passwd: not an asset, so the token is asked for.
      { path: '/assets/..%2f..%2f..%2fetc%2fpasswd', status: 401 },
      { path: `/etc/passwd?${t}`, status: 404 },
      { path: `/window/9?${t}`, status: 404 },
      { path: `/window/..%2f..%2fetc%2fpasswd?${t}`, status: 404 },
      { path: '/assets/', status: 404 },
      { path: `/CMakeLists.txt?${t}`, status: 404 },
    ];
    for (const { path, status, type } of cases) {
      const response = await fetch(`${server.base}${path}`);
      assert.equal(response.status, status, path);
      if (type) assert.match(response.headers.get('content-type'), type, path);
      const body = await response.text();
      assert.doesNotMatch(body, /root:x:0/, path);
    }
    // Only GET: nothing changes the panel but a page's WebSocket.
    const posted = await fetch(`${server.base}/state?${t}`, { method: 'POST', body: 'x' });
    assert.equal(posted.status, 405);
    // The pages say where they may load from: only here.
    const page = await fetch(`${server.base}/window/0?${t}`);
    assert.match(page.headers.get('content-security-policy'), /default-src 'self'/);
  } finally {
    await server.stop();
  }
});

test('a client that does not read skips to the newest picture, and one that reads nothing for long is closed cleanly', async () => {
  // The approach changes the panel at every pass.
  const server = await startServe(['--script', join(shareDir, 'demo/approach.panel'), '--listen', '127.0.0.1:0']);
  try {
    const stalled = watch(server, '0');
    const reader = watch(server, '0');
    await Promise.all([stalled.opened, reader.opened]);
    await stalled.until(() => stalled.pictures.length > 0, 'a first picture');
    const whole = (p) => p.rects.length === 1 && p.rects[0].w === p.width && p.rects[0].h === p.height;

    // Five seconds: more than the socket buffers hold goes by while it reads nothing, less than
    // the server waits for a frame to go out. The other client gets every pass meanwhile.
    stalled.socket._socket.pause();
    let start = reader.pictures.length;
    await reader.until(() => reader.pictures.length >= start + 90, 'five seconds of passes');
    let before = stalled.pictures.length;
    stalled.socket._socket.resume();
    await stalled.until(() => stalled.pictures.slice(before).some(whole), 'a whole picture after the stall');

    // Reading nothing for longer than that, it is closed: never sent a frame cut short, which
    // would garble every message after it (each one is decoded as it comes).
    stalled.socket._socket.pause();
    start = reader.pictures.length;
    const cut = /closed client \d+ \(127\.0\.0\.1\): a frame could not be sent to it whole \(it read nothing for 10 s/;
    const guard = Date.now() + 120000;
    while (!cut.test(server.stderr()) && Date.now() < guard) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.match(server.stderr(), cut);
    assert.ok(reader.pictures.length > start + 90, 'the reader went on meanwhile');
    stalled.socket._socket.resume();
    assert.notEqual(await stalled.closed, undefined);
    const again = watch(server, '0');
    await again.until(() => again.pictures.length > 0, 'a picture after reconnecting');
    assert.ok(whole(again.pictures[0]), 'a new connection starts with the whole window');
    assert.ok(server.alive());
    for (const client of [reader, again]) client.socket.close();
  } finally {
    await server.stop();
  }
});

test('a followed panel file: its clients get the new window whole, hear the list, and its script plays again', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'panel-follow-'));
  const panelFile = join(folder, 'panel.cfg');
  const panel = (size, ident = 'QUADRANT') => '[Window Titles]\nWindow00=Quadrant\n[Window00]\n' +
    `size_mm=${size}\nvisible=1\nident=${ident}\ngauge00=QM_tharsis.throttles, 0, 0, 200\n`;
  writeFileSync(panelFile, panel('276,240'));
  const script = join(folder, 'levers.panel');
  writeFileSync(script, 'pass\n');
  const server = await startServe([panelFile, '--script', script, '--listen', '127.0.0.1:0'], { folder });
  try {
    const client = watch(server, 'QUADRANT');
    await client.opened;
    await client.until(() => client.pictures.length > 0, 'a first picture');
    assert.deepEqual(client.pictures[0], { width: 276, height: 240, rects: [{ x: 0, y: 0, w: 276, h: 240 }] });
    const played = new RegExp(`panelhost serve: playing ${script.replace(/[.]/g, '\\.')} again`);

    // The script alone: it plays again from its start.
    let from = server.stderr().length;
    saveFile(script, 'pass\npass\n');
    await server.saidAfter(from, played, 'the script plays again');

    // The panel file: reloaded, the script with it, and the window sent whole at its new size.
    from = server.stderr().length;
    saveFile(panelFile, panel('300,200'));
    const said = await server.saidAfter(from, played, 'the script plays again after the reload');
    assert.match(said, /panelhost serve: reloaded /);
    await client.until(() => client.pictures.at(-1).width === 300, 'a picture at the new size');
    assert.deepEqual(client.pictures.at(-1), { width: 300, height: 200, rects: [{ x: 0, y: 0, w: 300, h: 200 }] });
    assert.ok(client.texts.some((t) => JSON.stringify(t.windows) === '["QUADRANT"]'), JSON.stringify(client.texts));

    // Its window goes: the client is told, stays connected, and a new one is refused; back, it
    // gets the window whole again.
    saveFile(panelFile, panel('300,200', 'ELSEWHERE'));
    await client.until(() => client.texts.some((t) => t.gone === 'window QUADRANT is no longer on the panel'), 'told its window went');
    await assert.rejects(watch(server, 'QUADRANT').opened, undefined, 'a window that is not there');
    const seen = client.pictures.length;
    saveFile(panelFile, panel('276,240'));
    await client.until(() => client.texts.some((t) => t.gone === ''), 'told it is back');
    await client.until(() => client.pictures.length > seen && client.pictures.at(-1).width === 276, 'the window again');
    assert.deepEqual(client.pictures.at(-1).rects, [{ x: 0, y: 0, w: 276, h: 240 }]);
    assert.equal(client.socket.readyState, WebSocket.OPEN);
    client.socket.close();

    // An ident that is not UTF-8 (a panel file in Latin-1) is sent as text all the same.
    from = server.stderr().length;
    writeFileSync(panelFile, panel('276,240', 'CAF\u00e9'), 'latin1');
    await server.saidAfter(from, /panelhost serve: reloaded /, 'reloaded');
    const latin = watch(server, 'CAF%E9');
    await latin.opened;
    await latin.until(() => latin.pictures.length > 0, 'a picture of the Latin-1 window');
    saveFile(panelFile, panel('276,240'));
    await latin.until(() => latin.texts.some((t) => t.gone?.startsWith('window CAF')), 'told its window went');
    assert.ok(server.alive());
    latin.socket.close();
  } finally {
    await server.stop();
  }
});

test('a frame claiming far more than a message is cut off early: the memory stays bounded, others go on', async () => {
  const server = await startServe([examplePanel, '--listen', '127.0.0.1:0']);
  const rss = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${server.pid}/status`, 'utf8'))[1]) * 1024;
  const MiB = 1 << 20;
  try {
    const bystander = watch(server, 'MAIN_PANEL');
    await bystander.opened;
    await bystander.until(() => bystander.pictures.length > 0, 'a first picture');
    const cases = [
      // A server that held the frame would grow by all that is sent.
      { claim: 1n << 30n, send: 512 * MiB, most: 128 * MiB },
      { claim: 64n << 20n, send: 64 * MiB, most: 48 * MiB },
    ];
    for (const { claim, send, most } of cases) {
      const before = rss();
      const liar = watch(server, 'MAIN_PANEL');
      await liar.opened;
      const socket = liar.socket._socket;
      let cut = false;
      socket.on('close', () => (cut = true));
      socket.on('error', () => (cut = true));
      const header = Buffer.alloc(14);
      header[0] = 0x81;  // a final text frame
      header[1] = 0xff;  // masked, a 64-bit length
      header.writeBigUInt64BE(claim, 2);
      header.writeUInt32BE(0x01020304, 10);
      const chunk = Buffer.alloc(MiB, 0x41);
      let sent = 0, peak = before;
      await new Promise((resolve) => socket.write(header, resolve));
      while (sent < send && !cut) {
        if (!(await new Promise((resolve) => socket.write(chunk, (error) => resolve(!error))))) break;
        sent += MiB;
        peak = Math.max(peak, rss());
      }
      const cutByServer = cut;
      socket.destroy();
      await liar.closed;
      assert.ok(peak - before < most, `claimed ${claim}, sent ${sent >> 20} MiB: the server grew by ${(peak - before) >> 20} MiB`);
      assert.ok(cutByServer, `claimed ${claim}: the server took all ${sent >> 20} MiB sent`);
    }
    assert.match(server.stderr(), /closed client \d+ \(127\.0\.0\.1\): it sent a frame longer than any message/);
    // The bystander still works the panel and sees it; a new client still gets in.
    const seen = bystander.pictures.length;
    bystander.socket.send('down 3 59 279');
    bystander.socket.send('up 3');
    await waitForState(server, (s) => s.block.fdOn === 1, 'fdOn 1');
    await bystander.until(() => bystander.pictures.length > seen, 'a picture after the cut');
    const late = watch(server, 'THROTTLE_PANEL');
    await late.opened;
    await late.until(() => late.pictures.length > 0, 'a picture for a new client');
    for (const client of [bystander, late]) client.socket.close();
  } finally {
    await server.stop();
  }
});
