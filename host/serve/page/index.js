// SPDX-License-Identifier: MIT
// The index page: a small live picture of every window.
import { watchWindow } from './picture.js';

for (const canvas of document.querySelectorAll('canvas[data-window]'))
  watchWindow(canvas.dataset.window, canvas);
