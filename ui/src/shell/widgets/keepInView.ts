// Keeps the playing channel's row of a widget list in view without fighting
// the user: a scroll the user made is remembered until the channel changes,
// and the last rows stick to the bottom so the list never ends half-scrolled.
import { useEffect, useLayoutEffect, useRef, type RefObject } from 'react';

/** Rows carry their channel's id in this attribute. */
export const ROW_CHANNEL_ATTRIBUTE = 'data-channel-id';
const TAIL_ROWS = 3;
const OWN_SCROLL_TOLERANCE_PX = 1;

export interface KeepState {
  userScrolled: boolean;
  userTop: number;
  /** The position the rules last scrolled to, to tell their scroll from the user's. */
  ownTop: number | null;
}

export const freshKeepState = (): KeepState => ({ userScrolled: false, userTop: 0, ownTop: null });

export type KeepReason = 'shown' | 'channel' | 'rows';

function scrollTo(list: HTMLElement, state: KeepState, target: number): void {
  const largest = Math.max(0, list.scrollHeight - list.clientHeight);
  const top = Math.min(Math.max(0, target), largest);
  state.ownTop = top;
  list.scrollTop = top;
}

/** Applies the rules to the list for the playing channel. */
export function keepInView(list: HTMLElement, state: KeepState, playingId: string | null, reason: KeepReason): void {
  const rows = [...list.querySelectorAll<HTMLElement>(`[${ROW_CHANNEL_ATTRIBUTE}]`)];
  const index = playingId === null ? -1 : rows.findIndex((row) => row.getAttribute(ROW_CHANNEL_ATTRIBUTE) === playingId);
  if (reason === 'channel') {
    state.userScrolled = false;
    state.userTop = 0;
  }
  if (index === -1) {
    if (state.userScrolled) scrollTo(list, state, state.userTop);
    return;
  }
  const row = rows[index];
  const inTail = rows.length > TAIL_ROWS && index >= rows.length - TAIL_ROWS;
  if (reason === 'rows' && state.userScrolled && !inTail) return;
  const centring = Math.max(0, (list.clientHeight - row.offsetHeight) / 2);
  if (inTail) return scrollTo(list, state, list.scrollHeight);
  if (reason === 'channel') return scrollTo(list, state, row.offsetTop - centring);
  if (state.userScrolled) return scrollTo(list, state, state.userTop);
  const fullyVisible = row.offsetTop >= list.scrollTop && row.offsetTop + row.offsetHeight <= list.scrollTop + list.clientHeight;
  if (!fullyVisible) scrollTo(list, state, row.offsetTop - centring);
}

/** A scroll event: the rules' own scroll is not the user's. */
export function noteScroll(list: HTMLElement, state: KeepState): void {
  if (state.ownTop !== null && Math.abs(list.scrollTop - state.ownTop) <= OWN_SCROLL_TOLERANCE_PX) return;
  state.userScrolled = true;
  state.userTop = list.scrollTop;
}

/** Wires the rules to a list: on showing, on a channel change and (once a frame) on row changes. */
export function useKeepInView(listRef: RefObject<HTMLElement | null>, playingId: string | null, visible: boolean): void {
  const state = useRef(freshKeepState());
  const latest = useRef(playingId);
  const seenChannel = useRef<string | null | undefined>(undefined);

  useLayoutEffect(() => {
    const list = listRef.current;
    if (list === null || !visible) return;
    const changed = seenChannel.current !== undefined && seenChannel.current !== playingId;
    seenChannel.current = playingId;
    latest.current = playingId;
    keepInView(list, state.current, playingId, changed ? 'channel' : 'shown');
  }, [listRef, playingId, visible]);

  useEffect(() => {
    const list = listRef.current;
    if (list === null || !visible) return;
    const onScroll = () => noteScroll(list, state.current);
    list.addEventListener('scroll', onScroll, { passive: true });
    let frame: number | null = null;
    const observer = new MutationObserver(() => {
      if (frame !== null) return;
      frame = requestAnimationFrame(() => {
        frame = null;
        keepInView(list, state.current, latest.current, 'rows');
      });
    });
    observer.observe(list, { childList: true, subtree: true, characterData: true });
    return () => {
      list.removeEventListener('scroll', onScroll);
      observer.disconnect();
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, [listRef, visible]);
}
