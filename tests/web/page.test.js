// SPDX-License-Identifier: MIT
// panelhost serve's pages in real Chromium: pictures, mouse, touch, several pages, reconnection.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, existsSync, mkdtempSync, mkdirSync, copyFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import dgram from 'node:dgram';
import { PNG } from 'pngjs';
import {
  startServe, runScript, state, waitForState, launchChromium, openWindow, pagePoint,
  canvasPixels, examplePanel, chromiumFound, blockScope, saveFile,
} from './support.js';

const skip = chromiumFound ? false : 'no chromium on PATH (PANEL_TEST_CHROMIUM names one)';
let browser;
before(async () => {
  if (!skip) browser = await launchChromium();
});
after(async () => browser?.close());

test('a window page shows what png window writes, pixel for pixel', { skip }, async () => {
  const server = await startServe([examplePanel, '--listen', '127.0.0.1:0']);
  try {
    const context = await browser.newContext();
    for (const window of ['MAIN_PANEL', 'THROTTLE_PANEL']) {
      const page = await openWindow(context, server, window);
      const shot = join(server.folder, `${window}.png`);
      const script = join(server.folder, `${window}.panel`);
      writeFileSync(script, `panel ${examplePanel}\npass\npass\npng window ${window} ${shot}\n`);
      await runScript(script);
      const expected = PNG.sync.read(readFileSync(shot));
      // The served panel stands still: whatever picture came last is the one of now.
      await page.waitForFunction(() => window.panelStats.pictures > 0);
      const shown = await canvasPixels(page);
      assert.equal(shown.width, expected.width, window);
      assert.equal(shown.height, expected.height, window);
      let differing = 0;
      for (let i = 0; i < shown.data.length; ++i) if (shown.data[i] !== expected.data[i]) ++differing;
      assert.equal(differing, 0, `${window}: ${differing} bytes differ from png window`);
    }
    await context.close();
  } finally {
    await server.stop();
  }
});

test('a mouse drag on a lever sends the events the same drag sends in a script', { skip }, async () => {
  const server = await startServe([examplePanel, '--listen', '127.0.0.1:0']);
  try {
    const context = await browser.newContext();
    const page = await openWindow(context, server, 'THROTTLE_PANEL');
    const [fromX, fromY] = await pagePoint(page, 30, 180);
    const [toX, toY] = await pagePoint(page, 30, 100);
    await page.mouse.move(fromX, fromY);
    await page.mouse.down();
    await page.mouse.move(toX, toY, { steps: 8 });
    // Outside the canvas the drag stays with its lever.
    await page.mouse.move(toX, -50, { steps: 4 });
    await page.mouse.move(toX, toY, { steps: 4 });
    await page.mouse.up();
    const script = join(server.folder, 'drag.panel');
    writeFileSync(script, `panel ${examplePanel}\npass\ndrag window THROTTLE_PANEL 30 180 30 100\npass\n`);
    const ran = await runScript(script);
    const expected = ran.events.at(-1);
    const served = await waitForState(
      server,
      (s) => s.events.length > 0 && s.events.at(-1).value === expected.value,
      `the lever's event ${JSON.stringify(expected)}`,
    );
    assert.equal(served.events.at(-1).id, expected.id);
    // The drag above the canvas took the lever to its end on the way.
    assert.ok(served.events.some((event) => event.id === expected.id && event.value === 16383),
      JSON.stringify(served.events.slice(-20)));
    await context.close();
  } finally {
    await server.stop();
  }
});

test('a tap on a switch toggles its block word, and another page sees it', { skip }, async () => {
  const server = await startServe([examplePanel, '--listen', '127.0.0.1:0']);
  try {
    const touch = await browser.newContext({ hasTouch: true, viewport: { width: 800, height: 600 } });
    const mouse = await browser.newContext({ viewport: { width: 1200, height: 700 } });
    const tablet = await openWindow(touch, server, 'MAIN_PANEL');
    const desk = await openWindow(mouse, server, 'MAIN_PANEL');
    const before = await canvasPixels(desk);
    const [x, y] = await pagePoint(tablet, 59, 279);
    await tablet.touchscreen.tap(x, y);
    const on = await waitForState(server, (s) => s.block.fdOn === 1, 'fdOn 1');
    // One tap is one press: no emulated mouse press after it toggled the switch back.
    assert.equal(on.block.fdOn, 1);
    // The other page's picture changes with it.
    await desk.waitForFunction(() => window.panelStats.pictures > 1);
    await desk.waitForFunction(
      (before) => {
        const canvas = document.getElementById('panel');
        const now = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let differing = 0;
        for (let i = 0; i < now.length; i += 4) if (now[i] !== before.charCodeAt(i / 4)) ++differing;
        return differing > 0;
      },
      Buffer.from(before.data.filter((_, i) => i % 4 === 0)).toString('latin1'),
    );
    // And the mouse page toggles it back for the tablet to see.
    const [dx, dy] = await pagePoint(desk, 59, 279);
    await desk.mouse.click(dx, dy);
    await waitForState(server, (s) => s.block.fdOn === 0, 'fdOn 0');
    await touch.close();
    await mouse.close();
  } finally {
    await server.stop();
  }
});

