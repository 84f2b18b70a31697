// SPDX-License-Identifier: MIT
// What the web tests share: panelhost serve as a real process, Debian's Chromium through
// playwright-core, and waiting for what the panel says.
import { spawn } from 'node:child_process';
import { mkdtempSync, existsSync, writeFileSync, renameSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, delimiter } from 'node:path';
import { once } from 'node:events';
import { chromium } from 'playwright-core';

export const panelhost = process.env.PANEL_TEST_PANELHOST;
export const shareDir = process.env.PANEL_TEST_SHARE_DIR;
export const examplePanel = join(shareDir ?? '', 'panels/jet/panel.cfg');
let served = 0;

// A block of its own for every process the tests start.
export function blockScope() {
  return `web-${process.pid}-${++served}`;
}

// Starts `panelhost serve ARGS` and resolves once it printed its URL.
export async function startServe(args, { scope = blockScope(), folder } = {}) {
  const cwd = folder ?? mkdtempSync(join(tmpdir(), 'panel-serve-'));
  const child = spawn(panelhost, ['serve', ...args], {
    cwd,
    env: { ...process.env, PANEL_SHARED_MEMORY_SCOPE: scope },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  let err = '';
  const errWaiters = [];
  child.stderr.on('data', (chunk) => {
    err += chunk;
    for (const waiter of errWaiters.splice(0)) waiter();
  });
  const ended = once(child, 'exit');
  const url = await new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const newline = out.indexOf('\n');
      if (newline >= 0) resolve(out.slice(0, newline));
    });
    ended.then(([code]) => reject(new Error(`panelhost serve ended (${code}): ${err}`)));
  });
  const parsed = new URL(url);
  return {
    url,
    pid: child.pid,
    base: `${parsed.protocol}//${parsed.host}`,
    host: parsed.host,
    port: Number(parsed.port),
    token: parsed.searchParams.get('token'),
    scope,
    folder: cwd,
    stderr: () => err,
    // Resolves once stderr from `from` on matches `pattern` (a generous guard against a hang).
    async saidAfter(from, pattern, what, seconds = 60) {
      const guard = Date.now() + seconds * 1000;
      while (!pattern.test(err.slice(from))) {
        if (Date.now() > guard || child.exitCode !== null)
          throw new Error(`panelhost serve never said ${what}: ${err.slice(from).slice(-2000)}`);
        await new Promise((resolve) => {
          errWaiters.push(resolve);
          setTimeout(resolve, 1000);
        });
      }
      return err.slice(from);
    },
    alive: () => child.exitCode === null && child.signalCode === null,
    // Stops it as Ctrl-C or a service manager does; it must end as a stopped run ends (128 +
    // SIGTERM), with nothing a sanitizer found.
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const [code, signal] = await ended;
      if (code !== 143 || /ERROR: \w+Sanitizer|runtime error:/.test(err))
        throw new Error(`panelhost serve ended with ${code ?? signal}: ${err.slice(-3000)}`);
      return { code, signal };
    },
  };
}

// Writes a file as an editor saves it: beside it, then renamed over it.
export function saveFile(file, text) {
  writeFileSync(`${file}.saving`, text);
  renameSync(`${file}.saving`, file);
}

// panelhost run SCRIPT --json, in the given block scope.
export async function runScript(script, { scope = blockScope(), cwd } = {}) {
  const child = spawn(panelhost, ['run', script, '--json'], {
    cwd,
    env: { ...process.env, PANEL_SHARED_MEMORY_SCOPE: scope },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  let err = '';
  child.stdout.on('data', (chunk) => (out += chunk));
  child.stderr.on('data', (chunk) => (err += chunk));
  const [code] = await once(child, 'exit');
  if (code !== 0) throw new Error(`panelhost run ${script} exited ${code}: ${err}`);
  return JSON.parse(out);
}

export async function state(server) {
  const response = await fetch(`${server.base}/state?token=${server.token}`);
  if (response.status !== 200) throw new Error(`/state answered ${response.status}`);
  return response.json();
}

// Asks the state until `holds(state)` is true; a generous guard against a hang only.
export async function waitForState(server, holds, what, seconds = 60) {
  const deadline = Date.now() + seconds * 1000;
  let last;
  while (Date.now() < deadline) {
    last = await state(server);
    if (holds(last)) return last;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  throw new Error(`the panel never came to ${what}; last state: ${JSON.stringify(last).slice(0, 400)}`);
}

function chromiumPath() {
  if (process.env.PANEL_TEST_CHROMIUM) return process.env.PANEL_TEST_CHROMIUM;
  for (const folder of (process.env.PATH ?? '').split(delimiter))
    for (const name of ['chromium', 'chromium-browser'])
      if (existsSync(join(folder, name))) return join(folder, name);
  return null;
}
export const chromiumFound = chromiumPath() !== null;

// Debian's Chromium with what a closed network needs.
export async function launchChromium() {
  // Playwright gives every launch a new empty profile of its own.
  const args = [
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

// Opens window `name`'s page and waits for its first picture.
export async function openWindow(context, server, name) {
  const page = await context.newPage();
  await page.goto(`${server.base}/window/${name}?token=${server.token}`);
  await page.waitForFunction(() => window.panelStats?.pictures > 0);
  return page;
}

// Where window pixel (x, y) is on the page, in CSS pixels: its centre.
export async function pagePoint(page, x, y) {
  return page.evaluate(
    ([x, y]) => {
      const canvas = document.getElementById('panel');
      const box = canvas.getBoundingClientRect();
      return [
        box.left + ((x + 0.5) * box.width) / canvas.width,
        box.top + ((y + 0.5) * box.height) / canvas.height,
      ];
    },
    [x, y],
  );
}

// The canvas's pixels as RGBA bytes.
export async function canvasPixels(page) {
  const result = await page.evaluate(() => {
    const canvas = document.getElementById('panel');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let binary = '';
    for (let i = 0; i < data.length; i += 0x8000)
      binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return { width: canvas.width, height: canvas.height, base64: btoa(binary) };
  });
  return { ...result, data: Buffer.from(result.base64, 'base64') };
}
