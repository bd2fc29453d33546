// Where the focus goes when a detail page closes: back to the card that
// opened it, so the keyboard goes on from where the user was. The grid may
// have drawn that card anew meanwhile (a look-up written back re-reads the
// list), so the card of the same title stands in for it.

/**
 * Focuses the opener while it is still shown, else the card of the title
 * (`data-vod-id`) inside `root`; answers whether one took the focus.
 */
export function focusOpener(root: HTMLElement | null, opener: HTMLElement | null, id: string): boolean {
  const card =
    opener !== null && opener.isConnected && root?.contains(opener) === true
      ? opener
      : ([...(root?.querySelectorAll<HTMLElement>('[data-vod-id]') ?? [])].find((element) => element.dataset.vodId === id) ?? null);
  if (card === null) return false;
  card.focus();
  return document.activeElement === card;
}
