// @vitest-environment node
// The source form: its errors, and the stored source it becomes.
import { describe, expect, it } from 'vitest';
import type { Source } from '../../common/settings/source';
import {
  catchupFromPlaylistUrl,
  EMPTY_FORM,
  formOf,
  makeBackupCredentialPrimary,
  makeBackupMacPrimary,
  makeBackupUrlPrimary,
  sourceOf,
  validateForm,
  withSyncScope,
  type FormField,
  type SourceForm,
} from './sourceForm';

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

describe('make-primary swaps', () => {
  const portal = form({ type: 'stalker', name: 'P', url: 'http://p/c/', mac: '00:1A:79:00:00:01', backupMacs: ['00:1A:79:00:00:02', '00:1A:79:00:00:03'] });

  it('a backup MAC becomes the primary and the old primary takes its place; the stored portal keeps all three', () => {
    const swapped = makeBackupMacPrimary(portal, 1);
    expect([swapped.mac, swapped.backupMacs]).toEqual(['00:1A:79:00:00:03', ['00:1A:79:00:00:02', '00:1A:79:00:00:01']]);
    expect(sourceOf(swapped, null, 0, () => 'id')).toMatchObject({ mac: '00:1A:79:00:00:03', backup_macs: ['00:1A:79:00:00:02', '00:1A:79:00:00:01'] });
    // Swapping back restores the first order.
    expect(makeBackupMacPrimary(swapped, 1)).toEqual(portal);
  });

  it('a backup account and a backup address swap with the primary the same way; an empty primary just leaves the list', () => {
    const account = form({ type: 'xtream', username: 'u1', password: 'p1', backupCredentials: [{ username: 'u2', password: 'p2' }], url: 'http://a', backupUrls: ['http://b', 'http://c'] });
    expect(makeBackupCredentialPrimary(account, 0)).toMatchObject({ username: 'u2', password: 'p2', backupCredentials: [{ username: 'u1', password: 'p1' }] });
    expect(makeBackupUrlPrimary(account, 1)).toMatchObject({ url: 'http://c', backupUrls: ['http://b', 'http://a'] });
    expect(makeBackupUrlPrimary({ ...account, url: ' ' }, 0)).toMatchObject({ url: 'http://b', backupUrls: ['http://c'] });
    expect(makeBackupUrlPrimary(account, 5)).toEqual(account);
  });

  it('stores backup MACs upper-cased, once, without the primary; a malformed one is an error while typing', () => {
    const typed = { ...portal, backupMacs: ['00:1a:79:00:00:02', '00:1A:79:00:00:02', '00:1a:79:00:00:01', ''] };
    expect(sourceOf(typed, null, 0, () => 'id').backup_macs).toEqual(['00:1A:79:00:00:02']);
    expect(validateForm({ ...portal, backupMacs: ['00:1A:79'] })).toEqual({ backupMacs: 'settings:sources.errMacRequired' });
    expect(sourceOf({ ...typed, type: 'xtream', username: 'u', password: 'p' }, null, 0, () => 'id').backup_macs).toBeUndefined();
  });
});

describe('catch-up account and sync scope', () => {
  const playlist = form({ name: 'L', url: 'http://xc:8080/get.php?username=al%20ice&password=s3c&type=m3u_plus' });

  it('reads the Xtream account off a get.php playlist address, and nothing off another', () => {
    expect(catchupFromPlaylistUrl(playlist.url)).toEqual({ url: 'http://xc:8080', username: 'al ice', password: 's3c' });
    expect(catchupFromPlaylistUrl('http://h/list.m3u?username=a&password=b')).toBeNull();
    expect(catchupFromPlaylistUrl('http://h/get.php?username=a')).toBeNull();
  });

  it.each<[string, Partial<SourceForm>, Record<string, string>]>([
    ['complete', { catchup: { url: 'http://xc', username: 'u', password: 'p' } }, {}],
    ['no address', { catchup: { url: '', username: 'u', password: 'p' } }, { catchupUrl: 'settings:sources.errUrlRequired' }],
    ['not a web address, no password', { catchup: { url: 'xc:80', username: 'u', password: '' } }, { catchupUrl: 'settings:nuvio.badgeUrlInvalid', catchupCredentials: 'settings:sources.errXtreamCreds' }],
  ])('checks the catch-up fields when on: %s', (_, change, errors) => {
    expect(validateForm({ ...playlist, catchupEnabled: true, ...change })).toEqual(errors);
    expect(validateForm({ ...playlist, catchupEnabled: false, ...change })).toEqual({});
  });

  it('stores the catch-up account of an M3U source only while it is on, and keeps an Xtream source\'s as it was', () => {
    const on = sourceOf({ ...playlist, catchupEnabled: true, catchup: { url: ' http://xc ', username: ' u ', password: 'p' } }, null, 0, () => 'id');
    expect(on.xtream_catchup).toEqual({ url: 'http://xc', username: 'u', password: 'p' });
    expect(formOf(on)).toMatchObject({ catchupEnabled: true, catchup: { url: 'http://xc', username: 'u', password: 'p' } });
    expect(sourceOf({ ...formOf(on), catchupEnabled: false }, on, 0).xtream_catchup).toBeUndefined();
    const xtream: Source = { id: 'x', type: 'xtream', url: 'http://h', username: 'u', password: 'p', xtream_catchup: { url: 'http://other' } };
    expect(sourceOf(formOf(xtream), xtream, 0).xtream_catchup).toEqual({ url: 'http://other' });
  });

  it('live-TV-only and VOD-only exclude each other, also when an old file set both', () => {
    const live = withSyncScope(form({ vodOnly: true }), 'liveTvOnly', true);
    expect([live.liveTvOnly, live.vodOnly]).toEqual([true, false]);
    const vod = withSyncScope(live, 'vodOnly', true);
    expect([vod.liveTvOnly, vod.vodOnly]).toEqual([false, true]);
    expect(withSyncScope(vod, 'vodOnly', false)).toMatchObject({ liveTvOnly: false, vodOnly: false });
    const both: Source = { id: 's', type: 'xtream', live_tv_only: true, vod_only: true };
    expect(formOf(both)).toMatchObject({ liveTvOnly: true, vodOnly: false });
    expect(sourceOf({ ...formOf(both), vodOnly: true }, both, 0)).toMatchObject({ live_tv_only: true, vod_only: false });
  });

  it('takes a picked playlist file as the address, and a typed path never', () => {
    const file = form({ name: 'F', url: '/home/u/list.m3u', localFile: true });
    expect(validateForm(file)).toEqual({});
    expect(validateForm({ ...file, localFile: false })).toEqual({ url: 'settings:nuvio.badgeUrlInvalid' });
    expect(validateForm({ ...file, type: 'xtream', username: 'u', password: 'p' })).toEqual({ url: 'settings:nuvio.badgeUrlInvalid' });
    expect(formOf(sourceOf(file, null, 0, () => 'id'))).toMatchObject({ url: '/home/u/list.m3u', localFile: true });
  });
});
