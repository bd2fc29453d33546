// The shell's page API on `__SHELL__`: the core members and one member per
// plugin, each a thin client of the bridge (`__SHELL_INTERNALS__.invoke`).
// The interface itself uses its own bridge client; this API is what pages of
// the shell can rely on. Members are fixed: defined once, read-only, hidden.
(function () {
  'use strict';
  const shell = window.__SHELL__;
  if (!shell) return;
  const invoke = (cmd, args) => window.__SHELL_INTERNALS__.invoke(cmd, args);
  const fix = (name, value) => {
    if (!Object.prototype.hasOwnProperty.call(shell, name)) {
      Object.defineProperty(shell, name, { value: Object.freeze(value), writable: false, enumerable: false, configurable: false });
    }
  };
  const plugin = (name) => (command, args) => invoke(`plugin:${name}|${command}`, args ?? {});

  // --- events ---
  async function listen(event, handler, options) {
    const internals = window.__SHELL_INTERNALS__;
    const handlerId = internals.transformCallback(handler);
    const target = options?.target ? { kind: 'AnyLabel', label: options.target } : { kind: 'Any' };
    const eventId = await invoke('plugin:event|listen', { event, target, handler: handlerId });
    return () => {
      window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener(event, eventId);
      return invoke('plugin:event|unlisten', { event, eventId });
    };
  }
  async function once(event, handler, options) {
    let unlisten;
    unlisten = await listen(event, (e) => { unlisten?.(); handler(e); }, options);
    return unlisten;
  }
  const emit = (event, payload) => invoke('plugin:event|emit', { event, payload });
  const emitTo = (label, event, payload) => invoke('plugin:event|emit_to', { target: { kind: 'AnyLabel', label }, event, payload });

  // --- sizes and positions ---
  class LogicalSize { constructor(width, height) { this.type = 'Logical'; this.width = width; this.height = height; } }
  class PhysicalSize { constructor(width, height) { this.type = 'Physical'; this.width = width; this.height = height; }
    toLogical(scale) { return new LogicalSize(this.width / scale, this.height / scale); } }
  class LogicalPosition { constructor(x, y) { this.type = 'Logical'; this.x = x; this.y = y; } }
  class PhysicalPosition { constructor(x, y) { this.type = 'Physical'; this.x = x; this.y = y; }
    toLogical(scale) { return new LogicalPosition(this.x / scale, this.y / scale); } }
  const sized = (value) => (value && value.type ? { type: value.type, data: value } : value);

  // --- windows ---
  function windowObject(label) {
    const call = (command, args) => invoke(`plugin:window|${command}`, { label, ...(args ?? {}) });
    const on = (event, map) => (handler) => listen(event, (e) => handler({ ...e, payload: map(e.payload) }));
    return Object.freeze({
      label,
      minimize: () => call('minimize'),
      maximize: () => call('maximize'),
      unmaximize: () => call('unmaximize'),
      toggleMaximize: () => call('internal_toggle_maximize'),
      close: () => call('close'),
      destroy: () => call('destroy'),
      show: () => call('show'),
      hide: () => call('hide'),
      center: () => call('center'),
      startDragging: () => call('start_dragging'),
      isMaximized: () => call('is_maximized'),
      isFullscreen: () => call('is_fullscreen'),
      isMinimized: () => call('is_minimized'),
      isVisible: () => call('is_visible'),
      isFocused: () => call('is_focused'),
      innerSize: () => call('inner_size').then((s) => new PhysicalSize(s.width, s.height)),
      outerSize: () => call('outer_size').then((s) => new PhysicalSize(s.width, s.height)),
      innerPosition: () => call('inner_position').then((p) => new PhysicalPosition(p.x, p.y)),
      outerPosition: () => call('outer_position').then((p) => new PhysicalPosition(p.x, p.y)),
      scaleFactor: () => call('scale_factor'),
      title: () => call('title'),
      setSize: (size) => call('set_size', { value: sized(size) }),
      setPosition: (position) => call('set_position', { value: sized(position) }),
      setMinSize: (size) => call('set_min_size', { value: sized(size) }),
      setAlwaysOnTop: (on) => call('set_always_on_top', { value: on }),
      onResized: on('zelmo://window-resized', (s) => new PhysicalSize(s.width, s.height)),
      onMoved: on('zelmo://window-moved', (p) => new PhysicalPosition(p.x, p.y)),
      onFocusChanged: on('zelmo://window-focus', (focused) => focused),
      listen: (event, handler) => listen(event, handler),
      emit,
    });
  }
  const currentLabel = () => window.__SHELL_INTERNALS__.metadata.currentWindow.label;

  const path = plugin('path');
  const directory = (name) => () => path('resolve_directory', { directory: name });

  fix('core', { invoke, transformCallback: (cb, once) => window.__SHELL_INTERNALS__.transformCallback(cb, once) });
  fix('app', {
    getVersion: () => invoke('plugin:app|version'),
    getName: () => invoke('plugin:app|name'),
    getIdentifier: () => invoke('plugin:app|identifier'),
  });
  fix('event', { listen, once, emit, emitTo });
  fix('dpi', { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition });
  fix('window', { getCurrentWindow: () => windowObject(currentLabel()), Window: windowObject });
  fix('webviewWindow', { getCurrentWebviewWindow: () => windowObject(currentLabel()) });
  fix('webview', { getCurrentWebview: () => Object.freeze({ label: currentLabel(), window: windowObject(currentLabel()) }) });
  fix('path', {
    appDataDir: directory('AppData'), appLocalDataDir: directory('AppLocalData'), appConfigDir: directory('AppConfig'),
    appCacheDir: directory('AppCache'), appLogDir: directory('AppLog'), homeDir: directory('Home'),
    downloadDir: directory('Download'), tempDir: directory('Temp'),
    join: (...paths) => path('join', { paths }), resolve: (...paths) => path('resolve', { paths }),
    dirname: (p) => path('dirname', { path: p }), basename: (p, ext) => path('basename', { path: p, ext }),
    extname: (p) => path('extname', { path: p }), normalize: (p) => path('normalize', { path: p }),
    isAbsolute: (p) => path('is_absolute', { path: p }),
  });
  fix('image', { fromBytes: (bytes) => invoke('plugin:image|from_bytes', { bytes }), fromPath: (p) => invoke('plugin:image|from_path', { path: p }) });
  fix('menu', { create: (options) => invoke('plugin:menu|new', { kind: 'Menu', options }) });
  fix('tray', { create: (options) => invoke('plugin:tray|new', { options }) });
  // Test helpers: replace the bridge's invoke only when called.
  const realInvoke = window.__SHELL_INTERNALS__.invoke;
  fix('mocks', {
    mockIPC: (handler) => { window.__SHELL_INTERNALS__.invoke = async (cmd, args) => handler(cmd, args); },
    clearMocks: () => { window.__SHELL_INTERNALS__.invoke = realInvoke; },
  });
})();
