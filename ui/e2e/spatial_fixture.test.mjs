// The focus engine in Chromium, on fixture pages of the interface's real
// components (the layout a controller moves over needs a real browser).
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { serveFixturePage } from './fixture_pages.mjs';
import { launchBrowser, stopAll } from './harness.mjs';

let browser;
let fixture;
before(async () => {
  [browser, fixture] = await Promise.all([launchBrowser(), serveFixturePage('spatial')]);
});
after(() => stopAll(() => browser?.close(), () => fixture?.close()));

async function openCase(name) {
  const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${fixture.url}?case=${name}`);
  await page.waitForFunction(() => window.fixture !== undefined && document.querySelector('#root > *') !== null);
  return { page, errors, close: () => context.close() };
}

const press = (page, key) => page.evaluate((k) => window.fixture.spatialNavigate(k), key);
const focusOn = (page, selector) =>
  page.evaluate((s) => window.fixture.focusElement(document.querySelector(s)), selector);
/** The focused element's id, or its data-index for a card, or its tag. */
const focused = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    return element?.dataset?.index ?? element?.id ?? element?.tagName;
  });
const scrollRequests = (page) =>
  page.evaluate(() => window.fixture.events.filter((e) => e.name === 'zelmo:spatial-scroll-to-index').map((e) => e.detail));

describe('the focus engine on a three-column card grid', () => {
  it('moves down a row, and past the drawn rows asks the grid for the row and focuses its card once drawn', async () => {
    const { page, errors, close } = await openCase('grid');
    try {
      await focusOn(page, '.media-card[data-index="4"]');
      assert.equal(await press(page, 'down'), true);
      assert.equal(await focused(page), '7');
      assert.equal(await page.locator('.media-card.tv-focused').getAttribute('data-index'), '7');
      assert.equal(await page.evaluate(() => document.body.classList.contains('tv-nav-active')), true);
      assert.deepEqual(await scrollRequests(page), []);

      // Index 10 is not drawn: the grid is asked for it, and a second key while it comes is dropped.
      const [first, second] = await page.evaluate(() => [window.fixture.spatialNavigate('down'), window.fixture.spatialNavigate('down')]);
      assert.deepEqual([first, second], [true, true]);
      await page.locator('.media-card[data-index="10"].tv-focused').waitFor();
      assert.equal(await focused(page), '10');
      assert.deepEqual(await scrollRequests(page), [{ surface: 'vod-grid', index: 10 }]);
      assert.equal(await page.locator('.tv-focused').count(), 1);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  it('leaves the focus where it was when the row never comes within 20 frames, and takes the next key', async () => {
    const { page, close } = await openCase('grid');
    try {
      await page.evaluate(() => (window.fixture.ignoreScrollRequests = true));
      await focusOn(page, '.media-card[data-index="7"]');
      assert.equal(await press(page, 'down'), true);
      // 20 frames: the poll is over once a key moves the ring again.
      await page.waitForFunction(() => window.fixture.spatialNavigate('up') && document.activeElement?.dataset.index === '4');
      assert.deepEqual(await scrollRequests(page), [{ surface: 'vod-grid', index: 10 }]);
    } finally {
      await close();
    }
  });

  it('restores the remembered card by its key after the grid drew it afresh', async () => {
    const { page, close } = await openCase('grid');
    try {
      await focusOn(page, '.media-card[data-index="5"]');
      const before = await page.evaluate(() => document.querySelector('.media-card[data-index="5"]'));
      await page.evaluate(() => window.fixture.setGridShown(false));
      await page.locator('.dvr-dashboard').waitFor();
      assert.equal(await page.evaluate(() => window.fixture.hasRegionMemory()), false);
      await page.evaluate(() => {
        window.fixture.setGridShown(true);
        window.fixture.rerender();
      });
      await page.locator('.media-card[data-index="5"]').waitFor();
      assert.equal(await page.evaluate(() => window.fixture.hasRegionMemory()), true);
      assert.equal(await page.evaluate(() => window.fixture.restoreRegionFocus()), true);
      assert.equal(await focused(page), '5');
      assert.equal(await page.evaluate(() => document.activeElement.dataset.vodId), '1005');
      assert.equal(await page.evaluate((old) => document.activeElement !== old, before), true);
    } finally {
      await close();
    }
  });

  it('puts the list back where it was when the card is not drawn, unless that is within 40 px', async () => {
    const { page, close } = await openCase('grid');
    try {
      await page.evaluate(() => window.fixture.setDrawn(30));
      await focusOn(page, '.media-card[data-index="25"]');
      const remembered = await page.evaluate(() => document.querySelector('.vod-browse-scroll').scrollTop);
      assert.ok(remembered > 0, `the card was scrolled to (${remembered})`);
      // The card leaves the page; the ring goes to the sidebar, outside the grid's region.
      await page.evaluate(() => window.fixture.setDrawn(9));
      await focusOn(page, '.vod-sidebar-entry');
      const restore = (scrollTop) =>
        page.evaluate((top) => {
          const scroller = document.querySelector('.vod-browse-scroll');
          scroller.scrollTop = top;
          const restored = window.fixture.restoreRegionFocus();
          return { restored, scrollTop: scroller.scrollTop, focused: document.activeElement.className };
        }, scrollTop);
      const near = await restore(remembered + 30);
      assert.deepEqual(near, { restored: false, scrollTop: remembered + 30, focused: 'vod-sidebar-entry tv-focused' });
      const far = await restore(remembered + 400);
      assert.deepEqual(far, { restored: false, scrollTop: remembered, focused: 'vod-sidebar-entry tv-focused' });
    } finally {
      await close();
    }
  });

  it('takes the ring off at a mouse move and brings it back at the next key; a move to the same place is no mouse use', async () => {
    const { page, close } = await openCase('grid');
    try {
      await focusOn(page, '.media-card[data-index="1"]');
      await page.mouse.move(900, 900, { steps: 2 });
      assert.equal(await page.evaluate(() => document.body.classList.contains('tv-nav-active')), false);
      assert.equal(await page.locator('.tv-focused').count(), 0);
      assert.equal(await press(page, 'right'), true);
      assert.equal(await page.evaluate(() => document.body.classList.contains('tv-nav-active')), true);
      assert.equal(await page.locator('.tv-focused').count(), 1);
      await page.mouse.move(900, 900);
      assert.equal(await page.locator('.tv-focused').count(), 1);
      // Nor does a script's own mouse event.
      await page.evaluate(() => document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
      assert.equal(await page.locator('.tv-focused').count(), 1);
    } finally {
      await close();
    }
  });
});

describe('the focus engine with a dialog open', () => {
  it('reaches only the dialog; back leaves its field, then clicks its close button, then goes back a view', async () => {
    const { page, errors, close } = await openCase('dialog');
    try {
      await page.locator('[role="dialog"]').waitFor();
      assert.equal(await page.evaluate(() => window.fixture.focusInitial()), true);
      const seen = new Set();
      for (const key of ['down', 'down', 'right', 'right', 'down', 'left', 'left', 'up', 'up', 'up', 'down', 'down', 'down']) {
        await press(page, key);
        seen.add(await page.evaluate(() => (document.activeElement.closest('[role="dialog"]') ? 'dialog' : document.activeElement.id)));
      }
      assert.deepEqual([...seen], ['dialog']);

      await focusOn(page, '#dialog-input');
      assert.equal(await press(page, 'back'), true);
      assert.notEqual(await focused(page), 'dialog-input');
      assert.equal(await page.locator('[role="dialog"]').count(), 1);
      await press(page, 'back');
      await page.locator('[role="dialog"]').waitFor({ state: 'detached' });
      assert.deepEqual(await page.evaluate(() => window.fixture.events.filter((e) => e.name === 'zelmo:navigate-view')), []);
      await press(page, 'back');
      assert.deepEqual(await page.evaluate(() => window.fixture.events.filter((e) => e.name === 'zelmo:navigate-view').map((e) => e.detail)), [{ view: 'back' }]);
      // Every key first tells the shell a controller is in use.
      assert.ok((await page.evaluate(() => window.fixture.events.filter((e) => e.name === 'zelmo:spatial-activity').length)) >= 16);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });
});

describe('a move that finds nothing', () => {
  it('scrolls the list it is in by 180 px', async () => {
    const { page, close } = await openCase('scroll');
    try {
      await focusOn(page, '#only-button');
      assert.equal(await press(page, 'down'), true);
      assert.equal(await page.evaluate(() => document.querySelector('.settings-content').scrollTop), 180);
      assert.equal(await page.locator('.tv-focus-denied').count(), 0);
    } finally {
      await close();
    }
  });

  it('with nothing to scroll, flashes "tv-focus-denied" for 300 ms', async () => {
    const { page, close } = await openCase('inert');
    try {
      await focusOn(page, '#live-2');
      assert.equal(await press(page, 'down'), false);
      assert.equal(await page.locator('#live-2.tv-focus-denied').count(), 1);
      await page.locator('.tv-focus-denied').waitFor({ state: 'detached', timeout: 3000 });
      assert.equal(await focused(page), 'live-2');
    } finally {
      await close();
    }
  });
});

describe('elements the user cannot see', () => {
  it('never takes the ring to an inert panel, a hidden button or one of no size', async () => {
    const { page, close } = await openCase('inert');
    try {
      await page.evaluate(() => window.fixture.focusInitial());
      const seen = new Set([await focused(page)]);
      for (const key of ['right', 'right', 'right', 'down', 'left', 'up', 'right', 'down', 'right']) {
        await press(page, key);
        seen.add(await focused(page));
      }
      assert.deepEqual([...seen].sort(), ['live-1', 'live-2']);
    } finally {
      await close();
    }
  });
});

describe('the hand-over to the embedded client', () => {
  it('hands the keys to the embed below its toolbar, and takes the ring back when the embed lets go or refuses', async () => {
    const { page, close } = await openCase('embed');
    try {
      await page.evaluate(() => (window.fixture.embedTakes = true));
      await focusOn(page, '#toolbar-second');
      assert.equal(await press(page, 'down'), true);
      await page.waitForFunction(() => window.fixture.embedActions.includes('enter'));
      assert.equal(await page.locator('.tv-focused').count(), 0);
      assert.equal(await press(page, 'left'), true);
      assert.deepEqual(await page.evaluate(() => window.fixture.embedActions), ['enter', 'left']);
      await page.evaluate(() => window.fixture.signals.blur());
      assert.equal(await focused(page), 'toolbar-first');

      await page.evaluate(() => (window.fixture.embedTakes = false));
      await press(page, 'down');
      await page.locator('#toolbar-first.tv-focused').waitFor();
      assert.equal(await press(page, 'right'), true);
      assert.equal(await focused(page), 'toolbar-second');
      assert.deepEqual(await page.evaluate(() => window.fixture.embedActions), ['enter', 'left', 'enter']);
    } finally {
      await close();
    }
  });
});