test('a page reconnects to a restarted server and shows the panel again', { skip }, async () => {
  const scope = blockScope();
  const first = await startServe([examplePanel, '--listen', '127.0.0.1:0'], { scope });
  const tokenFile = join(first.folder, 'token');
  await first.stop();
  writeFileSync(tokenFile, 'kiosk-token-0123456789abcdef\n');
  const args = [examplePanel, '--listen', `127.0.0.1:${first.port}`, '--token-file', tokenFile];
  let server = await startServe(args, { scope, folder: first.folder });
  try {
    assert.equal(server.token, 'kiosk-token-0123456789abcdef');
    const context = await browser.newContext();
    const page = await openWindow(context, server, 'MAIN_PANEL');
    assert.equal(await page.isHidden('#lost'), true);
    await server.stop();
    await page.waitForSelector('#lost', { state: 'visible' });
    assert.equal(await page.textContent('#lost'), 'connection lost');
    server = await startServe(args, { scope, folder: first.folder });
    const pictures = await page.evaluate(() => window.panelStats.pictures);
    await page.waitForSelector('#lost', { state: 'hidden' });
    await page.waitForFunction((seen) => window.panelStats.pictures > seen, pictures);
    await context.close();
  } finally {
    await server.stop();
  }
});

test('pages without the token or with a wrong one are refused', { skip }, async () => {
  const server = await startServe([examplePanel, '--listen', '127.0.0.1:0']);
  try {
    const cases = [
      { path: '/window/0', status: 401 },
      { path: '/window/0?token=wrong', status: 403 },
      { path: `/window/0?token=${server.token}x`, status: 403 },
      { path: '/state', status: 401 },
      { path: '/state?token=', status: 403 },
      { path: '/?token=0', status: 403 },
    ];
    const context = await browser.newContext();
    const page = await context.newPage();
    for (const { path, status } of cases) {
      const response = await page.goto(`${server.base}${path}`);
      assert.equal(response.status(), status, path);
    }
    // The page's cookie lets its own later requests in, without the token in the address.
    await page.goto(`${server.base}/window/MAIN_PANEL?token=${server.token}`);
    assert.equal((await page.goto(`${server.base}/state`)).status(), 200);
    await context.close();
  } finally {
    await server.stop();
  }
});

test('a click a module plays is played by the page, after a touch, unless muted', { skip }, async () => {
  const server = await startServe([examplePanel, '--listen', '127.0.0.1:0']);
  try {
    const context = await browser.newContext();
    const page = await openWindow(context, server, 'MAIN_PANEL');
    const [x, y] = await pagePoint(page, 59, 279);
    const clickSwitch = async (seen) => {
      await page.mouse.click(x, y);
      await page.waitForFunction((seen) => window.panelStats.sounds > seen, seen);
    };
    // The first click brings the module's sound to the page, once.
    await clickSwitch(0);
    await page.waitForFunction(() => window.panelStats.soundReady);
    const bytes = await page.evaluate(() => window.panelStats.soundBytes);
    assert.ok(bytes > 44, `a WAVE file came: ${bytes} bytes`);
    await clickSwitch(1);
    await page.waitForFunction(() => window.panelStats.soundsPlayed > 0);
    assert.equal(await page.textContent('#sound'), 'sound on');
    const played = await page.evaluate(() => window.panelStats.soundsPlayed);
    await page.click('#sound');
    assert.equal(await page.textContent('#sound'), 'sound off');
    await clickSwitch(2);
    assert.equal(await page.evaluate(() => window.panelStats.soundsPlayed), played);
    assert.equal(await page.evaluate(() => window.panelStats.soundBytes), bytes);
    // A click while the last still sounds starts it over: heard again too.
    await page.click('#sound');
    await page.mouse.click(x, y);
    await page.mouse.click(x, y);
    await page.waitForFunction(() => window.panelStats.sounds >= 5);
    await page.waitForFunction((played) => window.panelStats.soundsPlayed > played, played);
    await context.close();
  } finally {
    await server.stop();
  }
});

