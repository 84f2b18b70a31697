// SPDX-License-Identifier: MIT
// A served window's stream: whole picture once, then the rectangles that changed, drawn into a
// canvas whose backing store is the window's own size; text messages go to `onText`.

const PICTURE = 1;
const SOUND = 2;

async function inflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new Uint8ClampedArray(await new Response(stream).arrayBuffer());
}

async function drawPicture(canvas, context, buffer) {
  const view = new DataView(buffer);
  const width = view.getUint16(1, true);
  const height = view.getUint16(3, true);
  const count = view.getUint16(5, true);
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    canvas.dispatchEvent(new Event('panelresize'));
  }
  let at = 7;
  const pending = [];
  for (let i = 0; i < count; ++i) {
    const x = view.getUint16(at, true);
    const y = view.getUint16(at + 2, true);
    const w = view.getUint16(at + 4, true);
    const h = view.getUint16(at + 6, true);
    const length = view.getUint32(at + 8, true);
    at += 12;
    const bytes = new Uint8Array(buffer, at, length);
    at += length;
    pending.push(inflate(bytes).then((pixels) => ({ x, y, w, h, pixels })));
  }
  // All rectangles of a pass appear together.
  for (const { x, y, w, h, pixels } of await Promise.all(pending))
    context.putImageData(new ImageData(pixels, w, h), x, y);
}

// Keeps a WebSocket to the window open, reconnecting when it is lost. Returns the sender.
export function watchWindow(number, canvas, handlers = {}) {
  const context = canvas.getContext('2d', { alpha: false });
  let socket = null;
  let drawing = Promise.resolve();
  let retry = 250;
  const stats = (window.panelStats ??= { pictures: 0, connected: false, lastPictureAt: 0 });

  function connect() {
    socket = new WebSocket(`ws://${location.host}/ws/${number}`);
    socket.binaryType = 'arraybuffer';
    socket.onopen = () => {
      retry = 250;
      stats.connected = true;
      handlers.onOpen?.();
    };
    socket.onmessage = (event) => {
      if (typeof event.data === 'string') {
        handlers.onText?.(JSON.parse(event.data));
        return;
      }
      const kind = new Uint8Array(event.data, 0, 1)[0];
      if (kind === SOUND) {
        handlers.onSound?.(event.data.slice(1));
      } else if (kind === PICTURE) {
        stats.lastMessageAt = performance.now();
        drawing = drawing
          .then(() => drawPicture(canvas, context, event.data))
          .then(() => {
            stats.pictures += 1;
            stats.lastPictureAt = performance.now();
            canvas.dispatchEvent(new Event('panelpicture'));
          })
          .catch((error) => console.error('panel picture:', error));
      }
    };
    socket.onclose = () => {
      stats.connected = false;
      handlers.onLost?.();
      setTimeout(connect, retry);
      retry = Math.min(retry * 2, 2000);
    };
  }
  connect();
  return (text) => {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(text);
  };
}
