// Plays the web build in headless Chromium (SwiftShader's WebGL) through the DevTools protocol.
//   node tests/web/browser.mjs URL-OF-THE-PAGE OUT-DIR [checks...]
// Checks (default: play effects touch reload):
//   "play"    level 1 with its winning script given as page parameters; the run trace in the
//             console must reach LevelCompleteSignal, and the canvas must not be blank.
//   "effects" level 1 with the configuration's greyscale and colour shifter on (an assets copy
//             in the page's data folder): both screen passes run and the picture turns grey.
//   "touch"   real touch events on the canvas start level 1 and hold the joystick up: the trace
//             shows the level started and the character walked it to the finish.
//   "reload"  level 1 won and CONTINUE pressed, then the page reloaded: the game resumes at the
//             stored level 2 with the coins level 1 paid.
//   "bench"   not a check: one line "bench: {json}" with the start time to the first frame and
//             level 1's frame times in the browser (bench/web prints them in its table).
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';

// Debian's node-ws, found through NODE_PATH (which ES imports do not read)
const WebSocket = createRequire(import.meta.url)('ws');

const [base, outDir, ...wanted] = process.argv.slice(2);
const checks = wanted.length ? wanted : ['play', 'effects', 'touch', 'reload'];
const chromium = process.env.WF_CHROMIUM || 'chromium';
const W = 540, H = 960;
const kLevel1Win = 'scene=1&input=assets/input/level1-win.json';

function fail(message) {
  console.error('browser test: ' + message);
  process.exitCode = 1;
}
const seconds = (t0) => ((Date.now() - t0) / 1000).toFixed(1);

// One browser for every check, each check in a fresh tab of its own context (its own storage).
const profile = mkdtempSync(join(tmpdir(), 'wf-chromium-'));
const browser = spawn(chromium, ['--headless=new', '--no-sandbox', '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader', '--remote-debugging-port=0', `--user-data-dir=${profile}`,
  `--window-size=${W},${H}`, '--no-first-run', '--disable-gpu-sandbox', 'about:blank'],
  { stdio: ['ignore', 'ignore', 'pipe'] });
const wsUrl = await new Promise((resolve, reject) => {
  let text = '';
  const timer = setTimeout(() => reject(new Error('chromium did not start: ' + text.slice(-400))), 30000);
  browser.stderr.on('data', (d) => {
    text += d;
    const m = text.match(/DevTools listening on (ws:\/\/\S+)/);
    if (m) { clearTimeout(timer); resolve(m[1]); }
  });
  browser.on('exit', (code) => reject(new Error('chromium exited with ' + code + ': ' + text.slice(-400))));
});

const ws = new WebSocket(wsUrl, { perMessageDeflate: false });
await new Promise((r, j) => { ws.on('open', r); ws.on('error', j); });
let nextId = 1;
const pending = new Map();
const listeners = new Set();
ws.on('message', (raw) => {
  const m = JSON.parse(raw);
  if (m.id && pending.has(m.id)) {
    const { resolve, reject } = pending.get(m.id);
    pending.delete(m.id);
    if (m.error) reject(new Error(m.error.message)); else resolve(m.result);
  } else if (m.method) {
    for (const l of listeners) l(m);
  }
});
function send(method, params = {}, sessionId) {
  const id = nextId++;
  ws.send(JSON.stringify({ id, method, params, sessionId }));
  return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
}