test('two fingers work two gauges at once; a third on a held gauge is ignored', { skip }, async () => {
  const server = await startServe([examplePanel, '--listen', '127.0.0.1:0']);
  try {
    const context = await browser.newContext({ hasTouch: true, viewport: { width: 1000, height: 600 } });
    const page = await openWindow(context, server, 'MAIN_PANEL');
    const cdp = await context.newCDPSession(page);
    // Window pixels of the main window: the first lever of the quadrant placed at 600,300 in
    // 230 x 200, the flight director's switch of the attitude director, the third lever.
    const lever = await pagePoint(page, 625, 450);
    const leverUp = await pagePoint(page, 625, 392);
    const fdSwitch = await pagePoint(page, 59, 279);
    const fourth = await pagePoint(page, 733, 450);
    const fourthUp = await pagePoint(page, 733, 350);
    const point = (id, [x, y]) => ({ id, x, y, radiusX: 2, radiusY: 2, force: 1 });
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
    await touch('touchStart', [point(1, lever)]);
    await touch('touchMove', [point(1, [lever[0], lever[1] - 20])]);
    await touch('touchStart', [point(1, [lever[0], lever[1] - 20]), point(2, fdSwitch)]);
    await touch('touchEnd', [point(1, [lever[0], lever[1] - 20])]);
    await waitForState(server, (s) => s.block.fdOn === 1, 'fdOn 1 while a lever is held');
    await touch('touchStart', [point(1, [lever[0], lever[1] - 20]), point(3, fourth)]);
    await touch('touchMove', [point(1, leverUp), point(3, fourthUp)]);
    await touch('touchEnd', []);
    const script = join(server.folder, 'drag.panel');
    writeFileSync(script, `panel ${examplePanel}\npass\ndrag window MAIN_PANEL 625 450 625 392\npass\n`);
    const expected = (await runScript(script)).events.at(-1);
    const served = await waitForState(
      server,
      (s) => s.events.some((e) => e.id === expected.id && e.value === expected.value),
      `the first lever at ${expected.value}`,
    );
    // Only the first lever moved: the other, on a gauge a finger already held, did not.
    const levers = served.events.filter((e) => /^0x1011[C-F]$/.test(e.id));
    assert.deepEqual(levers.filter((e) => e.id !== expected.id), [], JSON.stringify(levers));
    assert.equal(served.block.fdOn, 1);
    await context.close();
  } finally {
    await server.stop();
  }
});

test('a stale feed shows its banner on the page, as in the viewer', { skip }, async () => {
  // A feed that nothing sends to: waiting for its first record, the values held.
  const listener = await new Promise((resolve) => {
    const socket = dgram.createSocket('udp4');
    socket.bind(0, '127.0.0.1', () => resolve(socket));
  });
  const port = listener.address().port;
  listener.close();
  const server = await startServe([examplePanel, '--listen', '127.0.0.1:0', '--feed', `udp://127.0.0.1:${port}`]);
  try {
    const context = await browser.newContext();
    const page = await openWindow(context, server, 'MAIN_PANEL');
    await page.waitForSelector('#banner', { state: 'visible' });
    assert.equal(await page.textContent('#banner'), 'FEED: waiting for the first record');
    await context.close();
  } finally {
    await server.stop();
  }
});

test('the index lists every window with a live picture, and an area shows its cursor', { skip }, async () => {
  const server = await startServe([examplePanel, '--listen', '127.0.0.1:0']);
  try {
    const context = await browser.newContext();
    const index = await context.newPage();
    const requested = [];
    context.on('request', (request) => requested.push(request.url()));
    index.on('websocket', (socket) => requested.push(socket.url()));
    await index.goto(server.url);
    const links = await index.$$eval('a', (as) => as.map((a) => [a.getAttribute('href'), a.textContent]));
    assert.deepEqual(links, [['/window/MAIN_PANEL', 'Main Panel'], ['/window/THROTTLE_PANEL', 'Throttle Quadrant']]);
    await index.waitForFunction(() => window.panelStats?.pictures >= 2);
    // Each small picture is drawn: not all black.
    const drawn = await index.$$eval('canvas', (canvases) => canvases.map((canvas) => {
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      return data.some((value, i) => i % 4 !== 3 && value !== 0);
    }));
    assert.deepEqual(drawn, [true, true]);
    // The window page's cursor follows the area under the mouse.
    const page = await openWindow(context, server, 'MAIN_PANEL');
    const cases = [
      { x: 59, y: 279, cursor: 'pointer' },  // the flight director's switch: a hand
      { x: 450, y: 40, cursor: 'default' },  // the glare shield: none
    ];
    for (const { x, y, cursor } of cases) {
      await page.mouse.move(...(await pagePoint(page, x, y)));
      await page.waitForFunction((cursor) => document.getElementById('panel').style.cursor === cursor, cursor);
    }
    // Everything the pages loaded came from the server itself.
    const foreign = requested.filter((url) => new URL(url).host !== server.host);
    assert.deepEqual(foreign, []);
    assert.ok(requested.some((url) => url.startsWith('ws://')), requested.join(' '));
    await context.close();
  } finally {
    await server.stop();
  }
});

