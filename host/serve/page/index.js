// SPDX-License-Identifier: MIT
// The index page: a small live picture of every window; read again when the panel file changes
// its list of windows.
import { watchWindow } from './picture.js';

for (const canvas of document.querySelectorAll('canvas[data-window]'))
  watchWindow(canvas.dataset.window, canvas, {
    onText: (message) => {
      if ('windows' in message) location.reload();
    },
  });