// A tab with a phone's screen: 540x960 CSS pixels, touch, the console collected.
async function openTab() {
  const context = (await send('Target.createBrowserContext')).browserContextId;
  const { targetId } = await send('Target.createTarget', { url: 'about:blank', browserContextId: context });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  const tab = { sessionId, lines: [], waiters: [] };
  tab.send = (method, params) => send(method, params, sessionId);
  const listener = (m) => {
    if (m.sessionId !== sessionId) return;
    let line;
    if (m.method === 'Runtime.consoleAPICalled') {
      line = m.params.args.map((a) => a.value ?? a.description ?? '').join(' ');
    } else if (m.method === 'Runtime.exceptionThrown') {
      line = 'exception: ' + (m.params.exceptionDetails.exception?.description ?? m.params.exceptionDetails.text);
    } else {
      return;
    }
    tab.lines.push(line);
    for (const w of tab.waiters.slice()) {
      if (!line.includes(w.text)) continue;
      tab.waiters.splice(tab.waiters.indexOf(w), 1);
      clearTimeout(w.timer);
      w.resolve(line);
    }
  };
  listeners.add(listener);
  await tab.send('Runtime.enable');
  await tab.send('Page.enable');
  await tab.send('Emulation.setDeviceMetricsOverride', { width: W, height: H, deviceScaleFactor: 1, mobile: true });
  await tab.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  await tab.send('Emulation.setFocusEmulationEnabled', { enabled: true });
  // Resolves with the first console line since `from` (an index into tab.lines) holding `text`.
  tab.waitFor = (text, ms, from = 0) => {
    const seen = tab.lines.slice(from).find((l) => l.includes(text));
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const w = { text, resolve };
      w.timer = setTimeout(() => reject(new Error(`no "${text}" in the console after ${ms / 1000} s; last lines:\n  ` +
        tab.lines.slice(-8).join('\n  '))), ms);
      tab.waiters.push(w);
    });
  };
  // Navigates; the lines of the page before are dropped.
  tab.go = async (query) => {
    tab.lines.length = 0;
    await tab.send('Page.navigate', { url: base + '?' + query });
  };
  tab.eval = async (expression) => {
    const r = await tab.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error('in the page: ' + (r.exceptionDetails.exception?.description ?? r.exceptionDetails.text));
    return r.result.value;
  };
  tab.shot = async (file) => {
    const { data } = await tab.send('Page.captureScreenshot', { format: 'png' });
    writeFileSync(join(outDir, file), Buffer.from(data, 'base64'));
  };
  // The page's next animation frames: the game, paced, runs one frame in each.
  tab.frames = (n) => tab.eval(`new Promise((resolve) => { let n = ${n};
    const step = () => (--n > 0 ? requestAnimationFrame(step) : resolve(true)); requestAnimationFrame(step); })`);
  // Closing the tab stops its game loop, which would otherwise compete with the next check.
  tab.close = async () => {
    listeners.delete(listener);
    await send('Target.closeTarget', { targetId });
    await send('Target.disposeBrowserContext', { browserContextId: context });
  };
  return tab;
}

// What the game's canvas shows, on a 90x160 copy: distinct colours (a blank canvas has one)
// and the share of grey pixels (channels within 12 of each other).
const kPicture = `(() => {
  const c = document.getElementById('canvas');
  const t = document.createElement('canvas');
  t.width = 90; t.height = 160;
  const g = t.getContext('2d');
  g.drawImage(c, 0, 0, t.width, t.height);
  const d = g.getImageData(0, 0, t.width, t.height).data;
  const seen = new Set();
  let grey = 0;
  for (let i = 0; i < d.length; i += 4) {
    seen.add((d[i] >> 3) << 10 | (d[i + 1] >> 3) << 5 | (d[i + 2] >> 3));
    if (Math.max(d[i], d[i + 1], d[i + 2]) - Math.min(d[i], d[i + 1], d[i + 2]) <= 12) ++grey;
  }
  return { colours: seen.size, grey: grey / (d.length / 4) };
})()`;