test('modules side by side are one window, operated as in the gauge viewer', { skip }, async () => {
  const server = await startServe(['Vexo_EADI', 'QM_tharsis.throttles', '--listen', '127.0.0.1:0']);
  try {
    const context = await browser.newContext({ hasTouch: true });
    const page = await openWindow(context, server, '0');
    const size = await page.evaluate(() => [document.getElementById('panel').width, document.getElementById('panel').height]);
    assert.deepEqual(size, [430 + 184, 411]);
    // The attitude director's flight director switch at its own pixel, then the quadrant's first
    // lever, right of it.
    await page.touchscreen.tap(...(await pagePoint(page, 25, 90)));
    await waitForState(server, (s) => s.block.fdOn === 1, 'fdOn 1');
    await page.touchscreen.tap(...(await pagePoint(page, 430 + 10, 80)));
    await waitForState(server, (s) => s.events.some((e) => e.id === '0x1011C'), 'the first lever moved');
    await context.close();
  } finally {
    await server.stop();
  }
});

// A panel of the example's main window and a quadrant window, in that order; the main window may
// be left out (the windows after it move up a number) and a third window added.
function followedPanel({ quadrant = '276,240', main = true, added = false } = {}) {
  const sections = [];
  if (main)
    sections.push(['Main Panel', 'file=panel.bmp\nsize_mm=900,540\nident=MAIN_PANEL\n' +
      'gauge00=Vexo_EADI, 40, 210, 330\n']);
  sections.push(['Quadrant', `size_mm=${quadrant}\nident=QUADRANT\ngauge00=QM_tharsis.throttles, 0, 0, 200\n`]);
  if (added) sections.push(['Added', 'size_mm=120,90\nident=ADDED\ngauge00=QM_tharsis.throttles, 0, 0, 120\n']);
  const number = (i) => String(i).padStart(2, '0');
  return '[Window Titles]\n' + sections.map(([title], i) => `Window${number(i)}=${title}\n`).join('') +
    sections.map(([, body], i) => `[Window${number(i)}]\nvisible=1\n${body}`).join('');
}

