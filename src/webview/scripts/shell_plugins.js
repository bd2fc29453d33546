// One `__SHELL__` member per plugin, each a thin client of its commands.
// Nothing happens in a page without the shell's global object.
(function () {
  'use strict';
  const shell = window.__SHELL__;
  if (!shell) return;
  const call = (name) => (command, args) => window.__SHELL_INTERNALS__.invoke(`plugin:${name}|${command}`, args ?? {});
  const fix = (name, value) => {
    if (!Object.prototype.hasOwnProperty.call(shell, name)) {
      Object.defineProperty(shell, name, { value: Object.freeze(value), writable: false, enumerable: false, configurable: false });
    }
  };

  const dialog = call('dialog');
  fix('dialog', {
    open: (options) => dialog('open', { options: options ?? {} }),
    save: (options) => dialog('save', { options: options ?? {} }),
    message: (message, options) => dialog('message', { message, ...(typeof options === 'string' ? { title: options } : options) }),
    ask: (message, options) => dialog('ask', { message, ...(typeof options === 'string' ? { title: options } : options) }),
    confirm: (message, options) => dialog('confirm', { message, ...(typeof options === 'string' ? { title: options } : options) }),
  });

  const fs = call('fs');
  fix('fs', {
    readTextFile: (path) => fs('read_text_file', { path }),
    readFile: (path) => fs('read_file', { path }),
    writeTextFile: (path, data, options) => fs('write_text_file', { path, data, append: options?.append }),
    writeFile: (path, data, options) => fs('write_file', { path, data, append: options?.append }),
    exists: (path) => fs('exists', { path }),
    mkdir: (path, options) => fs('mkdir', { path, recursive: options?.recursive }),
    remove: (path, options) => fs('remove', { path, recursive: options?.recursive }),
    readDir: (path) => fs('read_dir', { path }),
    stat: (path) => fs('stat', { path }),
    lstat: (path) => fs('lstat', { path }),
    rename: (oldPath, newPath) => fs('rename', { oldPath, newPath }),
    copyFile: (fromPath, toPath) => fs('copy_file', { fromPath, toPath }),
  });

  const http = call('http');
  fix('http', {
    // Sends a request through the desktop and reads the whole body.
    async fetch(url, init = {}) {
      const headers = Object.entries(init.headers ?? {});
      const data = typeof init.body === 'string' ? btoa(unescape(encodeURIComponent(init.body))) : null;
      const rid = await http('fetch', { clientConfig: { method: init.method ?? 'GET', url: String(url), headers, data } });
      const head = await http('fetch_send', { rid });
      const chunks = [];
      for (;;) {
        const [chunk, done] = await http('fetch_read_body', { rid: head.rid });
        if (chunk) chunks.push(Uint8Array.from(atob(chunk), (c) => c.charCodeAt(0)));
        if (done) break;
      }
      return new Response(new Blob(chunks), { status: head.status, statusText: head.statusText, headers: head.headers });
    },
  });

  const log = call('log');
  const logAt = (level) => (message, options) => log('log', { level, message, ...(options ?? {}) });
  fix('log', { trace: logAt(1), debug: logAt(2), info: logAt(3), warn: logAt(4), error: logAt(5) });

  const opener = call('opener');
  fix('opener', {
    openUrl: (url, openWith) => opener('open_url', { url, with: openWith }),
    openPath: (path, openWith) => opener('open_path', { path, with: openWith }),
    revealItemInDir: (path) => opener('reveal_item_in_dir', { paths: [path] }),
  });

  const processPlugin = call('process');
  fix('process', { exit: (code) => processPlugin('exit', { code: code ?? 0 }), relaunch: () => processPlugin('restart') });

  fix('shell', { open: (path, openWith) => call('shell')('open', { path, with: openWith }) });

  const sql = call('sql');
  fix('sql', {
    async load(db) {
      const name = await sql('load', { db });
      return Object.freeze({
        path: name,
        execute: (query, values) => sql('execute', { db: name, query, values: values ?? [] })
          .then(([rowsAffected, lastInsertId]) => ({ rowsAffected, lastInsertId })),
        select: (query, values) => sql('select', { db: name, query, values: values ?? [] }),
        close: () => sql('close', { db: name }),
      });
    },
  });

  const store = call('store');
  fix('store', {
    async load(path, options) {
      const rid = await store('load', { path, options });
      return Object.freeze({
        get: (key) => store('get', { rid, key }).then(([value, exists]) => (exists ? value : undefined)),
        set: (key, value) => store('set', { rid, key, value }),
        has: (key) => store('has', { rid, key }),
        delete: (key) => store('delete', { rid, key }),
        keys: () => store('keys', { rid }),
        values: () => store('values', { rid }),
        entries: () => store('entries', { rid }),
        length: () => store('length', { rid }),
        clear: () => store('clear', { rid }),
        reset: () => store('reset', { rid }),
        reload: () => store('reload', { rid }),
        save: () => store('save', { rid }),
      });
    },
  });

  fix('updater', { check: (options) => call('updater')('check', options ?? {}) });
})();
