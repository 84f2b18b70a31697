// SPDX-License-Identifier: MIT
// Measures panelhost serve (run on demand, not a test):
//   node measure.js latency    pointer down to the lever's new picture on the canvas, in Chromium
//   node measure.js approach   bytes a second a client gets over the demo's approach
//   node measure.js clients    20 raw clients on the example panel in flight: server CPU and
//                              each client's pictures a second
// PANEL_TEST_PANELHOST and PANEL_TEST_SHARE_DIR name panelhost and its share folder.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import WebSocket from 'ws';
import { startServe, launchChromium, openWindow, pagePoint, examplePanel, shareDir } from './support.js';

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];
};

async function latency() {
  const server = await startServe([examplePanel, '--listen', '127.0.0.1:0']);
  const browser = await launchChromium();
  const page = await openWindow(await browser.newContext(), server, 'THROTTLE_PANEL');
  await page.evaluate(() => {
    const canvas = document.getElementById('panel');
    window.pressedAt = null;
    window.latencies = [];
    window.arrivals = [];
    canvas.addEventListener('pointerdown', () => (window.pressedAt = performance.now()), true);
    canvas.addEventListener('panelpicture', () => {
      if (window.pressedAt === null) return;
      window.latencies.push(performance.now() - window.pressedAt);
      window.arrivals.push(window.panelStats.lastMessageAt - window.pressedAt);
      window.pressedAt = null;
    });
  });
  const heights = [await pagePoint(page, 30, 180), await pagePoint(page, 30, 100)];
  for (let i = 0; i < 200; ++i) {
    const [x, y] = heights[i % 2];
    // Presses come at any moment of a pass, not just after a picture.
    await new Promise((resolve) => setTimeout(resolve, Math.random() * 60));
    const seen = await page.evaluate(() => window.latencies.length);
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.waitForFunction((seen) => window.latencies.length > seen, seen);
    await page.mouse.up();
  }
  const values = await page.evaluate(() => window.latencies);
  const arrivals = await page.evaluate(() => window.arrivals);
  console.log(`pointer down to the picture's message: median ${percentile(arrivals, 50).toFixed(1)} ms`);
  console.log(`pointer down to picture, ${values.length} presses at 18 passes a second: ` +
    `median ${percentile(values, 50).toFixed(1)} ms, 99th percentile ${percentile(values, 99).toFixed(1)} ms`);
  await browser.close();
  await server.stop();
}

function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;  // utime + stime, in clock ticks
}

async function readers(server, name, count, seconds) {
  const clients = [];
  for (let i = 0; i < count; ++i) {
    const socket = new WebSocket(`ws://${server.host}/ws/${name}?token=${server.token}`);
    const client = { socket, bytes: 0, pictures: 0 };
    socket.on('message', (data, binary) => {
      if (binary && data[0] === 1) {
        client.bytes += data.length;
        client.pictures += 1;
      }
    });
    await new Promise((resolve) => socket.on('open', resolve));
    clients.push(client);
  }
  await new Promise((resolve) => setTimeout(resolve, 2000));  // past the first whole pictures
  for (const client of clients) Object.assign(client, { bytes: 0, pictures: 0 });
  const cpuBefore = cpuSeconds(server.pid);
  const started = Date.now();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const wall = (Date.now() - started) / 1000;
  const cpu = (cpuSeconds(server.pid) - cpuBefore) / wall;
  for (const client of clients) client.socket.close();
  return { clients, wall, cpu };
}

async function approach() {
  const server = await startServe(['--script', join(shareDir, 'demo/approach.panel'), '--listen', '127.0.0.1:0']);
  const { clients, wall, cpu } = await readers(server, 0, 1, 30);
  console.log(`demo approach, one client over ${wall.toFixed(0)} s: ${(clients[0].bytes / wall / 1000).toFixed(0)} kB/s, ` +
    `${(clients[0].pictures / wall).toFixed(1)} pictures/s, server CPU ${(cpu * 100).toFixed(0)} % of a core`);
  await server.stop();
}

async function many() {
  // The example panel in flight: the approach's flight model moves the attitude director.
  const script = join(server0Folder(), 'flying.panel');
  writeFileSync(script, `panel ${examplePanel}\nmodel approach\nwait 3600\n`);
  const server = await startServe(['--script', script, '--listen', '127.0.0.1:0']);
  const { clients, wall, cpu } = await readers(server, 'MAIN_PANEL', 20, 30);
  const rates = clients.map((c) => c.pictures / wall);
  console.log(`example panel in flight, 20 clients over ${wall.toFixed(0)} s: server CPU ${(cpu * 100).toFixed(0)} % ` +
    `of a core; pictures a second per client: least ${Math.min(...rates).toFixed(1)}, most ` +
    `${Math.max(...rates).toFixed(1)}; ${(clients.reduce((s, c) => s + c.bytes, 0) / wall / 1e6).toFixed(1)} MB/s in all`);
  await server.stop();
}

function server0Folder() {
  return process.env.TMPDIR ?? '/tmp';
}

const which = process.argv[2];
await ({ latency, approach, clients: many }[which] ?? (() => {
  console.error('node measure.js latency|approach|clients');
  process.exit(2);
}))();
