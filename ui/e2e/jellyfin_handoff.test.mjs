// Play in the embedded Jellyfin client hands the stream to our player, the
// remote moves inside the client, and outside links go to the desktop: the
// hook in Chromium on the fake client page (jellyfin_hook_page.mjs), with the
// document title (the channel to the desktop) observed.
import assert from 'node:assert/strict';
import { mkdir, readFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startFakeJellyfin } from './fake_jellyfin.mjs';
import { launchBrowser, stopAll } from './harness.mjs';
import { calls, hookScripts, openHooked } from './jellyfin_hook_page.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const TOKEN = 'tok-viewer-91';
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(here, '..'), 'test-results', 'jellyfin-hook');

let browser;
let fake;
let hook;
let transfer;

/** The desktop's two transfer scripts, read from its source (C++ string literals joined). */
async function transferScripts() {
  const source = await readFile(resolve(here, '../../src/jellyfin/title_signal.cpp'), 'utf8');
  const literal = (name) => {
    const body = new RegExp(`${name} =([\\s\\S]*?);\\n`).exec(source)[1];
    return [...body.matchAll(/"([^"]*)"/g)].map((match) => match[1]).join('');
  };
  return { first: literal('kFirstTransferScript'), next: literal('kNextPieceScript') };
}

before(async () => {
  ({ hook } = await hookScripts());
  transfer = await transferScripts();
  [browser, fake] = await Promise.all([launchBrowser(), startFakeJellyfin(join(here, 'missing.mkv'))]);
});
after(() => stopAll(() => browser?.close(), () => fake?.stop()));

async function signedIn(options) {
  const opened = await openHooked(browser, fake, hook, options);
  await opened.page.evaluate(() => window.login('viewer', 'pw-viewer'));
  // Counts the play signals: every title write replaces the title's text.
  await opened.page.evaluate(() => {
    window.__signals = 0;
    new MutationObserver(() => {
      if (document.title === 'zelmo-jf:play:') window.__signals += 1;
    }).observe(document.querySelector('title'), { childList: true, characterData: true, subtree: true });
  });
  return opened;
}

/** Plays `src` in a new video element as the web client does; answers the payload handed off, or null. */
const playIn = (page, src, waitMs = 3000) =>
  page.evaluate(
    async ({ src, waitMs }) => {
      localStorage.removeItem('zelmo_jf_pending');
      const video = document.createElement('video');
      video.src = src;
      document.body.appendChild(video);
      video.play().catch(() => {});
      const until = Date.now() + waitMs;
      while (Date.now() < until) {
        const pending = localStorage.getItem('zelmo_jf_pending');
        if (pending) return JSON.parse(pending);
        await new Promise((done) => setTimeout(done, 20));
      }
      return null;
    },
    { src, waitMs },
  );