// Waits until the data directory's changes are in IndexedDB (web/pre.js schedules the syncs).
async function stored(tab) {
  for (let i = 0; i < 200; ++i) {
    const idle = await tab.eval(`(() => { const s = Module.wispfallData;
      return !!s && s.syncs > 0 && !s.running && !s.pending && !s.timer; })()`);
    if (idle) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('the data directory was not stored in IndexedDB within 10 s');
}

// A short run, so the page's file system (the packaged assets, the data directory) is up.
async function boot(tab) {
  await tab.go('frames=1');
  await tab.waitFor('wispfall: ran', 120000);
}

async function play() {
  const t0 = Date.now();
  const tab = await openTab();
  await tab.go(kLevel1Win + '&print-trace&no-pacing&until=LevelCompleteSignal');
  const line = await tab.waitFor('LevelCompleteSignal', 240000);
  const pic = await tab.eval(kPicture);
  await tab.shot('web-level1-complete.png');
  if (!(pic.colours > 8)) fail(`play: the canvas shows ${pic.colours} colours (blank?)`);
  console.log(`play: ${seconds(t0)} s, level 1 complete in the browser (${line.slice(0, 80)}...), canvas ${pic.colours} colours`);
  await tab.close();
}

async function effects() {
  const t0 = Date.now();
  const tab = await openTab();
  await boot(tab);
  // the packaged assets, copied into the data folder with both screen effects switched on
  await tab.eval(`(() => {
    const copy = (from, to) => {
      FS.mkdir(to);
      for (const name of FS.readdir(from)) {
        if (name === '.' || name === '..') continue;
        const a = from + '/' + name, b = to + '/' + name;
        if (FS.isDir(FS.stat(a).mode)) copy(a, b); else FS.writeFile(b, FS.readFile(a));
      }
    };
    copy('/assets', '/data/effects-assets');
    const file = '/data/effects-assets/Settings/GameConfig.json';
    const config = JSON.parse(FS.readFile(file, { encoding: 'utf8' }));
    Object.assign(config.visualSettings, { grayScale: true, colorShifter: true, brightness: 1.2, saturation: 0, contrast: 1.4 });
    FS.writeFile(file, JSON.stringify(config));
    return true;
  })()`);
  await stored(tab);
  await tab.go('scene=1&seed=1&frames=60&step=0.0166667&no-pacing&print-trace&assets=/data/effects-assets');
  await tab.waitFor('wispfall: ran', 120000);
  const on = (name) => tab.lines.some((l) => l.includes(`"name":"${name}"`) && l.includes('"enabled":true'));
  if (!on('greyscale') || !on('color_shifter')) fail('effects: the trace does not show both screen effects switched on');
  const pic = await tab.eval(kPicture);
  await tab.shot('web-level1-effects.png');
  // the scene under the UI is grey; the UI's buttons and coin keep their colours
  if (!(pic.grey > 0.6)) fail(`effects: only ${(pic.grey * 100).toFixed(0)}% of the canvas is grey`);
  if (!(pic.colours > 8)) fail(`effects: the canvas shows ${pic.colours} colours (blank?)`);
  console.log(`effects: ${seconds(t0)} s, depth and colour-shifter passes in WebGL 2, ${(pic.grey * 100).toFixed(0)}% of the canvas grey`);
  await tab.close();
}

async function touch() {
  const t0 = Date.now();
  const tab = await openTab();
  // paced, in real time, as a player plays it
  await tab.go('scene=1&print-trace');
  await tab.waitFor('"kind":"scene_load","name":"UI"', 120000);
  await tab.send('Page.bringToFront');
  await tab.eval(`document.getElementById('canvas').focus(), document.activeElement.id`);
  await tab.frames(3);
  await tab.shot('web-touch-pregame.png');
  const at = (x, y) => [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
  await tab.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(W / 2, H * 0.7) });
  await tab.waitFor('LevelStartSignal', 20000);
  const started = tab.lines.length;
  // drag upwards a frame at a time: the joystick takes the offset and the character walks
  for (let i = 1; i <= 12; ++i) {
    await tab.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(W / 2, H * 0.7 - i * 10) });
    await tab.frames(1);
  }
  await tab.frames(10);
  const held = await tab.eval(kPicture);
  await tab.shot('web-touch-joystick.png');
  // held straight up, the stick walks the character up the corridor, through the ghost's
  // room (caught in the beam on the way) and the gate to the finish
  await tab.waitFor('LevelCompleteSignal', 60000, started);
  await tab.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await tab.shot('web-touch-complete.png');
  if (!(held.colours > 8)) fail(`touch: the canvas shows ${held.colours} colours while the stick is held`);
  if (!tab.lines.slice(started).some((l) => l.includes('GhostCaptureStartSignal')))
    fail('touch: the character reached the finish without the ghost coming into its beam');
  console.log(`touch: ${seconds(t0)} s, a touch started level 1 and the dragged joystick walked it to the finish`);
  await tab.close();
}

