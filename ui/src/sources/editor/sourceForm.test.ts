// The source form: errors while typing, and the stored source it becomes.
import { describe, expect, it } from 'vitest';
import type { Source } from '../source';
import { EMPTY_FORM, formOf, sourceOf, validateForm, type FormField, type SourceForm } from './sourceForm';

const form = (change: Partial<SourceForm>): SourceForm => ({ ...EMPTY_FORM, ...change });

describe('validateForm', () => {
  it.each<[string, Partial<SourceForm>, Record<string, string>]>([
    ['a complete M3U source', { name: 'A', url: 'http://h/list.m3u' }, {}],
    ['no name', { url: 'http://h/' }, { name: 'settings:sources.errNameRequired' }],
    ['blank name and a path as the address', { name: '  ', url: '/etc/passwd' }, { name: 'settings:sources.errNameRequired', url: 'settings:nuvio.badgeUrlInvalid' }],
    ['a scheme other than http', { name: 'A', url: 'file:///tmp/x.m3u' }, { url: 'settings:nuvio.badgeUrlInvalid' }],
    ['Xtream without a password', { type: 'xtream', name: 'A', url: 'http://h', username: 'u' }, { credentials: 'settings:sources.errXtreamCreds' }],
    ['Stalker with a short MAC', { type: 'stalker', name: 'A', url: 'http://h/c/', mac: '00:1A:79:12' }, { mac: 'settings:sources.errMacRequired' }],
    ['Stalker with a MAC', { type: 'stalker', name: 'A', url: 'http://h/c/', mac: '00:1a:79:12:34:56' }, {}],
    ['a backup that is not a web address, and an empty guide row', { name: 'A', url: 'http://h', backupUrls: ['ftp://b'], additionalEpgUrls: [''] }, { backupUrls: 'settings:nuvio.badgeUrlInvalid' }],
  ])('%s', (_, change, errors) => {
    expect(validateForm(form(change))).toEqual(errors);
  });

  it('stays quiet about fields the user has not reached yet', () => {
    const touched = new Set<FormField>(['name']);
    expect(validateForm(form({ name: '' }), touched)).toEqual({ name: 'settings:sources.errNameRequired' });
    expect(validateForm(form({ name: 'A' }), touched)).toEqual({});
  });
});

describe('sourceOf', () => {
  const stored: Source = {
    id: 'src_1',
    name: 'Old',
    type: 'xtream',
    url: 'http://old',
    username: 'u',
    password: 'p',
    display_order: 3,
    enabled: false,
    backup_urls: ['http://b'],
  };

  it('keeps the id, the position and the fields the form does not show', () => {
    const edited = sourceOf({ ...formOf(stored), name: ' New ', url: 'http://new ' }, stored, 9);
    expect(edited).toMatchObject({ id: 'src_1', name: 'New', url: 'http://new', display_order: 3, enabled: false, backup_urls: ['http://b'], password: 'p' });
  });

  it('places a new source after the others, enabled', () => {
    const added = sourceOf(form({ name: 'A', url: 'http://h' }), null, 2, () => 'src_new');
    expect(added).toEqual({ id: 'src_new', enabled: true, display_order: 2, name: 'A', type: 'm3u', url: 'http://h', auto_load_epg: true, live_tv_only: false, vod_only: false });
  });

  it('stores the extra fields under their source names, leaving out what is empty or 0', () => {
    const typed = form({
      type: 'xtream',
      name: 'A',
      url: 'http://h',
      username: 'u',
      password: 'p',
      maxConnections: '3',
      epgTimeOffset: '-1.5',
      customRefreshInterval: '12',
      customVodRefreshInterval: '',
      additionalEpgUrls: [' http://e1/guide.xml ', ''],
      backupUrls: ['http://b1', '  '],
      backupCredentials: [{ username: ' bu ', password: 'bp' }, { username: 'half', password: '' }],
    });
    const saved = sourceOf(typed, { ...stored, custom_vod_refresh_interval: 6, max_connections: 2 }, 0);
    expect(saved).toMatchObject({
      max_connections: 3,
      epg_timeshift_hours: -1.5,
      custom_refresh_interval: 12,
      additional_epg_urls: ['http://e1/guide.xml'],
      backup_urls: ['http://b1'],
      backup_credentials: [{ username: 'bu', password: 'bp' }],
    });
    expect(saved.custom_vod_refresh_interval).toBeUndefined();
    expect(formOf(saved)).toMatchObject({ maxConnections: '3', epgTimeOffset: '-1.5', customRefreshInterval: '12', customVodRefreshInterval: '' });

    const cleared = sourceOf({ ...formOf(saved), maxConnections: '0', epgTimeOffset: '0', customRefreshInterval: '', backupUrls: [], additionalEpgUrls: [] }, saved, 0);
    for (const key of ['max_connections', 'epg_timeshift_hours', 'custom_refresh_interval', 'backup_urls', 'additional_epg_urls'] as const) {
      expect(cleared[key]).toBeUndefined();
    }
    expect(sourceOf({ ...formOf(saved), type: 'm3u' }, saved, 0).backup_credentials).toBeUndefined();
  });

  it('reads a limit written as text and shows 0 as not set', () => {
    expect(formOf(JSON.parse('{"id": "s", "max_connections": "2", "custom_refresh_interval": 0}') as Source)).toMatchObject({ maxConnections: '2', customRefreshInterval: '' });
  });

  it('drops the credentials of another kind of source', () => {
    const portal = sourceOf({ ...formOf(stored), type: 'stalker', mac: '00:1a:79:12:34:56' }, stored, 0);
    expect(portal.password).toBeUndefined();
    expect(portal.username).toBeUndefined();
    expect(portal.mac).toBe('00:1A:79:12:34:56');
  });
});