describe('the play hand-off', () => {
  test('Play hands the static stream with token and resume point to our player and blanks the video', async () => {
    const { page, context, errors } = await signedIn();
    await page.evaluate(() => window.showDetails('c1000003'));
    await page.click('.btnPlay');
    await page.waitForFunction(() => document.title === 'zelmo-jf:play:');
    const payload = await page.evaluate(() => JSON.parse(localStorage.getItem('zelmo_jf_pending')));
    assert.equal(
      payload.url,
      `${fake.url}/Videos/c1000003/stream?Static=true&mediaSourceId=ms1&api_key=${TOKEN}&startTimeTicks=1200000000`,
    );
    assert.equal(payload.position_ticks, 1_200_000_000);
    assert.equal(payload.title, 'Resumed Film 🎬');
    assert.equal(payload.item_id, 'c1000003');
    assert.equal(payload.media_source_id, 'ms1');
    assert.equal(payload.server_url, fake.url);
    assert.equal(payload.user_id, 'u1');
    assert.deepEqual(payload.chapters, [{ Name: 'Opening', StartPositionTicks: 0 }]);
    assert.deepEqual(payload.item_provider_ids, { Imdb: 'tt7654321' });
    assert.equal(payload.poster_url, `${fake.url}/Items/c1000003/Images/Primary?maxWidth=400&quality=90&api_key=${TOKEN}`);
    assert.ok(payload.diags.length > 0 && payload.diags.length <= 14);
    const video = await page.$eval('video', (element) => ({ src: element.getAttribute('src'), paused: element.paused }));
    assert.deepEqual(video, { src: null, paused: true });
    assert.equal(await page.evaluate(() => window.__zelmoPlaybackActive), true);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('an HLS master becomes the static stream keeping only AudioStreamIndex; live.m3u8 is left as it is', async () => {
    const { page, context } = await signedIn();
    const master = await playIn(
      page,
      '/Videos/d1000004/master.m3u8?VideoCodec=h264&h264-level=41&AudioStreamIndex=1&SubtitleStreamIndex=3&MediaSourceId=ms4&PlaySessionId=ps1',
    );
    const url = new URL(master.url);
    assert.equal(url.origin + url.pathname, `${fake.url}/Videos/d1000004/stream`);
    assert.deepEqual([...url.searchParams], [
      ['AudioStreamIndex', '1'], ['PlaySessionId', 'ps1'], ['Static', 'true'], ['mediaSourceId', 'ms4'], ['api_key', TOKEN],
    ]);
    const live = await playIn(page, '/Videos/d1000004/live.m3u8?VideoCodec=h264&AudioStreamIndex=2');
    assert.equal(live.url, `${fake.url}/Videos/d1000004/live.m3u8?VideoCodec=h264&AudioStreamIndex=2&api_key=${TOKEN}`);
    await context.close();
  });

  test("a media-source player's blob is taken only after the page asked for the item's PlaybackInfo", async () => {
    const { page, context } = await signedIn();
    const blob = () => page.evaluate(() => URL.createObjectURL(new Blob(['x'])));
    assert.equal(await playIn(page, await blob(), 700), null);
    await page.evaluate(() =>
      fetch('/Items/e1000001/PlaybackInfo?UserId=u1', { method: 'POST', body: '{}' }).then((answer) => answer.json()),
    );
    const payload = await playIn(page, await blob());
    assert.equal(payload.url, `${fake.url}/Videos/e1000001/stream?Static=true&mediaSourceId=ms-e1&api_key=${TOKEN}`);
    // The item's tracks come from its PlaybackInfo answer, its default subtitle chosen.
    assert.equal(payload.audio_stream_id, 1);
    assert.equal(payload.subtitle_stream_id, 3);
    assert.equal(
      payload.subtitle_url,
      `${fake.url}/Videos/e1000001/ms-e1/Subtitles/3/0/Stream.srt?api_key=${TOKEN}`,
    );
    await context.close();
  });

  test('a trailer of another origin plays untouched; a second play within 800 ms sends nothing', async () => {
    const { page, context } = await signedIn();
    const trailer = `http://localhost:${new URL(fake.url).port}/Videos/c1000003/stream`;
    assert.equal(await playIn(page, trailer, 700), null);
    assert.equal(await page.$eval('video', (element) => element.getAttribute('src')), trailer);
    assert.equal(await page.evaluate(() => window.__signals), 0);

    const stream = '/Videos/d1000004/stream?Static=true&mediaSourceId=ms1';
    assert.notEqual(await playIn(page, stream), null);
    assert.equal(await playIn(page, stream, 1200), null);
    assert.equal(await page.evaluate(() => window.__signals), 1);
    await context.close();
  });

  test('the desktop rebuilds a payload whose "🎬" falls on a piece boundary intact', async () => {
    const { page, context } = await signedIn();
    const url = `${fake.url}/Videos/d1000004/stream?Static=true&mediaSourceId=ms1&api_key=${TOKEN}`;
    const before = JSON.stringify({ url, position_ticks: null, title: '' }).length - 2;
    // The title's emoji starts at the last unit of the desktop's first 900-unit piece.
    await page.evaluate((n) => (document.title = `${'x'.repeat(n)}🎬 - Jellyfin`), 899 - before);
    const payload = await playIn(page, '/Videos/d1000004/stream?Static=true&mediaSourceId=ms1');
    assert.equal(payload.title.slice(-3), 'x🎬');
    const joined = await page.evaluate(({ first, next }) => {
      // As the desktop receives titles: UTF-8, where half a character would arrive as U+FFFD.
      const received = () => new TextDecoder().decode(new TextEncoder().encode(document.title));
      const pieces = [];
      window.eval(first);
      for (;;) {
        const [, index, count, piece] = /^zelmo-jf:chunk:(\d+)\/(\d+):([\s\S]*)$/.exec(received());
        pieces[Number(index)] = piece;
        if (Number(index) + 1 >= Number(count)) break;
        window.eval(next);
      }
      return { text: pieces.join(''), count: pieces.length };
    }, transfer);
    assert.ok(joined.count >= 2);
    assert.equal(JSON.parse(joined.text).title, payload.title);
    await context.close();
  });

  test("__zelmoOnPlaybackEnded('id') opens the item's details page and reloads within 3 s", async () => {
    const { page, context } = await signedIn();
    await playIn(page, '/Videos/c1000003/stream?Static=true&mediaSourceId=ms1');
    const reloaded = page.waitForEvent('load', { timeout: 3000 });
    await page.evaluate(() => window.__zelmoOnPlaybackEnded('c100-0003'));
    await reloaded;
    assert.match(page.url(), /#\/details\?id=c1000003$/);
    assert.equal(await page.evaluate(() => window.__zelmoPlaybackActive), undefined);
    await context.close();
  });
});

describe('remote navigation and outside links', () => {
  const nav = (page, action) => page.evaluate((a) => window.__zelmoJfNav(a), action);
  const ringed = (page) => page.evaluate(() => [...document.querySelectorAll('.zelmo-tv-focus')].map((e) => e.id || e.className));
  const focusSignals = async (page) => (await calls(page, 'jellyfin_embed_focus_signal')).map((call) => call.args);

  test('enter rings the first candidate, down moves, up at the top gives the focus back', async () => {
    const { page, context } = await signedIn();
    await page.evaluate(() => window.showDetails('c1000003'));
    await nav(page, 'enter');
    assert.deepEqual(await ringed(page), ['search']);
    await nav(page, 'down');
    assert.deepEqual(await ringed(page), ['top1']);
    await nav(page, 'right');
    assert.deepEqual(await ringed(page), ['top2']);
    await mkdir(shots, { recursive: true });
    await page.screenshot({ path: join(shots, 'ring-on-card.png') });
    await nav(page, 'up');
    await nav(page, 'up');
    assert.deepEqual(await ringed(page), []);
    assert.deepEqual(await focusSignals(page), [{ kind: 'blur', direction: 'up' }]);
    await context.close();
  });

  test('select on an input sends Enter; back on home gives the focus back', async () => {
    const { page, context } = await signedIn();
    await page.evaluate(() => {
      window.showDetails('c1000003');
      window.__keys = [];
      document.getElementById('search').addEventListener('keydown', (event) => window.__keys.push(event.key));
    });
    await nav(page, 'enter');
    await nav(page, 'select');
    assert.deepEqual(await page.evaluate(() => window.__keys), ['Enter']);
    await page.evaluate(() => (location.hash = '#/home'));
    await nav(page, 'back');
    assert.deepEqual(await focusSignals(page), [{ kind: 'blur', direction: 'back' }]);
    await context.close();
  });

  test('an IMDb link goes to the desktop as an open title; a javascript: link does not', async () => {
    const { page, context } = await signedIn();
    await page.evaluate(() => window.showDetails('c1000003'));
    await page.click('#script');
    assert.equal(await page.title(), 'Episode - Jellyfin');
    await page.click('#imdb');
    assert.match(await page.title(), /^zelmo-jf:open:[0-9a-z]+:https:\/\/www\.imdb\.com\/title\/tt0903747\/$/);
    assert.match(page.url(), /\/web\/hook\.html$/);
    await context.close();
  });
});