async function reload() {
  const t0 = Date.now();
  const tab = await openTab();
  await boot(tab);
  // level 1's winning script, then CONTINUE on the win screen as a player presses it (its
  // button is up by frame 400), written where the page keeps it across a reload
  await tab.eval(`(() => {
    const script = JSON.parse(FS.readFile('/assets/input/level1-win.json', { encoding: 'utf8' }));
    script.events.push({ frame: 400, tap: [540, 230], comment: 'CONTINUE' });
    FS.mkdir('/data/tests');
    FS.writeFile('/data/tests/level1-win-continue.json', JSON.stringify(script));
    return true;
  })()`);
  await stored(tab);
  await tab.go('scene=1&input=/data/tests/level1-win-continue.json&print-trace&no-pacing&until=scene_load:2');
  await tab.waitFor('LevelLoadNextSignal', 240000);
  await tab.waitFor('wispfall: ran', 60000);
  await stored(tab);
  // the page again, opened as a returning player opens it: the bootstrap scene loads the
  // stored level
  await tab.go('print-trace&summary&until=signal:LevelLoadSignal&step=0.0166667&no-pacing');
  const coins = await tab.waitFor('coins:', 120000);
  const level = tab.lines.find((l) => /^\s*level:/.test(l)) ?? '(no level line)';
  const loaded = tab.lines.find((l) => l.includes('"kind":"scene_load"') && l.includes('"buildIndex":2'));
  if (!loaded) fail('reload: the bootstrap did not load level 2\'s scene (build index 2)');
  if (!/level:\s+2\b/.test(level)) fail('reload: the game did not resume at level 2: ' + level.trim());
  if (!/coins:\s+200\b/.test(coins)) fail('reload: the 200 coins level 1 paid did not come back: ' + coins.trim());
  await tab.shot('web-reload-level2.png');
  console.log(`reload: ${seconds(t0)} s, after a reload "${level.trim()}", "${coins.trim()}"`);
  await tab.close();
}

async function bench() {
  const tab = await openTab();
  await tab.go(kLevel1Win + '&no-pacing&until=LevelCompleteSignal');
  const ran = await tab.waitFor('wispfall: ran', 240000);
  const s = await tab.eval('Module.frameStats');
  const wall = Number((ran.match(/([\d.]+) s of wall time/) ?? [])[1]);
  console.log('bench: ' + JSON.stringify({
    firstFrameMs: s.firstFrameMs, frames: s.frames,
    workMsPerFrame: s.workMs / (s.frames - 1), wallMsPerFrame: (wall * 1000) / s.frames,
  }));
  await tab.close();
}

try {
  for (const c of checks) {
    const run = { play, effects, touch, reload, bench }[c];
    if (!run) throw new Error(`no check "${c}" (play, effects, touch, reload, bench)`);
    await run();
  }
} catch (e) {
  fail(e.message);
} finally {
  ws.close();
  browser.kill();
  await new Promise((r) => setTimeout(r, 300));
  rmSync(profile, { recursive: true, force: true });
  process.exit(process.exitCode ?? 0);  // the browser's pipes would keep the process alive
}