test('a changed panel file is served anew: pages follow its windows, a broken one keeps the panel', { skip }, async () => {
  const folder = mkdtempSync(join(tmpdir(), 'panel-follow-'));
  copyFileSync(join(examplePanel, '..', 'panel.bmp'), join(folder, 'panel.bmp'));
  const panelFile = join(folder, 'panel.cfg');
  writeFileSync(panelFile, followedPanel());
  const server = await startServe([panelFile, '--listen', '127.0.0.1:0'], { folder });
  try {
    const context = await browser.newContext();
    const index = await context.newPage();
    await index.goto(server.url);
    const links = () => index.$$eval('a', (as) => as.map((a) => a.getAttribute('href')));
    assert.deepEqual(await links(), ['/window/MAIN_PANEL', '/window/QUADRANT']);
    await index.waitForFunction(() => window.panelStats?.pictures >= 2);
    const main = await openWindow(context, server, 'MAIN_PANEL');
    const quadrant = await openWindow(context, server, 'QUADRANT');
    // The flight director's switch, tapped on the page: the panel's state before any reload.
    await main.mouse.click(...(await pagePoint(main, 59, 279)));
    const before = await waitForState(server, (s) => s.block.fdOn === 1, 'fdOn 1');

    // A file that no longer loads: said at its line, and the panel served as it was.
    let from = server.stderr().length;
    saveFile(panelFile, followedPanel().replace('QM_tharsis.throttles, 0, 0, 200', 'No_Such_Gauge, 0, 0, 200'));
    await server.saidAfter(from, /panelhost serve: \S*panel\.cfg:\d+: unknown gauge No_Such_Gauge/, 'why the file was refused');
    assert.deepEqual((await state(server)).windows.map((w) => w.ident), ['MAIN_PANEL', 'QUADRANT']);
    assert.equal(await main.isHidden('#gone'), true);

    // The quadrant grows, the main window goes, a window is added.
    from = server.stderr().length;
    const seen = await quadrant.evaluate(() => window.panelStats.pictures);
    saveFile(panelFile, followedPanel({ quadrant: '300,200', main: false, added: true }));
    await server.saidAfter(from, new RegExp(`panelhost serve: reloaded ${panelFile.replace(/[.]/g, '\\.')}`), 'reloaded');
    // The open page of a window still there: its canvas takes the new size, whole.
    await quadrant.waitForFunction((seen) => {
      const canvas = document.getElementById('panel');
      return canvas.width === 300 && canvas.height === 200 && window.panelStats.pictures > seen;
    }, seen);
    const shot = join(folder, 'quadrant.png');
    const script = join(folder, 'shot.panel');
    writeFileSync(script, `panel ${panelFile}\npass\npass\npng window QUADRANT ${shot}\n`);
    await runScript(script);
    const expected = PNG.sync.read(readFileSync(shot));
    const shown = await canvasPixels(quadrant);
    let differing = 0;
    for (let i = 0; i < shown.data.length; ++i) if (shown.data[i] !== expected.data[i]) ++differing;
    assert.equal(differing, 0, `${differing} bytes of the resized window differ from png window`);
    // The page of the window that went: a clear note, not a picture that never changes.
    await main.waitForSelector('#gone', { state: 'visible' });
    assert.equal(await main.textContent('#gone'), 'window MAIN_PANEL is no longer on the panel');
    // The index reads the list again.
    await index.waitForFunction(() => document.querySelectorAll('a').length === 2 &&
      document.querySelector('a').getAttribute('href') === '/window/QUADRANT');
    assert.deepEqual(await links(), ['/window/QUADRANT', '/window/ADDED']);
    // The panel itself went on: the gauges and what they did are kept.
    const after = await state(server);
    assert.equal(after.block.fdOn, 1);
    assert.deepEqual(after.events.slice(0, before.events.length), before.events);
    assert.ok(after.gauges.Vexo_EADI, 'the gauge of the window that went is still installed');
    await context.close();
  } finally {
    await server.stop();
  }
});

test('a module box raised while served shows on the open pages, is in the state, and holds nothing', { skip }, async () => {
  const folder = mkdtempSync(join(tmpdir(), 'panel-box-'));
  mkdirSync(join(folder, 'sim'));  // no click sound there: the attitude director says so at install
  const panelFile = join(folder, 'panel.cfg');
  const quadrantOnly = '[Window Titles]\nWindow00=Quadrant\n[Window00]\nsize_mm=276,240\nvisible=1\n' +
    'ident=QUADRANT\ngauge00=QM_tharsis.throttles, 0, 0, 276\n';
  writeFileSync(panelFile, quadrantOnly);
  const server = await startServe([panelFile, '--sim-dir', join(folder, 'sim'), '--listen', '127.0.0.1:0'], { folder });
  try {
    const context = await browser.newContext();
    const page = await openWindow(context, server, 'QUADRANT');
    assert.equal(await page.isHidden('#message'), true);
    // The director joins the panel with a reload, and its install raises two boxes.
    saveFile(panelFile, quadrantOnly.replace('Window00=Quadrant\n', 'Window00=Quadrant\nWindow01=Director\n') +
      '[Window01]\nsize_mm=430,411\nvisible=1\nident=DIRECTOR\ngauge00=Vexo_EADI, 0, 0\n');
    for (const [caption, text] of [['Soundlib-Fehler', 'Sound-File ungueltig'], ['SoundInit Fehler', 'No Sound possible']]) {
      await page.waitForFunction((caption) => {
        const box = document.getElementById('message');
        return !box.hidden && box.querySelector('strong').textContent === caption;
      }, caption);
      assert.match(await page.textContent('#message p'), new RegExp(text));
      await page.click('#message button');
    }
    await page.waitForSelector('#message', { state: 'hidden' });
    // Not held: the new window's page is served, and its switch works.
    const director = await openWindow(context, server, 'DIRECTOR');
    await director.mouse.click(...(await pagePoint(director, 25, 90)));  // the flight director's switch
    await waitForState(server, (s) => s.block.fdOn === 1, 'fdOn 1');
    const served = await state(server);
    assert.deepEqual(served.messages.map((m) => m.caption), ['Soundlib-Fehler', 'SoundInit Fehler']);
    assert.equal('messageBox' in served, false, 'no box is held open');
    await context.close();
  } finally {
    await server.stop();
  }
});
