// Runs before the game's main in the page: command line from the page's address, the
// persistent data directory on IndexedDB, and its syncing.
//
// Page parameters become options: ?scene=1&input=assets/input/level1-win.json&print-trace
// runs `wispfall --scene 1 --input assets/input/level1-win.json --print-trace`.
Module['arguments'] = Module['arguments'] || (function () {
  var args = [];
  if (typeof location === 'undefined') return args;
  new URLSearchParams(location.search).forEach(function (value, key) {
    args.push('--' + key);
    if (value !== '') args.push(value);
  });
  return args;
})();

Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  ENV['WISPFALL_ASSETS_DIR'] = '/assets';
  ENV['WISPFALL_DATA_DIR'] = '/data/wispfall';
  ENV['WISPFALL_FONT'] = '/fonts/DejaVuSans.ttf';
  ENV['WISPFALL_FONT_BOLD'] = '/fonts/DejaVuSans-Bold.ttf';
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  // the stored preferences, saves and outboxes are loaded before the game starts
  addRunDependency('wispfall-data');
  FS.syncfs(true, function (err) {
    if (err) console.error('wispfall: cannot read the stored data: ' + err);
    Module['wispfallData'] = { syncs: 0, pending: false, running: false };
    watchDataWrites();
    removeRunDependency('wispfall-data');
  });
});

// Every change under /data (a write, a rename over a save file, a deleted journal) marks the
// directory dirty; it is copied to IndexedDB once the frame that changed it hands control back
// to the page. Files change only inside a frame, so a sync never sees a half-done save: the
// game's write-then-rename leaves the old or the new file, and IndexedDB gets whole files.
function watchDataWrites() {
  var state = Module['wispfallData'];
  function underData(path) { return typeof path === 'string' && path.indexOf('/data/') === 0; }
  function sync() {
    if (state.running) { state.pending = true; return; }
    state.running = true;
    state.pending = false;
    FS.syncfs(false, function (err) {
      state.running = false;
      state.syncs++;
      if (err) console.error('wispfall: cannot store the data directory: ' + err);
      if (state.pending) schedule();
    });
  }
  function schedule() {
    if (state.timer) return;
    state.timer = setTimeout(function () { state.timer = null; sync(); }, 0);
  }
  function wrap(name, pathOf) {
    var original = FS[name];
    FS[name] = function () {
      var result = original.apply(FS, arguments);
      if (underData(pathOf.apply(null, arguments))) schedule();
      return result;
    };
  }
  wrap('write', function (stream) { return stream && stream.path; });
  wrap('close', function (stream) { return stream && stream.path; });
  wrap('rename', function (from, to) { return to; });
  wrap('unlink', function (path) { return path; });
  wrap('truncate', function (path) { return path; });
  wrap('ftruncate', function (fd) { var s = FS.getStream(fd); return s && s.path; });
  wrap('mkdir', function (path) { return path; });
}
