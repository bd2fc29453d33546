// Browser mock of the desktop bridge, for looking at the interface in a plain
// browser. It installs the page globals the desktop would inject and answers
// bridge commands from fixture data kept in page memory.
//
// Never load it inside the desktop application: it replaces the bridge
// internals object and would answer every command itself. Nothing in the
// shipped interface loads it; a developer adds a plain script element for it
// at the end of the entry page's body while debugging.
//
// Page address options: ?ui=v1|v2|v3 picks the design, ?theme=light the light theme.
(function () {
  'use strict';

  if (window.__SHELL_MOCK_INSTALLED__ === true) return;
  window.__SHELL_MOCK_INSTALLED__ = true;

  var query = new URLSearchParams(window.location.search);
  var uiParam = query.get('ui');
  var uiVersion = uiParam === 'v1' || uiParam === 'v2' || uiParam === 'v3' ? uiParam : 'v2';
  var theme = query.get('theme') === 'light' ? 'light' : 'dark';

  var SOURCE_ID = 'mock-source';

  // A Map keeps the keys in insertion order whatever they look like, which is
  // the order the store's key listing answers with.
  var storeData = new Map([
    ['modernUiEnabled', 'v2'],
    ['theme', 'dark'],
    ['guideTransparent', false],
    ['layoutSettingsLoaded', true],
    ['sourceVersion', 'v1'],
    ['sources', [{ id: SOURCE_ID, name: 'Mock Source', type: 'xtream', enabled: true, vod_only: false }]],
    [
      'settings',
      {
        modernUiEnabled: uiVersion,
        theme: theme,
        guideTransparent: false,
        // With the one-time move to the "v3" design marked done, the design
        // picked through the page address stays.
        v3DefaultMigrated: true,
        layoutSettingsLoaded: true,
        epgMetadataBadgeBitrateFailover: true,
        epgMetadataBadgeAudioBitrateFailover: true,
        epgMetadataBadgeBitrateSports: true,
        epgMetadataBadgeAudioBitrateSports: true,
      },
    ],
  ]);

  var HOUR = 3600000;
  var installTime = Date.now();
  var baseTime = installTime - (installTime % HOUR) - 3 * HOUR;
  var EPG_DOMAIN = 'mock.invalid';

  var channels = [];
  var programs = [];
  for (var c = 1; c <= 12; c++) {
    var streamId = String(10000 + c);
    var epgChannelId = 'chan' + c + '.' + EPG_DOMAIN;
    channels.push({
      num: String(c).padStart(3, '0'),
      name: 'Channel ' + c,
      stream_id: streamId,
      source_id: SOURCE_ID,
      icon: '',
      epg_channel_id: epgChannelId,
      category_id: 1,
      category_name: 'All',
      category_ids: JSON.stringify([1]),
      is_favorite: c % 4 === 0 ? 1 : 0,
      archive: 0,
      epg_category: null,
    });
    for (var h = 0; h < 14; h++) {
      programs.push({
        id: c * 1000 + h,
        stream_id: streamId,
        epg_channel_id: epgChannelId,
        title: 'Program ' + c + '-' + h,
        description: 'Description for program ' + c + '-' + h + ' on channel ' + c + '.',
        start: baseTime + h * HOUR,
        end: baseTime + (h + 1) * HOUR,
        category: 'General',
      });
    }
  }

  var categories = [
    { id: 1, category_id: 1, name: 'All', category_name: 'All', alias: null, hidden: 0, enabled: 1, order: 0, display_order: 0, source_id: SOURCE_ID },
    { id: 2, category_id: 2, name: 'Sports', category_name: 'Sports', alias: null, hidden: 0, enabled: 1, order: 1, display_order: 1, source_id: SOURCE_ID },
  ];

  var failoverGroups = [
    { group_id: 'grp-1', name: 'ESPN Sports Group', created_at: installTime - 100000 },
    { group_id: 'grp-2', name: 'Fox Sports Group', created_at: installTime - 50000 },
  ];

  var failoverGroupMembers = [
    { id: 1, group_id: 'grp-1', stream_id: '10001', priority: 0 },
    { id: 2, group_id: 'grp-1', stream_id: '10002', priority: 1 },
    { id: 3, group_id: 'grp-1', stream_id: '10003', priority: 2 },
    { id: 4, group_id: 'grp-2', stream_id: '10004', priority: 0 },
    { id: 5, group_id: 'grp-2', stream_id: '10005', priority: 1 },
  ];

  function teamLink(leagueId, teamId, streamId, channelName, priority, confidence) {
    return {
      id: leagueId + ':' + teamId + ':' + streamId,
      league_id: leagueId,
      team_id: teamId,
      stream_id: streamId,
      channel_name: channelName,
      priority: priority,
      confidence: confidence,
      source_id: SOURCE_ID,
      auto: 0,
      updated_at: installTime,
    };
  }
  var teamChannelLinks = [
    teamLink('nfl', 'team-a', '10001', 'Channel 1', 0, 0.95),
    teamLink('nfl', 'team-a', '10002', 'Channel 2', 1, 0.9),
    teamLink('nfl', 'team-b', '10003', 'Channel 3', 0, 0.9),
    teamLink('nba', 'team-c', '10006', 'Channel 6', 0, 0.9),
  ];

  var lastUpdated = new Date(installTime).toISOString();
  function metadataRow(streamId, width, height, fps, audioChannels, label, videoKbps, audioKbps, totalKbps) {
    return {
      stream_id: streamId,
      source_id: SOURCE_ID,
      resolution_width: width,
      resolution_height: height,
      fps: fps,
      audio_channels: audioChannels,
      quality_label: label,
      video_bitrate_kbps: videoKbps,
      audio_bitrate_kbps: audioKbps,
      bitrate_kbps: totalKbps,
      last_updated: lastUpdated,
    };
  }
  var channelMetadata = [
    metadataRow('10001', 1920, 1080, 60, '5.1', '1080p', 4500, 384, 4884),
    metadataRow('10002', 1280, 720, 30, 'Stereo', '720p', 2500, 128, 2628),
    metadataRow('10003', 3840, 2160, 30, '5.1', '4K', 15000, 384, 15384),
    metadataRow('10004', 1920, 1080, 30, 'Stereo', '1080p', 3500, null, 3500),
    metadataRow('10005', 1280, 720, 60, 'Mono', '720p', null, 96, null),
  ];

  function isBlank(value) {
    return value === undefined || value === null || value === '';
  }

  // Store keys are texts, as in the settings file the store stands in for.
  function storeKey(key) {
    return String(key);
  }

  // Callers may change the rows they get; the tables must not change with them.
  function copyRows(rows) {
    return rows.map(function (row) {
      return Object.assign({}, row);
    });
  }

  // Only the table named in the statement, and the few conditions the
  // interface's queries depend on, are looked at.
  function selectRows(query, values) {
    var sql = String(isBlank(query) ? '' : query).replace(/\s+/g, ' ').trim().toLowerCase();
    var bound = Array.isArray(values) ? values : [];
    var first = bound[0];
    var rows;
    if (sql.indexOf('from channels') !== -1) {
      if (sql.indexOf(' in (') !== -1) {
        var wanted = bound.map(String);
        rows = channels.filter(function (row) {
          return wanted.indexOf(row.stream_id) !== -1;
        });
      } else if (sql.indexOf('source_id =') !== -1) {
        rows = channels.filter(function (row) {
          return row.source_id === String(first);
        });
      } else if (sql.indexOf('stream_id =') !== -1) {
        rows = channels.filter(function (row) {
          return row.stream_id === String(first);
        });
      } else {
        rows = channels;
      }
    } else if (sql.indexOf('from failover_groups') !== -1) {
      rows = failoverGroups;
    } else if (sql.indexOf('from failover_group_members') !== -1) {
      rows = isBlank(first)
        ? failoverGroupMembers
        : failoverGroupMembers.filter(function (row) {
            return row.group_id === first;
          });
    } else if (sql.indexOf('from team_channel_links') !== -1) {
      rows = teamChannelLinks;
    } else if (sql.indexOf('from channelmetadata') !== -1) {
      rows = isBlank(first)
        ? channelMetadata
        : channelMetadata.filter(function (row) {
            return row.stream_id === first;
          });
    } else if (sql.indexOf('from programs') !== -1) {
      rows = programs;
    } else if (sql.indexOf('from categories') !== -1) {
      rows = categories;
    } else {
      rows = [];
    }
    return copyRows(rows);
  }

  class MockDB {
    execute() {
      return Promise.resolve(null);
    }
    select(query, values) {
      return Promise.resolve(selectRows(query, values));
    }
    insert() {
      return Promise.resolve(null);
    }
    update() {
      return Promise.resolve(null);
    }
    delete() {
      return Promise.resolve(null);
    }
  }
  var db = new MockDB();
  window.__SHELL_MOCK_DB__ = db;

  var store = {
    get: function (key, fallback) {
      key = storeKey(key);
      return Promise.resolve(storeData.has(key) ? storeData.get(key) : fallback);
    },
    set: function (key, value) {
      storeData.set(storeKey(key), value);
      return Promise.resolve();
    },
    save: function () {
      return Promise.resolve();
    },
  };

  function storeSet(args) {
    var key = args.key;
    if (key === 'settings' && args.value) {
      var current = storeData.get('settings');
      var merged = current !== null && typeof current === 'object' ? current : {};
      storeData.set('settings', Object.assign(merged, args.value));
    } else if (!isBlank(key) && Object.prototype.hasOwnProperty.call(args, 'value')) {
      storeData.set(storeKey(key), args.value);
    }
    return null;
  }

  var nextEventId = 100;
  function takeEventId() {
    var id = nextEventId;
    nextEventId += 1;
    return id;
  }

  var SQL_NO_CHANGE = function () {
    return [0, 0];
  };
  var answers = {
    get_settings: function () {
      return { settings: storeData.get('settings') };
    },
    load_settings: function () {
      return { settings: storeData.get('settings') };
    },
    'plugin:store|load': function () {
      return 1;
    },
    'plugin:store|get': function (args) {
      var key = storeKey(args.key);
      return storeData.has(key) ? [storeData.get(key), true] : [null, false];
    },
    'plugin:store|keys': function () {
      return Array.from(storeData.keys());
    },
    'plugin:store|set': storeSet,
    // The desktop would ask the user first; here the answer is always yes.
    set_allow_lan_sources: function (args) {
      storeSet({ key: 'settings', value: { allowLanSources: args.allow === true } });
      return args.allow === true;
    },
    'plugin:event|listen': takeEventId,
    'plugin:event|unlisten': function () {
      return null;
    },
    'plugin:event|emit': function () {
      return null;
    },
    'plugin:sql|load': function (args) {
      return isBlank(args.db) ? 'sqlite:mock.db' : args.db;
    },
    'plugin:sql|select': function (args) {
      return selectRows(args.query, args.values);
    },
    'plugin:sql|execute': SQL_NO_CHANGE,
    'plugin:sql|insert': SQL_NO_CHANGE,
    'plugin:sql|update': SQL_NO_CHANGE,
    'plugin:sql|delete': SQL_NO_CHANGE,
    'plugin:sql|close': function () {
      return null;
    },
  };

  function invoke(cmd, args) {
    console.log('[mock invoke]', cmd);
    return new Promise(function (resolve) {
      var answer = Object.prototype.hasOwnProperty.call(answers, cmd) ? answers[cmd] : null;
      resolve(answer === null ? null : answer(args !== null && typeof args === 'object' ? args : {}));
    });
  }

  var internals = {
    transformCallback: function (callback) {
      window.__shellMockCallback = callback;
      return 1;
    },
    invoke: invoke,
    metadata: {
      currentWindow: { label: 'main' },
      currentWebview: { label: 'main' },
    },
  };

  function resolved(value) {
    return function () {
      return Promise.resolve(value);
    };
  }
  function noop() {}

  var sqlPlugin = { load: resolved(db) };
  var storePlugin = { load: resolved(store) };
  var currentWindow = {
    onCloseRequested: resolved(noop),
    onMoved: resolved(noop),
    onResized: resolved(noop),
    onFocusChanged: resolved(noop),
    minimize: resolved(undefined),
    toggleMaximize: resolved(undefined),
    close: resolved(undefined),
    startDragging: resolved(undefined),
  };

  window.__SHELL_INTERNALS__ = internals;
  window.__SHELL__ = {
    core: {
      invoke: function (cmd, args) {
        return internals.invoke(cmd, args);
      },
    },
  };
  var listeners = {};
  window.__SHELL_EVENT_PLUGIN_INTERNALS__ = {
    listeners: listeners,
    registerListener: function (event, handler) {
      var id = takeEventId();
      listeners[id] = { event: event, handler: handler };
      return id;
    },
    unregisterListener: function (event, id) {
      delete listeners[id];
    },
  };
  window.__SHELL_PLUGIN_SQL__ = sqlPlugin;
  window.__SHELL_PLUGIN_STORE__ = storePlugin;
  window.__SHELL_PLUGIN_DIALOG__ = { open: resolved(null), save: resolved(null) };
  window.__SHELL_PLUGIN_FS__ = { readFile: resolved(''), writeFile: resolved(undefined) };
  window.__SHELL_PLUGIN_LOG__ = {
    attachConsole: resolved(noop),
    debug: noop,
    info: noop,
    warn: noop,
    error: noop,
  };
  window.__SHELL_PLUGIN_OPENER__ = { openPath: resolved(undefined) };
  window.__SHELL_WINDOW__ = {
    getCurrentWindow: function () {
      return currentWindow;
    },
  };
  window.Store = storePlugin;
  window.Database = sqlPlugin;
})();
