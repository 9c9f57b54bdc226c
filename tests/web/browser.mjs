// Plays the web build in headless Chromium (SwiftShader's WebGL) through the DevTools protocol.
//   node tests/web/browser.mjs URL-OF-THE-PAGE OUT-DIR [checks...]
// Checks: "play"   level 1 with its winning script given as page parameters; the run trace in
//                  the console must reach LevelCompleteSignal, and the canvas must not be blank.
//         "touch"  real touch events start the level and hold the joystick up to the finish.
//         "reload" level 1 won, then the page reloaded: the coins it paid are still there.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';

// Debian's node-ws, found through NODE_PATH (which ES imports do not read)
const WebSocket = createRequire(import.meta.url)('ws');

const [base, outDir, ...wanted] = process.argv.slice(2);
// touch is asked for by name: in headless Chromium the first touch event can take minutes to be
// acknowledged on a loaded machine, too slow and uneven for every run
const checks = wanted.length ? wanted : ['play', 'reload'];
const chromium = process.env.WF_CHROMIUM || 'chromium';
const W = 540, H = 960;

function fail(message) {
  console.error('browser test: ' + message);
  process.exitCode = 1;
}

// One browser for every check, each check in a fresh profile-less tab of its own context.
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
const listeners = [];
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
async function openTab(context) {
  const { targetId } = await send('Target.createTarget', { url: 'about:blank', browserContextId: context });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  const tab = { sessionId, lines: [], waiters: [] };
  tab.send = (method, params) => send(method, params, sessionId);
  listeners.push((m) => {
    if (m.sessionId !== sessionId) return;
    if (m.method === 'Runtime.consoleAPICalled') {
      const line = m.params.args.map((a) => a.value ?? a.description ?? '').join(' ');
      tab.lines.push(line);
      for (const w of tab.waiters.slice()) if (line.includes(w.text)) { tab.waiters.splice(tab.waiters.indexOf(w), 1); w.resolve(line); }
    } else if (m.method === 'Runtime.exceptionThrown') {
      tab.lines.push('exception: ' + JSON.stringify(m.params.exceptionDetails.exception?.description ?? m.params.exceptionDetails.text));
    }
  });
  await tab.send('Runtime.enable');
  await tab.send('Page.enable');
  await tab.send('Emulation.setDeviceMetricsOverride', { width: W, height: H, deviceScaleFactor: 1, mobile: true });
  await tab.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  tab.waitFor = (text, ms) => {
    const seen = tab.lines.find((l) => l.includes(text));
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const w = { text, resolve };
      tab.waiters.push(w);
      setTimeout(() => reject(new Error(`no "${text}" in the console after ${ms / 1000} s; last lines:\n  ` +
        tab.lines.slice(-8).join('\n  '))), ms);
    });
  };
  tab.go = async (query) => {
    await tab.send('Page.navigate', { url: base + query });
  };
  tab.eval = async (expression) => (await tab.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true })).result.value;
  tab.shot = async (file) => {
    const { data } = await tab.send('Page.captureScreenshot', { format: 'png' });
    writeFileSync(join(outDir, file), Buffer.from(data, 'base64'));
  };
  return tab;
}

// How many distinct colours the game's canvas shows (a blank canvas has one).
const kColours = `(() => {
  const c = document.getElementById('canvas');
  const t = document.createElement('canvas');
  t.width = 90; t.height = 160;
  const g = t.getContext('2d');
  g.drawImage(c, 0, 0, t.width, t.height);
  const d = g.getImageData(0, 0, t.width, t.height).data;
  const seen = new Set();
  for (let i = 0; i < d.length; i += 4) seen.add((d[i] >> 3) << 10 | (d[i + 1] >> 3) << 5 | (d[i + 2] >> 3));
  return seen.size;
})()`;

async function newContext() {
  return (await send('Target.createBrowserContext')).browserContextId;
}

async function play() {
  const t0 = Date.now();
  const tab = await openTab(await newContext());
  await tab.go('?scene=1&input=assets/input/level1-win.json&print-trace&no-pacing&until=LevelCompleteSignal');
  const line = await tab.waitFor('LevelCompleteSignal', 240000);
  const colours = await tab.eval(kColours);
  await tab.shot('web-level1-complete.png');
  if (!(colours > 8)) fail(`play: the canvas shows ${colours} colours (blank?)`);
  console.log(`play: ${((Date.now() - t0) / 1000).toFixed(1)} s, level 1 complete in the browser (${line.slice(0, 80)}...), canvas ${colours} colours`);
}

async function touch() {
  const tab = await openTab(await newContext());
  await tab.go('?scene=1&print-trace');
  await tab.waitFor('LevelLoadSignal', 120000);
  await new Promise((r) => setTimeout(r, 1500));
  await tab.shot('web-touch-pregame.png');
  const at = (x, y) => [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
  await tab.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(W / 2, H * 0.7) });
  await tab.waitFor('LevelStartSignal', 30000);
  // drag upwards: the joystick takes the offset and the character walks
  for (let i = 1; i <= 20; ++i) {
    await tab.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(W / 2, H * 0.7 - i * 6) });
    await new Promise((r) => setTimeout(r, 50));
  }
  await new Promise((r) => setTimeout(r, 500));
  const held = await tab.eval(kColours);
  await tab.shot('web-touch-joystick.png');
  // held straight up, the stick walks the character up the corridor to the finish, as the
  // level's winning script does
  await tab.waitFor('LevelCompleteSignal', 120000);
  await tab.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await tab.shot('web-touch-complete.png');
  if (!(held > 8)) fail(`touch: the canvas shows ${held} colours while the stick is held`);
  console.log('touch: a touch started level 1 and the dragged joystick walked it to the finish');
}

async function reload() {
  const context = await newContext();
  const tab = await openTab(context);
  await tab.go('?scene=1&input=assets/input/level1-win.json&print-trace&no-pacing&until=LevelCompleteSignal');
  await tab.waitFor('LevelCompleteSignal', 240000);
  // the data directory goes to IndexedDB once the frame that wrote it hands back to the page
  await new Promise((r) => setTimeout(r, 2000));
  tab.lines.length = 0;
  await tab.go('?scene=1&summary&frames=3');
  const coins = await tab.waitFor('coins:', 120000);
  if (!/coins:\s+[1-9]/.test(coins)) fail('reload: the coins did not come back: ' + coins);
  console.log(`reload: after a reload "${coins.trim()}"`);
}

try {
  for (const c of checks) await ({ play, touch, reload })[c]();
} catch (e) {
  fail(e.message);
} finally {
  ws.close();
  browser.kill();
  await new Promise((r) => setTimeout(r, 300));
  rmSync(profile, { recursive: true, force: true });
  process.exit(process.exitCode ?? 0);  // the browser's pipes would keep the process alive
}
