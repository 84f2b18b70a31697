// SPDX-License-Identifier: MIT
// A window's page: its picture fitted to the screen, pointers (mouse, touch, pen) on its gauges,
// the areas' cursors, the feed's banner, the click's sound, the modules' message boxes, a note while
// the link is down and one while the window is no longer on the panel (its file changed).
import { watchWindow } from './picture.js';

const canvas = document.getElementById('panel');
const banner = document.getElementById('banner');
const lost = document.getElementById('lost');
const gone = document.getElementById('gone');
const messageBox = document.getElementById('message');
// A module's message boxes, shown one after the other; the panel is not held by them.
const boxes = [];
function showBox() {
  messageBox.hidden = boxes.length === 0;
  if (boxes.length === 0) return;
  messageBox.querySelector('strong').textContent = boxes[0].caption;
  messageBox.querySelector('p').textContent = boxes[0].text;
}
messageBox.querySelector('button').addEventListener('click', () => {
  boxes.shift();
  showBox();
});
const soundButton = document.getElementById('sound');

// The largest fit on the screen; a whole number of device pixels per window pixel stays crisp,
// any other scale is smooth.
function fit() {
  const scale = Math.min(innerWidth / canvas.width, innerHeight / canvas.height);
  canvas.style.width = `${canvas.width * scale}px`;
  canvas.style.height = `${canvas.height * scale}px`;
  const device = scale * devicePixelRatio;
  canvas.style.imageRendering = Math.abs(device - Math.round(device)) < 1e-6 ? 'pixelated' : 'auto';
}
addEventListener('resize', fit);
canvas.addEventListener('panelresize', fit);
fit();

// The simulator's cursors as the browser's.
const CURSORS = { 1: 'n-resize', 2: 's-resize', 5: 'pointer' };

// What the tests and the curious read: sounds announced, played, and the sound's size.
const stats = (window.panelStats ??= { pictures: 0, connected: false, lastPictureAt: 0 });
Object.assign(stats, { sounds: 0, soundsPlayed: 0, soundBytes: 0 });

let audio = null;
let click = null;
let clickBytes = null;
let muted = false;
let playing = null;

function showSound() {
  soundButton.textContent = muted || !audio ? 'sound off' : 'sound on';
}

async function prepareClick() {
  if (!audio || !clickBytes || click) return;
  const bytes = clickBytes;
  const decoded = await audio.decodeAudioData(bytes.slice(0));
  if (bytes === clickBytes) {
    click = decoded;
    stats.soundReady = true;
  }
}

// Browsers let a page make sound only after a touch or a click.
function unlockAudio() {
  if (audio) return;
  audio = new AudioContext();
  audio.resume();
  prepareClick();
  showSound();
}

soundButton.addEventListener('click', () => {
  if (!audio) unlockAudio();
  else muted = !muted;
  showSound();
});

const send = watchWindow(canvas.dataset.window, canvas, {
  onOpen: () => {
    lost.hidden = true;
  },
  onLost: () => {
    lost.hidden = false;
    held.clear();
  },
  onText: (message) => {
    if ('cursor' in message) canvas.style.cursor = CURSORS[message.cursor] ?? 'default';
    if ('message' in message) {
      boxes.push(message.message);
      showBox();
    }
    if ('gone' in message) {
      // The panel file changed and this window is no longer in it (or is back).
      gone.textContent = message.gone;
      gone.hidden = message.gone === '';
      stats.gone = message.gone;
    }
    if ('banner' in message) {
      banner.textContent = message.banner;
      banner.hidden = message.banner === '';
    }
    if ('sound' in message) {
      // The panel's count of sounds started; several in one pass sound as one.
      stats.sounds = message.sound;
      if (audio && click && !muted) {
        // A click still sounding starts over, as the module's own does.
        playing?.stop();
        const source = audio.createBufferSource();
        source.buffer = click;
        source.connect(audio.destination);
        source.start();
        playing = source;
        stats.soundsPlayed += 1;
      }
    }
  },
  onSound: (bytes) => {
    clickBytes = bytes;
    click = null;
    stats.soundReady = false;
    stats.soundBytes = bytes.byteLength;
    prepareClick();
  },
});

function windowPoint(event) {
  const box = canvas.getBoundingClientRect();
  return [
    Math.floor(((event.clientX - box.left) * canvas.width) / box.width),
    Math.floor(((event.clientY - box.top) * canvas.height) / box.height),
  ];
}

// Browser pointer ids as small numbers of ours, for the pointers held now.
const held = new Map();
let nextPointer = 1;

canvas.addEventListener('pointerdown', (event) => {
  if (event.pointerType === 'mouse' && event.button !== 0) return;
  event.preventDefault();
  unlockAudio();
  canvas.setPointerCapture(event.pointerId);
  const id = nextPointer;
  nextPointer = (nextPointer % 0x7fffffff) + 1;
  held.set(event.pointerId, id);
  const [x, y] = windowPoint(event);
  send(`down ${id} ${x} ${y}`);
});

let hoverQueued = null;
canvas.addEventListener('pointermove', (event) => {
  const [x, y] = windowPoint(event);
  const id = held.get(event.pointerId);
  if (id !== undefined) {
    send(`move ${id} ${x} ${y}`);
    return;
  }
  if (event.pointerType === 'touch') return;
  if (hoverQueued === null)
    requestAnimationFrame(() => {
      send(`hover ${hoverQueued[0]} ${hoverQueued[1]}`);
      hoverQueued = null;
    });
  hoverQueued = [x, y];
});

function release(event) {
  const id = held.get(event.pointerId);
  if (id === undefined) return;
  held.delete(event.pointerId);
  send(`up ${id}`);
}
canvas.addEventListener('pointerup', release);
canvas.addEventListener('pointercancel', release);
canvas.addEventListener('lostpointercapture', release);
canvas.addEventListener('contextmenu', (event) => event.preventDefault());
