// What the companion page's tabs share: sending, toasts and the slot being picked.

export interface PageContext {
  /** Sends with a short vibration; dropped while the connection is not open. */
  send(message: Record<string, unknown>): void;
  toast(text: string): void;
  showTab(tab: string): void;
  /** The multiview slot waiting for a channel, or null. */
  pickSlot: number | null;
  endPicking(): void;
  /** Plays a channel, or puts it in the slot being picked. */
  tapChannel(channelId: string, name: string, categoryId?: string): void;
}
